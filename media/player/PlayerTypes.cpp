// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/player/PlayerTypes.h"

#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace pel::player {

// Supplies the small text and selection helpers for player values: labels, addresses shortened for
// logs, clock texts, and choices among track ids and subtitle candidates. None of them keeps state
// that affects a later call. Both label functions fall back on lastPathSegment, which returns a
// path without separators whole and an empty text for one that ends in a separator.
// withoutAddressSecrets finds addresses in running text and hands them one by one to loggablePath.
QString lastPathSegment(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut < 0 ? path : path.mid(cut + 1);
}

QString playerSourceLabel(const PlayerSource& source)
{
    if (source.label) {
        const QString t = source.label->trimmed();
        if (!t.isEmpty())
            return t;
    }
    return lastPathSegment(source.path);
}

QString loggablePath(const QString& path)
{
    if (!path.contains(QLatin1String("://")))
        return path;
    // An address QUrl cannot parse is replaced whole, since the parts to cut cannot be located in
    // it.
    QUrl url(path);
    if (!url.isValid())
        return QStringLiteral("<address>");
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

QString withoutAddressSecrets(const QString& text)
{
    // A match ends before white space, a quote or an angle bracket, so the quotes around an
    // address stay in the text.
    static const QRegularExpression address(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://[^\\s'\"<>]+"));
    QString out;
    qsizetype last = 0;
    auto it = address.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last) + loggablePath(m.captured(0));
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

static QString two(qint64 v)
{
    return QString::number(v).rightJustified(2, u'0');
}

QString formatPlayerClock(double ms)
{
    // Floors, so 59999 ms still reads 00:59; 3725000 ms gives 3725 s and 01:02:05.
    const qint64 seconds = qint64(std::floor(std::max(0.0, ms) / 1000.0));
    const qint64 h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
    if (h == 0)
        return two(m) + u':' + two(s);
    return two(h) + u':' + two(m) + u':' + two(s);
}

QString formatComparePosition(qint64 ms)
{
    ms = std::max<qint64>(0, ms);
    const qint64 totalSeconds = ms / 1000;
    // Tenths are cut, not rounded: 65390 ms gives 390 / 100 = 3, so 01:05.3.
    return two(totalSeconds / 60) + u':' + two(totalSeconds % 60) + u'.' + QString::number((ms % 1000) / 100);
}

bool isRealTrackId(const QString& id)
{
    return id != QLatin1String("auto") && id != QLatin1String("no");
}

bool PlayerTracks::hasRealVideo() const
{
    return std::any_of(videoIds.begin(), videoIds.end(), isRealTrackId);
}

bool PlayerTracks::hasRealAudio() const
{
    return std::any_of(audioIds.begin(), audioIds.end(), isRealTrackId);
}

QString subtitleCandidateLabel(const SubtitleCandidate& candidate)
{
    if (candidate.language && !candidate.language->isEmpty())
        return candidate.language->toUpper();
    return lastPathSegment(candidate.path);
}

std::optional<SubtitleCandidate> preferredSubtitle(const QList<SubtitleCandidate>& candidates)
{
    for (const auto& c : candidates)
        if (c.language && *c.language == QLatin1String("en"))
            return c;
    if (candidates.isEmpty())
        return std::nullopt;
    return candidates.front();
}

qint64 roundHalfAway(double value)
{
    return qint64(std::round(value));
}

}  // namespace pel::player
