// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Library Explorer's saved views: a name with the five choices that shape
// its chart, kept in explorer_views.json in the application data folder. The
// reader checks everything it takes, so a hand-edited or damaged file yields
// fewer views or none, never a failure.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace pel::views {

struct ExplorerView {
    QString name;
    QString groupBy;
    QString metric = QStringLiteral("count");
    QString chartType = QStringLiteral("bar");
    QString contentFilter = QStringLiteral("all");
    QString searchQuery;
    bool operator==(const ExplorerView&) const = default;
};

inline constexpr int kMaxExplorerViews = 100;

// A view name as stored: blanks for line breaks and tabs, no controls,
// invisible marks or pictographs, runs of space folded, at most 60 characters.
QString cleanExplorerViewName(const QString& name);
// A key of 1 to 40 letters, digits or underscores (trimmed), else none.
std::optional<QString> explorerKeyOrNone(const QString& value);

// The document's reader: none when the text is not JSON (with the reason);
// an empty list for another schema or a newer version.
std::optional<QList<ExplorerView>> decodeExplorerViews(const QByteArray& text, QString* error = nullptr);
// The document, compact, with at most the first 100 views.
QByteArray encodeExplorerViews(const QList<ExplorerView>& views, const QDateTime& writtenAt);

// One store per Explorer panel; every call gives the resulting list and never
// fails: a file that cannot be read or written is logged and worked around.
class ExplorerViewsStore {
public:
    explicit ExplorerViewsStore(QString appDataDirectory);

    QString filePath() const;
    QCoro::Task<QList<ExplorerView>> load();
    // Adds the view, or replaces the one of the same name ignoring case; a
    // new name is refused while 100 views are kept.
    QCoro::Task<QList<ExplorerView>> save(ExplorerView view);
    QCoro::Task<QList<ExplorerView>> rename(QString oldName, QString newName);
    QCoro::Task<QList<ExplorerView>> remove(QString name);
    QCoro::Task<QList<ExplorerView>> writeAll(QList<ExplorerView> views);

private:
    QString m_directory;
    std::optional<QList<ExplorerView>> m_cached;
};

}  // namespace pel::views
