// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/track_record/TrackRecordActionTexts.h"

#include "naming/track_record/ServerMatchRevert.h"
#include "naming/track_record/TitleOverrideUndo.h"
#include "naming/track_record/TranscodeUndo.h"

namespace pel::track_record_view {

namespace ct = change_type;

namespace {

// Puts plain double quotes round the text as it stands: nothing inside it is escaped, and an empty
// name comes out as two quotes with nothing between.
QString quotedName(const QString& text)
{
    return u'"' + text + u'"';
}

// Failures one per line, at most six lines.
QString failureLines(const QStringList& failures)
{
    // Joined and split again because one failure may itself hold line breaks, so the limit counts
    // lines and not failures. Two failures of four lines each make eight lines; the first is kept
    // whole and the second loses its last two. An empty list gives an empty text.
    QStringList lines = failures.join(u'\n').split(u'\n');
    if (lines.size() > 6)
        lines = lines.mid(0, 6);
    return lines.join(u'\n');
}

}  // namespace

// The tests run from top to bottom and the first match wins, so their order is part of the result.
// The dialog and the notices take their wording from the kind returned here.
UndoKind undoKindOf(const TrackRecordEntry& entry, const QList<TrackRecordEntry>& all)
{
    const QString& t = entry.changeType;
    if (t == ct::subtitleOffset || t == ct::subtitleReplace)
        return UndoKind::SubtitleChange;
    // Asked before the plain change types below, so an entry that belongs to a conversion gets the
    // conversion's wording even if its own type is listed further down. Of the entries accepted
    // here, only a transcodeCreate one means removing the copy; the rest mean bringing the
    // original back. A transcodeDeleteOriginal entry is kept out and ends as Other.
    if (t != ct::transcodeDeleteOriginal && isTranscodeUndoEntry(entry, all))
        return t == ct::transcodeCreate ? UndoKind::TranscodeCopy : UndoKind::TranscodeOriginal;
    if (t == ct::trash)
        return UndoKind::Trash;
    if (t == ct::serverMatch)
        return UndoKind::ServerMatch;
    if (t == ct::subtitleRescue)
        return UndoKind::SavedSubtitle;
    if (t == ct::photoShrink)
        return UndoKind::PhotoShrink;
    if (t == ct::photoConvert)
        return UndoKind::PhotoConvert;
    if (t == ct::libraryRemove)
        return UndoKind::LibraryRemoval;
    if (t == ct::titleOverride)
        return UndoKind::NameOverride;
    if (t == ct::showMerge)
        return UndoKind::ShowMerge;
    // Types without a kind of their own land here, a plain rename among them, and get the general
    // wording that names the new and the old name.
    return UndoKind::Other;
}

bool canUndoFromMenu(const TrackRecordEntry& entry)
{
    if (entry.revertedAt)
        return false;
    if (entry.changeType == ct::titleOverride) {
        // Details are parsed only for name overrides. Details that cannot be parsed do not block
        // the undo; only a parsed reason of exactly "rematch" does.
        const std::optional<TitleOverrideChange> change = TitleOverrideChange::parse(entry.details);
        if (change && change->reason == QLatin1String("rematch"))
            return false;
    }
    return true;
}

// Each case fills the struct in its field order: menu item, history icon, title, body, button. The
// kind should come from undoKindOf for the same entry, because some cases read the entry's type or
// details again. The switch has no default, so a compiler that warns about unhandled enum values
// can point out a kind added without texts.
UndoDialogText undoDialogText(const TrackRecordEntry& e, UndoKind kind)
{
    const QString& orig = e.originalFileName;
    const QString& neu = e.newFileName;
    const QString& dir = e.sourceDirectory;
    UndoDialogText d;
    switch (kind) {
        // The one kind that turns the history icon on. The body is left empty in the list and
        // built below, since two change types share this kind.
        case UndoKind::SubtitleChange: {
            d = {QStringLiteral("Restore from backup…"),
                 true,
                 QStringLiteral("Restore subtitle from backup?"),
                 {},
                 QStringLiteral("Restore")};
            const bool replaced = e.changeType == ct::subtitleReplace;
            // The brackets round both choices are needed: + binds tighter than ?:, so without them
            // the joined text would become part of the condition or of a branch. Here the original
            // file name is shown as the backup that the subtitle is restored from.
            d.body =
                (replaced ? QStringLiteral("Put back the version of this subtitle that approving it in review "
                                           "replaced?\n\n")
                          : QStringLiteral("Put this subtitle back the way it was before this timing change?\n\n")) +
                e.targetPath + QStringLiteral("\n\nIt is restored from ") + quotedName(orig) +
                (replaced ? QStringLiteral(", which stays on disk. Any later change to the same subtitle is undone "
                                           "with it, because the file goes back to how it was before this one.")
                          : QStringLiteral(", which stays on disk. Any later timing change to the same subtitle is "
                                           "undone with it, because the file goes back to how it was before this "
                                           "one."));
            break;
        }
        case UndoKind::TranscodeOriginal:
            d = {QStringLiteral("Put the original back…"), false, QStringLiteral("Put the original back?"),
                 QStringLiteral("Put the original ") + quotedName(orig) + " back in " + dir +
                     "? The converted file goes to the PEL trash.",
                 QStringLiteral("Put it back")};
            break;
        case UndoKind::TranscodeCopy:
            d = {QStringLiteral("Remove the converted copy…"), false, QStringLiteral("Remove the converted copy?"),
                 QStringLiteral("Move the converted copy ") + quotedName(neu) + " to the PEL trash? " +
                     quotedName(orig) + " is not touched.",
                 QStringLiteral("Remove")};
            break;
        case UndoKind::Trash:
            d = {QStringLiteral("Restore from trash…"), false, QStringLiteral("Restore from trash?"),
                 QStringLiteral("Put ") + quotedName(orig) + " back in " + dir + "?", QStringLiteral("Restore")};
            break;
        case UndoKind::ServerMatch: {
            d = {QStringLiteral("Put the match back on the server…"),
                 false,
                 QStringLiteral("Put the match back?"),
                 {},
                 QStringLiteral("Put it back")};
            const std::optional<ServerMatchDetails> details = ServerMatchDetails::parse(e.details);
            // Leaves before the details are read, as an empty optional must not be dereferenced.
            // Only the body differs in this case; the other texts stay as set above.
            if (!details) {
                d.body = QStringLiteral(
                    "This entry did not record what the server had before, so the match cannot be "
                    "put back.");
                break;
            }
            // A server without a name is called by its type, so the sentences below still say
            // which server is meant.
            const QString server = details->serverName.isEmpty() ? details->serverType : details->serverName;
            // One earlier id of either sort is enough to have something to set back. With neither,
            // the body explains that there was no match before and sends the user to the server
            // itself.
            if (details->prior.tmdbId || details->prior.tvdbId)
                d.body =
                    QStringLiteral("Set ") + quotedName(neu) + " back to " + quotedName(orig) + " on " + server +
                    "?\n\nIf you have changed this item on the server since, that change is overwritten. PEL cannot "
                    "see edits made outside it.";
            else
                d.body = server +
                         QStringLiteral(
                             " had no match for this before PEL set one, and PEL cannot un-match an "
                             "item. Remove the match in ") +
                         server + " itself if you need to.";
            break;
        }
        // Here the new name is the saved subtitle that gets deleted, and the original name is the
        // copy it was taken from.
        case UndoKind::SavedSubtitle:
            d = {QStringLiteral("Remove the saved subtitle…"), false, QStringLiteral("Remove the saved subtitle?"),
                 QStringLiteral("Delete ") + quotedName(neu) + " from " + dir + "? It was saved there from " +
                     quotedName(orig) + " before that copy went to the trash.",
                 QStringLiteral("Undo")};
            break;
        // Both files move in this undo: the original returns and the smaller one goes to the
        // trash. A converted photo, in the next case, only loses its copy.
        case UndoKind::PhotoShrink:
            d = {QStringLiteral("Put the original photo back…"), false, QStringLiteral("Put the original photo back?"),
                 QStringLiteral("Put ") + quotedName(orig) + " back as it was? The smaller " + quotedName(neu) +
                     " goes to the trash.",
                 QStringLiteral("Put it back")};
            break;
        case UndoKind::PhotoConvert:
            d = {QStringLiteral("Remove the converted copy…"), false, QStringLiteral("Remove the converted copy?"),
                 QStringLiteral("Move ") + quotedName(neu) + " to the trash? " + quotedName(orig) + " is not touched.",
                 QStringLiteral("Remove")};
            break;
        case UndoKind::LibraryRemoval:
            d = {QStringLiteral("Put back in the library…"), false, QStringLiteral("Put it back in the library?"),
                 QStringLiteral("Put ") + quotedName(orig) +
                     " back in the library as it was before it was removed? It comes off Scan Exclusions too, so scans "
                     "include it again. The file itself never moved.",
                 QStringLiteral("Put it back")};
            break;
        case UndoKind::NameOverride:
            d = {QStringLiteral("Put the old name back…"), false, QStringLiteral("Put the old name back?"),
                 QStringLiteral("Call it ") + quotedName(orig) + " again instead of " + quotedName(neu) +
                     "? Nothing on disk changes; files already renamed or organized keep their names until you rename "
                     "them again.",
                 QStringLiteral("Put it back")};
            break;
        // The original name goes into the brackets without quotes, unlike in the other kinds.
        case UndoKind::ShowMerge:
            d = {QStringLiteral("Separate the shows again…"), false, QStringLiteral("Separate the shows again?"),
                 QStringLiteral("Give the episodes merged into ") + quotedName(neu) +
                     " their own show names and matches back (" + orig +
                     ")? Episodes changed since keep their change. No files move.",
                 QStringLiteral("Put it back")};
            break;
        case UndoKind::Other:
            d = {QStringLiteral("Undo this change…"), false, QStringLiteral("Undo this change?"),
                 QStringLiteral("Put ") + quotedName(neu) + " back to " + quotedName(orig) + "?",
                 QStringLiteral("Undo")};
            break;
    }
    return d;
}

// The count of undone changes decides between error and success, not the list of failures. With
// nothing undone, the failures become the body, cut to six lines.
NoticeText oneEntryUndoNotice(const TrackRecordEntry& entry, UndoKind kind, const UndoOutcome& outcome)
{
    if (outcome.undone == 0)
        return {NoticeSeverity::Error, QStringLiteral("Could not put it back"), failureLines(outcome.failures)};
    // This title stands for the kinds that the switch does not name, such as Trash or PhotoShrink.
    NoticeText n{NoticeSeverity::Success, QStringLiteral("Change reverted"), {}};
    switch (kind) {
        case UndoKind::SubtitleChange: n.title = QStringLiteral("Subtitle restored"); break;
        case UndoKind::ServerMatch: n.title = QStringLiteral("Match put back on the server"); break;
        case UndoKind::LibraryRemoval:
            n.title = QStringLiteral("Back in the library");
            // Failures can come along with a successful undo; they then replace the sentence about
            // Scan exclusions, which might not hold.
            n.body = outcome.failures.isEmpty()
                         ? QStringLiteral("It is off Scan exclusions, so scans include it again.")
                         : outcome.failures.join(u' ');
            break;
        case UndoKind::NameOverride:
            n.title = QStringLiteral("Called ") + quotedName(entry.originalFileName) + " again";
            break;
        case UndoKind::ShowMerge: n.title = QStringLiteral("Shows separated again"); break;
        default: break;
    }
    return n;
}

// Tests the mixed result first, so the later branches can rely on one of the two counts being
// zero.
NoticeText batchUndoNotice(const UndoOutcome& outcome)
{
    const int u = outcome.undone;
    const int f = int(outcome.failures.size());
    // The total is successes plus failures: 3 undone and 2 failed read "Undid 3 of 5".
    if (f > 0 && u > 0)
        return {NoticeSeverity::Warning, QStringLiteral("Undid %1 of %2").arg(u).arg(u + f),
                failureLines(outcome.failures)};
    if (f > 0)
        return {NoticeSeverity::Error, QStringLiteral("Nothing was undone"), failureLines(outcome.failures)};
    // Neither a success nor a failure means there was nothing to undo, which is information and
    // not an error.
    if (u == 0)
        return {NoticeSeverity::Info, QStringLiteral("Nothing was undone"),
                QStringLiteral("Nothing selected was waiting to be undone.")};
    // A single change gets no body, since "All 1 changes were undone." would read wrongly.
    if (u == 1)
        return {NoticeSeverity::Success, QStringLiteral("Undone"), {}};
    return {NoticeSeverity::Success, QStringLiteral("Undone"), QStringLiteral("All %1 changes were undone.").arg(u)};
}

// Goes through the whole list and compares times, so the order shown on screen does not matter. Of
// two renames with the same time, the one listed first wins. The result points to an entry owned
// elsewhere and is null when no active rename is shown.
const TrackRecordEntry* newestShownRename(const EntryRefs& visible)
{
    const TrackRecordEntry* newest = nullptr;
    for (const TrackRecordEntry* e : visible)
        if (!e->revertedAt && e->changeType == ct::rename && (!newest || e->changedAt > newest->changedAt))
            newest = e;
    return newest;
}

// The whole message goes into the title and the body stays empty, so failures are joined with
// commas on one line.
NoticeText undoLastRenameNotice(const TrackRecordEntry& entry, const UndoOutcome& outcome)
{
    if (outcome.undone == 0)
        return {
            NoticeSeverity::Error, QStringLiteral("Undo failed: ") + outcome.failures.join(QStringLiteral(", ")), {}};
    return {NoticeSeverity::Success,
            QStringLiteral("Put ") + quotedName(entry.newFileName) + " back to " + quotedName(entry.originalFileName),
            {}};
}

QString removeFromHistoryBody(int n)
{
    // The second placeholder is only the word's ending: 1 gives "1 entry", while 0 and 3 give "0
    // entries" and "3 entries".
    return QStringLiteral(
               "Permanently remove %1 entr%2 from The Track Record?\n\nThis only removes the history "
               "record. Files on disk are not affected.")
        .arg(n)
        .arg(n == 1 ? QStringLiteral("y") : QStringLiteral("ies"));
}

QString exportDialogText(int n)
{
    return entriesCountText(n) + QStringLiteral(" will be exported (current filter applied).");
}

int autoClearDaysFrom(const QString& text)
{
    bool ok = false;
    // The whole trimmed text must be a number that fits an int: " 30 " gives 30, while "12.5", "0"
    // and an empty box give 90. There is no upper limit.
    const int days = text.trimmed().toInt(&ok);
    return ok && days >= 1 ? days : 90;
}

QString exportFileName(const QDate& today, const QString& format)
{
    // Year, month and day in this order make the files sort by date. The format is used as the
    // extension and must come without a dot: "csv" on 5 March 2024 gives
    // "pel-track-record-2024-03-05.csv".
    return QStringLiteral("pel-track-record-") + today.toString(QStringLiteral("yyyy-MM-dd")) + u'.' + format;
}

}  // namespace pel::track_record_view
