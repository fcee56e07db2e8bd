// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sections of the Storage & Backups settings page that keep the library
// safe and tidy: the trash, duplicate reviews, the backup schedule with the
// recovery key, and the subtitle backup clean-up settings. Every change is
// stored at once; nothing waits for a Save button.

#include "core/json/Json.h"
#include "core/ui/DesktopChooser.h"
#include "jobs/backup/BackupOperationGate.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace pel {
class ChoiceBox;
class KitButton;
class AppFootprint;
class CloudDestinationsSection;
class FootprintSection;
class LibraryCleanupService;
class PreferencesAccess;
class ProgressRing;
class SecureStore;
class ToggleSwitch;
namespace db {
class LibraryBackupService;
}

// "2025-03-07 09:05 (3h ago)"; a text that is not a time stays as it is.
QString formatBackupTime(const QString& text, const QDateTime& now);
// The next-backup line, or none when automatic backups are off or no folder is set.
std::optional<QString> nextAutomaticBackupText(bool enabled, const QString& folder, int intervalHours,
                                               const QString& lastRun, bool backgroundPaused, const QDateTime& now);

struct StorageBackupsLinks {
    // Whether the action may go on (PIN or password when the lock asks); none: no lock set.
    std::function<QCoro::Task<bool>(QWidget* context, QString action, QString refusalTitle, bool isDelete)>
        requirePinFor;
    // The recovery key text (the database key as Base64); none when it cannot be read.
    std::function<QCoro::Task<std::optional<QString>>()> recoveryKey;
    SecureStore* secure = nullptr;                // the cloud destinations' credentials
    QString appDataFolder;                        // measured under "Space used by the app"; empty: not shown
    backup::BackupOperationGate* gate = nullptr;  // none: the page's own
    std::function<void(QWidget* screen)> restoreFromBackup;
    FolderChooser chooseFolder;                               // none: the desktop's
    std::function<QCoro::Task<bool>(QString folder)> reveal;  // none: the file manager
    std::function<QCoro::Task<>(QString setting, Json value)> auditSettingChange;
    std::function<bool()> backgroundPaused;
    std::function<QDateTime()> clock;
    // The retained subtitle languages picker: the set, and what to call on a change.
    std::function<QWidget*(QSet<QString> retained, std::function<void(QSet<QString>)> onChange, QWidget* parent)>
        makeLanguagesPanel;
    // The preserved originals' retention days of each tool (transcoder, audio
    // normalization, manual rename; -1 = never). The page shows only its ring
    // until they are known. None: read from the preferences at once.
    std::function<QCoro::Task<QList<int>>()> loadToolRetentions;
    // The subtitle scans of the library roots; none: their buttons are not shown.
    std::shared_ptr<LibraryCleanupService> cleanup;
    // The scans' dialogs: title, text and buttons (confirm, "" for one Close
    // button) -> pressed the confirming one. None: the kit's dialog.
    std::function<QCoro::Task<bool>(QWidget* context, QString title, QString text, QString confirm)> ask;
    // The "Preserved originals" section, shown third; none: no such section.
    std::function<QWidget*(QWidget* parent)> makePreservedOriginalsSection;
};

class StorageBackupsPage : public QWidget {
    Q_OBJECT
public:
    // `preferences` hold what the page shows and changes; `backups` writes
    // what "Back up now" asks for.
    StorageBackupsPage(StorageBackupsLinks links, PreferencesAccess& preferences, db::LibraryBackupService& backups,
                       QWidget* parent = nullptr);
    ~StorageBackupsPage() override;

    // The page's controls, for tests.
    ToggleSwitch* trashSwitch() const { return m_trash; }
    QSlider* trashSlider() const { return m_trashDays; }
    KitButton* resetReviewsButton() const { return m_resetReviews; }
    QLabel* reviewsLine() const { return m_reviews; }
    ToggleSwitch* automaticSwitch() const { return m_automatic; }
    ToggleSwitch* encryptSwitch() const { return m_encrypt; }
    QLabel* lastRunLine() const { return m_lastRun; }
    QLabel* nextRunLine() const { return m_nextRun; }
    QLabel* problemLine() const { return m_problem; }
    QLabel* folderLine() const { return m_folderText; }
    ToggleSwitch* bakSwitch() const { return m_bak; }
    QSlider* bakSlider() const { return m_bakDays; }
    ToggleSwitch* orphanSwitch() const { return m_orphans; }
    ToggleSwitch* autoLanguagesSwitch() const { return m_autoLanguages; }
    CloudDestinationsSection* cloudSection() const { return m_cloud; }
    bool loading() const { return m_loading; }
    ProgressRing* loadingRing() const { return m_ring; }
    QWidget* sections() const { return m_sections; }
    const QList<int>& toolRetentionDays() const { return m_toolRetentions; }
    FootprintSection* footprintSection() const { return m_footprint; }

    // The page's actions.
    QCoro::Task<> setTrashEnabled(bool on);
    QCoro::Task<> setTrashRetentionDays(int days);
    QCoro::Task<> clearDuplicateReviews();
    QCoro::Task<> setAutomaticBackups(bool on);
    QCoro::Task<> setBackupScheduleInterval(int hours);
    QCoro::Task<> chooseBackupFolder();
    QCoro::Task<> openBackupFolder();
    QCoro::Task<> setBackupEncryption(bool on);
    QCoro::Task<> backUpNow();
    QCoro::Task<> saveSubtitleCleanup();
    QCoro::Task<> scanSubtitleBaks();
    QCoro::Task<> scanOrphanSubtitles();
    QCoro::Task<> scanLanguageMismatches();
    // "Moved <n> subtitle file(s) to the trash. " and what stayed, then the undo sentence.
    static QString subtitleTrashSummary(qint64 moved, qint64 found);
    bool subtitleScanBusy() const { return m_scanBusy; }
    QPushButton* bakScanButton() const { return m_bakScan; }
    QPushButton* orphanScanButton() const { return m_orphanScan; }
    QPushButton* languageScanButton() const { return m_languageScan; }
    void showNotice(const QString& message, int severity);  // 0 success, 1 warning, 2 error

    // The recovery key dialog; tests answer it through `askRecoveryKey`.
    std::function<QCoro::Task<bool>(QString key)> askRecoveryKey;

private:
    QWidget* trashSection();
    QWidget* reviewsSection();
    QWidget* scheduleSection();
    QWidget* subtitleSection();
    void redraw();
    QCoro::Task<> loadRetentions();
    QCoro::Task<bool> askUser(QString title, QString text, QString confirm);
    // The paths of a move to the trash, as the confirmation lists them.
    QString trashList(const QStringList& paths) const;
    void setScanBusy(bool busy);
    // The end of every subtitle scan: a failure said, then the buttons free again.
    static QCoro::Task<> endScan(QPointer<StorageBackupsPage> self, std::optional<QString> failure);
    // What a subtitle sweep says when it found nothing, and the question before its trash.
    struct SweepTexts {
        QString noneTitle;
        QString noneText;
        QString askTitle;
        std::function<QString(qsizetype found, qint64 bytes)> question;
    };
    // Finds, asks, moves to the trash and says how many went.
    template <typename Candidate>
    QCoro::Task<> sweepSubtitles(std::function<QCoro::Task<QList<Candidate>>()> find,
                                 std::function<QCoro::Task<int>(QList<Candidate>)> trash, SweepTexts texts);
    QCoro::Task<bool> allowed(QString action, QString refusal);
    QCoro::Task<bool> showRecoveryKeyDialog(QString key);
    QCoro::Task<> audit(QString setting, Json value);
    QDateTime now() const;

    StorageBackupsLinks m_links;
    PreferencesAccess& m_preferences;
    db::LibraryBackupService& m_backups;
    backup::BackupOperationGate m_ownGate;
    ToggleSwitch* m_trash = nullptr;
    QSlider* m_trashDays = nullptr;
    QLabel* m_trashDaysText = nullptr;
    QTimer* m_trashSave = nullptr;
    QLabel* m_reviews = nullptr;
    KitButton* m_resetReviews = nullptr;
    ToggleSwitch* m_automatic = nullptr;
    ChoiceBox* m_interval = nullptr;
    QWidget* m_intervalRow = nullptr;
    QLabel* m_lastRun = nullptr;
    QLabel* m_nextRun = nullptr;
    QLabel* m_problem = nullptr;
    QLabel* m_folderText = nullptr;
    QPushButton* m_folderButton = nullptr;
    KitButton* m_changeFolder = nullptr;
    ToggleSwitch* m_encrypt = nullptr;
    ToggleSwitch* m_bak = nullptr;
    QSlider* m_bakDays = nullptr;
    QLabel* m_bakDaysText = nullptr;
    QWidget* m_bakRow = nullptr;
    ToggleSwitch* m_orphans = nullptr;
    ToggleSwitch* m_autoLanguages = nullptr;
    CloudDestinationsSection* m_cloud = nullptr;
    std::unique_ptr<AppFootprint> m_footprintService;
    FootprintSection* m_footprint = nullptr;
    QSet<QString> m_languages;
    bool m_drawing = false;
    bool m_loading = true;
    bool m_scanBusy = false;
    QPushButton* m_bakScan = nullptr;
    QPushButton* m_orphanScan = nullptr;
    QPushButton* m_languageScan = nullptr;
    QList<int> m_toolRetentions;
    ProgressRing* m_ring = nullptr;
    QWidget* m_sections = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
