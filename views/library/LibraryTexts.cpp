// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/LibraryTexts.h"

#include "library/metadata/MissingEpisodes.h"

#include "views/library/LibraryLists.h"
#include "views/library/MatchStatus.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

namespace pel::views {

namespace {
QString join(const QStringList& parts, const QString& separator)
{
    // The callers pass a braced list of parts, and the conversion to QStringList happens at the
    // parameter, which lets a whole details line be built in one expression.
    return parts.join(separator);
}

QString subtitleFact(bool has, const std::optional<QString>& language)
{
    // The flag decides first, so a language stored on a row without a subtitle is ignored. An
    // absent or empty language on a row that has one gives a plain "yes".
    if (!has)
        return QStringLiteral("none");
    if (language && !language->isEmpty())
        return *language;
    return QStringLiteral("yes");
}

QString twoDigits(qint64 n)
{
    // The width of 2 is a minimum, not a limit: 3 becomes "03", while 112 stays "112".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}
}  // namespace

// An absent size gives "?", which keeps it apart from a real size of 0, shown as "0 KB". The unit
// changes only above each threshold, so exactly 1073741824 bytes reads "1024 MB" and twice that
// reads "2.0 GB". There is no plain byte unit here, unlike in formatFileSize.
QString formatMovieSize(std::optional<qint64> bytes)
{
    if (!bytes)
        return QStringLiteral("?");
    const double b = double(*bytes);
    if (*bytes > 1073741824LL)
        return QString::number(b / 1073741824.0, 'f', 1) + QStringLiteral(" GB");
    if (*bytes > 1048576LL)
        return QString::number(b / 1048576.0, 'f', 0) + QStringLiteral(" MB");
    return QString::number(b / 1024.0, 'f', 0) + QStringLiteral(" KB");
}

QString formatFileSize(qint64 bytes)
{
    const double b = double(bytes);
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1048576LL)
        return QString::number(b / 1024.0, 'f', 0) + QStringLiteral(" KB");
    if (bytes >= 1073741824LL)
        return QString::number(b / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
    return QString::number(b / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

QString formatRuntime(qint64 minutes)
{
    if (minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    // 125 minutes splits into 2 and 5 and reads "2h 5m"; 120 leaves no remainder and reads just
    // "2h".
    const qint64 h = minutes / 60, m = minutes % 60;
    return m == 0 ? QStringLiteral("%1h").arg(h) : QStringLiteral("%1h %2m").arg(h).arg(m);
}

QString formatShortDate(const std::optional<QDateTime>& date)
{
    // A date can be present and still invalid, so both cases end in the dash.
    if (!date || !date->isValid())
        return QStringLiteral("—");
    // The C locale keeps the month names in English whatever the system language is, in line with
    // the other texts here.
    return QLocale::c().toString(date->date(), QStringLiteral("MMM d, yyyy"));
}

std::optional<int> yearInText(const QString& text)
{
    // The lookarounds refuse four digits that are part of a longer number, so "12019" holds no
    // year, while "(2019)" and ".2019." do. Being static, the pattern is built once and reused.
    static const QRegularExpression year(QStringLiteral("(?<![0-9])(19[0-9]{2}|20[0-9]{2})(?![0-9])"));
    if (text.isEmpty())
        return std::nullopt;
    // Each match overwrites the one before, so the last year in the text wins: "2001 A Space
    // Odyssey (1968)" gives 1968, not the year in the title.
    std::optional<int> last;
    auto it = year.globalMatch(text);
    while (it.hasNext())
        last = it.next().captured(1).toInt();
    return last;
}

QStringList needsVerificationReasons(std::optional<int> fileYear, bool confirmed, std::optional<qint64> confidence,
                                     std::optional<int> matchYear)
{
    QStringList out;
    // A confirmed match is not questioned, whatever the years or the confidence say, so this has
    // to come before the checks.
    if (confirmed)
        return out;
    // Both years must be known to disagree; a file name without a year raises no doubt. Both
    // reasons can apply to the same film, and the year is listed first.
    if (fileYear && matchYear && *fileYear != *matchYear)
        out << QStringLiteral("the file says %1, the match is %2").arg(*fileYear).arg(*matchYear);
    // The status is passed as a fixed "Matched", so the answer turns on the confidence alone at
    // this point. The text dereferences the confidence, so isLowConfidenceMatch has to answer
    // false when there is none.
    if (isLowConfidenceMatch(QStringLiteral("Matched"), confidence, confirmed))
        out << QStringLiteral("PEL is %1% sure of this match").arg(*confidence);
    return out;
}

QStringList filmVerificationReasons(const db::FilmListRow& film)
{
    // A match source of "user" is what counts as confirmed. The film's stored year is text, so it
    // goes through yearInText as well; a missing year becomes an empty text there and comes back
    // as no year, which switches the year comparison off.
    return needsVerificationReasons(yearInText(film.fileName()), film.matchSource == QStringLiteral("user"),
                                    film.matchConfidence, yearInText(film.year.value_or(QString())));
}

QList<Chip> formatBadges(bool isHdr, const std::optional<QString>& hdrFormat, const std::optional<QString>& videoCodec,
                         const std::optional<QString>& audioCodec)
{
    QList<Chip> out;
    if (isHdr) {
        const QString f = hdrFormat.value_or(QString());
        // Stays as the chip's text when the format is absent or not one of those below, so an HDR
        // file gets its chip either way. These comparisons are case-sensitive, unlike the codec
        // ones further down.
        QString text = QStringLiteral("HDR");
        if (f == QLatin1String("dolbyVision"))
            text = QStringLiteral("DV");
        else if (f == QLatin1String("hdr10Plus"))
            text = QStringLiteral("HDR10+");
        else if (f == QLatin1String("hdr10"))
            text = QStringLiteral("HDR10");
        else if (f == QLatin1String("hlg"))
            text = QStringLiteral("HLG");
        out.append({text, ChipTone::hdr});
    }
    if (videoCodec && !videoCodec->isEmpty()) {
        const QString c = videoCodec->toLower();
        // The fallback for a codec not named below: "mpeg2" is shown as "MPEG2". The comparisons
        // use the lowercased copy, so "HEVC" and "hevc" end in the same chip.
        QString text = videoCodec->toUpper();
        if (c == QLatin1String("hevc") || c == QLatin1String("h265"))
            text = QStringLiteral("HEVC");
        else if (c == QLatin1String("h264") || c == QLatin1String("avc"))
            text = QStringLiteral("H.264");
        else if (c == QLatin1String("av1"))
            text = QStringLiteral("AV1");
        else if (c == QLatin1String("vp9"))
            text = QStringLiteral("VP9");
        out.append({text, ChipTone::codec});
    }
    if (audioCodec && !audioCodec->isEmpty()) {
        // Keys must be lowercase, because the lookup lowercases the codec first; a key with a
        // capital would not be found. A codec missing from the table is shown in capitals, so
        // "opus" gives "OPUS".
        static const QHash<QString, QString> names = {
            {QStringLiteral("truehd"), QStringLiteral("TrueHD")}, {QStringLiteral("eac3"), QStringLiteral("Atmos")},
            {QStringLiteral("dd+"), QStringLiteral("Atmos")},     {QStringLiteral("dts"), QStringLiteral("DTS")},
            {QStringLiteral("dtshd"), QStringLiteral("DTS-HD")},  {QStringLiteral("dts-hd"), QStringLiteral("DTS-HD")},
            {QStringLiteral("dtsx"), QStringLiteral("DTS:X")},    {QStringLiteral("dts:x"), QStringLiteral("DTS:X")},
            {QStringLiteral("aac"), QStringLiteral("AAC")},       {QStringLiteral("ac3"), QStringLiteral("DD")},
            {QStringLiteral("flac"), QStringLiteral("FLAC")}};
        out.append({names.value(audioCodec->toLower(), audioCodec->toUpper()), ChipTone::audio});
    }
    return out;
}

std::optional<Chip> qualityGradeChip(const QString& verdict)
{
    // The verdict "unknown" gives no chip at all, whereas a verdict that none of the comparisons
    // recognises falls through to the "?" chip at the end. A new verdict therefore needs its own
    // line here to get a proper label.
    if (verdict == QLatin1String("unknown"))
        return std::nullopt;
    if (verdict == QLatin1String("good"))
        return Chip{QStringLiteral("Good"), ChipTone::good};
    if (verdict == QLatin1String("overCompressed"))
        return Chip{QStringLiteral("Low quality"), ChipTone::lowQuality};
    if (verdict == QLatin1String("largerThanNeeded"))
        return Chip{QStringLiteral("Oversized"), ChipTone::oversized};
    return Chip{QStringLiteral("?"), ChipTone::unknown};
}

// The end of a range is looked for only when both numbers are stored, so a row lacking either gets
// the plain code with 00 in place of the missing one, such as "S00E07", and no "-E" part.
QString episodeCode(const db::EpisodeListRow& row)
{
    QString code = QStringLiteral("S") + twoDigits(row.season.value_or(0)) + QStringLiteral("E") +
                   twoDigits(row.episode.value_or(0));
    // A file holding several episodes (S02E05E06) says so: the row keeps only
    // the first number, its name the last.
    if (row.season && row.episode)
        if (const std::optional<int> last =
                MissingEpisodeService::multiEpisodeEnd(row.fileName, int(*row.season), int(*row.episode)))
            code += QStringLiteral("-E") + twoDigits(*last);
    return code;
}

QString episodeRowTitle(const db::EpisodeListRow& row)
{
    // The file name stands in only when the row has no episode title.
    return episodeCode(row) + QStringLiteral(" — ") + (row.episodeTitle ? *row.episodeTitle : row.fileName);
}

QString movieRowTitle(const db::FilmListRow& film, const QString& displayTitle)
{
    if (film.year)
        return displayTitle + QStringLiteral(" (") + *film.year + QLatin1Char(')');
    return displayTitle;
}

namespace {
QString subtitleField(bool has, const std::optional<QString>& language)
{
    // A subtitle with no recorded language reads "Sub: ?", unlike subtitleFact, which answers
    // "yes" for it.
    if (!has)
        return QStringLiteral("No subtitle");
    return QStringLiteral("Sub: ") + (language ? *language : QStringLiteral("?"));
}
QString hardlinkSuffix(const std::optional<qint64>& links)
{
    // An unknown link count is treated as 1, a file with a single name. The dereference is reached
    // only when the count is at least 2, which means a value is present. The empty result tells
    // the path lines to leave the suffix and its separator out.
    return links.value_or(1) >= 2 ? QStringLiteral("hardlinked ×%1").arg(*links) : QString();
}
}  // namespace

QString movieDetailsLine(const db::FilmListRow& film)
{
    // A film without a size still keeps its place in the line, as "?" from formatMovieSize, so the
    // columns stay in the same order.
    return join({film.resolution.value_or(QStringLiteral("Unknown res")), formatMovieSize(film.fileSize),
                 subtitleField(film.hasSubtitle, film.subtitleLanguage), movieMatchStatusText(film)},
                QStringLiteral("  |  "));
}

QString episodeDetailsLine(const db::EpisodeListRow& row)
{
    return join({row.resolution.value_or(QStringLiteral("Unknown res")),
                 subtitleField(row.hasSubtitle, row.subtitleLanguage), episodeStatusText(row)},
                QStringLiteral("  |  "));
}

QString moviePathLine(const db::FilmListRow& film)
{
    // The display path is preferred for showing; the indexed file path is used when a row has
    // none.
    const QString path = film.displayPath.value_or(film.filePath);
    const QString suffix = hardlinkSuffix(film.linkCount);
    return suffix.isEmpty() ? path : path + QStringLiteral("  ·  ") + suffix;
}

QString episodePathLine(const db::EpisodeListRow& row)
{
    const QString path = row.displayPath.value_or(row.filePath);
    QStringList parts;
    if (row.fileSize)
        parts << formatFileSize(*row.fileSize);
    if (const QString s = hardlinkSuffix(row.linkCount); !s.isEmpty())
        parts << s;
    // The facts are joined with a narrow separator and set off from the path with a wider one, as
    // in "<path>  ·  1.50 GB · hardlinked ×2". With neither size nor hardlinks the path stands
    // alone, without a trailing separator.
    return parts.isEmpty() ? path : path + QStringLiteral("  ·  ") + parts.join(QStringLiteral(" · "));
}

// The name is taken in order from the chosen name, the stored title and the file name. A title of
// blanks only counts as no title. The file name loses just its last extension, so
// "Some.Film.1995.mkv" gives "Some.Film.1995". The year is added afterwards, whichever source won.
QString movieDetailsTitle(const db::LibraryMovie& film, const std::optional<QString>& chosen)
{
    QString name;
    if (chosen && !chosen->isEmpty())
        name = *chosen;
    else if (film.title && !film.title->trimmed().isEmpty())
        name = film.title->trimmed();
    else
        name = QFileInfo(film.filePath).completeBaseName();
    if (film.year && !film.year->isEmpty())
        name += QStringLiteral(" (") + *film.year + QLatin1Char(')');
    return name;
}

QString movieSummaryLine(const db::LibraryMovie& film)
{
    QStringList parts{film.resolution.value_or(QStringLiteral("Unknown resolution"))};
    if (film.videoCodec && !film.videoCodec->isEmpty())
        parts << film.videoCodec->toUpper();
    parts << formatMovieSize(film.fileSize);
    parts << (film.hasSubtitle ? QStringLiteral("subtitled") : QStringLiteral("no subtitles"));
    return parts.join(QStringLiteral(" · "));
}

namespace {
// A template so that film and episode rows share the same facts; a row type has to offer these
// field names with optional-like values. It appends to the list it is given, so where the caller
// places the call decides where the facts appear on the page. A value that is not known adds no
// row.
template <class Row>
void technicalFacts(const Row& r, Facts& out)
{
    if (r.resolution && !r.resolution->isEmpty())
        out.append({QStringLiteral("Resolution"), *r.resolution});
    if (r.videoCodec && !r.videoCodec->isEmpty())
        out.append({QStringLiteral("Video"), *r.videoCodec});
    // The channel count is an addition to the codec, as in "aac · 6 ch"; without a codec it is not
    // shown.
    if (r.audioCodec && !r.audioCodec->isEmpty())
        out.append({QStringLiteral("Audio"), r.audioChannels
                                                 ? *r.audioCodec + QStringLiteral(" · %1 ch").arg(*r.audioChannels)
                                                 : *r.audioCodec});
    // The stored format is shown as it is, not translated to the short labels formatBadges uses.
    if (r.isHdr)
        out.append(
            {QStringLiteral("HDR"), r.hdrFormat && !r.hdrFormat->isEmpty() ? *r.hdrFormat : QStringLiteral("yes")});
    // Three decimals keep close rates apart: 23.976 and 24 read "23.976 fps" and "24.000 fps".
    if (r.frameRate)
        out.append({QStringLiteral("Frame rate"), QString::number(*r.frameRate, 'f', 3) + QStringLiteral(" fps")});
    if (r.bitrateKbps)
        out.append({QStringLiteral("Bitrate"), QStringLiteral("%1 kbps").arg(*r.bitrateKbps)});
}
const QString kMissingFile = QStringLiteral("Missing — PEL could not find it where it was indexed");
}  // namespace

Facts movieFacts(const db::LibraryMovie& f)
{
    // The order of the appends is the order of the facts on the page, with the match first and the
    // missing-file notice last.
    Facts out{{QStringLiteral("Match"), movieMatchStatusText(f)}};
    if (f.year && !f.year->isEmpty())
        out.append({QStringLiteral("Year"), *f.year});
    if (f.runtimeMinutes)
        out.append({QStringLiteral("Runtime"), formatRuntime(*f.runtimeMinutes)});
    technicalFacts(f, out);
    out.append({QStringLiteral("Size"), formatMovieSize(f.fileSize)});
    out.append({QStringLiteral("Subtitles"), subtitleFact(f.hasSubtitle, f.subtitleLanguage)});
    if (f.linkCount.value_or(1) > 1)
        out.append({QStringLiteral("Hardlinks"), QStringLiteral("×%1").arg(*f.linkCount)});
    // An id of 0 is treated like no id.
    if (f.tmdbId && *f.tmdbId != 0)
        out.append({QStringLiteral("TMDB id"), QString::number(*f.tmdbId)});
    if (f.addedAt)
        out.append({QStringLiteral("Added"), formatShortDate(f.addedAt)});
    if (f.isMissing)
        out.append({QStringLiteral("File"), kMissingFile});
    return out;
}

QString episodeLine(const db::LibraryEpisode& row, const std::optional<CachedEpisodeFacts>& cached)
{
    // Trimming before the empty test lets a title of blanks fall through to the cached name. If
    // that is blank too, the line is the episode code alone, without the separator.
    QString name = row.episodeTitle.value_or(QString()).trimmed();
    if (name.isEmpty() && cached)
        name = cached->name.trimmed();
    return name.isEmpty() ? episodeCode(row) : episodeCode(row) + QStringLiteral(" · ") + name;
}

QString episodeSummaryLine(const db::LibraryEpisode& row)
{
    QStringList parts{row.resolution.value_or(QStringLiteral("Unknown resolution"))};
    if (row.videoCodec && !row.videoCodec->isEmpty())
        parts << row.videoCodec->toUpper();
    // An unknown size is left out here, while movieSummaryLine shows "?" for it.
    if (row.fileSize)
        parts << formatFileSize(*row.fileSize);
    parts << (row.hasSubtitle ? QStringLiteral("subtitled") : QStringLiteral("no subtitles"));
    return parts.join(QStringLiteral(" · "));
}

Facts episodeFacts(const db::LibraryEpisode& r, const std::optional<CachedEpisodeFacts>& cached)
{
    Facts out{{QStringLiteral("Match"), episodeStatusText(r)}};
    technicalFacts(r, out);
    if (r.fileSize)
        out.append({QStringLiteral("Size"), formatFileSize(*r.fileSize)});
    out.append({QStringLiteral("Subtitles"), subtitleFact(r.hasSubtitle, r.subtitleLanguage)});
    // The air date and the runtime come only from the cached episode, so both rows are absent when
    // nothing is cached.
    if (cached && !cached->firstAired.isEmpty())
        out.append({QStringLiteral("First aired"), cached->firstAired});
    if (cached && cached->runtime)
        out.append({QStringLiteral("Runtime"), QStringLiteral("%1 min").arg(*cached->runtime)});
    if (r.linkCount.value_or(1) > 1)
        out.append({QStringLiteral("Hardlinks"), QStringLiteral("×%1").arg(*r.linkCount)});
    if (r.addedAt)
        out.append({QStringLiteral("Added"), formatShortDate(r.addedAt)});
    if (r.isMissing)
        out.append({QStringLiteral("File"), kMissingFile});
    return out;
}

// The rows can only tell what is there, so the number of missing episodes is handed in by the
// caller. The pointers are dereferenced unchecked and must not be null.
QString showCountsLine(const QList<const db::EpisodeListRow*>& rows, int missing)
{
    int subs = 0, mismatched = 0;
    for (const db::EpisodeListRow* r : rows) {
        subs += r->hasSubtitle ? 1 : 0;
        mismatched += r->matchStatus == QLatin1String("Mismatch") ? 1 : 0;
    }
    QString line = QStringLiteral("%1 episodes  |  %2 with subs  ").arg(rows.size()).arg(subs);
    // A count of zero leaves its part out, so a show without problems lists just its episodes and
    // subtitles.
    if (mismatched > 0)
        line += QStringLiteral("|  %1 mismatched").arg(mismatched);
    if (missing >= 1)
        line += QStringLiteral("  |  %1 missing").arg(missing);
    return line;
}

QString showCardFacts(const QList<const db::EpisodeListRow*>& rows)
{
    // A set, so that each season counts once. Rows without a season still count as episodes: three
    // rows with seasons 1, 1 and none give "3 ep · 1 season".
    QSet<qint64> seasons;
    for (const db::EpisodeListRow* r : rows)
        if (r->season)
            seasons.insert(*r->season);
    return QStringLiteral("%1 ep · %2 season%3")
        .arg(rows.size())
        .arg(seasons.size())
        .arg(seasons.size() == 1 ? QString() : QStringLiteral("s"));
}

QString duplicateCountLabel(int copies)
{
    return QStringLiteral("Duplicate: %1 copies — open in Duplicates").arg(copies);
}

QString duplicatesLinkText(int count)
{
    if (count == 1)
        return QStringLiteral("Duplicates: 1 episode has another copy — open in Duplicates");
    return QStringLiteral("Duplicates: %1 episodes have another copy — open in Duplicates").arg(count);
}

bool folderHintDiffers(const QString& folderName, const QString& showName)
{
    // Dropping everything but ASCII letters and digits after lowercasing makes punctuation and
    // spacing irrelevant: "The.Office" and "The Office" both become "theoffice" and do not differ.
    // A year does count, so "Fargo (2014)" differs from "Fargo".
    static const QRegularExpression other(QStringLiteral("[^a-z0-9]"));
    const QString folder = folderName.toLower().remove(other);
    // A folder name with no ASCII letters or digits leaves nothing to compare, so no difference is
    // reported.
    if (folder.isEmpty())
        return false;
    return folder != showName.toLower().remove(other);
}

// The first row in list order whose note has the prefix speaks for the whole show; later notes are
// not looked at. "Unsure: two shows share this name" becomes "two shows share this name."
std::optional<QString> unsureNoteOf(const QList<const db::EpisodeListRow*>& rows)
{
    const QString prefix = QStringLiteral("Unsure: ");
    for (const db::EpisodeListRow* r : rows)
        if (r->matchNotes && r->matchNotes->startsWith(prefix))
            return r->matchNotes->mid(prefix.size()) + QLatin1Char('.');
    return std::nullopt;
}

std::optional<QString> filmUnsureReason(const db::FilmListRow& film)
{
    // The same prefix as in unsureNoteOf, matched with its case and trailing space; the two have
    // to change together with whatever writes the notes.
    const QString prefix = QStringLiteral("Unsure: ");
    if (film.matchNotes && film.matchNotes->startsWith(prefix))
        return film.matchNotes->mid(prefix.size()) + QLatin1Char('.');
    return std::nullopt;
}

QString matchBadgeTip(const QString& label, const std::optional<QString>& reason)
{
    if (label == QLatin1String("Check match"))
        return QStringLiteral("The file name and the match disagree. Open Fix match to sort it out.");
    // Compared by its beginning, so a label that carries more text after these words still gets
    // this tip.
    if (label.startsWith(QLatin1String("Needs verification"))) {
        // The reason is placed directly before the next sentence, so it needs its own full stop,
        // which unsureNoteOf and filmUnsureReason add. An empty reason counts as none.
        const QString first = reason && !reason->isEmpty() ? *reason : QStringLiteral("The match may be wrong.");
        return first + QStringLiteral(
                           " Open Fix match to confirm it or pick another; a match you confirm is never "
                           "questioned again.");
    }
    if (label == QLatin1String("Not a show?"))
        return QStringLiteral(
            "This name looks like a folder label, not a series. Open Fix match to move the episodes "
            "or send them back to the Sortbay.");
    // Reached by every label not handled above, so a new badge needs its own branch before this
    // one.
    return QStringLiteral("Nothing matched this name; the rest of the folder did. Rename the file or fix the match.");
}

QString missingEpisodesTip(int count)
{
    return QStringLiteral("%1 missing episode%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

QString showPageCounts(const QList<const db::EpisodeListRow*>& rows)
{
    QSet<int> seasons;
    qint64 bytes = 0;
    for (const db::EpisodeListRow* r : rows) {
        // Every row adds its seasonOf value, whereas showCardFacts passes over rows without a
        // season, so the two counts can differ for the same show.
        seasons.insert(seasonOf(*r));
        // A file of unknown size adds nothing, so the total covers the known sizes only.
        bytes += r->fileSize.value_or(0);
    }
    const qsizetype n = rows.size();
    QString line = QStringLiteral("%1 episode%2 · %3 season%4")
                       .arg(n)
                       .arg(n == 1 ? QString() : QStringLiteral("s"))
                       .arg(seasons.size())
                       .arg(seasons.size() == 1 ? QString() : QStringLiteral("s"));
    // With no known size at all the part is dropped instead of reading "0 B".
    if (bytes >= 1)
        line += QStringLiteral(" · ") + formatFileSize(bytes);
    return line;
}

QString showFoldersLine(const QStringList& folders)
{
    if (folders.isEmpty())
        return {};
    if (folders.size() == 1)
        return folders.first();
    // Names the first folder and counts the rest, so three folders read "<first>  (+2 more)". The
    // order of the list decides which one is named.
    return folders.first() + QStringLiteral("  (+%1 more)").arg(folders.size() - 1);
}

std::optional<QString> chosenNameClash(const ChosenNames& names, const QString& kind, std::optional<qint64> tmdbId,
                                       std::optional<qint64> tvdbId)
{
    const std::optional<ChosenNameRow> row = names.lookup(kind, tmdbId, tvdbId);
    // Clashes are kept by the id of the chosen-name row, so the name has to be looked up first. A
    // row without an entry there is a name in use, which gives the same empty answer as having no
    // chosen name.
    if (!row || !names.clashes().contains(row->id))
        return std::nullopt;
    return names.clashes().value(row->id);
}

QString filmNameClashText()
{
    return QStringLiteral(
        "This name now matches another film, so the service's name is used. Choose another with Name…");
}

QString showNameClashText()
{
    return QStringLiteral(
        "This name now matches another show, so the service's name is used. Choose another with Name…");
}

}  // namespace pel::views
