// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings category "Library": the library roots with their kind and last
// scan, adding and removing a root, and the watch-folder manager as a dialog.
// The page stores nothing itself: every change goes through the controller.

#include "core/ui/DesktopChooser.h"
#include "core/ui/NoticeBar.h"
#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>

class QDialog;
class QLabel;
class QVBoxLayout;

namespace pel {

class KitButton;
class VtbController;
namespace db {
template <class Rec>
class WatchedRows;
}

struct LibraryRootsPageLinks {
    VtbController* controller = nullptr;
    FolderChooser chooseFolder;  // none: the desktop's
    // Whether the action may go on (PIN or password when the lock asks); none: no lock set.
    std::function<QCoro::Task<bool>(QWidget* context, QString action, QString refusalTitle, bool isDelete)>
        requirePinFor;
    // Marks the library's derived values out of date after a removal.
    std::function<void()> refreshLibraryState;
    // Whether the path lies on a network share; none: the mount table's answer.
    std::function<bool(const QString& path)> isNetworkPath;
    // Cards placed between the roots and the watchfolders (the settings of how
    // the library is shown and measured); none: nothing there.
    std::function<QList<QWidget*>()> viewSections;
    // The indexing banner under the roots, given its space above; none: no banner.
    std::function<QWidget*(int topSpacing, QWidget* parent)> indexingBanner;
};

class LibraryRootsPage : public QWidget {
    Q_OBJECT
public:
    // `makeWatchfoldersDialog` makes the library's "Manage watchfolders" dialog.
    using WatchfoldersDialogMaker = std::function<QDialog*(QWidget* parent)>;
    LibraryRootsPage(LibraryRootsPageLinks links, WatchfoldersDialogMaker makeWatchfoldersDialog,
                     QWidget* parent = nullptr);
    ~LibraryRootsPage() override;

    // What the roots list shows: loading, the failure, or the rows.
    void showLoading();
    void showFailure(const QString& error);
    void setRoots(QList<db::LibraryRoot> roots);  // tests; the page follows the table itself

    QCoro::Task<> addLibraryRootFromSettings();
    QCoro::Task<> removeLibraryRootFromSettings(db::LibraryRoot root);
    QDialog* openWatchfolders();

    bool isRemoving(qint64 rootId) const { return m_removing.contains(rootId); }
    QWidget* rootRow(qint64 rootId) const { return m_rows.value(rootId); }
    QWidget* listArea() const { return m_list; }
    KitButton* addButton() const { return m_add; }

    // "2025-03-01 14:05", or "never scanned".
    static QString scanLine(const std::optional<QDateTime>& lastScan);

private:
    void rebuild();
    void clearList();
    QWidget* buildRootRow(const db::LibraryRoot& root);

    LibraryRootsPageLinks m_links;
    WatchfoldersDialogMaker m_makeWatchfoldersDialog;
    ScreenNotices m_notices{this};
    std::unique_ptr<db::WatchedRows<db::LibraryRoot>> m_watched;
    QList<db::LibraryRoot> m_roots;
    QSet<qint64> m_removing;
    QHash<qint64, QWidget*> m_rows;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    KitButton* m_add = nullptr;
};

}  // namespace pel
