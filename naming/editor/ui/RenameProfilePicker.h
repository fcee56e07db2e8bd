// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The full management of rename profiles that the Regex Rename step opens:
// pick one, create, edit, duplicate, delete, export and import by copy and
// paste, Pattern Assist and the regex tester.

#include "core/ui/ContentDialog.h"
#include "naming/editor/ui/ProfileScreensSetup.h"
#include "naming/rules/RenameProfileStore.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace pel {

struct RenameProfile;
class KitButton;

class RenameProfilePicker : public QWidget {
    Q_OBJECT
public:
    explicit RenameProfilePicker(ProfileScreensSetup setup, std::optional<qint64> selected = std::nullopt,
                                 QWidget* parent = nullptr);

    std::optional<qint64> selectedId() const { return m_selected; }
    void select(std::optional<qint64> id);

    QCoro::Task<> newProfile();
    QCoro::Task<> editSelected();
    QCoro::Task<> duplicateSelected();
    QCoro::Task<> deleteSelected();
    QCoro::Task<> exportSelected();
    QCoro::Task<> importProfiles();
    QCoro::Task<> patternAssist();
    QCoro::Task<> regexTester();

    KitButton* button(const QString& text) const;
    // The selected card's action buttons by text ("Edit", "Duplicate", "Export", "Delete").
    QPushButton* cardAction(const QString& text) const;
    QList<QWidget*> cards() const { return m_cards; }
    QWidget* listState() const { return m_state; }

    // Hooks for tests and callers: the editor and the confirmation, replaced to answer without a person.
    std::function<QCoro::Task<std::optional<RenameProfile>>(QWidget*, std::optional<RenameProfile>)> editProfile;
    std::function<QCoro::Task<bool>(QWidget*, QString name)> confirmDelete;
    std::function<QCoro::Task<std::optional<QList<RenameRule>>>(QWidget*)> pickPatterns;
    std::function<QCoro::Task<std::optional<QString>>(QWidget*, QString name, QString json)> askExport;
    std::function<QCoro::Task<std::optional<QString>>(QWidget*)> askImport;
    std::function<QCoro::Task<>(QWidget*, QStringList names)> openTester;
    std::function<void(QWidget*, const ProfileImportResult&)> showImportResult;

signals:
    void selectionChanged();

private:
    void redraw();
    QCoro::Task<> saveAndSelect(RenameProfile profile);
    void notice(int severity, const QString& title, const QString& text);
    ProfileScreensSetup m_setup;
    std::optional<qint64> m_selected;
    QList<KitButton*> m_buttons;
    QVBoxLayout* m_list;
    QWidget* m_state = nullptr;
    QList<QWidget*> m_cards;
    QList<QPushButton*> m_actions;
};

// The dialog "Pick a rename profile" around the picker; closes with the selected id.
class RenameProfilePickerDialog : public ContentDialog {
    Q_OBJECT
public:
    RenameProfilePickerDialog(ProfileScreensSetup setup, std::optional<qint64> selected, QWidget* parent = nullptr);
    static QCoro::Task<std::optional<qint64>> pick(QWidget* parent, ProfileScreensSetup setup,
                                                   std::optional<qint64> selected);
    RenameProfilePicker* picker() const { return m_picker; }

private:
    RenameProfilePicker* m_picker;
};

}  // namespace pel
