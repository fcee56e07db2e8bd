// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/track_record/RemovalTexts.h"

namespace pel {

RemoveOrDeleteTexts removeOrDeleteTexts(const RemoveOrDeleteRequest& r)
{
    const bool plural = r.count > 1;
    const QString n = QString::number(r.count);
    RemoveOrDeleteTexts t;
    t.title = r.title.value_or(QStringLiteral("Remove or delete this ") + r.noun + u'?');
    if (!r.name.isEmpty())
        t.quotedName = u'"' + r.name + u'"';
    t.removeHeading = QStringLiteral("Remove from library");
    t.removeText = plural ? QStringLiteral("The ") + n +
                                QStringLiteral(
                                    " files stay where they are. The next scan adds them to the library again as new "
                                    "items to identify; Undo on the message that follows, or in Track Record, puts "
                                    "them back sooner, as they were, with their matches.")
                          : QStringLiteral(
                                "The file stays where it is. The next scan adds it to the library again as a new item "
                                "to identify; Undo on the message that follows, or in Track Record, puts it back "
                                "sooner, as it was, with its match.");
    t.keepOutLabel =
        plural ? QStringLiteral("Keep them out of future scans") : QStringLiteral("Keep it out of future scans");
    const QString scope = r.scope.value_or(plural ? QStringLiteral("these files") : QStringLiteral("this file"));
    t.keepOutCaption =
        QStringLiteral("Scans skip ") + scope +
        (plural ? QStringLiteral(" until you take them off Scan exclusions in Vestibra settings (the "
                                 "Library roots button at the top of Vestibra), or Undo in Track Record.")
                : QStringLiteral(" until you take it off Scan exclusions in Vestibra settings (the "
                                 "Library roots button at the top of Vestibra), or Undo in Track Record."));
    if (r.trashOn) {
        t.deleteHeading =
            plural ? QStringLiteral("Delete all ") + n + QStringLiteral(" files") : QStringLiteral("Delete the file");
        t.deleteText =
            plural
                ? QStringLiteral("They move to the PEL trash in their library folders for ") +
                      QString::number(r.trashDays) +
                      QStringLiteral(" days, and Undo in Track Record puts each one back before then. ") + r.consequence
                : QStringLiteral("It moves to the PEL trash in its library folder for ") +
                      QString::number(r.trashDays) +
                      QStringLiteral(" days, and Undo in Track Record puts it back before then. ") + r.consequence;
        t.deleteButton = plural ? QStringLiteral("Move ") + n + QStringLiteral(" files to trash")
                                : QStringLiteral("Move file to trash");
    } else {
        t.deleteHeading = plural ? QStringLiteral("Delete all ") + n + QStringLiteral(" files for good")
                                 : QStringLiteral("Delete the file for good");
        t.deleteText = (plural ? QStringLiteral("They are") : QStringLiteral("It is")) +
                       QStringLiteral(
                           " deleted permanently, because the trash is turned off in Settings → Storage & "
                           "Backups. ") +
                       r.consequence;
        t.deleteButton =
            plural ? QStringLiteral("Delete ") + n + QStringLiteral(" files") : QStringLiteral("Delete file");
    }
    t.removeButton = QStringLiteral("Remove from library");
    t.removeIgnoreButton = QStringLiteral("Remove and ignore");
    return t;
}

RemoveOrDeleteRequest removeOrDeleteRequestFor(int count, const QString& name, const QString& noun,
                                               const QString& consequence, bool trashOn, int trashDays)
{
    RemoveOrDeleteRequest r;
    r.count = count;
    r.noun = noun;
    r.consequence = consequence;
    r.trashOn = trashOn;
    r.trashDays = trashOn ? trashDays : 0;
    if (count >= 2) {
        r.title = QStringLiteral("Remove or delete ") + QString::number(count) + u' ' + noun + QStringLiteral("s?");
        r.scope = QStringLiteral("these ") + QString::number(count) + QStringLiteral(" files");
    } else {
        r.name = name;
    }
    return r;
}

OutcomeNotice bulkDeleteNotice(int count, int deleted, const QStringList& failures, bool toTrash)
{
    OutcomeNotice n;
    if (!failures.isEmpty()) {
        n.error = true;
        n.durationMs = 12000;
        n.title = QString::number(count - deleted) + QStringLiteral(" of ") + QString::number(count) +
                  QStringLiteral(" files could not be deleted");
        n.line = deleted > 0 ? QString::number(deleted) + QStringLiteral(" were. The rest stay in the library.")
                             : QStringLiteral("Nothing was deleted. Check the drive is connected, then try again.");
        n.detail = failures.join(u'\n');
        return n;
    }
    n.title = QString::number(deleted) + (deleted == 1 ? QStringLiteral(" file") : QStringLiteral(" files")) +
              (toTrash ? QStringLiteral(" moved to the trash") : QStringLiteral(" deleted for good"));
    if (toTrash)
        n.line = deleted == 1 ? QStringLiteral("Undo in Track Record puts it back.")
                              : QStringLiteral("Undo in Track Record puts each one back.");
    return n;
}

OutcomeNotice singleDeleteNotice(const std::optional<QString>& message, bool toTrash)
{
    OutcomeNotice n;
    if (message == QStringLiteral("Incorrect PIN or password")) {
        n.error = true;
        n.title = QStringLiteral("Nothing was deleted");
        n.line = QStringLiteral("That PIN or password is not right.");
    } else if (!message) {
        n.title = toTrash ? QStringLiteral("Moved to the trash") : QStringLiteral("Deleted for good");
        if (toTrash)
            n.line = QStringLiteral("Undo in Track Record puts it back.");
    } else {
        n.error = true;
        n.title = QStringLiteral("Could not delete the file");
        n.detail = *message;
    }
    return n;
}

QString removeOrDeletePinPrompt(bool deleting, int count, const QString& noun)
{
    const bool plural = count >= 2;
    if (deleting)
        return plural ? QStringLiteral("Enter your PIN or password to delete these ") + QString::number(count) +
                            QStringLiteral(" files.")
                      : QStringLiteral("Enter your PIN or password to delete this file.");
    return plural ? QStringLiteral("Enter your PIN or password to remove these ") + QString::number(count) + u' ' +
                        noun + QStringLiteral("s from the library.")
                  : QStringLiteral("Enter your PIN or password to remove this from the library.");
}

}  // namespace pel
