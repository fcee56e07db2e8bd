// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rows the library tabs list, narrower than the table's records: only the
// columns their lines, cards, order, filters and search read. A tab of 100,000
// films holds one of these per film; what needs the whole record (details,
// actions) reads it by id. The texts that many rows share (codecs, statuses,
// genres, years) are held once for the whole program.

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringView>

#include <limits>
#include <optional>

namespace pel::db {

class AppDatabase;

// The one copy of `text` the program keeps for texts that many rows share;
// it lives as long as the program. Only for columns of few distinct values.
const QString* sharedCopyOf(const QString& text);

// A text column of few distinct values that is never null, held as one
// shared copy: reads as a QString.
class SharedText {
public:
    SharedText() = default;
    SharedText(const QString& text) : m_text(sharedCopyOf(text)) {}  // NOLINT: stands for the column's text
    operator const QString&() const { return m_text ? *m_text : empty(); }
    const QString& text() const { return *this; }
    bool isEmpty() const { return text().isEmpty(); }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.text() == b.text(); }
    friend bool operator==(const SharedText& a, const QString& b) { return a.text() == b; }
    friend bool operator==(const SharedText& a, QLatin1String b) { return a.text() == b; }
    friend bool operator!=(const SharedText& a, QLatin1String b) { return a.text() != b; }

private:
    static const QString& empty();
    const QString* m_text = nullptr;
};

// A nullable text column of few distinct values, held as one shared copy:
// reads as a std::optional<QString>.
class SharedOptionalText {
public:
    SharedOptionalText() = default;
    SharedOptionalText(const std::optional<QString>& text)  // NOLINT: stands for the column's value
        : m_text(text ? sharedCopyOf(*text) : nullptr)
    {}
    SharedOptionalText(const QString& text) : m_text(sharedCopyOf(text)) {}  // NOLINT
    SharedOptionalText(std::nullopt_t) {}                                    // NOLINT
    void reset() { m_text = nullptr; }
    bool has_value() const { return m_text; }
    explicit operator bool() const { return m_text; }
    const QString& operator*() const { return *m_text; }
    const QString* operator->() const { return m_text; }
    QString value_or(const QString& other) const { return m_text ? *m_text : other; }
    operator std::optional<QString>() const { return m_text ? std::optional<QString>(*m_text) : std::nullopt; }

    friend bool operator==(const SharedOptionalText& a, const SharedOptionalText& b)
    {
        return a.m_text == b.m_text || (a.m_text && b.m_text && *a.m_text == *b.m_text);
    }
    friend bool operator==(const SharedOptionalText& a, const QString& b) { return a.m_text && *a.m_text == b; }

private:
    const QString* m_text = nullptr;
};

// A nullable text of a row's own in the room of a QString: a null QString
// stands for none, and an empty text stays present. Reads as a
// std::optional<QString>.
class OptionalText {
public:
    OptionalText() = default;
    OptionalText(const std::optional<QString>& text)  // NOLINT: stands for the column's value
    {
        if (text)
            set(*text);
    }
    OptionalText(const QString& text) { set(text); }  // NOLINT
    OptionalText(std::nullopt_t) {}                   // NOLINT
    bool has_value() const { return !m_text.isNull(); }
    explicit operator bool() const { return has_value(); }
    const QString& operator*() const { return m_text; }
    const QString* operator->() const { return &m_text; }
    QString value_or(const QString& other) const { return has_value() ? m_text : other; }
    void reset() { m_text = QString(); }
    operator std::optional<QString>() const { return has_value() ? std::optional<QString>(m_text) : std::nullopt; }

    friend bool operator==(const OptionalText& a, const OptionalText& b)
    {
        return a.has_value() == b.has_value() && a.m_text == b.m_text;
    }
    friend bool operator==(const OptionalText& a, const QString& b) { return a.has_value() && a.m_text == b; }

private:
    void set(const QString& text);
    QString m_text;
};

// A nullable whole number in the room of one: the least value stands for
// none (no column the tabs list holds it).
class OptionalNumber {
public:
    OptionalNumber() = default;
    OptionalNumber(const std::optional<qint64>& v) : m_v(v ? *v : kNone) {}  // NOLINT: stands for the column's value
    OptionalNumber(qint64 v) : m_v(v) {}                                     // NOLINT
    OptionalNumber(std::nullopt_t) {}                                        // NOLINT
    bool has_value() const { return m_v != kNone; }
    explicit operator bool() const { return has_value(); }
    const qint64& operator*() const { return m_v; }
    qint64 value_or(qint64 other) const { return has_value() ? m_v : other; }
    void reset() { m_v = kNone; }
    operator std::optional<qint64>() const { return has_value() ? std::optional<qint64>(m_v) : std::nullopt; }

    friend bool operator==(const OptionalNumber& a, const OptionalNumber& b) { return a.m_v == b.m_v; }
    friend bool operator==(const OptionalNumber& a, qint64 b) { return a.has_value() && a.m_v == b; }

private:
    static constexpr qint64 kNone = std::numeric_limits<qint64>::min();
    qint64 m_v = kNone;
};

// The columns both tabs list, named as both records name them.
struct LibraryListRowFields {
    qint64 id = 0;
    QString filePath;
    OptionalText displayPath;
    SharedOptionalText resolution;
    OptionalNumber fileSize;
    OptionalNumber linkCount;
    OptionalNumber matchConfidence;
    OptionalText subtitlePath;
    OptionalText matchNotes;
    SharedOptionalText subtitleLanguage;
    SharedOptionalText matchSource;
    SharedOptionalText videoCodec;
    SharedOptionalText audioCodec;
    SharedOptionalText hdrFormat;
    SharedText matchStatus;
    SharedText integrityStatus;
    SharedText qualityVerdict;
    bool hasSubtitle = false;
    bool isHdr = false;
    bool isMissing = false;
    // The stored track list names at least one track.
    bool hasTracks = false;
};

// One film of the Movies tab. Its fields are named as the record's are.
struct FilmListRow : LibraryListRowFields {
    FilmListRow() = default;
    // The record's listed columns (a list handed in whole, as tests do).
    FilmListRow(const LibraryMovie& film);  // NOLINT: a film row of a whole film
    // `film` with this row's columns written over its own.
    LibraryMovie over(LibraryMovie film) const;

    // The file's name: the last part of its path, unless the stored name
    // differs. Set after the path.
    QString fileName() const;
    void setFileName(const QString& name);

    // The stored file name where it is not the last part of the path (most
    // films hold none, so the name costs nothing beside the path).
    OptionalText ownFileName;
    OptionalNumber tmdbId;
    OptionalNumber tvdbId;
    OptionalText title;
    SharedOptionalText year;
    SharedOptionalText genresJson;
    OptionalText posterUrl;
};

QList<FilmListRow> filmListRows(const QList<LibraryMovie>& films);

// One episode of the TV Shows tab. Its fields are named as the record's are.
struct EpisodeListRow : LibraryListRowFields {
    EpisodeListRow() = default;
    EpisodeListRow(const LibraryEpisode& row);  // NOLINT: an episode row of a whole episode
    // `row` with this row's columns written over its own.
    LibraryEpisode over(LibraryEpisode row) const;

    QString fileName;
    OptionalNumber seriesTmdbId;
    OptionalNumber seriesTvdbId;
    SharedOptionalText showName;
    OptionalNumber season;
    OptionalNumber episode;
    OptionalText episodeTitle;
};

QList<EpisodeListRow> episodeListRows(const QList<LibraryEpisode>& rows);

// Every film of the library as the Movies tab lists it, in id order.
QCoro::Task<QList<FilmListRow>> libraryFilmListRows(AppDatabase& database);

// Every episode of the library as the TV Shows tab lists it, in id order.
QCoro::Task<QList<EpisodeListRow>> libraryEpisodeListRows(AppDatabase& database);

// The whole records of the episodes with these ids, in the order of `ids`;
// an id whose episode is gone is left out.
QCoro::Task<QList<LibraryEpisode>> libraryEpisodesByIds(AppDatabase& database, QList<qint64> ids);

// The whole records of the films with these ids, in the order of `ids`; an
// id whose film is gone is left out.
QCoro::Task<QList<LibraryMovie>> libraryMoviesByIds(AppDatabase& database, QList<qint64> ids);

}  // namespace pel::db
