// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/manager/EpisodeVerifier.h"

#include "core/log/Log.h"
#include "core/secure/SecureStore.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"
#include "database/queries/LibraryReads.h"
#include "library/content/ContentText.h"
#include "subtitles/generation/SubtitleGenJobStore.h"
#include "subtitles/timing/SubtitleCues.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace pel {

namespace {

// Checks whether an episode file holds the episode it claims to be, by looking for the words of
// each episode's synopsis in its subtitle text. verifyEpisode reads the library row, has
// MetadataSource fetch the synopses from the configured servers, takes the text from an embedded
// track or a sidecar, and scores every synopsis against it. A MetadataSource must be connected
// before it is asked for a list, since connecting creates its clients. Where there is nothing to
// compare, the result has the method "no_data" and a reason to show. One log text is built up
// along the way and returned in the result.
const QString kTag = QStringLiteral("[Verifier] ");

QString twoDigitNumber(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Halves rounded up, as the texts show them.
QString percent(double score, int decimals)
{
    // The value is scaled, rounded and scaled back before formatting, so that halves go up. A
    // score of 0.125 with no decimals becomes 12.5, then floor(13.0), and shows as "13".
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::floor(score * 100 * scale + 0.5) / scale;
    return QString::number(rounded, 'f', decimals);
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

VerifyResult noData(int claimedEpisode, int claimedSeason, const QString& reason, const QString& log)
{
    // No detected season or episode is set here, which makes planCorrectedRename fall back to the
    // row's own numbers.
    VerifyResult r;
    r.claimedSeason = claimedSeason;
    r.claimedEpisode = claimedEpisode;
    r.reason = reason;
    r.method = QStringLiteral("no_data");
    r.log = log;
    return r;
}

}  // namespace

EpisodeSynopsis episodeSynopsis(qint64 episodeNumber, const QString& name, const QString& overview)
{
    // scoreEpisodesByKeywords reads these entries by the same key names, so a key changed here has
    // to change there too.
    Json s = Json::object();
    s["episode_number"] = episodeNumber;
    s["name"] = name;
    s["overview"] = overview;
    return s;
}

const QStringList& synopsisStopWords()
{
    // The list is built once, on the first call. Returning a reference matters to
    // isSynopsisKeyword, which takes its begin and end from two separate calls: with copies they
    // would belong to different lists.
    static const QStringList words = QStringLiteral(
                                         "the a an and or but in on at to for of with by from is it this that was are "
                                         "be has had have not no do does did will can could would should may might he "
                                         "she they we you i me my his her its our your their them us him who what "
                                         "when where how")
                                         .split(QLatin1Char(' '));
    return words;
}

bool isSynopsisKeyword(const QString& word)
{
    static const QSet<QString> stop(synopsisStopWords().cbegin(), synopsisStopWords().cend());
    // The word must already be in lower case, as the stop words are. "war" fails on length, "with"
    // is long enough but is a stop word, and "dragon" passes.
    return word.size() >= 4 && !stop.contains(word);
}

KeywordScores scoreEpisodesByKeywords(const QString& subtitleText, qint64 claimedEpisode,
                                      const QList<EpisodeSynopsis>& synopses, QString& log)
{
    // Anything but ASCII letters, digits and underscores separates words, so "dragon's" yields
    // "dragon" and "s", and the "s" is then dropped for its length.
    static const QRegularExpression splitter(QStringLiteral("[^A-Za-z0-9_]+"));
    QList<qint64> order;
    QHash<qint64, QString> names;
    QHash<qint64, double> scores;
    for (const EpisodeSynopsis& s : synopses) {
        // An entry without a readable number is counted as episode 0. One that isn't an object has
        // no keywords either and scores 0.
        const qint64 number =
            s.is_object() && s.contains("episode_number") ? jsonInteger(s["episode_number"]).value_or(0) : 0;
        const QString name = s.is_object() ? jsonText(s, "name") : QString();
        const QString overview = s.is_object() ? jsonText(s, "overview") : QString();
        QStringList keywords;
        QSet<QString> seen;
        for (const QString& piece : (name + QLatin1Char(' ') + overview).toLower().split(splitter, Qt::SkipEmptyParts))
            if (isSynopsisKeyword(piece) && !seen.contains(piece)) {
                // A repeated word counts once, so a synopsis can't raise its score by saying the
                // same thing often.
                seen.insert(piece);
                keywords << piece;
            }
        double score = 0;
        // A synopsis without usable words keeps the score 0, which also avoids a division by zero.
        if (!keywords.isEmpty()) {
            qsizetype hits = 0;
            // The score is the share of keywords found: three of four give 0.75. contains() is
            // case-sensitive and the keywords are lower case, so the text has to be lower case for
            // them to match. It also finds parts of words: "star" is found in "started".
            for (const QString& k : keywords)
                if (subtitleText.contains(k))
                    ++hits;
            score = double(hits) / double(keywords.size());
        }
        // If a number occurs twice, the later entry replaces the name and score, while the place
        // in the order stays that of the first.
        if (!names.contains(number))
            order << number;
        names.insert(number, name);
        scores.insert(number, score);
    }
    QList<qint64> ranked = order;
    // The stable sort keeps equal scores in the order of the list. If all are 0, the first episode
    // listed is therefore the winner, and the caller's minimum score keeps that from being
    // reported as a mismatch.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&scores](qint64 a, qint64 b) { return scores.value(a) > scores.value(b); });
    KeywordScores out;
    if (ranked.isEmpty()) {
        // With no synopses the claimed episode stands as its own winner, which the caller reads as
        // no mismatch.
        out.winnerEpisode = claimedEpisode;
    } else {
        out.winnerEpisode = ranked.front();
        out.winnerScore = scores.value(ranked.front());
        out.winnerName = names.value(ranked.front());
    }
    // A claimed episode that the list doesn't contain scores 0 and has an empty name.
    out.claimedScore = scores.value(claimedEpisode, 0.0);
    out.claimedName = names.value(claimedEpisode);
    appendLogLine(log, kTag + QStringLiteral("Phase 1 scores (top 3):"));
    for (qsizetype i = 0; i < std::min<qsizetype>(3, ranked.size()); ++i)
        appendLogLine(log, QStringLiteral("  E") + QString::number(ranked[i]) + QStringLiteral(": ") +
                               percent(scores.value(ranked[i]), 2) + QStringLiteral("% ") +
                               quoted(names.value(ranked[i])));
    return out;
}

VerifyResult checkByKeywords(int claimedEpisode, int claimedSeason, const QList<EpisodeSynopsis>& synopses,
                             const QString& subtitleText, QString& log)
{
    appendLogLine(log, kTag + QStringLiteral("Local subtitle text: ") + QString::number(subtitleText.size()) +
                           QStringLiteral(" chars"));
    const KeywordScores k = scoreEpisodesByKeywords(subtitleText, claimedEpisode, synopses, log);
    // A mismatch needs another winner with at least 0.25 that leads the claimed episode by at
    // least 0.2. A winner at 0.5 against 0.1 is a mismatch; 0.5 against 0.4 is too close, and 0.2
    // against 0 is too weak. The last two keep the claimed episode.
    bool mismatch = false;
    if (k.winnerEpisode == claimedEpisode) {
        appendLogLine(log, kTag + QStringLiteral("Phase 1 conclusive: identity confirmed."));
    } else if (k.winnerScore >= 0.25 && k.winnerScore - k.claimedScore >= 0.2) {
        mismatch = true;
        appendLogLine(log, kTag + QStringLiteral("Phase 1 suspects mismatch: claimed E") +
                               QString::number(claimedEpisode) + QStringLiteral(" (") + percent(k.claimedScore, 1) +
                               QStringLiteral("%) vs winner E") + QString::number(k.winnerEpisode) +
                               QStringLiteral(" (") + percent(k.winnerScore, 1) +
                               QStringLiteral("%). Reporting Phase 1 result."));
    } else if (k.winnerScore >= 0.25) {
        appendLogLine(log, kTag + QStringLiteral("Phase 1 conclusive: identity confirmed."));
    }
    VerifyResult r;
    r.claimedSeason = claimedSeason;
    r.claimedEpisode = claimedEpisode;
    // Only episode numbers are compared, so the detected season is the claimed one in either
    // outcome.
    r.detectedSeason = claimedSeason;
    r.method = QStringLiteral("phase1_keywords");
    if (mismatch) {
        r.detectedEpisode = int(k.winnerEpisode);
        r.episodeTitle = k.winnerName;
        r.mismatch = true;
        // The confidence is the score of the episode being reported: the winner's here, the
        // claimed episode's in the other branch.
        r.confidence = k.winnerScore;
        r.reason = QStringLiteral("Keyword analysis matches E") + QString::number(k.winnerEpisode) + QLatin1Char(' ') +
                   quoted(k.winnerName) + QStringLiteral(" more closely (") + percent(k.winnerScore, 0) +
                   QStringLiteral("% vs ") + percent(k.claimedScore, 0) + QStringLiteral("% for claimed E") +
                   QString::number(claimedEpisode) + QLatin1Char(')');
    } else {
        r.detectedEpisode = claimedEpisode;
        r.episodeTitle = k.claimedName;
        r.confidence = k.claimedScore;
    }
    // The log is copied last, so that the result has the lines added during scoring as well.
    r.log = log;
    return r;
}

std::optional<SynopsisShow> pickBestShowMatch(const QString& query, const QList<SynopsisShow>& results)
{
    if (results.isEmpty())
        return std::nullopt;
    // Three passes go from strict to loose: equal title, title that begins with the query, then
    // the server's first result. An exact "The Office" is chosen even when "The Office Specials"
    // comes before it.
    const QString q = query.trimmed().toLower();
    for (const SynopsisShow& s : results)
        if (s.title.trimmed().toLower() == q)
            return s;
    for (const SynopsisShow& s : results)
        if (s.title.trimmed().toLower().startsWith(q))
            return s;
    return results.front();
}

MetadataSource::MetadataSource(db::AppDatabase& database, SecureStore& secrets, EpisodeListClientMaker maker,
                               std::function<QDateTime()> now)
    : m_db(database), m_secrets(secrets), m_maker(std::move(maker)), m_now(std::move(now))
{
    // fetchEpisodeList calls the clock without testing it, so an empty one is replaced here.
    if (!m_now)
        m_now = [] { return QDateTime::currentDateTimeUtc(); };
}

QCoro::Task<bool> MetadataSource::connect()
{
    const QList<db::ServerConnectionRow> rows = co_await m_db.allServerConnections();
    // False means that no server is configured. True doesn't promise a usable client: every row
    // may have been skipped below, and fetchEpisodeList then finds nothing.
    if (rows.isEmpty())
        co_return false;
    for (const db::ServerConnectionRow& row : rows) {
        if (!row.tokenKey || row.tokenKey->isEmpty())
            continue;
        const SecureResult token = co_await m_secrets.read(*row.tokenKey);
        // A store that fails or doesn't answer ends the whole connect with an exception, while a
        // token that is simply not there skips this one server.
        if (token.status == SecureResult::Status::Error || token.status == SecureResult::Status::TimedOut)
            throw PelError(QStringLiteral("Could not read the server token: ") + token.error);
        if (!token.ok() || token.value.isEmpty())
            continue;
        const QString type = row.serverType.toLower();
        std::unique_ptr<EpisodeListClient> client;
        if (m_maker && (type == QStringLiteral("plex") || type == QStringLiteral("jellyfin") ||
                        type == QStringLiteral("tautulli")))
            client = m_maker(type, row.url, token.value);
        // This covers a type outside the three names, a missing maker and a maker that returned
        // nothing. The other servers are still tried.
        if (!client) {
            logLine(QStringLiteral("[MetadataSource]"), QStringLiteral("Unknown server type: ") + row.serverType);
            continue;
        }
        // Clients are kept in the order of the rows, which is the order in which fetchEpisodeList
        // asks them.
        m_clients.push_back(std::move(client));
    }
    co_return true;
}

QCoro::Task<std::optional<QList<EpisodeSynopsis>>> MetadataSource::fetchEpisodeList(QString showName,
                                                                                    std::optional<int> season)
{
    // The season is part of the key, with "*" for the whole show: "Dark" gives "dark|2" for season
    // 2 and "dark|*" without one. Otherwise one season's list could be returned for another.
    const QString key =
        showName.toLower() + QLatin1Char('|') + (season ? QString::number(*season) : QStringLiteral("*"));
    // An entry is used up to and including 600 seconds of age. An older one stays in the cache
    // until a new fetch overwrites it.
    if (const auto it = m_cache.constFind(key); it != m_cache.constEnd() && it->fetchedAt.secsTo(m_now()) <= 600)
        co_return it->list;
    for (const std::unique_ptr<EpisodeListClient>& client : m_clients) {
        // The try sits inside the loop, so an error from one server is logged and the next one is
        // asked.
        try {
            const QList<SynopsisShow> shows = co_await client->searchShows(showName);
            if (shows.isEmpty())
                continue;
            const std::optional<SynopsisShow> show = pickBestShowMatch(showName, shows);
            if (!show || show->serverId.isEmpty())
                continue;
            const QList<SynopsisEpisode> episodes = co_await client->showEpisodes(show->serverId, season);
            if (episodes.isEmpty())
                continue;
            QList<EpisodeSynopsis> list;
            // Episodes without a number are left out, because there would be nothing to compare
            // with the claimed number.
            for (const SynopsisEpisode& e : episodes)
                if (e.episodeNumber)
                    list << episodeSynopsis(*e.episodeNumber, e.episodeTitle.isEmpty() ? e.title : e.episodeTitle,
                                            e.overview.value_or(QString()));
            // Only a list that was found is cached. After a miss or an error the next call asks
            // the servers again.
            m_cache.insert(key, Cached{list, m_now()});
            co_return list;
        } catch (const std::exception& error) {
            logLine(QStringLiteral("[MetadataSource]"), QStringLiteral("fetchEpisodeList error (") +
                                                            client->describe() + QStringLiteral("): ") +
                                                            errorText(error));
        }
    }
    co_return std::nullopt;
}

QStringList Verifier::sidecarCandidates(const QString& filePath)
{
    static const QRegularExpression lastExtension(QStringLiteral("\\.[^.]+$"));
    QStringList out;
    // The order decides, since the caller takes the first candidate that exists. "/tv/Show.mkv"
    // gives "/tv/Show.srt", "/tv/Show.en.srt", then the same pair for .ass and for .ssa.
    for (const QString& ext : {QStringLiteral(".srt"), QStringLiteral(".ass"), QStringLiteral(".ssa")}) {
        QString plain = filePath;
        QString english = filePath;
        if (lastExtension.match(filePath).hasMatch()) {
            plain.replace(lastExtension, ext);
            english.replace(lastExtension, QStringLiteral(".en") + ext);
        } else {
            plain += ext;
            english += QStringLiteral(".en") + ext;
        }
        out << plain << english;
    }
    return out;
}

QCoro::Task<std::optional<QString>> Verifier::readEpisodeSubtitleText(QString filePath, std::shared_ptr<QString> log)
{
    // Without an ffmpeg path the embedded track is passed over and the search goes straight to the
    // sidecars.
    const std::optional<QString> ffmpeg = m_links.ffmpeg ? m_links.ffmpeg() : std::nullopt;
    if (ffmpeg && !ffmpeg->isEmpty()) {
        ToolRun run;
        run.executable = *ffmpeg;
        // "0:s:0" picks the first subtitle stream of the file, converted to SRT and written to
        // standard output, where result.output gets it. A file without such a stream makes ffmpeg
        // exit with an error, which leads on to the sidecars.
        run.arguments = {QStringLiteral("-i"),    filePath,
                         QStringLiteral("-map"),  QStringLiteral("0:s:0"),
                         QStringLiteral("-f"),    QStringLiteral("srt"),
                         QStringLiteral("pipe:1")};
        run.limit = std::chrono::seconds(60);
        run.children = m_links.children;
        run.keepErrorOutput = false;
        std::optional<QString> failure;
        ToolRunResult result;
        try {
            result = co_await runTool(run);
            // A timeout counts as a failure, so the output of a run that was cut short isn't used
            // as if it were the whole text.
            if (result.timedOut)
                failure = QStringLiteral("timed out after 60 s");
        } catch (const std::exception& error) {
            failure = errorText(error);
        }
        if (failure) {
            // The error is logged, not thrown: a sidecar may still supply the text.
            appendLogLine(*log, kTag + QStringLiteral("Embedded subtitle extraction error: ") + *failure);
        } else if (result.exitCode == 0 && !QString::fromUtf8(result.output).trimmed().isEmpty()) {
            appendLogLine(*log, kTag + QStringLiteral("Using embedded subtitle stream."));
            co_return srtPlainText(QString::fromUtf8(result.output));
        }
    }
    const QStringList candidates = sidecarCandidates(filePath);
    std::function<std::optional<QString>()> find = [candidates]() -> std::optional<QString> {
        for (const QString& c : candidates)
            if (QFileInfo(c).isFile())
                return c;
        return std::nullopt;
    };
    // Looking for the files and reading the one found both touch the disk, so each goes to the
    // pool.
    const std::optional<QString> sidecar = co_await runInPool(std::move(find));
    if (!sidecar)
        co_return std::nullopt;
    appendLogLine(*log, kTag + QStringLiteral("Using sidecar subtitle: ") + *sidecar);
    const QString path = *sidecar;
    std::function<QString()> read = [path] { return readSubtitleFile(path).first; };
    const QString text = co_await runInPool(std::move(read));
    co_return srtPlainText(text);
}

QCoro::Task<std::optional<QList<EpisodeSynopsis>>> Verifier::loadEpisodeSynopses(QString showName,
                                                                                 std::optional<int> season)
{
    if (!m_links.database || !m_links.secrets)
        co_return std::nullopt;
    // The source lives in this coroutine's frame, so it and its clients last across both waits and
    // go when the list is returned.
    MetadataSource source(*m_links.database, *m_links.secrets, m_links.clients);
    const bool any = co_await source.connect();
    if (!any)
        co_return std::nullopt;
    const std::optional<QList<EpisodeSynopsis>> list = co_await source.fetchEpisodeList(showName, season);
    co_return list;
}

QCoro::Task<VerifyResult> Verifier::verifyFileAgainstSynopses(int claimedEpisode, int claimedSeason,
                                                              QList<EpisodeSynopsis> synopses, QString filePath)
{
    // The log is shared with readEpisodeSubtitleText, so the lines added there also reach the
    // results built here.
    auto log = std::make_shared<QString>();
    appendLogLine(*log, kTag + filePath + QStringLiteral(" → claimed S") + twoDigitNumber(claimedSeason) +
                            QStringLiteral("E") + twoDigitNumber(claimedEpisode));
    // This is tested before the subtitles are read, so ffmpeg isn't started when there is nothing
    // to compare with.
    if (synopses.isEmpty())
        co_return noData(claimedEpisode, claimedSeason,
                         QStringLiteral("No episode list for this show — PEL compares subtitle dialogue against "
                                        "episode synopses from your media server. Connect Plex or Jellyfin in "
                                        "Settings → Server Integrations, and check the show exists there."),
                         *log);
    const std::optional<QString> text = co_await readEpisodeSubtitleText(filePath, log);
    // Text made only of white space counts as none and gets the "no subtitle text" reason.
    if (text && !text->trimmed().isEmpty()) {
        // The copy already has the lines so far. checkByKeywords adds its own to it and puts the
        // whole into the result.
        QString buffer = *log;
        const VerifyResult r = checkByKeywords(claimedEpisode, claimedSeason, synopses, *text, buffer);
        co_return r;
    }
    co_return noData(claimedEpisode, claimedSeason,
                     QStringLiteral("This episode has no subtitle text to read (no embedded track, no sidecar) — and "
                                    "verification works by comparing subtitle dialogue to the episode synopsis. "
                                    "Generate or download subtitles for it first, then verify again."),
                     *log);
}

QCoro::Task<std::optional<VerifyResult>> Verifier::verifyEpisode(qint64 episodeId)
{
    const std::optional<db::LibraryEpisode> row = co_await db::libraryEpisodeById(*m_links.database, episodeId);
    // No value means that the library has no such row. Missing synopses or subtitles still give a
    // result, with the reason in it.
    if (!row)
        co_return std::nullopt;
    QList<EpisodeSynopsis> synopses;
    // A row without a show name leaves the list empty and so ends in the "No episode list" result.
    if (row->showName && !row->showName->isEmpty()) {
        // An unset season asks for the episodes of the whole show.
        std::optional<int> season;
        if (row->season)
            season = int(*row->season);
        const std::optional<QList<EpisodeSynopsis>> loaded = co_await loadEpisodeSynopses(*row->showName, season);
        // No server and no list found are treated alike: both leave the list empty.
        if (loaded)
            synopses = *loaded;
    }
    // Missing numbers count as 1, the same fallback that planCorrectedRename uses for the row.
    const VerifyResult r = co_await verifyFileAgainstSynopses(int(row->episode.value_or(1)),
                                                              int(row->season.value_or(1)), synopses, row->filePath);
    co_return r;
}

}  // namespace pel
