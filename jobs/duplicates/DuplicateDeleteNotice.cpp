// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/duplicates/DuplicateDeleteNotice.h"

#include "jobs/cleanup/CleanupTexts.h"

namespace pel::dup {

namespace {

// Turns the outcome of a duplicate delete into the wording, severity and display time of a notice.
// A request that was refused or was already running leaves early with an app notice. For other
// results the counts are worded first and kept or half-recorded copies are named after them, while
// reason summaries and the error text go to the small lines. The order of the appends is the order
// the user reads, so moving a block moves its sentence. The small helpers choose words and join
// names.
QString summaryOf(const QList<CopyNote>& notes)
{
    QList<std::optional<QString>> reasons;
    for (const CopyNote& n : notes)
        reasons << n.reason;
    return summarizeFailureReasons(reasons);
}

QString wasWere(qint64 n)
{
    return n == 1 ? QStringLiteral("was") : QStringLiteral("were");
}

}  // namespace

// Up to three names are written out, so three give "a, b and c"; four give "a, b, c and 1 more".
// An empty list gives an empty string.
QString namesText(const QList<CopyNote>& notes)
{
    QStringList names;
    for (const CopyNote& n : notes)
        names << n.fileName;
    // The inner test for at most one name keeps last() away from an empty list.
    if (names.size() <= 3)
        return names.size() <= 1
                   ? names.join(QString())
                   : names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
    return names.mid(0, 3).join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(names.size() - 3);
}

DeleteNoticeText deleteNoticeText(const DuplicateDeleteResult& r)
{
    DeleteNoticeText t;
    t.headline = r.headline();
    // These outcomes are settled before any count is read, so a refused request shows no lines
    // about copies. A wrong credential takes precedence if several flags are set.
    if (r.wrongCredential || r.credentialCheckFailed || r.alreadyBeingDeleted) {
        t.kind = DeleteNoticeText::Kind::appNotice;
        t.severity = NoticeSeverity::Error;
        t.durationMs = 8000;
        if (r.wrongCredential) {
            t.next = QStringLiteral("Nothing was deleted. Use the PIN or password you unlock PEL with.");
        } else if (r.credentialCheckFailed) {
            t.next = QStringLiteral("Nothing was deleted. Try again; if it keeps happening, restart PEL.");
            t.detail = r.errorText;
        } else {
            t.next = QStringLiteral("Nothing new was started. The Processing panel shows where they are.");
        }
        return t;
    }
    const int removed = r.removed();
    // Intentional skips and files already gone are not details: a delete that merely skipped an
    // intentional group gets the short 5 seconds.
    const bool details = !r.kept.isEmpty() || !r.groupMessages.isEmpty() || r.skippedUnreachable > 0 ||
                         !r.warnings.isEmpty() || r.errorText.has_value();
    t.durationMs = details ? 45000 : 5000;
    // Three copies removed and one kept is a Warning, nothing removed with one kept is an Error.
    // Without details, nothing removed is a Warning.
    if (details)
        t.severity = removed == 0 ? NoticeSeverity::Error : NoticeSeverity::Warning;
    else
        t.severity = removed > 0 ? NoticeSeverity::Success : NoticeSeverity::Warning;
    const auto copies = [](qint64 n) { return countText(n, QStringLiteral("copy"), QStringLiteral("copies")); };
    if (r.errorText)
        t.lines << QStringLiteral("The delete stopped before the end. Copies it had not reached are untouched.");
    // The trash count is spelled out when copies ended in different ways; the advice on putting
    // them back follows whenever something went to the trash.
    if (r.movedToTrash > 0 && r.deletedPermanently + r.alreadyGone > 0)
        t.lines << copies(r.movedToTrash) + QStringLiteral(" went to the trash.");
    if (r.movedToTrash > 0)
        t.lines << QStringLiteral("Put %1 back from Cleanup → Trash or the Track Record.")
                       .arg(r.movedToTrash == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    // This condition and the next one exclude each other: the short sentence serves when permanent
    // deletion was the sole outcome, the counted one when outcomes are mixed.
    if (r.deletedPermanently > 0 && r.movedToTrash == 0 && r.alreadyGone == 0)
        t.lines << QStringLiteral("The trash is turned off, so %1 cannot be put back.")
                       .arg(r.deletedPermanently == 1 ? QStringLiteral("it") : QStringLiteral("they"));
    if (r.deletedPermanently > 0 && r.movedToTrash + r.alreadyGone > 0)
        t.lines << copies(r.deletedPermanently) + u' ' + wasWere(r.deletedPermanently) +
                       QStringLiteral(" deleted permanently: the trash is turned off.");
    if (r.alreadyGone > 0)
        t.lines << countText(r.alreadyGone, QStringLiteral("file"), QStringLiteral("files")) + u' ' +
                       wasWere(r.alreadyGone) +
                       QStringLiteral(" already gone from disk, so only the library entry was removed.");
    if (r.subtitlesSaved > 0)
        t.lines << QStringLiteral("Saved ") +
                       countText(r.subtitlesSaved, QStringLiteral("subtitle"), QStringLiteral("subtitles")) +
                       QStringLiteral(" beside the kept copies.");
    if (r.skippedIntentional > 0)
        t.lines << QStringLiteral("Left ") + copies(r.skippedIntentional) +
                       QStringLiteral(" alone: the group is marked as intentional.");
    for (const QString& m : r.groupMessages.mid(0, 3))
        t.lines << m;
    // Five messages show three and then "And 2 more groups", which keeps the bar from growing with
    // the number of groups.
    if (r.groupMessages.size() > 3) {
        const qsizetype more = r.groupMessages.size() - 3;
        t.lines << QStringLiteral("And %1 more group%2 kept whole, each because the copy it would keep is not there.")
                       .arg(more)
                       .arg(more == 1 ? "" : "s");
    }
    if (r.unreachableSummary)
        t.lines << *r.unreachableSummary;
    if (!r.warnings.isEmpty())
        t.lines << copies(r.warnings.size()) + QStringLiteral(" left the disk, but PEL could not finish recording ") +
                       (r.warnings.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")) + u'.';
    if (!r.kept.isEmpty()) {
        t.lines << QStringLiteral("Kept ") + namesText(r.kept) + u':';
        t.smallLines << summaryOf(r.kept);
    }
    // The warnings were counted above; here they are named, with their reasons in small type.
    if (!r.warnings.isEmpty()) {
        t.lines << QStringLiteral("Not fully recorded: ") + namesText(r.warnings);
        t.smallLines << summaryOf(r.warnings);
    }
    if (r.errorText)
        t.smallLines << *r.errorText;
    return t;
}

}  // namespace pel::dup
