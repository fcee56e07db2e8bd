// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/theme/ColorF.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "library/vestibra/LibraryRootTexts.h"
#include "views/dashboard/FileActivity.h"
#include "views/dashboard/ui/DashboardBlocks.h"
#include "views/dashboard/ui/InPlaceRefresh.h"
#include "views/dashboard/ui/DashboardSections.h"
#include "views/dashboard/ui/StatsDashboardView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace pel::dashboard {

namespace {

// Builds the dashboard's file activity section: a header, four metric tiles and up to ten recent
// entries. fileActivitySection is the entry point; the header total is the size of the list it
// gets, while the tiles show what fileActivityCounts works out against the view's clock. Each
// recent entry goes through entryRow, which picks its icon and colour from the entry's group.
// Longer lists add a button that opens a dialog over its own copy of the entries, drawn with the
// same group helpers so both places look alike.
QColor groupColour(ActivityGroup g, const AppPalette& pal)
{
    const bool dark = pal.brightness() == Brightness::Dark;
    switch (g) {
        case ActivityGroup::Move: return QColor(dark ? "#93C5FD" : "#1E40AF");
        case ActivityGroup::Rename: return QColor(dark ? "#5EEAD4" : "#115E59");
        case ActivityGroup::Other: break;
    }
    return toQColor(pal.secondaryTextColor());
}

// Other leaves the switch and gets the fallback icon. There is no default case, so a compiler that
// checks enum switches can point here when a group is added.
QString groupIcon(ActivityGroup g)
{
    switch (g) {
        case ActivityGroup::Move: return QStringLiteral("folder");
        case ActivityGroup::Rename: return QStringLiteral("copy");
        case ActivityGroup::Other: break;
    }
    return QStringLiteral("info");
}

// Lets a long text give way to the row's width instead of widening it, with the full text kept in
// the tooltip. The least width is 1 because Qt layouts take 0 as unset and would go back to the
// label's own size hint.
QLabel* elided(const QString& text, const QColor& colour, double points, QWidget* parent)
{
    QLabel* l = dashboardText(text, colour, points, 400, parent);
    l->setWordWrap(false);
    l->setMinimumWidth(1);
    l->setToolTip(text);
    return l;
}

QWidget* entryRow(const db::TrackRecordEntry& e, const AppPalette& pal, QWidget* parent)
{
    auto* row = new QFrame(parent);
    row->setObjectName(QStringLiteral("activity-row"));
    // The object name in the selector keeps the border and background on the frame itself; a bare
    // rule would reach the labels inside it too.
    row->setStyleSheet(
        QStringLiteral("QFrame#activity-row { background: %1; border: 1px solid %2; border-radius: 6px; }")
            .arg(cssColor(toQColor(pal.cardBackgroundColor())), cssColor(toQColor(pal.borderColor()))));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 6, 12, 6);
    line->setSpacing(8);
    const ActivityGroup g = activityGroup(e.changeType);
    auto* icon = new QLabel(row);
    icon->setPixmap(kitIconPixmap(groupIcon(g), groupColour(g, pal), 14, row->devicePixelRatioF()));
    line->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(elided(activityNameLine(e), toQColor(pal.primaryTextColor()), 9.5, row));
    const QString folders = activityFolderLine(e);
    // An entry without a folder line gets a one-line row, not an empty second label.
    if (!folders.isEmpty())
        texts->addWidget(elided(folders, toQColor(pal.mutedTextColor()), 8, row));
    // The stretch gives the texts all the spare width, so the icon and the date keep their natural
    // size.
    line->addLayout(texts, 1);
    line->addWidget(dashboardText(formatIsoDate(e.changedAt), toQColor(pal.mutedTextColor()), 8, 400, row));
    if (e.revertedAt) {
        auto* undone = new QLabel(row);
        undone->setObjectName(QStringLiteral("activity-undone"));
        undone->setPixmap(
            kitIconPixmap(QStringLiteral("refresh"), toQColor(pal.mutedTextColor()), 12, row->devicePixelRatioF()));
        // The negative spacer offsets part of the layout's spacing of 8, drawing the mark closer
        // to the date.
        line->addSpacing(-2);
        line->addWidget(undone);
    }
    return row;
}

void showFileActivityDialog(QWidget* parent, const QList<db::TrackRecordEntry>& entries)
{
    const AppPalette& pal = KitTheme::of(parent);
    auto* dialog = new ContentDialog(QStringLiteral("File activity — %1 records").arg(entries.size()), parent);
    dialog->setObjectName(QStringLiteral("file-activity-dialog"));
    // show() below returns at once and no pointer to the dialog is kept, so closing it has to free
    // it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMaximumSize(800, 600);
    auto* list = new QListWidget;
    // The view measures one item and uses that size for the rest. This holds because each item's
    // text is joined from two lines below; an item with another line count would be cut or padded.
    list->setUniformItemSizes(true);
    list->setFixedSize(780, 500);
    for (const db::TrackRecordEntry& e : entries) {
        const ActivityGroup g = activityGroup(e.changeType);
        QString second =
            e.changeType + QStringLiteral(" · ") + e.source + QStringLiteral(" · ") + formatIsoDate(e.changedAt);
        if (e.revertedAt)
            second += QStringLiteral(" (reverted)");
        // Passing the list to the constructor both appends the item and makes the list its owner,
        // so no addItem call follows.
        auto* item = new QListWidgetItem(kitIcon(groupIcon(g), groupColour(g, pal), 16),
                                         activityNameLine(e) + QLatin1Char('\n') + second, list);
        item->setToolTip(activityNameLine(e));
    }
    dialog->setContent(list);
    dialog->setCloseButtonText(QStringLiteral("Close"));
    dialog->show();
}

}  // namespace

QWidget* fileActivitySection(StatsDashboardView& view, const QList<db::TrackRecordEntry>& entries)
{
    const AppPalette& pal = KitTheme::of(&view);
    auto* box = new QWidget(view.sectionHost());
    box->setObjectName(QStringLiteral("section-file_activity"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QLabel* total =
        dashboardText(QStringLiteral("%1 total").arg(entries.size()), toQColor(pal.mutedTextColor()), 9, 400);
    total->setWordWrap(false);
    col->addWidget(new DashboardSectionHeader(QStringLiteral("File activity"), QStringLiteral("info"),
                                              QStringLiteral("Rename and relocation history (last 30 days)"), {total},
                                              false, box));
    col->addSpacing(12);
    const FileActivityCounts c = fileActivityCounts(entries, view.now());
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(16);
    tiles->addWidget(new DashboardMetricTile(QStringLiteral("Renames"), QString::number(c.renames),
                                             QStringLiteral("last 30 days"), {}, box));
    tiles->addWidget(new DashboardMetricTile(QStringLiteral("Moves detected"), QString::number(c.moves),
                                             QStringLiteral("files relocated on disk"), {}, box));
    tiles->addWidget(new DashboardMetricTile(QStringLiteral("Undone"), QString::number(c.undone),
                                             QStringLiteral("changes put back"), {}, box));
    tiles->addWidget(new DashboardMetricTile(QStringLiteral("Total (30d)"), QString::number(c.total),
                                             QStringLiteral("file operations"), {}, box));
    col->addLayout(tiles);
    // With no entries the section ends after the tiles, without a heading over an empty list.
    if (entries.isEmpty())
        return box;
    col->addSpacing(12);
    auto* head = new QHBoxLayout;
    head->addWidget(dashboardText(QStringLiteral("Recent activity"), toQColor(pal.primaryTextColor()), 11, 600, box),
                    1);
    // This limit and the one in the loop below belong together: 10 entries are all shown and need
    // no button, while 11 show ten rows and "View all (11)". Change both at once.
    if (entries.size() > 10) {
        auto* all = new KitButton(QStringLiteral("View all (%1)").arg(entries.size()), KitButton::Kind::Standard, box);
        all->setObjectName(QStringLiteral("activity-view-all"));
        // The click comes long after this function has returned, so the handler can't use the
        // references passed in. It watches the view through a QPointer and holds its own list,
        // which is cheap because QList shares its data until one side changes.
        QPointer<StatsDashboardView> guarded(&view);
        const QList<db::TrackRecordEntry> copy = entries;
        // Going through onClicked, not a direct connect, lets an in-place refresh give a kept
        // button the handler with the newer entries.
        onClicked(all, [guarded, copy] {
            if (guarded)
                showFileActivityDialog(guarded, copy);
        });
        head->addWidget(all);
    }
    col->addLayout(head);
    col->addSpacing(6);
    // mid stops at the end of a shorter list, so 3 entries give 3 rows. Nothing is sorted here:
    // the rows are the first ten in the order the caller passed.
    for (const db::TrackRecordEntry& e : entries.mid(0, 10)) {
        col->addWidget(entryRow(e, pal, box));
        col->addSpacing(4);
    }
    return box;
}

}  // namespace pel::dashboard
