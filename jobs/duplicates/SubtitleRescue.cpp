// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/duplicates/SubtitleRescue.h"

#include "core/fs/FileOperations.h"
#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "database/access/AppDatabase.h"
#include "naming/track_record/TrackRecordEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace pel::dup {

namespace rescue_detail {

// Picks the subtitle tracks that would be lost with a doomed copy and has FFmpeg write them beside
// the kept one. tracksToRescue compares languages inside both files and in the sidecar names, and
// rescueSubtitles hands the given tracks to SubtitleRescueService and turns its outcomes into one
// failure text. The service first tries one FFmpeg run for several tracks, falls back to a run per
// track, checks the written files and then records them. The doomed file is FFmpeg's input, so it
// must stay in place until the task has finished.
const QStringList& subtitleExtensions()
{
    static const QStringList all = {".srt", ".ass", ".ssa", ".vtt", ".smi", ".sub"};
    return all;
}

// A long ceiling only, so a hung FFmpeg cannot hold a delete run for ever.
constexpr std::chrono::milliseconds kSaveLimit{std::chrono::hours(2)};

// A track whose output name is already settled, so that it can share one FFmpeg run with others.
struct Planned {
    int at = 0;  // position in the tracks
    SubtitleSaveFormat format;
    QString output;
};

// FFmpeg applies these options to the next output path on the command line, so they must stand
// directly before it.
QStringList codecArguments(bool convert)
{
    return convert ? QStringList{QStringLiteral("-c:s"), QStringLiteral("srt")}
                   : QStringList{QStringLiteral("-c"), QStringLiteral("copy")};
}

// A failed removal is only logged, so the reason the caller reports is still the original one.
void removeOutput(const QString& path)
{
    if (QFileInfo::exists(path) && !QFile::remove(path))
        logLine(QStringLiteral("SubtitleRescueService"),
                QStringLiteral("could not remove %1: cannot delete the file").arg(path));
}

// FFmpeg usually ends with the message that matters. Trimming first keeps a final line break from
// giving an empty last line.
QString lastLine(const QByteArray& errorOutput)
{
    const QStringList lines = QString::fromUtf8(errorOutput).trimmed().split(u'\n');
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

// A written file's check; gives the reason when it does not hold.
std::optional<QString> verifyOutput(const QString& output, int exitCode, const QByteArray& errors)
{
    // QFileInfo gives size 0 for a missing file, so an exit code of 0 without any output also
    // counts as empty.
    const qint64 size = QFileInfo(output).size();
    if (exitCode != 0 || size < 1) {
        removeOutput(output);
        return exitCode != 0 ? QStringLiteral("FFmpeg exit %1: %2").arg(exitCode).arg(lastLine(errors))
                             : QStringLiteral("the saved subtitle file came out empty");
    }
    return std::nullopt;
}

}  // namespace rescue_detail

using namespace rescue_detail;

// Names are compared in lower case. For "Movie.mkv", "movie.en.srt" matches but "Movie2.srt" does
// not, since only a dot may follow the stem. A folder that does not exist gives an empty list.
QList<SubtitleSidecarFile> describeSidecarsForVideo(const QString& videoPath)
{
    QList<SubtitleSidecarFile> out;
    const QFileInfo video(videoPath);
    const QDir folder = video.dir();
    if (!folder.exists())
        return out;
    const QString base = video.completeBaseName().toLower();
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& e : entries) {
        const QString name = e.fileName();
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot < 0 || !subtitleExtensions().contains(name.mid(dot).toLower()))
            continue;
        const QString stem = name.left(dot).toLower();
        if (stem != base && !stem.startsWith(base + u'.'))
            continue;
        SubtitleSidecarFile file;
        file.path = e.filePath();
        // The first part of two or three characters that is neither a flag nor a number is the
        // language. "Movie.2.en.forced.srt" leaves "2", "en" and "forced", which gives "en";
        // "Movie.srt" leaves no parts and so no language.
        for (const QString& part : stem.mid(base.size()).split(u'.', Qt::SkipEmptyParts)) {
            static const QStringList flags = {"forced", "sdh", "hi", "cc", "default"};
            bool number = false;
            part.toLongLong(&number);
            if (flags.contains(part) || number || part.size() < 2 || part.size() > 3)
                continue;
            file.language = part;
            break;
        }
        out << file;
    }
    return out;
}

QStringList sidecarLanguagesBeside(const QString& videoPath)
{
    QStringList out;
    for (const SubtitleSidecarFile& f : describeSidecarsForVideo(videoPath)) {
        const QFileInfo info(f.path);
        // An empty file holds no subtitles, so it must not make its language look covered.
        if (info.exists() && info.size() < 1)
            continue;
        if (f.language)
            out << *f.language;
    }
    return out;
}

// Gives both sides of a comparison one form: " ENG " becomes "eng", and a missing or blank
// language becomes "und", the ISO 639 code for undetermined.
QString subtitleLanguageOrUnd(const std::optional<QString>& language)
{
    const QString l = language.value_or(QString()).trimmed().toLower();
    return l.isEmpty() ? QStringLiteral("und") : l;
}

// Decides by codec name whether the stream is copied, converted or refused. Text formats with a
// file type of their own are copied, which keeps ASS styling.
std::optional<SubtitleSaveFormat> subtitleSaveFormatFor(const QString& codec)
{
    const QString c = codec.toLower();
    if (c == QLatin1String("subrip") || c == QLatin1String("srt"))
        return SubtitleSaveFormat{false, QStringLiteral("srt")};
    if (c == QLatin1String("ass") || c == QLatin1String("ssa"))
        return SubtitleSaveFormat{false, QStringLiteral("ass")};
    if (c == QLatin1String("webvtt"))
        return SubtitleSaveFormat{false, QStringLiteral("vtt")};
    // PGS subtitles are pictures, so they cannot become SubRip text and are copied as they are.
    if (c == QLatin1String("hdmv_pgs_subtitle"))
        return SubtitleSaveFormat{false, QStringLiteral("sup")};
    if (c == QLatin1String("dvd_subtitle"))
        return std::nullopt;
    // Whatever is left, such as mov_text, is converted to SubRip; if FFmpeg cannot do that, the
    // run fails and the track gets a reason.
    return SubtitleSaveFormat{true, QStringLiteral("srt")};
}

// Builds the name in the order stem, number, language, "forced". Counter 2, "en" and forced for
// "Movie.mkv" give "Movie.2.en.forced.srt"; counter 1 leaves the number out.
QString subtitleSidecarName(int counter, bool forced, const QString& extension, const QString& language,
                            const QString& videoPath)
{
    QStringList parts{QFileInfo(videoPath).completeBaseName()};
    if (counter >= 2)
        parts << QString::number(counter);
    const QString tag = language.trimmed().toLower();
    if (!tag.isEmpty())
        parts << tag;
    if (forced)
        parts << QStringLiteral("forced");
    return parts.join(u'.') + u'.' + extension;
}

QString uniqueSubtitlePath(const QString& extension, const QString& language, const QString& videoPath, bool forced)
{
    const QString folder = QFileInfo(videoPath).path();
    // The name is only found free, not reserved: until a file is written there, a second call with
    // the same arguments gives the same path.
    for (int counter = 1; counter <= 999; ++counter) {
        const QString candidate = folder + u'/' + subtitleSidecarName(counter, forced, extension, language, videoPath);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    throw PelError(
        QStringLiteral("There are too many subtitles called %1 already.").arg(QFileInfo(videoPath).fileName()));
}

// With forced English, full English and French in the doomed copy and French in the kept one, the
// result is the full English track alone. A missing or subtitle-free doomed inventory gives an
// empty list.
QList<MediaTrack> tracksToRescue(const std::optional<QStringList>& sidecarLanguages,
                                 const std::optional<TrackInventory>& doomed, const std::optional<TrackInventory>& kept,
                                 const QString& keptPath)
{
    QList<MediaTrack> out;
    if (!doomed || doomed->subtitleTracks().isEmpty())
        return out;
    QSet<QString> covered;
    // Without an inventory of the kept copy, only the sidecar languages count as covered.
    if (kept)
        for (const MediaTrack& t : kept->subtitleTracks())
            covered.insert(subtitleLanguageOrUnd(t.language));
    // A given list replaces the look at the disk, even when it is empty.
    const QStringList beside = sidecarLanguages ? *sidecarLanguages : sidecarLanguagesBeside(keptPath);
    for (const QString& l : beside)
        covered.insert(subtitleLanguageOrUnd(l));
    // QHash has no fixed order, so the languages are listed separately in the order they were
    // first met.
    QStringList order;
    QHash<QString, MediaTrack> chosen;
    for (const MediaTrack& t : doomed->subtitleTracks()) {
        const QString l = subtitleLanguageOrUnd(t.language);
        if (covered.contains(l))
            continue;
        if (!chosen.contains(l)) {
            order << l;
            chosen.insert(l, t);
        } else if (chosen.value(l).isForced && !t.isForced) {
            chosen.insert(l, t);
        }
    }
    for (const QString& l : order)
        out << chosen.value(l);
    return out;
}

SubtitleRescueService::SubtitleRescueService(db::AppDatabase* database, ToolResolver ffmpeg, ToolRunner runner)
    : m_database(database), m_ffmpeg(std::move(ffmpeg)), m_runner(std::move(runner))
{
    // An empty runner means the real tool runner; passing one lets a caller stand in for FFmpeg.
    if (!m_runner)
        m_runner = [](ToolRun run) { return runTool(std::move(run)); };
}

// Gives one outcome per track, at the same index as in tracks. Each ends with either a saved path
// or a reason. The arguments are taken by value because the coroutine still uses them after it has
// been suspended.
QCoro::Task<QList<SubtitleRescueOutcome>> SubtitleRescueService::saveTracks(QString sourcePath, QString keptPath,
                                                                            QList<MediaTrack> tracks)
{
    QList<SubtitleRescueOutcome> outcomes;
    for (const MediaTrack& t : tracks)
        outcomes << SubtitleRescueOutcome{t, std::nullopt, std::nullopt};
    if (tracks.isEmpty())
        co_return outcomes;
    const std::optional<QString> ffmpeg = m_ffmpeg ? m_ffmpeg() : std::nullopt;
    if (!ffmpeg) {
        for (SubtitleRescueOutcome& o : outcomes)
            o.reason = QStringLiteral("FFmpeg is not available");
        co_return outcomes;
    }
    QList<Planned> planned;
    QList<int> later;
    QSet<QString> plannedPaths;
    for (int i = 0; i < tracks.size(); ++i) {
        const std::optional<SubtitleSaveFormat> format = subtitleSaveFormatFor(tracks[i].codec);
        if (!format) {
            outcomes[i].reason = QStringLiteral(
                "DVD picture subtitles cannot be saved as a separate file yet, so this one was not saved");
            continue;
        }
        // Nothing has been written yet, so two full English SubRip tracks both get "Movie.eng.srt"
        // here. The second goes to later, and once the first file exists its new search gives
        // "Movie.2.eng.srt".
        const QString output = uniqueSubtitlePath(format->extension, subtitleLanguageOrUnd(tracks[i].language),
                                                  keptPath, tracks[i].isForced);
        // Lower case makes names that differ only in case collide, as they would on a
        // case-insensitive file system.
        const QString key = lexicalCanonicalPath(output).toLower();
        if (plannedPaths.contains(key)) {
            later << i;
            continue;
        }
        plannedPaths.insert(key);
        planned << Planned{i, *format, output};
    }
    QSet<int> done;
    // One run reads a large source once for all its outputs. A single planned track gains nothing
    // from that and goes straight to the loop below.
    if (planned.size() >= 2) {
        ToolRun run;
        run.executable = *ffmpeg;
        run.limit = kSaveLimit;
        run.arguments = {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-y"),
                         QStringLiteral("-i"), sourcePath};
        // FFmpeg takes several outputs in one command, each with its own map and codec. "0:3"
        // means stream 3 of the first input, so index must be the stream's number in the whole
        // file, not among the subtitles.
        for (const Planned& p : planned)
            run.arguments << QStringLiteral("-map") << QStringLiteral("0:%1").arg(tracks[p.at].index)
                          << codecArguments(p.format.convert) << p.output;
        bool failed = false;
        try {
            const ToolRunResult result = co_await m_runner(run);
            if (result.exitCode == 0) {
                for (const Planned& p : planned) {
                    // An empty output is final here: its reason stays and the track is marked
                    // done, so it is not tried again alone.
                    outcomes[p.at].reason = verifyOutput(p.output, 0, result.errorOutput);
                    if (!outcomes[p.at].reason)
                        outcomes[p.at].savedPath = p.output;
                    done.insert(p.at);
                }
            } else {
                failed = true;
            }
        } catch (const std::exception&) {
            failed = true;
        }
        // The exit code does not tell which output failed, so all of them are removed and each
        // track is retried alone. One bad track then does not cost the others, and the names are
        // free again for the retry.
        if (failed) {
            for (const Planned& p : planned) {
                removeOutput(p.output);
                outcomes[p.at].reason.reset();
                outcomes[p.at].savedPath.reset();
                done.remove(p.at);
            }
        }
    }
    // Each track still without an outcome, by itself.
    QList<int> single;
    for (const Planned& p : planned)
        if (!done.contains(p.at))
            single << p.at;
    // The postponed tracks join here, and sorting brings back track order, so numbered names
    // follow the order of the tracks.
    single += later;
    std::sort(single.begin(), single.end());
    for (int i : single) {
        // This has a value for each index in single, because tracks without a format were turned
        // away while planning.
        const std::optional<SubtitleSaveFormat> format = subtitleSaveFormatFor(tracks[i].codec);
        // Declared outside the try block so that the handler can remove a partial file. It is
        // still empty if the name search itself threw.
        QString output;
        try {
            // The name is searched again because files written since the planning may have taken
            // the first choice.
            output = uniqueSubtitlePath(format->extension, subtitleLanguageOrUnd(tracks[i].language), keptPath,
                                        tracks[i].isForced);
            ToolRun run;
            run.executable = *ffmpeg;
            run.limit = kSaveLimit;
            run.arguments = QStringList{QStringLiteral("-hide_banner"),
                                        QStringLiteral("-nostdin"),
                                        QStringLiteral("-y"),
                                        QStringLiteral("-i"),
                                        sourcePath,
                                        QStringLiteral("-map"),
                                        QStringLiteral("0:%1").arg(tracks[i].index)}
                            << codecArguments(format->convert) << output;
            const ToolRunResult result = co_await m_runner(run);
            outcomes[i].reason = verifyOutput(output, result.exitCode, result.errorOutput);
            if (!outcomes[i].reason)
                outcomes[i].savedPath = output;
        } catch (const std::exception& error) {
            if (!output.isEmpty())
                removeOutput(output);
            outcomes[i].reason = errorText(error);
        }
    }
    // The saved files go into the Track Record, so an undo takes them away again.
    for (SubtitleRescueOutcome& o : outcomes) {
        // Without a database the saved files stay but are not recorded.
        if (!o.savedPath || !m_database)
            continue;
        try {
            Json details = Json::object();
            details["schemaVersion"] = 1;
            details["streamIndex"] = o.track.index;
            details["codec"] = toJsonString(o.track.codec);
            details["language"] = o.track.language ? Json(toJsonString(*o.track.language)) : Json(nullptr);
            details["forced"] = o.track.isForced;
            TrackRecordEntry entry =
                makeTrackRecordEntry(sourcePath, *o.savedPath, QStringLiteral("subtitle_rescue"),
                                     QStringLiteral("Duplicates"), QString::fromUtf8(dumpJson(details, -1)));
            // The folder recorded is that of the saved file, beside the kept copy, not that of the
            // source.
            entry.sourceDirectory = QFileInfo(*o.savedPath).path();
            co_await m_database->upsertTrackRecordEntry(entry);
        } catch (const std::exception& error) {
            // A file that could not be recorded could not be undone either, so it is removed and
            // the track counts as not saved.
            removeOutput(*o.savedPath);
            o.savedPath.reset();
            o.reason = errorText(error);
        }
    }
    co_return outcomes;
}

// Two failed tracks might give "eng: FFmpeg is not available; und: FFmpeg is not available". An
// empty track list counts as success.
QCoro::Task<std::optional<QString>> rescueSubtitles(db::AppDatabase* database, QString doomedPath, QString keptPath,
                                                    QList<MediaTrack> tracks, ToolResolver ffmpeg, ToolRunner runner)
{
    SubtitleRescueService service(database, std::move(ffmpeg), std::move(runner));
    const QList<SubtitleRescueOutcome> outcomes = co_await service.saveTracks(doomedPath, keptPath, tracks);
    QStringList failures;
    for (const SubtitleRescueOutcome& o : outcomes)
        if (!o.savedPath)
            failures << subtitleLanguageOrUnd(o.track.language) + QStringLiteral(": ") +
                            o.reason.value_or(QStringLiteral("not saved"));
    if (failures.isEmpty())
        co_return std::nullopt;
    co_return failures.join(QStringLiteral("; "));
}

}  // namespace pel::dup
