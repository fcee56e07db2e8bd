// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/manager/SubtitleReview.h"

#include "core/json/Json.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"
#include "database/queries/SubtitleQueries.h"
#include "library/scan/ScanSupport.h"
#include "subtitles/generation/SubtitleGenJobStore.h"
#include "subtitles/timing/SubtitleCues.h"
#include "subtitles/timing/SubtitleOffsetWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace pel {

namespace {

const QString kGeneratedPrefix = QStringLiteral("tessaly:");
const QString kChecksumMarker = QStringLiteral("|sha256=");

// Maps a two-letter code to its bibliographic three-letter form, so "de" becomes "ger" and not
// "deu". A code outside the table comes back unchanged.
QString kodiLanguage(const QString& code)
{
    static const char* const two[] = {"af", "sq", "ar", "az", "bg", "ca", "zh", "cs", "da", "nl", "en",
                                      "et", "fi", "fr", "de", "el", "he", "hi", "hu", "id", "it", "ja",
                                      "ko", "lv", "lt", "mk", "ms", "no", "fa", "pl", "pt", "ro", "ru",
                                      "sr", "sk", "sl", "es", "sw", "sv", "th", "tr", "uk", "ur", "vi"};
    static const char* const three[] = {"afr", "alb", "ara", "aze", "bul", "cat", "chi", "cze", "dan", "dut", "eng",
                                        "est", "fin", "fre", "ger", "gre", "heb", "hin", "hun", "ind", "ita", "jpn",
                                        "kor", "lav", "lit", "mac", "may", "nor", "per", "pol", "por", "rum", "rus",
                                        "srp", "slo", "slv", "spa", "swa", "swe", "tha", "tur", "ukr", "urd", "vie"};
    // The arrays pair up by index. This catches a missing entry, but not two entries in a
    // different order, so add to both at the same position.
    static_assert(std::size(two) == std::size(three));
    for (std::size_t i = 0; i < std::size(two); ++i)
        if (code == QLatin1String(two[i]))
            return QString::fromLatin1(three[i]);
    return code;
}

// Makes two spellings of one path comparable by resolving relative parts, "." and "..". It works
// on the text only: symbolic links are not followed and letter case still counts.
QString normalisedPath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool pointsAt(const std::optional<QString>& linked, const QString& path)
{
    return linked && normalisedPath(*linked) == normalisedPath(path);
}

}  // namespace

QString subtitleNamingConvention(const QString& targetServer)
{
    const QString server = targetServer.toLower();
    if (server == QStringLiteral("jellyfin") || server == QStringLiteral("emby") || server == QStringLiteral("kodi"))
        return server;
    // Any other server, an empty name included, falls back to this convention. Among the
    // conventions only "kodi" changes the result of subtitleSidecarName.
    return QStringLiteral("plex_standard");
}

std::optional<QString> generatedSubtitleSha256(const std::optional<QString>& providerKey)
{
    if (!providerKey || !providerKey->startsWith(kGeneratedPrefix))
        return std::nullopt;
    const qsizetype at = providerKey->indexOf(kChecksumMarker);
    if (at < 0)
        return std::nullopt;
    // Accepts exactly 64 lower-case hex digits, the form the digests are compared in later.
    // Upper-case or shortened digests count as no checksum, which makes writeApproved treat both
    // sides as changed.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    const QString digest = providerKey->mid(at + kChecksumMarker.size());
    if (!hex.match(digest).hasMatch())
        return std::nullopt;
    return digest;
}

std::optional<QString> generatedSubtitlePath(const db::SubtitleReviewItem& item)
{
    if (!item.providerFileId || !item.providerFileId->startsWith(kGeneratedPrefix))
        return std::nullopt;
    QString name = item.providerFileId->mid(kGeneratedPrefix.size());
    // A key whose checksum is not one keeps its whole text as the name, which
    // then is no bare file name only when it holds a folder part.
    if (generatedSubtitleSha256(item.providerFileId))
        name = name.left(name.indexOf(kChecksumMarker));
    // The name must be a bare file name, so the result stays directly in the video's folder. For
    // the video /tv/Show.mkv, the name "Show.en.srt" gives /tv/Show.en.srt, while "../Show.en.srt"
    // gives nothing and the item is then handled as not generated.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == QStringLiteral(".") ||
        name == QStringLiteral(".."))
        return std::nullopt;
    return QFileInfo(item.videoPath).dir().filePath(name);
}

std::optional<QString> normalizeReviewLanguage(const QString& language)
{
    const QString l = language.trimmed().toLower();
    // These values stand for no known language. The caller then leaves the code out of the file
    // name and stores no language in the library.
    if (l.isEmpty() || l == QStringLiteral("unknown") || l == QStringLiteral("auto"))
        return std::nullopt;
    return l;
}

QString subtitleSidecarName(int copy, bool forced, const QString& extension, const QString& language,
                            const QString& convention, const QString& videoPath)
{
    // Only the last suffix is dropped, so dots inside the video's name survive. Copy 2 in "de" for
    // Show.S01E02.mkv under "kodi" with extension "srt" gives Show.S01E02.2.ger.srt; copy 1
    // carries no number.
    QStringList parts{QFileInfo(videoPath).completeBaseName()};
    if (copy >= 2)
        parts << QString::number(copy);
    QString code = language.trimmed().toLower();
    if (convention == QStringLiteral("kodi") && code.size() == 2)
        code = kodiLanguage(code);
    if (!code.isEmpty())
        parts << code;
    if (forced)
        parts << QStringLiteral("forced");
    return parts.join(u'.') + u'.' + extension;
}

// Tries copies 1 to 999 and returns the first path that is unused or already holds exactly this
// text, so approving the same text again does not pile up copies. A folder, a file with other
// bytes or one that cannot be read counts as taken. It reads from disk, so writeApproved runs it
// in the pool.
QString findFreeSubtitleName(const QString& text, const std::function<QString(int)>& candidate)
{
    const QByteArray wanted = text.toUtf8();
    for (int k = 1; k <= 999; ++k) {
        const QString path = candidate(k);
        const QFileInfo info(path);
        if (info.isDir())
            continue;
        if (!info.exists())
            return path;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll() == wanted && file.error() == QFileDevice::NoError)
            return path;
    }
    throw PelError(QStringLiteral("There is no free name for this subtitle."));
}

QCoro::Task<std::optional<db::SubtitleReviewItem>> SubtitleReviewService::loadItem(qint64 id)
{
    const std::optional<db::SubtitleReviewItem> row = co_await db::subtitleReviewItemById(*m_links.database, id);
    co_return row;
}

QCoro::Task<std::optional<SubtitleApprovalResult>> SubtitleReviewService::approve(qint64 id, QString convention)
{
    const std::optional<db::SubtitleReviewItem> item = co_await loadItem(id);
    if (!item)
        co_return std::nullopt;
    QString text = item->subtitleContent;
    // The shift is applied to a local copy before writeApproved hashes the text, so a shift that
    // alters it counts as a change made in review. A missing or zero offset leaves the text as
    // stored.
    if (item->timeshiftOffset && *item->timeshiftOffset != 0)
        text = shiftSubtitleText(text, item->format.toLower(), *item->timeshiftOffset).first;
    const SubtitleApprovalResult result = co_await writeApproved(*item, text, convention);
    co_return result;
}

QCoro::Task<SubtitleApprovalResult> SubtitleReviewService::writeApproved(db::SubtitleReviewItem item, QString text,
                                                                         QString convention)
{
    db::AppDatabase& database = *m_links.database;
    const std::optional<QString> language = normalizeReviewLanguage(item.language);
    SubtitleApprovalResult result;
    const std::optional<QString> generated = generatedSubtitlePath(item);
    const QByteArray bytes = text.toUtf8();
    QString target;
    if (!generated) {
        const QString video = item.videoPath;
        const QString format = item.format;
        const QString code = language.value_or(QString());
        // Captures by value because it runs in the pool. The inner lambda may capture by
        // reference, as findFreeSubtitleName calls it only while this one is running.
        std::function<QString()> choose = [text, video, format, code, convention] {
            const QDir folder = QFileInfo(video).dir();
            return findFreeSubtitleName(text, [&](int k) {
                return folder.filePath(subtitleSidecarName(k, false, format, code, convention, video));
            });
        };
        target = co_await runInPool(std::move(choose));
        co_await replaceFileAtomically(target, bytes);
    } else {
        target = *generated;
        // What is beside the video now: none, the same bytes, or other bytes.
        std::function<std::optional<QByteArray>()> read = [target]() -> std::optional<QByteArray> {
            QFile file(target);
            if (!file.exists())
                return std::nullopt;
            if (!file.open(QIODevice::ReadOnly))
                throw PelError(file.errorString());
            QByteArray data = file.readAll();
            if (file.error() != QFileDevice::NoError)
                throw PelError(file.errorString());
            return data;
        };
        const std::optional<QByteArray> present = co_await runInPool(std::move(read));
        // No file means a plain write without a backup. Identical bytes match neither branch:
        // nothing is written, and the item is still approved and linked.
        if (!present) {
            co_await replaceFileAtomically(target, bytes);
        } else if (*present != bytes) {
            // Without a stored checksum neither side can be shown to be unchanged, so both count
            // as changed and the file is replaced after a backup.
            const std::optional<QString> stored = generatedSubtitleSha256(item.providerFileId);
            const bool changedOnDisk = !stored || sha256Hex(*present) != *stored;
            const bool changedInReview = !stored || sha256Hex(bytes) != *stored;
            // The file on disk is kept only when it was edited and the review text was not. With
            // stored digest A, disk B and review A keep the file; disk A and review C replace it;
            // disk B and review C also replace it and set replacedChangedFile.
            if (!changedOnDisk || changedInReview) {
                SubtitleTrackRecordService records(database);
                // The backup and its track record come before the replacement, so an exception
                // from either leaves the present file untouched and the item undecided.
                const SubtitleBackup backup = co_await records.makeBackup(target);
                Json details = Json::object();
                details["backupPath"] = backup.path.toStdString();
                details["backupSha256"] = backup.sha256.toStdString();
                details["backupSize"] = backup.size;
                details["reason"] = "approve";
                details["schemaVersion"] = 1;
                const QFileInfo subtitle(target);
                db::TrackRecordEntry entry;
                entry.sourcePath = backup.path;
                entry.targetPath = target;
                entry.originalFileName = QFileInfo(backup.path).fileName();
                entry.newFileName = subtitle.fileName();
                entry.sourceDirectory = subtitle.path();
                entry.changedAt = QDateTime::currentDateTime();
                entry.source = QStringLiteral("Subtitle review");
                entry.changeType = QStringLiteral("subtitle_replace");
                entry.details = QString::fromStdString(details.dump());
                co_await database.upsertTrackRecordEntry(entry);
                co_await replaceFileAtomically(target, bytes);
                result.backupPath = backup.path;
                result.replacedChangedFile = changedOnDisk;
            } else {
                result.keptChangedFile = true;
            }
        }
    }
    // Reached in every case that did not throw, including a kept file: the item then becomes
    // approved and the library links to the file as it is on disk.
    db::SubtitleReviewItemsCompanion decided;
    decided.status = QStringLiteral("Approved");
    decided.reviewedAt = QDateTime::currentDateTime();
    co_await database.updateCompanionById(decided, item.id);
    co_await linkApproved(item.videoPath, language, target);
    result.path = target;
    co_return result;
}

QCoro::Task<> SubtitleReviewService::linkApproved(QString videoPath, std::optional<QString> language,
                                                  QString subtitlePath)
{
    db::AppDatabase& database = *m_links.database;
    // Episodes are looked up first, and a movie only when no episode has this path. With neither,
    // the library stays as it is. An empty language overwrites an earlier one.
    if (std::optional<db::LibraryEpisode> episode = co_await database.episodeByPath(videoPath)) {
        episode->hasSubtitle = true;
        episode->subtitleLanguage = language;
        episode->subtitlePath = subtitlePath;
        co_await database.upsertLibraryEpisode(*episode);
        co_return;
    }
    if (std::optional<db::LibraryMovie> movie = co_await database.movieByPath(videoPath)) {
        movie->hasSubtitle = true;
        movie->subtitleLanguage = language;
        movie->subtitlePath = subtitlePath;
        co_await database.upsertLibraryMovie(*movie);
    }
}

QCoro::Task<SubtitleRejectionResult> SubtitleReviewService::reject(qint64 id)
{
    SubtitleRejectionResult result;
    const std::optional<db::SubtitleReviewItem> item = co_await loadItem(id);
    if (!item)
        co_return result;
    const std::optional<QString> generated = generatedSubtitlePath(*item);
    // Only generated items have a file to remove before the decision; for other items just the
    // status changes.
    if (generated) {
        const QString path = *generated;
        std::function<bool()> look = [path] { return QFileInfo(path).isFile(); };
        const bool present = co_await runInPool(std::move(look));
        // Without a trash handler, or when it returns nothing, the file and its library link stay
        // and the result carries no paths. The item is marked rejected all the same.
        if (present && m_links.moveToTrash) {
            const std::optional<QString> trashed = co_await m_links.moveToTrash(path, item->id);
            if (trashed) {
                result.path = path;
                result.trashPath = trashed;
                co_await relinkAfterReject(item->videoPath, path);
            }
        }
    }
    db::SubtitleReviewItemsCompanion decided;
    decided.status = QStringLiteral("Rejected");
    decided.reviewedAt = QDateTime::currentDateTime();
    co_await m_links.database->updateCompanionById(decided, item->id);
    co_return result;
}

// Points the library at another sidecar after the rejected file has gone, or clears the subtitle
// fields when there is none. It must run after the move to the trash, and only a row that still
// links to the removed file is changed.
QCoro::Task<> SubtitleReviewService::relinkAfterReject(QString videoPath, QString removedPath)
{
    std::optional<SubtitleSidecar> other;
    // A listing that throws is treated as finding no other sidecar, so a rejection still completes
    // and the link to the removed file is cleared.
    try {
        std::function<QList<SubtitleSidecar>()> list = [videoPath] {
            return SubtitleSidecars::listForVideo(videoPath);
        };
        const QList<SubtitleSidecar> found = co_await runInPool(std::move(list));
        // Takes the first sidecar in listing order that is not the removed path, comparing
        // normalised paths so that a different spelling of the same file is not picked.
        for (const SubtitleSidecar& s : found)
            if (normalisedPath(s.path) != normalisedPath(removedPath)) {
                other = s;
                break;
            }
    } catch (const std::exception&) {
    }
    db::AppDatabase& database = *m_links.database;
    if (std::optional<db::LibraryEpisode> episode = co_await database.episodeByPath(videoPath)) {
        // A row linked to some other subtitle, or to none, is left alone, and the movie lookup is
        // skipped because the episode was found.
        if (!pointsAt(episode->subtitlePath, removedPath))
            co_return;
        episode->hasSubtitle = other.has_value();
        episode->subtitleLanguage = other ? other->language : std::nullopt;
        episode->subtitlePath = other ? std::optional<QString>(other->path) : std::nullopt;
        co_await database.upsertLibraryEpisode(*episode);
        co_return;
    }
    if (std::optional<db::LibraryMovie> movie = co_await database.movieByPath(videoPath)) {
        if (!pointsAt(movie->subtitlePath, removedPath))
            co_return;
        movie->hasSubtitle = other.has_value();
        movie->subtitleLanguage = other ? other->language : std::nullopt;
        movie->subtitlePath = other ? std::optional<QString>(other->path) : std::nullopt;
        co_await database.upsertLibraryMovie(*movie);
    }
}

}  // namespace pel
