// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/organise/ui/HomeMediaSelection.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/ui/UiScaleScope.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace pel {

namespace home_media_selection {

// Carries out the selection bar's two actions on home media and shows the text for a library that
// could not be read. Both actions first narrow the selection to the entries on show, in list
// order, so a selected path that is no longer listed is left out. The dialog, the hand-over and
// the removal come in as callbacks, and a missing one skips its step.
QList<db::LibraryMediaItem> selectedShown(const QList<db::LibraryMediaItem>& shown, const QSet<QString>& selection)
{
    QList<db::LibraryMediaItem> out;
    for (const db::LibraryMediaItem& e : shown)
        if (selection.contains(e.filePath))
            out << e;
    return out;
}

// The hand-over runs on by itself; a failure that escapes it is only logged,
// the notice being the hand-over's own.
QCoro::Task<> handOver(HandPathsToSortbay send, QStringList paths)
{
    try {
        co_await send(std::move(paths));
    } catch (...) {
        logLine(QStringLiteral("HomeMedia"),
                QStringLiteral("send to the Sortbay failed: ") + errorText(std::current_exception()));
    }
}

}  // namespace home_media_selection

QStringList sendSelectionToSortbay(const QList<db::LibraryMediaItem>& shown, QSet<QString>& selection,
                                   const std::function<void()>& rebuild, const HandPathsToSortbay& send)
{
    // Collected before the selection is cleared, as selectedShown reads it.
    QStringList paths;
    for (const db::LibraryMediaItem& e : home_media_selection::selectedShown(shown, selection))
        paths << e.filePath;
    if (!selection.isEmpty()) {
        selection.clear();
        if (rebuild)
            rebuild();
    }
    // The task is not awaited: handOver holds its own copies of the callback and paths, and this
    // call returns meanwhile.
    if (send)
        home_media_selection::handOver(send, paths);
    return paths;
}

QCoro::Task<> compareSelectedPhotos(QWidget* browser, QList<db::LibraryMediaItem> shown, QSet<QString> selection,
                                    OpenCompareDialog open, RemoveOrDeleteEntry removeOrDelete)
{
    // The list and the selection are parameters by value, so they stay as they were at the click
    // however long the dialog is open.
    const QList<db::LibraryMediaItem> pair = home_media_selection::selectedShown(shown, selection);
    if (pair.size() != 2 || !open)
        co_return;
    // The browser can be destroyed while the dialog is open; the pointer then turns null and the
    // removal is not started.
    QPointer<QWidget> alive(browser);
    const std::optional<db::LibraryMediaItem> chosen = co_await open(browser, pair[0], pair[1]);
    if (!chosen || !alive || !removeOrDelete)
        co_return;
    co_await removeOrDelete(alive.data(), *chosen);
}

HomeMediaLoadFailure::HomeMediaLoadFailure(const QString& error, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(QStringLiteral("Could not load the library: ") + error, this))
{
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_label);
    column->addStretch(1);
    watchUiScale(this, [column](const UiScale& s) {
        // Rounded to whole pixels, which the layout's margins require.
        const int inset = qRound(s.space(16));
        column->setContentsMargins(inset, inset, inset, inset);
    });
}

QString HomeMediaLoadFailure::text() const
{
    return m_label->text();
}

}  // namespace pel
