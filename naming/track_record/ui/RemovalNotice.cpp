// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/track_record/ui/RemovalNotice.h"

#include "core/ui/AppNotice.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"

#include <QPointer>

namespace pel {

// Tells the user what left the library and can put it back. announceLibraryRemoval builds one bar
// from the outcome and adds an Undo button only while the removal is fresh, has entry ids and an
// undo service is set. A click closes that bar, checks the age again and hands the same ids to
// putBackRemovedItems, which awaits the undo and reports the result on the same screen. The screen
// may be destroyed at any point in between, so the later steps hold it through a QPointer.
QString removalNoticeNoun(const QString& noun, int count)
{
    if (count > 1)
        return QString::number(count) + u' ' + noun.toLower() + u's';
    return noun.isEmpty() ? noun : noun.left(1).toUpper() + noun.mid(1);
}

NoticeBar* announceLibraryRemoval(RemovalNoticeServices services, QWidget* screen, bool keepOutOfScans, bool ran,
                                  const QString& noun, int count, QList<qint64> ids, QDateTime removedAt)
{
    if (!screen)
        return nullptr;
    ScreenNotices notices(screen);
    // A refused PIN or password ends here: noun, count and ids are not looked at, so no Undo can
    // appear for a removal that never ran.
    if (!ran)
        return notices.notice(NoticeSeverity::Error, QStringLiteral("Nothing was removed"),
                              QStringLiteral("That PIN or password is not right."), kAppNoticeDefaultMs);
    const QString nounText = removalNoticeNoun(noun, count);
    const bool plural = count > 1;
    const QString title = nounText + (keepOutOfScans ? QStringLiteral(" removed and kept out of scans")
                                                     : QStringLiteral(" removed from the library"));
    QString line;
    if (keepOutOfScans)
        line = plural ? QStringLiteral(
                            "Their files stay on disk. Scans skip them while they are on Scan exclusions in "
                            "Vestibra Settings.")
                      : QStringLiteral(
                            "Its file stays on disk. Scans skip it while it is on Scan exclusions in "
                            "Vestibra settings.");
    else
        line = plural ? QStringLiteral(
                            "Their files stay on disk. The next scan adds them again as new items; Undo "
                            "puts them back as they were.")
                      : QStringLiteral(
                            "Its file stays on disk. The next scan adds it again as a new item; Undo puts "
                            "it back as it was.");
    // A removal older than its window is no longer offered for Undo here.
    const QDateTime now = services.now ? services.now() : QDateTime::currentDateTime();
    // An invalid removedAt counts as fresh. With the 60000 ms window, a removal 60000 ms old still
    // gets the button and one of 60001 ms does not.
    const bool fresh = !removedAt.isValid() || removedAt.msecsTo(now) <= kRemovalUndoWindowMs;
    const bool undoable = fresh && !ids.isEmpty() && bool(services.undo);
    KitButton* undo = undoable ? new KitButton(QStringLiteral("Undo"), KitButton::Kind::Standard) : nullptr;
    auto* bar = new NoticeBar(NoticeSeverity::Success, title, line, undo);
    if (undo) {
        undo->setObjectName(QStringLiteral("removal-notice-undo"));
        QPointer<NoticeBar> held(bar);
        QPointer<QWidget> page(screen);
        // The lambda copies what it needs because it runs long after this function has returned.
        // With the bar as context object, the connection ends when the bar is destroyed.
        QObject::connect(undo, &QPushButton::clicked, bar, [services, held, page, ids, nounText, plural, removedAt] {
            const QDateTime now = services.now ? services.now() : QDateTime::currentDateTime();
            if (held)
                emit held->closeRequested();
            // Past its window the Undo belongs to the Track Record screen.
            if (removedAt.msecsTo(now) > kRemovalUndoWindowMs)
                return;
            // The returned task is not awaited. A QCoro task starts at once and runs on by itself,
            // and the by-value parameters keep the ids and services alive in its frame.
            putBackRemovedItems(services, page.data(), ids, nounText, plural);
        });
    }
    return notices.show(bar, undoable ? 30000 : kAppNoticeDefaultMs);
}

// Needs services.undo to be set, since it is called without a check; announceLibraryRemoval makes
// sure of that by creating the button only then.
QCoro::Task<> putBackRemovedItems(RemovalNoticeServices services, QWidget* screen, QList<qint64> ids, QString nounText,
                                  bool plural)
{
    QPointer<QWidget> page(screen);
    // As a set, a repeated id counts once, both in the request and in the total the failure title
    // shows.
    const QSet<qint64> wanted(ids.begin(), ids.end());
    const TrackRecordUndoResult result = co_await services.undo(wanted);
    if (!page)
        co_return;
    ScreenNotices notices(page.data());
    // One failure is enough for the error notice, even if other items came back: 3 ids with 2
    // undone read "2 of 3 put back in the library", with the failure sentences below, one per
    // line.
    if (!result.failures.isEmpty()) {
        const QString title = result.undone > 0
                                  ? QString::number(result.undone) + QStringLiteral(" of ") +
                                        QString::number(wanted.size()) + QStringLiteral(" put back in the library")
                                  : QStringLiteral("Could not put it back in the library");
        notices.notice(NoticeSeverity::Error, title, result.failures.join(u'\n'), 12000);
        co_return;
    }
    notices.notice(NoticeSeverity::Success, nounText + QStringLiteral(" back in the library"),
                   plural ? QStringLiteral("They are back as they were, with their matches, and off Scan exclusions.")
                          : QStringLiteral("It is back as it was, with its match, and off Scan Exclusions."),
                   kAppNoticeDefaultMs);
}

}  // namespace pel
