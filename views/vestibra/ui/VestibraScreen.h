// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The library settings page ("Vestibra settings"): library roots with their
// scans, kinds and removal, the media-server form, subtitle defaults and
// backups.

#include "core/types/BackupEnums.h"
#include "core/types/ValueTypes.h"
#include "core/ui/DesktopChooser.h"
#include "core/ui/NoticeBar.h"
#include "database/access/AppDatabase.h"
#include "jobs/backup/BackupOperationGate.h"
#include "jobs/maintenance/LibraryBrowserOpen.h"
#include "library/vestibra/LibraryRootTexts.h"
#include "library/vestibra/VtbController.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QTimer;
class QVBoxLayout;

namespace pel {

class KitButton;
class PreferencesAccess;
class TextBox;
namespace db {
class LibraryBackupService;
template <class Rec>
class WatchedRows;
}  // namespace db
class ChoiceBox;
namespace servers {
class ServerConnectionService;
}  // namespace servers

// One backup activity at a time; a second is refused at once.
using BackupActivityGuard = backup::BackupOperationGate;
QString backupScheduleLabel(std::optional<int> hours);
// The stored schedule: the interval when automatic backups are on, else none.
std::optional<int> readBackupSchedule(const PreferencesAccess& preferences);
QCoro::Task<> saveBackupSchedule(PreferencesAccess& preferences, std::optional<int> hours);

// The help cards about Plex: finding the token, and subtitles shown by default.
QWidget* plexTokenHelpCard(QWidget* parent = nullptr);
QWidget* plexSubtitlesHelpCard(QWidget* parent = nullptr);

struct VestibraScreenLinks {
    VtbController* controller = nullptr;
    QString appDataFolder;
    FolderChooser chooseFolder;  // none: the desktop's
    // Whether the action may go on (PIN or password when the lock asks); none: no lock set.
    std::function<QCoro::Task<bool>(QWidget* context, QString action, QString refusalTitle, bool isDelete)>
        requirePinFor;
    // The audit entry of a backup made with "Back up now" (the new backup, the
    // folder); none: not audited.
    std::function<QCoro::Task<>(QString backup, QString folder)> auditBackup;
    std::shared_ptr<BackupActivityGuard> backupGuard;  // none: the page's own
    // Starts the restore road over the page; none: restoring is not offered here.
    std::function<void(QWidget* screen)> restoreFromBackup;
    // The save chooser (parent, title, suggested name); none: the desktop's.
    std::function<QCoro::Task<std::optional<QString>>(QWidget*, QString, QString)> chooseSaveFile;
    // Marks the library's derived values out of date after a removal or kind change.
    std::function<void()> refreshLibraryViews;
    std::function<void()> onBack;
    // Shows a notice of the opening's clean-up over the page; none: not shown.
    std::function<void(QWidget* screen, CleanupNoticeKind kind, int count)> cleanupNotice;
};

// What the page cannot work without: saving a media server, "Back up now",
// the stored settings, the upkeep of the library's opening and the
// unencrypted export.
struct VestibraScreenServices {
    servers::ServerConnectionService& servers;
    db::LibraryBackupService& backups;
    PreferencesAccess& preferences;
    // The upkeep started after the page's first frame.
    LibraryBrowserOpenServices openPasses;
    // Writes the whole library, unencrypted, into the chosen file.
    std::function<QCoro::Task<>(QString path)> exportLibrary;
};

class VestibraScreen : public QWidget {
    Q_OBJECT
public:
    VestibraScreen(VestibraScreenLinks links, VestibraScreenServices services, QWidget* parent = nullptr);
    ~VestibraScreen() override;
    void setOnBack(std::function<void()> back) { m_links.onBack = std::move(back); }

    // Every section made; the page makes them over a few turns of the event loop.
    bool isLoaded() const { return m_loaded; }
    const QList<db::LibraryRoot>& roots() const { return m_roots; }
    // The rows and buttons, for tests.
    QWidget* rootRow(qint64 rootId) const;
    KitButton* addFolderButton() const { return m_addFolder; }
    KitButton* scanAllButton() const { return m_scanAll; }
    QLabel* countLabel() const { return m_count; }
    QWidget* emptyState() const { return m_empty; }
    QString rowStatusText(qint64 rootId) const;
    void setRoots(QList<db::LibraryRoot> roots);  // tests; the page follows the table itself

    // The page's actions.
    QCoro::Task<> addRootFromLibrarySettings();
    QCoro::Task<> rescanRootFromPage(db::LibraryRoot root);
    QCoro::Task<> scanAllRoots(QList<db::LibraryRoot> roots);
    QCoro::Task<> confirmRemoveLibraryRoot(qint64 rootId, QString rootPath);
    QCoro::Task<> changeLibraryRootKind(db::LibraryRoot root, QString kind);
    // "Save server": checks and stores what the form holds; true when saved.
    QCoro::Task<bool> saveServerFromForm();
    QCoro::Task<> confirmRemoveServer(db::ServerConnectionRow row);
    QCoro::Task<> backUpLibraryNow();
    QCoro::Task<> exportDatabaseNow();
    QCoro::Task<> saveBackupSettings();
    QCoro::Task<> saveSubtitleSettings();

    // The media-server form.
    ChoiceBox* serverTypeBox() const { return m_serverTypeBox; }
    TextBox* serverNameBox() const { return m_serverName; }
    TextBox* serverUrlBox() const { return m_serverUrl; }
    TextBox* serverTokenBox() const { return m_serverToken; }
    QCheckBox* sameMachineBox() const { return m_sameMachineBox; }
    KitButton* saveServerButton() const { return m_saveServer; }
    const QString& serverType() const { return m_serverType; }
    TextBox* backupFolderBox() const { return m_backupFolder; }
    // The saved connections' rows, for tests; the page follows the table itself.
    QWidget* serverRow(qint64 connectionId) const { return m_serverRows.value(connectionId); }
    QWidget* plexTokenCard() const { return m_plexTokenCard; }
    void setServers(QList<db::ServerConnectionRow> rows);
    void setBackupFrequency(std::optional<int> hours) { m_frequency = hours; }

    // Scan exclusions: the shown list (newest first), its input and actions.
    const QList<ScanExclusionEntry>& exclusions() const { return m_exclusions; }
    TextBox* exclusionInput() const { return m_exclusionInput; }
    KitButton* addExclusionButton() const { return m_addExclusion; }
    QWidget* exclusionRow(const ScanExclusionEntry& entry) const;
    QCoro::Task<> addTypedExclusion();
    QCoro::Task<> confirmRemoveExclusion(ScanExclusionEntry entry);

    // The upkeep started by this opening, once it was set up.
    LibraryBrowserOpen* openPasses() const { return m_open; }

signals:
    void loadedChanged();
    void rebuilt();  // every root of the list has its row

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> firstLoad();
    void load();
    QCoro::Task<> reloadExclusions();
    void rebuildExclusions();
    void rebuildRoots();
    // Makes the rows not made yet up to the `upTo`th, and leaves the rest to
    // later turns.
    void buildRootRows(int upTo);
    // The page's parts not made yet (the heading, the top, the rows, then
    // the lower sections), one a turn of the event loop from the next turn on.
    void buildLater();
    void buildNextPart();
    void buildHeader();
    // The states of the rows made, from the `from`th on.
    void refreshRowStates(int from = 0);
    QWidget* buildRootRow(const db::LibraryRoot& root, QWidget* parent);
    // The next of the sections under the library folders, top to bottom.
    void buildLowerSection();
    void addExclusionsSection(QWidget* box, QVBoxLayout* column);
    void addServerSection(QWidget* box, QVBoxLayout* column);
    void addSubtitlesSection(QWidget* box, QVBoxLayout* column);
    void addBackupsSection(QWidget* box, QVBoxLayout* column);
    void rebuildServers();
    void serverTypeChosen(const QString& type);
    void serverNotice(NoticeSeverity severity, const QString& title, const QString& text);
    FolderChooser chooser() const;
    QCoro::Task<bool> allowed(QString action, QString refusal, bool isDelete);

    VestibraScreenLinks m_links;
    VestibraScreenServices m_services;
    ScreenNotices m_notices{this};
    std::shared_ptr<BackupActivityGuard> m_backupGuard;
    std::unique_ptr<db::WatchedRows<db::LibraryRoot>> m_watchedRoots;
    std::unique_ptr<db::WatchedRows<db::ServerConnectionRow>> m_watchedServers;
    QList<db::ServerConnectionRow> m_servers;
    QList<db::LibraryRoot> m_roots;
    bool m_loaded = false;
    QSet<qint64> m_scanning;
    QHash<qint64, QPair<int, QString>> m_live;
    bool m_scanAllRunning = false;
    QSet<qint64> m_removing;
    QSet<qint64> m_kindChanging;
    std::optional<int> m_frequency;
    QString m_subtitleLanguage = QStringLiteral("en");
    QString m_targetServer = QStringLiteral("plex");
    bool m_sameMachine = false;
    QString m_serverType = QStringLiteral("plex");
    bool m_savingServer = false;
    QList<ScanExclusionEntry> m_exclusions;

    QHBoxLayout* m_header = nullptr;
    bool m_headerMade = false;
    QVBoxLayout* m_body = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_rootList = nullptr;
    KitButton* m_addFolder = nullptr;
    KitButton* m_scanAll = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_empty = nullptr;
    QHash<qint64, QWidget*> m_rows;
    QList<QWidget*> m_rowSlices;  // the boxes the rows were made in, a slice each
    int m_rowsBuilt = 0;
    // The first slice holds one row: it pays for the first widgets of each
    // kind; the budget sizes the later ones.
    int m_rowsPerSlice = 1;
    int m_lowerBuilt = 0;
    QTimer* m_buildTimer = nullptr;
    QWidget* m_lowerBox = nullptr;
    QVBoxLayout* m_lowerColumn = nullptr;
    ChoiceBox* m_serverTypeBox = nullptr;
    TextBox* m_serverName = nullptr;
    TextBox* m_serverUrl = nullptr;
    TextBox* m_serverToken = nullptr;
    KitButton* m_saveServer = nullptr;
    QCheckBox* m_sameMachineBox = nullptr;
    TextBox* m_backupFolder = nullptr;
    QWidget* m_plexTokenCard = nullptr;
    QLabel* m_savedServersHeading = nullptr;
    QVBoxLayout* m_serverList = nullptr;
    QHash<qint64, QWidget*> m_serverRows;
    QVBoxLayout* m_exclusionList = nullptr;
    QList<QWidget*> m_exclusionRows;
    TextBox* m_exclusionInput = nullptr;
    KitButton* m_addExclusion = nullptr;
    QMetaObject::Connection m_scanStateConnection;
    LibraryBrowserOpen* m_open = nullptr;
};

}  // namespace pel
