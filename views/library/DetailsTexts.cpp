// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/DetailsTexts.h"

#include "naming/organise/OrganisePlan.h"

#include <QLocale>
#include <QStringList>

namespace pel::views {

namespace {
// Builds the display wording from its arguments alone. A track label joins kind, codec with
// channel layout, language and optional marks, taking the layout and language words from the two
// functions before it. A change line takes its form from the kind of change, and only a metadata
// change goes on to collect notes, where the size formatter is used.
const QString kDot = QStringLiteral("  \u00B7  ");
}

QString channelLayoutLabel(int channels)
{
    switch (channels) {
        case 1: return QStringLiteral("mono");
        case 2: return QStringLiteral("2.0");
        case 6: return QStringLiteral("5.1");
        case 8: return QStringLiteral("7.1");
        default: return QString::number(channels) + QStringLiteral("ch");
    }
}

QString trackLanguageName(const std::optional<QString>& code)
{
    if (!code || code->trimmed().isEmpty())
        return QStringLiteral("untagged");
    // The code is trimmed once here, so the locale look-up and the fallback text both work on the
    // same string.
    const QString c = code->trimmed();
    const QLocale locale(c);
    // An unknown code reads as itself rather than as the "C" locale.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return c;
    return QLocale::languageToString(locale.language());
}

QString trackLabel(const MediaTrack& track, int ordinal)
{
    QStringList parts;
    // Any kind other than "audio" gets the S prefix.
    parts << QString(track.kind == QLatin1String("audio") ? u'A' : u'S') + QString::number(ordinal);
    // Upper-casing comes before the replacements because they are case-sensitive: "subrip" becomes
    // "SUBRIP" and only then "SRT".
    QString codec = track.codec.toUpper();
    codec.replace(QLatin1String("HDMV_PGS_SUBTITLE"), QLatin1String("PGS"));
    codec.replace(QLatin1String("SUBRIP"), QLatin1String("SRT"));
    if (track.channels)
        codec += u' ' + channelLayoutLabel(*track.channels);
    parts << codec << trackLanguageName(track.language);
    if (track.title && !track.title->trimmed().isEmpty())
        parts << track.title->trimmed();
    if (track.isDefault)
        parts << QStringLiteral("default");
    if (track.isForced)
        parts << QStringLiteral("forced");
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString formatSizeDelta(qint64 n)
{
    // Expects a magnitude. A negative number would stop at this branch and print as plain bytes,
    // however large, so libraryChangeLine strips the sign first.
    if (n < 1024)
        return QString::number(n) + QStringLiteral(" B");
    // Adding 0.5 before the truncating cast rounds to the nearest whole KB: 1536 bytes gives 1.5,
    // then 2.0, so "2 KB".
    if (n < 1048576)
        return QString::number(qint64(double(n) / 1024.0 + 0.5)) + QStringLiteral(" KB");
    if (n < 1073741824)
        return QString::number(double(n) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(n) / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
}

QString libraryChangeLine(const db::LibraryDiffEntry& e)
{
    const QString name = displayFileName(e.filePath, e.displayName.value_or(QString()));
    switch (e.change) {
        case LibraryDiffChange::added: return QStringLiteral("+  ") + name + kDot + e.itemKind;
        case LibraryDiffChange::removed:
            return QStringLiteral("\u2212  ") + name + kDot + QStringLiteral("was ") + e.itemKind;
        case LibraryDiffChange::reclassified:
            return QStringLiteral("\u21BB  ") + name + kDot + e.previousKind.value_or(QString()) +
                   QStringLiteral(" \u2192 ") + e.itemKind;
        case LibraryDiffChange::metadataChanged: break;
    }
    QStringList notes;
    // A size note needs both sizes known and different. Going from 5242880 to 3145728 bytes gives
    // a delta of -2097152, written as a minus sign and "2.0 MB".
    if (e.oldSize && e.newSize && *e.oldSize != *e.newSize) {
        const qint64 delta = *e.newSize - *e.oldSize;
        notes << (delta < 0 ? QStringLiteral("\u2212") : QStringLiteral("+")) +
                     formatSizeDelta(delta < 0 ? -delta : delta);
    }
    // The optionals are compared whole, so a status that appears or vanishes is noted too, with
    // "?" for the absent side.
    if (e.oldMatchStatus != e.newMatchStatus)
        notes << QStringLiteral("match ") + e.oldMatchStatus.value_or(QStringLiteral("?")) +
                     QStringLiteral(" \u2192 ") + e.newMatchStatus.value_or(QStringLiteral("?"));
    QString line = QStringLiteral("\u0394  ") + name;
    if (!notes.isEmpty())
        line += kDot + notes.join(kDot);
    return line;
}

}  // namespace pel::views
