// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/SpeechBoost.h"

#include "core/types/PelError.h"
#include "database/access/AppDatabase.h"
#include "database/access/TableWatch.h"
#include "media/encoding/TranscodeProfile.h"
#include "media/transcode/AudioTuneWindow.h"
#include "media/transcode/TranscodeQueueService.h"

#include <QDateTime>

namespace pel {

// Queues Speech Boost copies and switches files in or out of the audio balance report for a page
// that hands in its callbacks. Both page coroutines mark the paths busy, do their database work,
// and report through one notice. Because the page can close during any wait, they ask whether it
// is still shown before calling back into it. New rows go straight into the database, and the live
// queue is then told once to adopt them.
QString speechBoostCopyPath(const QString& sourcePath)
{
    const qsizetype slash = std::max(sourcePath.lastIndexOf(u'/'), sourcePath.lastIndexOf(u'\\'));
    const QString folder = sourcePath.left(slash + 1);
    const QString name = sourcePath.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Zero counts as no extension too, so a leading dot stays whole: "Film" gives
    // "Film.speech_boost" and ".hidden" gives ".hidden.speech_boost". Only the last dot splits, so
    // "a.b.mkv" gives "a.b.speech_boost.mkv".
    if (dot <= 0)
        return folder + name + QStringLiteral(".speech_boost");
    return folder + name.left(dot) + QStringLiteral(".speech_boost") + name.mid(dot);
}

// The strings come by value so the coroutine owns them across its wait; the database is a
// reference and must outlive the task.
QCoro::Task<qint64> SpeechBoostQueue::addRow(db::AppDatabase& database, QString path, QString presetKey, QString name)
{
    db::TranscodeQueueItem row;
    row.inputPath = path;
    row.outputPath = speechBoostCopyPath(path);
    row.profileId = TranscodeProfile::kAudioTuneId;
    row.profileName = name;
    row.status = QStringLiteral("queued");
    // Read back as a copy beside the original.
    row.outputMode = QStringLiteral("preserveOriginal");
    row.audioPreset = presetKey;
    row.kind = QStringLiteral("transcode");
    row.queuedAt = QDateTime::currentDateTime();
    const qint64 id = co_await database.upsertTranscodeQueueItem(row);
    co_return id;
}

namespace {

// A page that supplies no `shown` callback counts as present.
bool pageShown(const SpeechBoostPageLinks& links)
{
    return !links.shown || links.shown();
}

void tell(const SpeechBoostPageLinks& links, SpeechBoostNotice notice)
{
    if (links.notice && pageShown(links))
        links.notice(std::move(notice));
}

}  // namespace

QCoro::Task<> runSpeechBoost(SpeechBoostPageLinks links, QStringList paths, std::optional<AudioTuneSettings> settings)
{
    if (paths.isEmpty() || !links.database)
        co_return;
    if (paths.size() > 1) {
        // One file is queued without a question. For several, a missing `confirmMany` counts as a
        // no, so nothing is queued unasked.
        const bool go = links.confirmMany && co_await links.confirmMany(int(paths.size()));
        if (!go || !pageShown(links))
            co_return;
    }
    if (links.markBusy)
        links.markBusy(paths, true);
    const QString key = settings ? settings->toPresetId() : QStringLiteral("speech_boost");
    const QString name = settings ? settings->displayName() : QStringLiteral("Speech Boost");
    int written = 0;
    int failed = 0;
    std::optional<QString> firstFailure;
    // A failed row is counted and the loop goes on, so one bad file does not hold back the rest.
    for (const QString& path : std::as_const(paths)) {
        try {
            co_await SpeechBoostQueue::addRow(*links.database, path, key, name);
            ++written;
        } catch (const std::exception& error) {
            ++failed;
            // The first error text is the one kept, and it is shown only when no row at all was
            // written.
            if (!firstFailure)
                firstFailure = errorText(error);
        }
    }
    // Runs once for the whole batch and ahead of the page check, so rows already written are
    // adopted even if the page has closed meanwhile.
    if (written > 0 && links.queue)
        co_await links.queue->adoptPersisted();
    if (!pageShown(links))
        co_return;
    if (links.markBusy)
        links.markBusy(paths, false);
    if (links.clearSelection)
        links.clearSelection(paths);
    SpeechBoostNotice notice;
    if (written > 0) {
        notice.severity = NoticeSeverity::Success;
        // Settings that differ from the Speech Boost recipe get a title without a count; otherwise
        // the number of rows written is named.
        notice.title = settings && !isSpeechBoostRecipe(*settings) ? QStringLiteral("Queued with your settings")
                                                                   : QStringLiteral("Queued %1 for a fix").arg(written);
        notice.text = QStringLiteral("Watch it run in Shrink & Convert. Your original file is kept.");
        if (failed > 0)
            notice.text += QStringLiteral(" %1 could not be queued.").arg(failed);
    } else {
        notice.severity = NoticeSeverity::Error;
        notice.title = QStringLiteral("Could not queue that");
        notice.text = firstFailure.value_or(QStringLiteral("Nothing was queued."));
    }
    tell(links, std::move(notice));
}

QCoro::Task<> setAudioBalanceIgnored(SpeechBoostPageLinks links, QStringList paths, bool ignored)
{
    if (paths.isEmpty() || !links.database)
        co_return;
    if (links.markBusy)
        links.markBusy(paths, true);
    std::optional<QString> failure;
    try {
        co_await db::AudioBalanceReportStore(*links.database).setSuppressed(paths, ignored);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!pageShown(links))
        co_return;
    if (links.markBusy)
        links.markBusy(paths, false);
    SpeechBoostNotice notice;
    // The selection is left alone on failure, so the same files can be tried again.
    if (failure) {
        notice.severity = NoticeSeverity::Error;
        notice.title = QStringLiteral("That did not stick");
        notice.text = QStringLiteral("Nothing changed. ") + *failure;
        tell(links, std::move(notice));
        co_return;
    }
    if (links.clearSelection)
        links.clearSelection(paths);
    notice.severity = NoticeSeverity::Success;
    notice.durationMs = 12000;
    if (ignored) {
        const qsizetype n = paths.size();
        notice.title = QStringLiteral("Ignored %1 file%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
        notice.text =
            QStringLiteral("They stay out of this list, and out of the count, until you bring them back from Ignored.");
        notice.actionText = QStringLiteral("Undo");
        // Holds its own copies of the links and paths, since it may run long after this coroutine
        // ended. The undo passes false and so ends in the branch below, whose notice offers no
        // further Undo.
        notice.action = [links, paths] {
            // Runs on by itself: the task's frame outlives this handle.
            [[maybe_unused]] QCoro::Task<> undo = setAudioBalanceIgnored(links, paths, false);
        };
    } else {
        notice.title = QStringLiteral("Back in the list");
        notice.text = QStringLiteral("They will be reported again.");
    }
    tell(links, std::move(notice));
}

}  // namespace pel
