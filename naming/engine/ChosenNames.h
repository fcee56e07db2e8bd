// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

// One chosen show or film name (a title_overrides row as naming reads it).
struct ChosenNameRow {
    qint64 id = 0;
    QString kind;  // "show" or "movie"
    std::optional<qint64> tvdbId;
    std::optional<qint64> tmdbId;
    QString name;
    bool operator==(const ChosenNameRow&) const = default;
};

struct LibraryShowName {
    QString name;
    std::optional<qint64> tmdbId;
    std::optional<qint64> tvdbId;
    QSet<QString> folders;
};

struct LibraryFilmName {
    QString title;
    std::optional<qint64> tmdbId;
    std::optional<qint64> tvdbId;
    QString year;
};

// The library's own show and film names, against which chosen names are checked.
struct LibraryNameIndex {
    QList<LibraryShowName> shows;
    QList<std::pair<qint64, QString>> seriesNames;  // TheTVDB id -> cached series name, in order
    QList<LibraryFilmName> films;
};

// The user's chosen names by id, with the choices that would clash set aside.
class ChosenNames {
public:
    ChosenNames() = default;
    ChosenNames(QList<ChosenNameRow> rows, QHash<qint64, QString> clashes);

    static const ChosenNames& empty();

    std::optional<ChosenNameRow> lookup(const QString& kind, std::optional<qint64> tmdbId,
                                        std::optional<qint64> tvdbId) const;
    std::optional<ChosenNameRow> lookupUsable(const QString& kind, std::optional<qint64> tmdbId,
                                              std::optional<qint64> tvdbId) const;
    std::optional<QString> showName(std::optional<qint64> tvdbId, std::optional<qint64> tmdbId) const;
    std::optional<QString> movieTitle(std::optional<qint64> tvdbId, std::optional<qint64> tmdbId) const;

    const QList<ChosenNameRow>& rows() const { return m_rows; }
    const QHash<qint64, QString>& clashes() const { return m_clashes; }

private:
    QList<ChosenNameRow> m_rows;
    QHash<qint64, ChosenNameRow> m_showsByTvdb, m_showsByTmdb, m_moviesByTvdb, m_moviesByTmdb;
    QHash<qint64, QString> m_clashes;
};

QString libraryFilmYear(const LibraryNameIndex& index, std::optional<qint64> tvdbId, std::optional<qint64> tmdbId);
std::optional<QString> findNameClash(const LibraryNameIndex& index, const QString& kind, const QString& titleKey,
                                     const QList<ChosenNameRow>& rows, std::optional<qint64> tmdbId,
                                     std::optional<qint64> tvdbId, const std::optional<QString>& year = std::nullopt);
QHash<qint64, QString> findChosenNameClashes(const LibraryNameIndex& index, const QList<ChosenNameRow>& rows);
// The lookup of the rows, with its clash map; the shared empty one for no rows.
ChosenNames buildChosenNames(const LibraryNameIndex& index, const QList<ChosenNameRow>& rows);

// Keeps the last lookup until one of the tables it is built from changes. A read
// that overlapped a change is returned but not kept.
class ChosenNamesCache {
public:
    using Reader = std::function<QCoro::Task<ChosenNames>()>;
    explicit ChosenNamesCache(Reader reader) : m_state(std::make_shared<State>())
    {
        m_state->reader = std::move(reader);
    }

    QCoro::Task<ChosenNames> get();
    // Called for every change of title_overrides, the library's episodes and
    // films, and the cached series.
    void tableChanged();
    bool hasCachedValue() const { return m_state->cached.has_value(); }

private:
    // Shared with a read in flight, so a screen that drops the cache meanwhile
    // leaves that read nothing freed to resume into.
    struct State {
        Reader reader;
        std::optional<ChosenNames> cached;
        quint64 generation = 0;
    };
    std::shared_ptr<State> m_state;
};

// The cache's value, or nothing after logging "<label>: chosen names could not be read: <error>".
QCoro::Task<std::optional<ChosenNames>> readChosenNamesOrNull(ChosenNamesCache& cache, QString label);
// The cache's value, or the empty lookup after logging
// "<label>: chosen names could not be read, using the service's names".
QCoro::Task<ChosenNames> readChosenNamesOrEmpty(ChosenNamesCache& cache, QString label);

}  // namespace pel
