// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Trash" tab of the Cleanup view: every file in the trash folders of the
// library roots, newest first, to put back or delete for good.

#include "core/types/LibraryEnums.h"
#include "jobs/cleanup/TrashService.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace pel {

class KitButton;
class PreferencesAccess;
namespace db {
class AppDatabase;
}

struct TrashPageLinks {
    std::shared_ptr<db::AppDatabase> database;       // required
    std::shared_ptr<PreferencesAccess> preferences;  // required
    // A dialog with a title, a text and the confirming button; true for yes.
    // None: the kit's dialog.
    std::function<QCoro::Task<bool>(QWidget* context, QString title, QString text, QString confirm)> confirm;
    // None: no lock is set.
    std::function<QCoro::Task<DeleteAuthResult>(QWidget* context, QString action)> confirmWithPin;
    std::function<QDateTime()> now;  // none: the clock
};

class TrashPage : public QWidget {
    Q_OBJECT
public:
    explicit TrashPage(TrashPageLinks links, QWidget* parent = nullptr);
    ~TrashPage() override;

    QCoro::Task<> reload();
    QCoro::Task<> restoreOne(TrashEntry entry);
    QCoro::Task<> deleteOne(TrashEntry entry);
    QCoro::Task<> restoreSelected();
    QCoro::Task<> deleteSelected();
    QCoro::Task<> emptyTrash();

    const QList<TrashEntry>& entries() const { return m_entries; }
    const QSet<QString>& selection() const { return m_selection; }
    void setSelected(const QString& path, bool selected);
    void selectAll(bool all);
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    std::optional<QString> message() const { return m_message; }
    bool messageIsError() const { return m_messageIsError; }
    QString headerText() const;
    // "<N> day(s) left" or "purges today".
    QString daysLeftText(const TrashEntry& entry) const;

signals:
    void changed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    void setMessage(const QString& text, bool error);
    QCoro::Task<bool> confirm(QString title, QString text, QString button);
    QCoro::Task<bool> pinAllows(QString action);
    QList<TrashEntry> selectedEntries() const;
    QWidget* makeRow(const TrashEntry& entry);

    TrashPageLinks m_links;
    QList<TrashEntry> m_entries;
    QStringList m_rootPaths;
    qint64 m_retentionDays = 30;
    bool m_loading = true;
    bool m_busy = false;
    std::optional<QString> m_message;
    bool m_messageIsError = false;
    QSet<QString> m_selection;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QLabel* m_count = nullptr;
    KitButton* m_refresh = nullptr;
    KitButton* m_empty = nullptr;
    QLabel* m_retention = nullptr;
    QWidget* m_noticeHost = nullptr;
    QWidget* m_selectBar = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QLabel* m_selectedCount = nullptr;
    KitButton* m_restoreSelected = nullptr;
    KitButton* m_deleteSelected = nullptr;
    KitButton* m_clearSelection = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
};

}  // namespace pel
