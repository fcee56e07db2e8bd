// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/manager/SyncShifts.h"

#include "core/log/Log.h"
#include "core/theme/ServiceErrorText.h"
#include "subtitles/timing/SubtitleSyncCheck.h"

#include <cmath>
#include <exception>

namespace pel {

namespace {

// Shifts subtitle files in time in three ways: one row by its measured offset, a whole group by
// one typed offset, and many rows each by its own measured offset. The questions, the writing, the
// progress display and the notices all go through the host, as does the shared table of results.
// These flows are coroutines that can resume after the screen has closed, so host.alive() is asked
// again after a wait before the table or a notice is touched. A row's result leaves the table once
// its shift is applied, because it describes the file as it was before.
QString shiftQuoted(const QString& s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// A negative number brings its own sign, so only the plus is added: 1.5 gives "+1.5" and -2 gives
// "-2.0".
QString shiftSignedOffset(double v)
{
    return (v >= 0 ? QStringLiteral("+") : QString()) + QString::number(v, 'f', 1);
}

// The word brings its own leading space: " fix" with "es" gives "1 fix", "3 fixes" and also "0
// fixes".
QString shiftCounted(qsizetype n, const QString& word, const QString& suffix)
{
    return QString::number(n) + word + (n == 1 ? QString() : suffix);
}

// Rethrowing is the way to get at the exception's type. The pointer must hold an exception, since
// rethrowing a null one is undefined.
QString shiftErrorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Closes the progress entry, both after a full run and when an exception cuts the run short. The
// bar goes to n of n even if rows were skipped. At most the first three failures make up the error
// text; with no failures the error stays unset.
void finishApplyAll(const SyncShiftHost& host, int n, const QStringList& failures)
{
    host.processingProgress(kApplyAllProcessingId, n, n, QStringLiteral("done"));
    std::optional<QString> error;
    if (!failures.isEmpty())
        error = failures.mid(0, 3).join(QStringLiteral(" · "));
    host.processingFinish(kApplyAllProcessingId, error);
}

}  // namespace

std::optional<double> parseShiftOffset(const QString& text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    // An infinite or not-a-number value would reach every file of the group.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString groupShiftDebugLog(const QString& groupLabel, double value)
{
    // The 'g' format drops trailing zeros, so 2 comes out as "2" and gets ".0" added, while 0.5
    // and forms with an exponent stay as they are.
    QString number = QString::number(value, 'g', 15);
    if (!number.contains(QLatin1Char('.')) && !number.contains(QLatin1Char('e')))
        number += QStringLiteral(".0");
    return QStringLiteral("[Group shift] ") + groupLabel + QStringLiteral(" offset=") + number + QStringLiteral(" s");
}

SyncShiftNotice groupShiftNotice(const GroupShiftCounts& c, double value)
{
    SyncShiftNotice n;
    // One shifted file is enough for success; failures among the others show only in the text.
    // With 5 rows, 3 shifted and 2 failed at 1.5, it reads "Shifted 3 of 5 by +1.5 s. 2 failed."
    n.severity = c.shifted > 0 ? NoticeSeverity::Success : NoticeSeverity::Warning;
    n.title = c.shifted > 0 ? QStringLiteral("Group shifted") : QStringLiteral("Nothing shifted");
    QStringList s{QStringLiteral("Shifted ") + QString::number(c.shifted) + QStringLiteral(" of ") +
                  QString::number(c.rows) + QStringLiteral(" by ") + shiftSignedOffset(value) + QStringLiteral(" s.")};
    if (c.format > 0)
        s << QString::number(c.format) + QStringLiteral(" could not be shifted (format).");
    if (c.untimed > 0)
        s << QString::number(c.untimed) +
                 QStringLiteral(" had no timed lines to shift, so they were left as they were.");
    if (c.unchanged > 0)
        s << QString::number(c.unchanged) + QStringLiteral(" unchanged.");
    if (c.failed > 0)
        s << QString::number(c.failed) + QStringLiteral(" failed.");
    n.text = s.join(QLatin1Char(' '));
    return n;
}

SyncShiftNotice applyAllNotice(const ApplyAllCounts& c)
{
    SyncShiftNotice n;
    QStringList parts{QStringLiteral("Applied ") +
                      shiftCounted(c.applied, QStringLiteral(" fix"), QStringLiteral("es"))};
    if (c.belowThreshold > 0)
        parts << QString::number(c.belowThreshold) + QStringLiteral(" skipped (below 0.5 s threshold)");
    if (c.unsupported > 0)
        parts << QString::number(c.unsupported) + QStringLiteral(" can't be time-shifted (unsupported format)");
    if (c.untimed > 0)
        parts << QString::number(c.untimed) + QStringLiteral(" had no timed lines to shift and were left unchanged");
    if (c.changed > 0)
        parts << QString::number(c.changed) +
                     QStringLiteral(" skipped because the subtitle changed since it was analyzed (analyze ") +
                     (c.changed == 1 ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral(" again)");
    if (c.failed > 0)
        parts << QString::number(c.failed) + QStringLiteral(" failed");
    // The whole summary goes into the title. Unlike in groupShiftNotice, a single failure makes
    // this a warning however many fixes were applied, and a skipped row lowers success to info.
    n.title = parts.join(QStringLiteral(" · "));
    if (c.failed > 0)
        n.severity = NoticeSeverity::Warning;
    else if (c.belowThreshold + c.unsupported + c.untimed + c.changed > 0)
        n.severity = NoticeSeverity::Info;
    else
        n.severity = NoticeSeverity::Success;
    return n;
}

// Leaves the notice's row unset; applySyncFix fills it in afterwards.
SyncShiftNotice applyFixNotice(SubtitleOffsetOutcome outcome)
{
    SyncShiftNotice n;
    switch (outcome) {
        case SubtitleOffsetOutcome::applied:
            n.severity = NoticeSeverity::Success;
            n.title = QStringLiteral("Subtitle offset applied");
            n.text =
                QStringLiteral("Original saved as a .bak file. The change is tracked in the Track Record — click ") +
                shiftQuoted(QStringLiteral("Open Track Record")) + QStringLiteral(" to review or restore.");
            n.action = SyncShiftNotice::Action::OpenTrackRecord;
            break;
        case SubtitleOffsetOutcome::belowThreshold:
            n.severity = NoticeSeverity::Info;
            n.title = QStringLiteral("No change — offset under 0.5 s");
            n.text = QStringLiteral(
                "The detected drift is below the perceptible threshold; the file was left untouched. If playback "
                "still looks off, adjust manually with the in-app player.");
            n.action = SyncShiftNotice::Action::AdjustManually;
            break;
        case SubtitleOffsetOutcome::nothingToShift:
            n.severity = NoticeSeverity::Warning;
            n.title = QStringLiteral("Nothing to shift");
            n.text = QStringLiteral(
                "No timed lines were found in this subtitle, so the file was left untouched and no sync was used.");
            break;
        case SubtitleOffsetOutcome::unsupportedFormat:
            n.severity = NoticeSeverity::Warning;
            n.title = QStringLiteral("This subtitle format can't be time-shifted");
            n.text =
                QStringLiteral("The file was left untouched. Convert it to .srt, .ass, or .vtt to apply an offset.");
            break;
    }
    return n;
}

// The arguments are taken by value because the coroutine outlives the call at its first wait, when
// references to the caller's objects could dangle. The shown result serves only for the path
// check; the offset comes from the table.
QCoro::Task<> applySyncFix(SyncShiftHost host, SyncCheckItem row, AudioSyncResult shown)
{
    const std::optional<AudioSyncResult> current = currentSyncResult(host.results(), row);
    // Both the result in the table and the one the user was looking at must belong to the row's
    // present file. If either does not, the stored result is dropped and the rows are rebuilt, so
    // the user has to analyze again before anything is written.
    if (!current || !sameSubtitlePath(shown.subtitlePath, row.subtitlePath)) {
        host.results().remove(row.key());
        host.rebuild();
        SyncShiftNotice n;
        n.severity = NoticeSeverity::Warning;
        n.title = QStringLiteral("Analyze this subtitle again");
        n.text = QStringLiteral("The timing result on ") + shiftQuoted(row.title) +
                 QStringLiteral(
                     " was measured against a different subtitle file than the one it has now, so nothing was "
                     "changed. Click Analyze on the row for a fresh result.");
        host.notify(n);
        co_return;
    }
    const QString title = QStringLiteral("Apply subtitle offset?");
    const QString text = QStringLiteral("Shift ") + shiftQuoted(row.title) + QStringLiteral(" by ") +
                         shiftSignedOffset(current->suggestedOffset) +
                         QStringLiteral(" s?\n\nThe original subtitle file will be overwritten.");
    const QString confirm = QStringLiteral("Apply");
    // current is a copy, so a change to the table while the question is open cannot alter the
    // offset the user agrees to.
    const bool yes = co_await host.confirm(title, text, confirm);
    if (!yes || !host.alive())
        co_return;
    SubtitleOffsetRequest request;
    request.result = *current;
    request.source = QStringLiteral("automatic");
    std::optional<SubtitleOffsetOutcome> outcome;
    // Kept for handling after the try block. Either this or outcome is set, which is why outcome
    // can be dereferenced once the failure branch has returned.
    std::exception_ptr failure;
    try {
        outcome = co_await host.apply(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString error = shiftErrorText(failure);
        // Logged before the alive check, so a failure leaves a trace even when the screen has
        // closed and no notice can appear.
        logLine(QStringLiteral("subtitle_manager"), QStringLiteral("apply offset failed: ") + error);
        if (!host.alive())
            co_return;
        SyncShiftNotice n;
        n.severity = NoticeSeverity::Error;
        n.title = QStringLiteral("Failed to apply offset");
        n.text = withFriendlyErrorReason(QStringLiteral("Could not apply the offset"), error);
        host.notify(n);
        co_return;
    }
    if (!host.alive())
        co_return;
    // With the other outcomes the stored result is kept, so the row goes on showing its
    // measurement.
    if (*outcome == SubtitleOffsetOutcome::applied) {
        host.results().remove(row.key());
        host.rebuild();
    }
    SyncShiftNotice n = applyFixNotice(*outcome);
    n.row = row;
    host.notify(n);
}

// Works on its own copy of the group, so rebuilding the rows during the loop does not change what
// is being iterated. Cancelling, an unreadable number or too small an offset returns counts in
// which only rows is set.
QCoro::Task<GroupShiftCounts> shiftSyncGroup(SyncShiftHost host, SyncCheckGroup group)
{
    GroupShiftCounts counts;
    counts.rows = int(group.rows.size());
    const QString title = QStringLiteral("Shift ") + group.label;
    const QString text = QStringLiteral("Every subtitle in this group — ") +
                         shiftCounted(group.rows.size(), QStringLiteral(" file"), QStringLiteral("s")) +
                         QStringLiteral(
                             " — is shifted by the same amount. Positive delays subtitles; negative "
                             "brings them earlier.");
    const std::optional<QString> typed = co_await host.askOffset(title, text);
    if (!typed || !host.alive())
        co_return counts;
    const std::optional<double> value = parseShiftOffset(*typed);
    if (!value)
        co_return counts;
    // Checked once before the loop, since all rows get the same value. The limit holds in both
    // directions: 0.5 and -0.5 go through, 0.4 and -0.4 do not.
    if (std::abs(*value) < 0.5) {
        SyncShiftNotice n;
        n.severity = NoticeSeverity::Info;
        n.title = QStringLiteral("Offset under 0.5 s");
        n.text = QStringLiteral("Nothing was changed. Enter at least 0.5 seconds either way.");
        host.notify(n);
        co_return counts;
    }
    // Rows are shifted one after another. Closing the screen does not stop the loop: the remaining
    // files are still shifted, and only the table updates and the final notice are left out.
    for (const SyncCheckItem& row : group.rows) {
        SubtitleOffsetRequest request;
        // Wraps the typed offset as a result, so a group shift goes through the same host.apply as
        // a measured fix. The table is not consulted, so rows that were never analysed are shifted
        // as well.
        request.result =
            AudioSyncResult::manual(groupShiftDebugLog(group.label, *value), row.subtitlePath, row.videoPath, *value);
        request.source = QStringLiteral("manual-group");
        try {
            const SubtitleOffsetOutcome outcome = co_await host.apply(request);
            switch (outcome) {
                case SubtitleOffsetOutcome::applied:
                    ++counts.shifted;
                    if (host.alive()) {
                        // An earlier measurement no longer fits the shifted file; left in the
                        // table, it could be applied on top of this shift.
                        host.results().remove(row.key());
                        host.rebuild();
                    }
                    break;
                case SubtitleOffsetOutcome::belowThreshold: ++counts.unchanged; break;
                case SubtitleOffsetOutcome::unsupportedFormat: ++counts.format; break;
                case SubtitleOffsetOutcome::nothingToShift: ++counts.untimed; break;
            }
        } catch (const std::exception& e) {
            logLine(QStringLiteral("subtitle_manager"), QStringLiteral("group shift failed for ") + row.title +
                                                            QStringLiteral(": ") + QString::fromUtf8(e.what()));
            // A failed row is counted and the loop goes on with the next, so one bad file does not
            // hold up the rest of the group.
            ++counts.failed;
        }
    }
    if (host.alive())
        host.notify(groupShiftNotice(counts, *value));
    co_return counts;
}

QCoro::Task<ApplyAllCounts> applyAllSyncFixes(SyncShiftHost host, QList<SyncCheckItem> rows)
{
    ApplyAllCounts counts;
    // Chosen before the question is asked, so the number of files the user confirms is the number
    // the loop goes through. The choice goes by key only; each row's path is checked in the loop.
    QList<SyncCheckItem> candidates;
    for (const SyncCheckItem& row : rows)
        if (syncNeedsSync(host.results(), row))
            candidates << row;
    if (candidates.isEmpty())
        co_return counts;
    const QString title = QStringLiteral("Apply all sync fixes?");
    const QString text = QStringLiteral("This will adjust timing for ") +
                         shiftCounted(candidates.size(), QStringLiteral(" subtitle file"), QStringLiteral("s")) +
                         QStringLiteral(".\n\nOriginal subtitle files will be overwritten.");
    const QString confirm = QStringLiteral("Apply all");
    const bool yes = co_await host.confirm(title, text, confirm);
    if (!yes || !host.alive())
        co_return counts;
    host.processingStart(kApplyAllProcessingId, QStringLiteral("Subtitle timing fixes"));
    const int n = int(candidates.size());
    // Set only when two or more fixes run together, so that their requests carry a common id; a
    // single fix goes out without one.
    std::optional<QString> batchId;
    if (n >= 2)
        batchId = host.newBatchId();
    QStringList failures;
    // Copied before the loop's first wait, while the alive check above still holds.
    const SyncResults startResults = host.results();
    try {
        for (int j = 0; j < n; ++j) {
            const SyncCheckItem& row = candidates[j];
            // Progress is reported only while the entry is still running, but the loop goes on
            // either way. j is the number of rows already dealt with, so the first of four reports
            // 0 of 4.
            if (host.processingRunning(kApplyAllProcessingId))
                host.processingProgress(kApplyAllProcessingId, j, n, row.subtitleFileName);
            // A screen closed meanwhile leaves the results as they were at the start.
            const std::optional<AudioSyncResult> current =
                currentSyncResult(host.alive() ? host.results() : startResults, row);
            // The result is looked up afresh for each row, because it may have been removed, or
            // replaced by one for another file, while earlier rows were being written. Such a row
            // is counted and skipped rather than shifted by an old offset.
            if (!current) {
                ++counts.changed;
                continue;
            }
            SubtitleOffsetRequest request;
            request.result = *current;
            request.source = QStringLiteral("automatic");
            request.batchId = batchId;
            // Takes care of one row's std::exception, so that the batch can continue. Anything
            // else reaches the outer handler, which closes the progress entry and passes the
            // exception on.
            try {
                const SubtitleOffsetOutcome outcome = co_await host.apply(request);
                switch (outcome) {
                    case SubtitleOffsetOutcome::applied:
                        ++counts.applied;
                        if (host.alive()) {
                            host.results().remove(row.key());
                            host.rebuild();
                        }
                        break;
                    case SubtitleOffsetOutcome::belowThreshold: ++counts.belowThreshold; break;
                    case SubtitleOffsetOutcome::unsupportedFormat: ++counts.unsupported; break;
                    case SubtitleOffsetOutcome::nothingToShift: ++counts.untimed; break;
                }
            } catch (const std::exception& e) {
                const QString error = QString::fromUtf8(e.what());
                logLine(QStringLiteral("subtitle_manager"),
                        QStringLiteral("Batch audio sync fix failed for ") + row.title + QStringLiteral(": ") + error);
                // Named by file, because finishApplyAll joins these lines into the error shown for
                // the whole batch.
                failures << row.subtitleFileName + QStringLiteral(": ") + error;
                ++counts.failed;
            }
        }
    } catch (...) {
        finishApplyAll(host, n, failures);
        throw;
    }
    // Runs whether or not the screen is still there, so the progress entry does not stay open; the
    // notice below does need the screen.
    finishApplyAll(host, n, failures);
    if (host.alive())
        host.notify(applyAllNotice(counts));
    co_return counts;
}

}  // namespace pel
