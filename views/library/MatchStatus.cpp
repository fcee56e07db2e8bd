// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/MatchStatus.h"

namespace pel::views {

namespace {
bool userConfirmed(const std::optional<QString>& source)
{
    return isUserMatchSource(source);
}

// One pass gathers flags and the lowest unsure confidence, and the badge is chosen only
// afterwards, so row order has no effect. One "Suspect" row outranks any number of "Mismatch" or
// "Unmatched" rows. An empty list gives no badge; the pointers must not be null.
template <class Row>
std::optional<QString> showBadgeOf(const QList<const Row*>& rows)
{
    bool suspect = false, mismatch = false, unmatched = false;
    std::optional<qint64> lowest;
    for (const Row* r : rows) {
        const QString& s = r->matchStatus;
        if (s == QLatin1String("Suspect"))
            suspect = true;
        else if (s == QLatin1String("Mismatch"))
            mismatch = true;
        else if (s == QLatin1String("Unmatched") || s == QLatin1String("Unidentified"))
            unmatched = true;
        // Rows the user confirmed are left out here, so their confidence cannot lower the show's.
        // Automatic matches of 80, 42 and 65 leave 42.
        if (s == QLatin1String("Matched") && !userConfirmed(r->matchSource) && r->matchConfidence &&
            (!lowest || *r->matchConfidence < *lowest))
            lowest = r->matchConfidence;
    }
    if (suspect)
        return QStringLiteral("Not a show?");
    if (mismatch)
        return QStringLiteral("Check match");
    if (unmatched)
        return QStringLiteral("Needs match");
    // The last argument is false because confirmed rows never reach `lowest`. It may still be
    // empty here, so the dereference below relies on the rule rejecting a missing confidence.
    if (isLowConfidenceMatch(QStringLiteral("Matched"), lowest, false))
        return verificationBadge(*lowest);
    return std::nullopt;
}
}  // namespace

QString verificationBadge(qint64 percent)
{
    return QStringLiteral("Needs verification · %1%").arg(percent);
}

bool isAttentionStatus(const QString& s)
{
    return s == QLatin1String("Unmatched") || s == QLatin1String("Mismatch") || s == QLatin1String("Suspect") ||
           s == QLatin1String("Unidentified");
}

std::optional<QString> matchBadgeLabel(const db::FilmListRow& film)
{
    // Must come before the general test, which also accepts "Mismatch" and would label it "Needs
    // match".
    if (film.matchStatus == QLatin1String("Mismatch"))
        return QStringLiteral("Check match");
    if (isAttentionStatus(film.matchStatus))
        return QStringLiteral("Needs match");
    if (isLowConfidenceMatch(film.matchStatus, film.matchConfidence, userConfirmed(film.matchSource)))
        return verificationBadge(*film.matchConfidence);
    return std::nullopt;
}

bool hasMatchBadge(const db::FilmListRow& film)
{
    // Has to keep the same conditions as matchBadgeLabel, or a film could count as badged and get
    // no text.
    return isAttentionStatus(film.matchStatus) ||
           isLowConfidenceMatch(film.matchStatus, film.matchConfidence, userConfirmed(film.matchSource));
}

std::optional<QString> showMatchBadgeLabel(const QList<const db::LibraryEpisode*>& rows)
{
    return showBadgeOf(rows);
}

std::optional<QString> showMatchBadgeLabel(const QList<const db::EpisodeListRow*>& rows)
{
    return showBadgeOf(rows);
}

std::optional<QString> showMatchBadgeLabel(const QList<db::LibraryEpisode>& rows)
{
    QList<const db::LibraryEpisode*> pointers;
    pointers.reserve(rows.size());
    // Iterates by reference: the pointers must refer to the elements of `rows`, not to a loop copy
    // that dies each turn.
    for (const db::LibraryEpisode& r : rows)
        pointers << &r;
    return showBadgeOf(pointers);
}

QString movieEffectiveStatus(const db::FilmListRow& film)
{
    // An id of 0 counts as none, so such a film stays "Unknown".
    if (film.matchStatus == QLatin1String("Unknown") && film.tmdbId && *film.tmdbId != 0)
        return QStringLiteral("Matched");
    return film.matchStatus;
}

QString movieMatchStatusText(const db::FilmListRow& film)
{
    return matchStatusText(movieEffectiveStatus(film), film.matchConfidence, userConfirmed(film.matchSource));
}

bool movieIsLowConfidence(const db::FilmListRow& film)
{
    // Judges the effective status, whereas the film badge functions pass the stored one.
    return isLowConfidenceMatch(movieEffectiveStatus(film), film.matchConfidence, userConfirmed(film.matchSource));
}

QString episodeStatusText(const db::EpisodeListRow& row)
{
    // Episodes use their stored status as it is, with no counterpart to movieEffectiveStatus.
    return matchStatusText(row.matchStatus, row.matchConfidence, userConfirmed(row.matchSource));
}

bool episodeIsLowConfidence(const db::EpisodeListRow& row)
{
    return isLowConfidenceMatch(row.matchStatus, row.matchConfidence, userConfirmed(row.matchSource));
}

}  // namespace pel::views
