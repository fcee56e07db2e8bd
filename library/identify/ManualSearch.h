// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Searching by hand: what the user typed (a name, a TheTVDB id or a TheTVDB
// page link) becomes a list of show or film records; problems end in an
// empty list and a message under the search field. Also the season episode
// lists of the episode picker. Interface thread only.

#include "core/json/Json.h"
#include "library/metadata/MetadataRecords.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>

#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace pel {

class MetadataProxyClient;
class PreferencesAccess;
struct TvdbLink;

// The app-wide message the fix-match dialog and the show-mapping search show
// below their search field.
class ManualSearchMessage : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<QString>& text() const { return m_text; }
    void set(std::optional<QString> text);
signals:
    void changed();

private:
    std::optional<QString> m_text;
};

// App-wide lookups kept in memory: fresh entries for an hour (empty ones for
// five minutes), at most 512, least recently used dropped first.
class TvdbLookupCache {
public:
    static constexpr int kMaxEntries = 512;
    explicit TvdbLookupCache(std::function<QDateTime()> now = {}) : m_now(std::move(now)) {}

    std::optional<Json> read(const QString& key);
    void write(const QString& key, const std::optional<Json>& value);
    void clear();
    int hits() const { return m_hits; }
    int misses() const { return m_misses; }
    int evictions() const { return m_evictions; }
    int size() const { return int(m_entries.size()); }

private:
    struct Entry {
        QString key;
        std::optional<Json> value;
        QDateTime expires;
        bool empty = false;
    };
    QDateTime now() const { return m_now ? m_now() : QDateTime::currentDateTimeUtc(); }
    std::function<QDateTime()> m_now;
    std::list<Entry> m_entries;  // least recent first
    QHash<QString, std::list<Entry>::iterator> m_index;
    int m_hits = 0;
    int m_misses = 0;
    int m_evictions = 0;
};

// The message for the client's last failed search, if any.
void showLookupPausedReason(const MetadataProxyClient& client, ManualSearchMessage& message);
QString friendlySearchErrorText(const std::exception_ptr& error);

// A record's title in the client's display language and title preference.
QString titleFor(const MetadataProxyClient& client, const Json& record);

// Readers of one search result.
struct MetadataSearchResult {
    Json record;
    QString overview() const;
    std::optional<QString> imageUrl() const;  // only an "http…" address
    std::optional<qint64> providerId() const;
};

class ManualSearch {
public:
    struct Setup {
        MetadataProxyClient* client = nullptr;
        std::shared_ptr<PreferencesAccess> preferences;  // use_online_mode, use_tvdb
        TvdbLookupCache* cache = nullptr;
        ManualSearchMessage* message = nullptr;
        // The error journal's record of a failed user action; none: logged only.
        std::function<void(const QString& action, const QString& error)> recordActionError;
    };
    explicit ManualSearch(Setup setup) : m_setup(std::move(setup)) {}
    ManualSearch(const ManualSearch&) = delete;
    ManualSearch& operator=(const ManualSearch&) = delete;
    ~ManualSearch() { *m_alive = false; }

    QCoro::Task<JsonList> searchMetadataManually(QString text, QString kind, std::optional<int> year = std::nullopt);
    QCoro::Task<JsonList> searchShowsManually(QString query);
    QCoro::Task<JsonList> searchMoviesManually(QString query, std::optional<int> year = std::nullopt);
    QCoro::Task<std::optional<JsonList>> lookupTvdbLink(TvdbLink link, QString kind);
    QCoro::Task<std::optional<DisplayChoice>> movieDisplayName(qint64 tvdbId);
    QCoro::Task<JsonList> loadTvdbSeasonEpisodes(qint64 seriesId, qint64 season);
    QCoro::Task<std::optional<Json>> loadTvdbSeriesExtended(qint64 seriesId);

private:
    void setMessage(std::optional<QString> text);
    bool messageIsEmpty() const;
    // Both the search and its client must still be there when a wait on
    // the client ends: either can go while a search is out (the window
    // closes, the program ends).
    struct Liveness {
        std::shared_ptr<const bool> search;
        std::shared_ptr<const bool> client;
        bool ok() const { return *search && *client; }
    };
    Liveness liveness() const;

    Setup m_setup;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The episode picker's state: the chosen season, loading, error and list.
class EpisodePickerState : public QObject {
    Q_OBJECT
public:
    EpisodePickerState(std::optional<qint64> seriesId, QObject* parent = nullptr);
    ~EpisodePickerState() override;

    std::optional<qint64> season() const { return m_season; }
    void setSeason(std::optional<qint64> season) { m_season = season; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    const JsonList& episodes() const { return m_episodes; }

    QCoro::Task<> loadSeasonEpisodes(ManualSearch& search);
    // The picker closed: a load still running keeps nothing.
    void close() { *m_open = false; }

signals:
    void changed();

private:
    std::optional<qint64> m_seriesId;
    std::optional<qint64> m_season;
    bool m_loading = false;
    std::optional<QString> m_error;
    JsonList m_episodes;
    std::shared_ptr<bool> m_open = std::make_shared<bool>(true);
};

}  // namespace pel
