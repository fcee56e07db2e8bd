// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Cloud backup destinations" card of the Storage & Backups page: the
// list of S3-compatible and WebDAV places, adding one (its secrets go to the
// secure store), testing and removing it.

#include "core/ui/ContentDialog.h"
#include "core/ui/SettingsPieces.h"
#include "jobs/backup/CloudDestinations.h"
#include "jobs/backup/BackupJobEnums.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace pel {
class KitButton;
class NoticeBar;
class PreferencesAccess;
class SecureStore;

struct CloudDestinationsLinks {
    SecureStore* secure = nullptr;
    // None: the real test over the network.
    std::function<QCoro::Task<backup::CloudTestOutcome>(backup::CloudTestClient)> test;
    std::function<QDateTime()> clock;
};

// The add dialog; "Add" stays disabled until the form can be saved.
class CloudDestinationDialog : public ContentDialog {
    Q_OBJECT
public:
    explicit CloudDestinationDialog(QWidget* parent = nullptr);
    backup::CloudDestinationForm form() const;
    void setType(backup::CloudProviderType type);
    QLineEdit* field(const QString& name) const;

private:
    void refresh();
    backup::CloudProviderType m_type = backup::CloudProviderType::s3Compatible;
    ChoiceBox* m_typeBox = nullptr;
    QList<QWidget*> m_s3Rows;
    QList<QWidget*> m_webDavRows;
};

class CloudDestinationsSection : public SettingsSection {
    Q_OBJECT
public:
    // `preferences` holds the list of destinations.
    CloudDestinationsSection(PreferencesAccess& preferences, CloudDestinationsLinks links, QWidget* parent = nullptr);

    const QList<backup::CloudBackupDestination>& destinations() const { return m_list; }
    QCoro::Task<> addDestination();
    QCoro::Task<> testDestination(backup::CloudBackupDestination destination);
    QCoro::Task<> removeDestination(backup::CloudBackupDestination destination);

    // Tests answer the dialogs here instead of the user: the filled dialog
    // gives the form (none: cancelled), the confirmation yes or no.
    std::function<QCoro::Task<std::optional<backup::CloudDestinationForm>>(CloudDestinationDialog*)> answerAdd;
    std::function<QCoro::Task<bool>(QString label)> answerRemove;
    // Whether to trust the certificate of this fingerprint ("ab:cd:…").
    std::function<QCoro::Task<bool>(QString label, QString fingerprint)> answerTrust;

private:
    void redrawList();
    NoticeBar* notice(int severity, const QString& title);
    void testNotice(int severity, const QString& title);
    QCoro::Task<bool> askTrust(QString label, QString fingerprint);

    PreferencesAccess& m_preferences;
    CloudDestinationsLinks m_links;
    QList<backup::CloudBackupDestination> m_list;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_empty = nullptr;
    bool m_testing = false;
};

}  // namespace pel
