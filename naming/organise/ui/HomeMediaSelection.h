// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the home-media browser's selection bar does with the chosen files, and
// the text it shows when its library could not be read. The browser, its
// lists and the photo compare dialog are its own; they come in as callbacks.

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace pel {

// Hands paths to the Sortbay queue; its own failure notice is the caller's.
using HandPathsToSortbay = std::function<QCoro::Task<>(QStringList paths)>;
// The photo compare dialog: the entry whose remove-or-delete control was
// pressed, or none when it was closed.
using OpenCompareDialog = std::function<QCoro::Task<std::optional<db::LibraryMediaItem>>(
    QWidget* screen, db::LibraryMediaItem a, db::LibraryMediaItem b)>;
using RemoveOrDeleteEntry = std::function<QCoro::Task<>(QWidget* screen, db::LibraryMediaItem entry)>;

// "Send to Sortbay": the selected paths among the shown ones, in list order.
// A non-empty selection is cleared and `rebuild` runs before the hand-over,
// which is started without waiting for it. Returns the paths handed over.
QStringList sendSelectionToSortbay(const QList<db::LibraryMediaItem>& shown, QSet<QString>& selection,
                                   const std::function<void()>& rebuild, const HandPathsToSortbay& send);

// "Compare side by side": with exactly two selected shown entries, the dialog
// for the first and the second; the entry chosen there goes through the
// remove-or-delete flow while the browser is still open. The selection is
// left as it is.
QCoro::Task<> compareSelectedPhotos(QWidget* browser, QList<db::LibraryMediaItem> shown, QSet<QString> selection,
                                    OpenCompareDialog open, RemoveOrDeleteEntry removeOrDelete);

// "Could not load the library: <error>", inset on every side by 16 units of
// the interface scale.
class HomeMediaLoadFailure : public QWidget {
    Q_OBJECT
public:
    explicit HomeMediaLoadFailure(const QString& error, QWidget* parent = nullptr);
    QString text() const;

private:
    class QLabel* m_label;
};

}  // namespace pel
