// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/generation/GeneratedSubtitleSaver.h"

#include "core/log/Log.h"
#include "core/work/PoolRun.h"
#include "database/queries/LibraryReads.h"
#include "library/content/ContentText.h"
#include "subtitles/generation/SubtitleGenJobStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace pel {

namespace {

// Stores a finished subtitle as an .srt file beside its video and records it for review.
// GeneratedSubtitleSaver::save refuses placeholder or empty text, writes the file in the pool,
// asks the rules for a status, collects the confidences, inserts the review row and last compares
// the text with the episode synopses. The order matters: the row's file id is built from the saved
// path, so the file comes first and is deleted again if the insert fails. Status, confidences and
// the episode check may fail without losing the subtitle.
std::atomic<qint64> g_tempCounter{0};

// The process id keeps two processes apart, and the atomic counter keeps apart two writes of one
// process in the same millisecond. The temporary file lies in the folder of the final name because
// link and rename work only within one file system.
QString tempPathFor(const QString& path)
{
    return path + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') +
           QString::number(QDateTime::currentMSecsSinceEpoch() * 1000) + QLatin1Char('-') +
           QString::number(++g_tempCounter) + QStringLiteral(".tmp");
}

// Writes and flushes to the disk; throws PelError with the system's text.
void writeFlushed(const QString& path, const QByteArray& bytes, bool exclusive)
{
    QFile file(path);
    // NewOnly makes the opening fail when the file exists, so an exclusive write cannot replace
    // anything. Truncate is for a name that this code has already claimed.
    const QIODevice::OpenMode mode =
        exclusive ? (QIODevice::WriteOnly | QIODevice::NewOnly) : (QIODevice::WriteOnly | QIODevice::Truncate);
    if (!file.open(mode))
        throw PelError(file.errorString());
    // flush() hands Qt's buffer to the system and fsync() then forces it to the disk; the other
    // way round, fsync would miss bytes still held in the buffer.
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0)
        throw PelError(file.errorString().isEmpty() ? QString::fromLocal8Bit(std::strerror(errno))
                                                    : file.errorString());
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString shortText(const std::exception& error)
{
    return errorText(error);
}

}  // namespace

// For "Film.mkv" and "en", copy 1 is "Film.en.srt" and copy 2 is "Film.2.en.srt"; without a
// language copy 1 is "Film.srt". Only the last suffix of the video's name is removed, so "A.B.mkv"
// keeps its "A.B".
QString sidecarCandidate(const QString& videoPath, const std::optional<QString>& language, int copy)
{
    const QFileInfo info(videoPath);
    QString name = info.completeBaseName();
    if (copy > 1)
        name += QLatin1Char('.') + QString::number(copy);
    if (language && !language->isEmpty())
        name += QLatin1Char('.') + *language;
    return info.dir().filePath(name + QStringLiteral(".srt"));
}

// A failed removal is ignored, so that a catch block can call this and still pass on its own
// error.
void deleteQuietly(const QString& path)
{
    if (!path.isEmpty() && QFileInfo::exists(path))
        QFile::remove(path);
}

// Picks a free name, writes the text to a temporary file and then gives it that name. Losing the
// name to another writer starts a new attempt, up to 1000; `copy` lives across attempts, so
// numbers already found taken are not tried again.
QString writeBesideVideoSync(const QString& videoPath, const std::optional<QString>& language, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    for (int attempt = 0, copy = 1; attempt < 1000; ++attempt) {
        QString sidecar;
        while (true) {
            sidecar = sidecarCandidate(videoPath, language, copy);
            // exists() follows a symbolic link and is false when its target is gone, so links are
            // asked about separately; such a name is taken as well.
            if (!QFileInfo::exists(sidecar) && !QFileInfo(sidecar).isSymLink())
                break;
            ++copy;
        }
        const QString temp = tempPathFor(sidecar);
        try {
            writeFlushed(temp, bytes, true);
        } catch (...) {
            deleteQuietly(temp);
            throw;
        }
        // A hard link gives the whole text its final name in one step and
        // fails when the name is taken, so the name never holds part of it.
        const QByteArray tempName = QFile::encodeName(temp);
        const QByteArray finalName = QFile::encodeName(sidecar);
        if (::link(tempName.constData(), finalName.constData()) == 0) {
            ::unlink(tempName.constData());
            return sidecar;
        }
        // Kept at once, because later calls may overwrite errno.
        const int linkError = errno;
        if (linkError == EEXIST) {
            deleteQuietly(temp);
            continue;  // another writer took the name meanwhile
        }
        // A file system without hard links: claim the name, then rename over the claim.
        QFile claim(sidecar);
        // Creates an empty file under the name, or fails if there is one. A name that exists now
        // was lost to another writer, so the next attempt follows; otherwise the folder itself
        // refuses the file, and trying again would not help.
        if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            deleteQuietly(temp);
            if (QFileInfo::exists(sidecar))
                continue;
            throw PelError(claim.errorString());
        }
        claim.close();
        // The rename replaces the empty claim in one step. If it fails, the text is written
        // straight into the claim, and only on this path can the final name hold part of the text
        // for a while; should that write fail too, both files are removed.
        if (std::rename(tempName.constData(), finalName.constData()) != 0) {
            try {
                writeFlushed(sidecar, bytes, false);
            } catch (...) {
                deleteQuietly(temp);
                deleteQuietly(sidecar);
                throw;
            }
            deleteQuietly(temp);
        }
        return sidecar;
    }
    throw PelError(QStringLiteral("Could not find a free name beside ") + videoPath + QLatin1Char('.'));
}

QCoro::Task<QString> writeBesideVideo(QString videoPath, std::optional<QString> language, QString text)
{
    // This function is no coroutine itself: it returns the pool's task at once and its parameters
    // end with it, so the lambda holds copies and not references.
    const std::function<QString()> write = [videoPath, language, text] {
        return writeBesideVideoSync(videoPath, language, text);
    };
    return runInPool(write);
}

// Reports a mismatch when another episode scores highest, with at least 0.25 and at least 0.2 more
// than the claimed one. If claimed episode 3 scores 0.10 and episode 5 scores 0.40, the lead is
// 0.30 and episode 5 is suspected with confidence 0.40. If episode 3 scores 0.25 instead, the lead
// is only 0.15, and the outcome carries the claimed episode's 0.25.
EpisodeVerification compareWithSynopses(int claimedEpisode, int claimedSeason, const QList<Json>& synopses,
                                        const QString& showName, const QString& srtText)
{
    Q_UNUSED(showName);
    EpisodeVerification outcome;
    outcome.claimedSeason = claimedSeason;
    outcome.claimedEpisode = claimedEpisode;
    const QString plain = srtPlainText(srtText);
    if (plain.trimmed().isEmpty())
        return outcome;
    QString log;
    const QList<EpisodeWordScore> scores = scoreEpisodesByWords(plain, synopses, log);
    const EpisodeWordScore* winner = nullptr;
    double claimedScore = 0;
    for (const EpisodeWordScore& s : scores) {
        // Of equal scores the first is kept. A claimed episode that is not among the scores counts
        // as 0.
        if (!winner || s.score > winner->score)
            winner = &s;
        if (s.episode == claimedEpisode)
            claimedScore = s.score;
    }
    if (winner && winner->episode != claimedEpisode && winner->score >= 0.25 && winner->score - claimedScore >= 0.2) {
        outcome.mismatch = true;
        outcome.confidence = winner->score;
        outcome.suspectedSeason = claimedSeason;
        outcome.suspectedEpisode = winner->episode;
    } else {
        outcome.confidence = claimedScore;
    }
    return outcome;
}

QString episodeMismatchNote(const EpisodeVerification& outcome)
{
    const int season = outcome.suspectedSeason.value_or(outcome.claimedSeason);
    const int episode = outcome.suspectedEpisode.value_or(outcome.claimedEpisode);
    // Season 1, episode 5 and a confidence of 0.4 read "S01E05 (40%)". The padding does not
    // shorten, so episode 120 stays "E120".
    return QStringLiteral("Subtitle content matches S") + twoDigits(season) + QStringLiteral("E") + twoDigits(episode) +
           QStringLiteral(" (") + QString::number(std::lround(outcome.confidence * 100)) +
           QStringLiteral("%), not the episode it is filed as. Verify the file.");
}

QCoro::Task<QString> GeneratedSubtitleSaver::save(GeneratedSubtitle completed, SubtitleGenJobSettings settings,
                                                  QString videoPath)
{
    // Checked before anything is written, so refused text leaves neither a file nor a review row.
    if (completed.srtText.contains(QStringLiteral("[mock:")))
        throw PelError(
            QStringLiteral("Refusing to save placeholder subtitle output — the transcription engine fell back to mock. "
                           "Check that a Whisper model is selected and the subtitle engine libraries are installed."));
    if (completed.srtText.trimmed().isEmpty())
        throw SubtitleGenUserError(QStringLiteral("No speech was heard in this video, so no subtitle was saved."));
    // A translation is in English whatever language was spoken, so it overrides the language
    // setting. With neither, the file name carries no code, while the review row and the rules get
    // "unknown".
    std::optional<QString> code;
    if (settings.transcribe.translate)
        code = QStringLiteral("en");
    else if (settings.transcribe.language && !settings.transcribe.language->isEmpty())
        code = settings.transcribe.language;
    const QString label = code.value_or(QStringLiteral("unknown"));

    QString saved;
    try {
        saved = co_await writeBesideVideo(videoPath, code, completed.srtText);
    } catch (const std::exception& error) {
        throw SubtitleGenUserError(QStringLiteral("The subtitle was made but could not be saved beside the video (") +
                                   shortText(error) +
                                   QStringLiteral("). Nothing was kept. Check that the folder can be reached and "
                                                  "written to, then generate it again."));
    }

    // Stays as it is when the rules throw: the subtitle then waits for a review instead of being
    // lost or approved.
    QString status = QStringLiteral("Pending");
    try {
        status = co_await reviewStatusFor(label, videoPath);
    } catch (const std::exception&) {
    }

    // Optional data: if the reading fails or finds no segments, the row is stored without it. A
    // segment that has no confidence still gets an entry with its start time.
    std::optional<QString> confidenceJson;
    try {
        SubtitleGenJobStore store(m_db);
        const auto confidences = co_await store.segmentConfidences(completed.jobId);
        if (!confidences.isEmpty()) {
            Json list = Json::array();
            for (const auto& [confidence, startMs] : confidences) {
                Json item = Json::object();
                item["start_ms"] = startMs;
                if (confidence)
                    item["confidence"] = *confidence;
                list.push_back(item);
            }
            confidenceJson = QString::fromStdString(list.dump());
        }
    } catch (const std::exception&) {
    }

    try {
        co_await recordReviewItem(status, label, confidenceJson, saved, completed.srtText, videoPath);
    } catch (const std::exception& error) {
        // The file and its row stand or fall together; a file left here would lie beside the video
        // with no entry in the review queue.
        deleteQuietly(saved);
        throw SubtitleGenUserError(
            QStringLiteral("The subtitle was made but could not be added to the review queue (") + shortText(error) +
            QStringLiteral("), so it was not kept. Generate it again."));
    }
    // The subtitle is saved and recorded by now, so nothing thrown by the check may turn that into
    // a failure.
    try {
        co_await verifyAgainstEpisode(completed.srtText, videoPath);
    } catch (...) {
    }
    co_return saved;
}

// Only a true answer from the rules gives "Approved"; with no rules set the subtitle is left for a
// review.
QCoro::Task<QString> GeneratedSubtitleSaver::reviewStatusFor(QString label, QString videoPath)
{
    if (!m_rules)
        co_return QStringLiteral("Pending");
    Json context = Json::object();
    context["track.language"] = label.toStdString();
    context["track.source"] = "ai_generated";
    context["track.video_path"] = videoPath.toStdString();
    const bool approved = co_await m_rules(QStringLiteral("subtitle.generation.completed"), context);
    co_return approved ? QStringLiteral("Approved") : QStringLiteral("Pending");
}

// Lets a failed insert throw, since save() depends on that to delete the file and tell the user.
QCoro::Task<> GeneratedSubtitleSaver::recordReviewItem(QString status, QString label,
                                                       std::optional<QString> confidenceJson, QString savedPath,
                                                       QString srtText, QString videoPath)
{
    db::SubtitleReviewItemsCompanion row;
    row.videoPath = videoPath;
    row.videoFileName = QFileInfo(videoPath).fileName();
    row.subtitleContent = srtText;
    row.format = QStringLiteral("srt");
    row.language = label;
    row.providerFileId = reviewProviderFileId(savedPath, srtText);
    row.status = status;
    row.downloadedAt = QDateTime::currentDateTime();
    row.segmentConfidenceJson = confidenceJson;
    co_await m_db.insertCompanion(row, db::InsertMode::Plain);
}

// Compares the subtitle with the synopses of the season the video is filed under and marks the
// library row on a mismatch. Without a show name, season, episode number or synopses it leaves the
// row as it was. Standard exceptions end in the log here.
QCoro::Task<> GeneratedSubtitleSaver::verifyAgainstEpisode(QString srtText, QString videoPath)
{
    try {
        const QList<db::LibraryEpisode> rows = co_await db::libraryEpisodesAtPath(m_db, videoPath);
        // Several rows for one path would leave open which episode is the claimed one, so only a
        // single match is checked.
        if (rows.size() != 1)
            co_return;
        const db::LibraryEpisode& row = rows.front();
        if (!row.showName || row.showName->isEmpty() || !row.season || !row.episode || !m_synopses)
            co_return;
        const QString show = *row.showName;
        const int season = int(*row.season);
        const int episode = int(*row.episode);
        const qint64 rowId = row.id;
        const QList<Json> synopses = co_await m_synopses(show, season);
        if (synopses.isEmpty())
            co_return;
        const EpisodeVerification outcome = compareWithSynopses(episode, season, synopses, show, srtText);
        if (!outcome.mismatch)
            co_return;
        db::LibraryEpisodesCompanion update;
        update.matchStatus = QStringLiteral("Mismatch");
        update.matchNotes = episodeMismatchNote(outcome);
        // Stored before the rules are called, so the mark remains even if a rule throws.
        co_await m_db.updateCompanionById(update, rowId);
        if (m_rules) {
            Json context = Json::object();
            context["track.video_path"] = videoPath.toStdString();
            context["episode.show_name"] = show.toStdString();
            context["episode.claimed_season"] = season;
            context["episode.claimed_episode"] = episode;
            if (outcome.suspectedEpisode)
                context["episode.suspected_episode"] = *outcome.suspectedEpisode;
            context["episode.confidence"] = outcome.confidence;
            co_await m_rules(QStringLiteral("subtitle.episode.mismatch"), context);
        }
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[Verifier]"),
                QStringLiteral("could not check ") + videoPath + QStringLiteral(": ") + errorText(error));
    }
}

}  // namespace pel
