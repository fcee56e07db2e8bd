// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Preserved originals" tab of the Cleanup view: every kept original,
// newest first, to keep forever, put back in place, or delete; and the scan
// that registers files already lying in `_originals` folders. The list
// follows the registry table live.

#include "core/ui/RowSelection.h"
#include "database/schema/Records.h"
#include "jobs/cleanup/CleanupBatch.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace pel {

class CardList;
class CardListModel;
struct CardRow;
class KitButton;
class PreferencesAccess;
class PreservedOriginals;
class ProcessingCenter;
namespace db {
class AppDatabase;
class TableWatch;
}  // namespace db

struct PreservedOriginalsPageLinks {
    std::shared_ptr<db::AppDatabase> database;       // required
    PreservedOriginals* service = nullptr;           // required
    std::shared_ptr<PreferencesAccess> preferences;  // the trash setting; none: the trash is on
    ProcessingCenter* processing = nullptr;          // where batches show; none: nowhere
    // A dialog with a title, a text and the confirming button; true for yes.
    // None: the kit's dialog.
    std::function<QCoro::Task<bool>(QWidget* context, QString title, QString text, QString confirm)> confirm;
    // The app lock's check before a deletion or a restore: asks for the PIN
    // or password when a lock is set, and shows the refusal under the title
    // when the entry is wrong. True to go ahead. None here: no lock is set.
    std::function<QCoro::Task<bool>(QWidget* context, QString message, QString refusalTitle)> authorizeDeletion;
    // The scan's outcome; none: the kit's dialog.
    std::function<QCoro::Task<>(QWidget* context, QString message)> showScanResult;
    std::function<QDateTime()> now;  // none: the clock
};

class PreservedOriginalsPage : public QWidget {
    Q_OBJECT
public:
    explicit PreservedOriginalsPage(PreservedOriginalsPageLinks links, QWidget* parent = nullptr);
    ~PreservedOriginalsPage() override;

    // "<n> preserved original(s)", with the count per source when any.
    static QString countLineText(const QList<db::PreservedOriginal>& rows);
    // "<d>d ago", "<h>h ago" or "<m>m ago".
    static QString ageText(const QDateTime& createdAt, const QDateTime& now);
    // Rows the retroactive scan registered lie at their own original place;
    // putting them back would remove the very copy being restored.
    static bool canRestore(const db::PreservedOriginal& row);

    QCoro::Task<> deleteSelected();
    QCoro::Task<> restoreSelected();
    QCoro::Task<> setKeepForeverSelected(bool keep);
    QCoro::Task<> deleteOne(db::PreservedOriginal row);
    QCoro::Task<> restoreOne(db::PreservedOriginal row);
    QCoro::Task<> toggleKeepForever(db::PreservedOriginal row);
    QCoro::Task<> scanNow();
    // The outcome of a batch: a success bar, or a notice with the reasons.
    void reportPartialFailure(const CleanupBatchResult& result, const QString& verb, const QString& doneLabel);

    bool isLoading() const { return m_loading; }
    std::optional<QString> loadError() const { return m_error; }
    const QList<db::PreservedOriginal>& rows() const { return m_rows; }
    const RowSelection& selection() const { return m_selection; }
    QStringList rowKeys() const;
    void clickRow(const QString& key, bool shift, bool control);
    void selectAll();
    void clearSelection();
    bool isBatchBusy() const { return m_batchBusy; }
    const QSet<qint64>& busyIds() const { return m_busyIds; }
    QString countLine() const;
    QString totalSizeLine() const;
    KitButton* keepSelectedButton() const { return m_keepSelected; }
    KitButton* restoreSelectedButton() const { return m_restoreSelected; }
    KitButton* deleteSelectedButton() const { return m_deleteSelected; }
    QWidget* noticeHost() const;
    CardListModel* model() const;
    // Reads the registry again now (the table watch does it after changes).
    void reloadNow();

signals:
    void changed();

private:
    QCoro::Task<> load();
    void rebuild();
    // Runs `action` on one row while the row shows as busy, then reloads; a
    // failure is told with `failedTitle` and `failedText`.
    QCoro::Task<> actOnRow(qint64 id, std::function<QCoro::Task<>()> action, QString failedTitle, QString failedText);
    CardRow cardRow(const db::PreservedOriginal& row, const QDateTime& now) const;
    QList<db::PreservedOriginal> selectedRows() const;
    bool trashOn() const;
    QCoro::Task<bool> confirm(QString title, QString text, QString button);
    QCoro::Task<bool> pinAllows(QString message, QString refusalTitle = QStringLiteral("Nothing was deleted"));
    QCoro::Task<CleanupBatchResult> runBatch(QList<db::PreservedOriginal> rows,
                                             std::function<QCoro::Task<std::optional<QString>>(qint64 id)> item,
                                             QString title, QString verb);
    void showBar(bool success, const QString& title, const QString& text);

    PreservedOriginalsPageLinks m_links;
    std::unique_ptr<db::TableWatch> m_watch;
    QList<db::PreservedOriginal> m_rows;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_batchBusy = false;
    RowSelection m_selection;
    QSet<qint64> m_busyIds;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QLabel* m_count = nullptr;
    QLabel* m_size = nullptr;
    KitButton* m_scan = nullptr;
    CardList* m_cards = nullptr;
    QWidget* m_errorState = nullptr;
    QLabel* m_errorText = nullptr;
    KitButton* m_keepSelected = nullptr;
    KitButton* m_restoreSelected = nullptr;
    KitButton* m_deleteSelected = nullptr;
    KitButton* m_clearSelection = nullptr;
};

}  // namespace pel
