// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Unreadable files" tab of the Cleanup view: the films and episodes
// whose last integrity check failed, how many files no check has looked at
// yet, and a re-check or deletion of one file or of the selected ones.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace pel {

class IntegrityService;
class KitButton;
class PreferencesAccess;
class ProcessingCenter;
class CardList;
struct CardHit;
struct CardRow;
class UnreadableRecheckJob;
namespace db {
class AppDatabase;
}

struct UnreadableFile {
    qint64 id = 0;
    bool isEpisode = false;
    QString fileName;
    QString filePath;
    QString status;
    std::optional<QString> detail;
    // "e<id>" for an episode, "m<id>" for a film.
    QString key() const;
};

// Why the entry is listed, in words.
QString unreadableExplanation(const UnreadableFile& file);

// What a deletion of listed files did; "<file name>: <reason>" per file that stayed.
struct UnreadableDeletion {
    int deleted = 0;
    QStringList errors;
};

// One batch of the background check run on request.
struct UnreadableCheckCounts {
    int checked = 0;
    int unreadable = 0;
    std::optional<QString> skippedSummary;  // files left out because their folder could not be reached
};

struct UnreadableFilesLinks {
    std::shared_ptr<db::AppDatabase> database;   // required
    IntegrityService* integrity = nullptr;       // the re-check; none: re-check is off
    UnreadableRecheckJob* recheckJob = nullptr;  // the re-check of the selection; none: off
    PreferencesAccess* preferences = nullptr;    // whether the trash is on; none: on
    ProcessingCenter* processing = nullptr;      // none: a bulk delete shows no task
    // Opens the folder of a file; true when it opened. None: the desktop's file manager.
    std::function<QCoro::Task<bool>(QString path)> reveal;
    // The PIN or password when the lock asks for one (empty when it does not);
    // none when the user cancelled. None: no lock.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString message)> promptPinIfLocked;
    // Deletes the files with their rows; none when the credential is refused. None: delete is off.
    std::function<QCoro::Task<std::optional<UnreadableDeletion>>(QList<UnreadableFile> files, QString credential)>
        deleteFiles;
    // "Check now": a batch of the files no check has looked at yet. None: the button is off.
    std::function<QCoro::Task<UnreadableCheckCounts>()> checkNow;
    // A dialog with a title, a text and the confirming button; true for yes. None: the kit's dialog.
    std::function<QCoro::Task<bool>(QWidget* context, QString title, QString text, QString confirm)> confirm;
};

class UnreadableFilesView : public QWidget {
    Q_OBJECT
public:
    explicit UnreadableFilesView(UnreadableFilesLinks links, QWidget* parent = nullptr);
    ~UnreadableFilesView() override;

    QCoro::Task<> load(bool quiet = false);
    QCoro::Task<> recheckOne(UnreadableFile file);
    QCoro::Task<> openFolder(UnreadableFile file);
    QCoro::Task<> deleteOne(UnreadableFile file);
    QCoro::Task<> recheckSelected();
    QCoro::Task<> deleteSelected();
    QCoro::Task<> checkNow();

    // Selection by mouse and keyboard, in list order.
    void clickRow(const QString& key, bool shift, bool controlOrMeta);
    void clickCheckBox(const QString& key, bool shift);
    void selectAll();
    void clearSelection();
    QList<UnreadableFile> selectedEntries() const;

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    const QList<UnreadableFile>& entries() const { return m_entries; }
    // Files the last scans left out because their names are not valid UTF-8 text.
    const QStringList& unreadableNames() const { return m_names; }
    int backlogCount() const { return m_backlog; }
    QString titleText() const;
    QString backlogText() const;
    QWidget* noticeHost() const;
    // The painted rows: the listed files, then the names the scans left out.
    const QList<CardRow>& rows() const;
    // "Delete <n> files …" confirmation body: five names, then "and <n - 5> more".
    static QString bulkDeleteText(const QList<UnreadableFile>& files, bool trashOn);

signals:
    void changed();

private:
    // The buttons' ids on a row.
    static constexpr int kOpenFolderButton = 1;
    static constexpr int kRecheckButton = 2;
    static constexpr int kDeleteButton = 3;
    void rebuild();
    void refreshStates();
    void pruneSelection();
    QStringList keys() const;
    bool recheckRunning() const;
    bool pendingInPass(const UnreadableFile& file) const;
    CardRow cardRow(const UnreadableFile& file) const;
    CardRow nameRow(const QString& path) const;
    void runRowHit(int row, CardHit hit, Qt::KeyboardModifiers modifiers);
    void showBar(bool success, const QString& title, const QString& text);
    bool trashOn() const;
    QCoro::Task<bool> confirm(QString title, QString text, QString button);
    void removeEntry(const QString& key);

    UnreadableFilesLinks m_links;
    QList<UnreadableFile> m_entries;
    QStringList m_names;
    int m_backlog = 0;
    bool m_loading = true;
    bool m_busy = false;
    bool m_wasRunning = false;
    QSet<QString> m_busyKeys;
    QSet<QString> m_deletingKeys;
    QSet<QString> m_selected;
    std::optional<QString> m_anchor;
    QPointer<UnreadableRecheckJob> m_job;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    KitButton* m_recheckSelected = nullptr;
    KitButton* m_deleteSelected = nullptr;
    KitButton* m_clearSelection = nullptr;
    KitButton* m_checkNow = nullptr;
    QLabel* m_headIcon = nullptr;

    QLabel* m_title = nullptr;
    QLabel* m_backlogLine = nullptr;
    CardList* m_cards = nullptr;
};

}  // namespace pel
