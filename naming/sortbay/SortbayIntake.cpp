// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/SortbayIntake.h"

#include <QStringList>

namespace pel {

// Words the outcome of a hand-over to the Sortbay from its skip counts: a title that weighs the
// skipped files against those offered, and a sentence that gives the reasons. Both come out empty
// when the counts are zero.
QString describeSkippedPaths(const SortbayAddSkips& s)
{
    QStringList parts;
    // Two already queued and one non-video give "2 were already in the Sortbay, 1 is not a video
    // file."
    const auto add = [&parts](int n, const QString& one, const QString& many) {
        if (n > 0)
            parts.append(QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many));
    };
    add(s.alreadyQueued, QStringLiteral("was already in the Sortbay"), QStringLiteral("were already in the Sortbay"));
    add(s.notVideo, QStringLiteral("is not a video file"), QStringLiteral("are not video files"));
    add(s.protectedFolder, QStringLiteral("is in a folder PEL leaves alone (kept originals, trash)"),
        QStringLiteral("are in a folder PEL leaves alone (kept originals, trash)"));
    add(s.unreadable, QStringLiteral("could not be read (the drive may not be answering)"),
        QStringLiteral("could not be read (the drive may not be answering)"));
    add(s.moved, QStringLiteral("is no longer where the library last saw it"),
        QStringLiteral("are no longer where the library last saw them"));
    if (parts.isEmpty())
        return QString();
    return parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

QString sortbayIntakeNoticeTitle(const SortbayAddSkips& skips, int offered)
{
    const int skipped = skips.total();
    if (skipped <= 0)
        return QString();
    // Five skipped of five offered end here; two of five give "2 of 5 files not added".
    if (skipped >= offered)
        return QStringLiteral("Nothing new was added");
    // The noun follows the number offered, not the number skipped.
    return QStringLiteral("%1 of %2 %3 not added")
        .arg(skipped)
        .arg(offered)
        .arg(offered == 1 ? QStringLiteral("file") : QStringLiteral("files"));
}

}  // namespace pel
