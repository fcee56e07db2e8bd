// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings page "Rules & Profiles": every profile with its export and
// delete, and the bulk export and import of profile files.

#include "naming/editor/ui/ProfileScreensSetup.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace pel {

class KitButton;
class SettingsSection;

// The file actions of the page; each shows its notices over `page` while it is open.
QCoro::Task<> exportProfileToFile(QWidget* page, ProfileScreensSetup setup, qint64 id);
QCoro::Task<> exportAllUserProfilesToFile(QWidget* page, ProfileScreensSetup setup);
QCoro::Task<> importProfilesFromFile(QWidget* page, ProfileScreensSetup setup);

class RulesAndProfilesPage : public QWidget {
    Q_OBJECT
public:
    explicit RulesAndProfilesPage(ProfileScreensSetup setup, QWidget* parent = nullptr);

    QString profilesTitle() const;
    QList<QWidget*> rows() const { return m_rows; }
    KitButton* exportAllButton() const { return m_exportAll; }
    KitButton* importButton() const { return m_import; }
    QCoro::Task<> deleteProfile(qint64 id, QString name);

    // Answers the delete question (tests replace it).
    std::function<QCoro::Task<bool>(QWidget*, QString name)> confirmDelete;

private:
    void redraw();
    ProfileScreensSetup m_setup;
    QVBoxLayout* m_profiles;
    SettingsSection* m_section = nullptr;
    QList<QWidget*> m_rows;
    KitButton* m_exportAll;
    KitButton* m_import;
};

}  // namespace pel
