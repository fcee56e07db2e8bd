// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/run/RunTexts.h"

#include "pipelines/model/StepKindWords.h"

#include <QFileInfo>
#include <QHash>
#include <QStringList>

namespace pel {

namespace {

// Builds the display strings for queue rows, pipeline tiles, the run button and the counts line
// from the queue and template passed in, which it takes as const. A row's details branch on its
// state string and hand over to the progress, lane or fallback wording. The button and the counts
// line both draw their numbers from one tally, so they agree on what belongs to a run. That tally
// joins the rows still listed with the queue's own counters, and the optional card decides whether
// those counters apply.
QString plural(int n, const char* one, const char* many)
{
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? one : many);
}

// The tallies of the counts line and the run button.
struct Tally {
    int total = 0;
    // Rows that are neither pending nor running, so failed, cancelled and review rows count here
    // as well.
    int finished = 0;
    // Includes the handled rows, which are also counted on their own below.
    int doneShown = 0;
    int handled = 0;
    int review = 0;
    int pending = 0;
    int failed = 0;
};

// Over the whole queue, or over what the card of one pipeline lists: a card other than the last run's pipeline
// counts none of that run's files, nor those that left the list.
Tally tallyOf(const PipelineRunQueue& queue, std::optional<qint64> card = std::nullopt)
{
    // Without a card the whole queue is meant, so the run's own counters apply just as they do for
    // the card of the last run.
    const bool lastRun = !card || queue.templateId() == card;
    QList<RunQueueEntry> counted;
    // During a run only the rows of that run count; another pipeline's card falls through to the
    // rows it lists itself.
    if (queue.isRunning() && lastRun) {
        counted = queue.entriesOfThisRun();
    } else if (!card) {
        counted = queue.entries();
    } else {
        // The indexes are positions in queue.entries(), so both calls have to see the same
        // unchanged queue.
        for (const int i : queue.indexesShownFor(*card))
            counted << queue.entries()[i];
    }
    Tally t;
    int done = 0;
    int failed = 0;
    for (const RunQueueEntry& e : counted) {
        if (e.state != QLatin1String("pending") && e.state != QLatin1String("running"))
            ++t.finished;
        if (e.state == QLatin1String("done"))
            ++done;
        else if (e.state == QLatin1String("handled"))
            ++t.handled;
        else if (e.state == QLatin1String("review"))
            ++t.review;
        else if (e.state == QLatin1String("failed"))
            ++failed;
    }
    // Done files that are no longer among the rows are added to total, finished and doneShown
    // alike. With one done, one handled and one pending row and a doneCount of 2, total is 5,
    // finished 4 and doneShown 4.
    const int left = lastRun ? queue.doneCount() : 0;
    // The queue's own counter is used for the last run; for any other card only the failed rows it
    // lists count.
    t.failed = lastRun ? queue.failedCount() : failed;
    // This number covers the whole queue, even when a card is given.
    t.pending = queue.pendingCount();
    t.total = int(counted.size()) + left;
    t.finished += left;
    t.doneShown = done + left + t.handled;
    return t;
}

}  // namespace

QString runProgressText(const RunQueueEntry& entry)
{
    // Both values are needed for the sentence, so a row that has only one of them still reads as
    // starting.
    if (!entry.stepIndex || !entry.stepKind)
        return QStringLiteral("Starting…");
    // The index counts from zero: index 1 with a count of 3 gives "Step 2 of 3". Without a count
    // the current step is taken as the last, which gives "Step 2 of 2".
    const int count = entry.stepCount.value_or(*entry.stepIndex + 1);
    return QStringLiteral("Step ") + QString::number(*entry.stepIndex + 1) + QStringLiteral(" of ") +
           QString::number(count) + QStringLiteral(": ") + stepKindLabel(*entry.stepKind);
}

QString laneWaitText(const QString& lane, int position)
{
    QString text = QStringLiteral("Waiting for ");
    if (lane == QLatin1String("transcode"))
        text += QStringLiteral("a transcode slot");
    else if (lane == QLatin1String("subtitle_generate"))
        text += QStringLiteral("a subtitle generation slot");
    else
        text += QStringLiteral("a free slot");
    // Zero or a negative position adds nothing, so "(0 ahead)" is not shown.
    if (position >= 1)
        text += QStringLiteral(" (") + QString::number(position) + QStringLiteral(" ahead)");
    return text;
}

QString queueStateChipText(const RunQueueEntry& entry)
{
    // Running is missing here because its chip also depends on waitingFor. A state that is not in
    // the table gets "Pending".
    static const QHash<QString, QString> chips{
        {QStringLiteral("done"), QStringLiteral("Done")},
        {QStringLiteral("failed"), QStringLiteral("Failed")},
        {QStringLiteral("cancelled"), QStringLiteral("Cancelled")},
        {QStringLiteral("review"), QStringLiteral("Needs review")},
        {QStringLiteral("handled"), QStringLiteral("Done, fallback used")},
    };
    if (entry.state == QLatin1String("running"))
        return entry.waitingFor ? QStringLiteral("Waiting") : QStringLiteral("Running");
    return chips.value(entry.state, QStringLiteral("Pending"));
}

QString queueRowDetails(const RunQueueEntry& e)
{
    // A running row returns before the outcome is looked at, so it shows only its wait or its
    // progress.
    if (e.state == QLatin1String("running"))
        return e.waitingFor ? laneWaitText(*e.waitingFor, e.queuePosition) : runProgressText(e);
    // What the run did to the file's name and folder comes after the row's own words, whatever its state.
    const QString outcome = e.outcome ? QStringLiteral(" ") + *e.outcome : QString();
    if (e.state == QLatin1String("failed"))
        return (e.message ? QStringLiteral("This file could not be processed. ") + *e.message : QString()) + outcome;
    if (e.state == QLatin1String("handled"))
        return queueFallbackNote(e.fallbacks) + (e.message ? QStringLiteral(" ") + *e.message : QString()) + outcome;
    // Outcome and note are both optional; trimming drops the space left in front when only the
    // note is set.
    if (e.state == QLatin1String("done"))
        return (e.outcome.value_or(QString()) + (e.note ? QStringLiteral(" ") + *e.note : QString())).trimmed();
    if (e.state == QLatin1String("review")) {
        // The reason stands in parentheses inside the sentence, so its own full stop goes.
        QString reason = e.message.value_or(QString()).trimmed();
        // Only one full stop is taken off: "No match." becomes "(No match)" before the sentence
        // goes on.
        if (reason.endsWith(QLatin1Char('.')))
            reason.chop(1);
        return QStringLiteral("The name could not be confirmed") +
               (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')')) +
               QStringLiteral(". Fix or approve it on the Smart tab, then drop the file here again.") + outcome;
    }
    // Pending, cancelled and unknown states end here, and with neither message nor outcome the
    // text is empty.
    return (e.message.value_or(QString()) + outcome).trimmed();
}

QString queueFallbackNote(const QList<QPair<int, QString>>& fallbacks)
{
    // The pair holds a zero-based step index and the step kind; with an empty kind only the number
    // is shown.
    const auto name = [](const QPair<int, QString>& f) {
        const QString number = QString::number(f.first + 1);
        if (f.second.isEmpty())
            return number;
        return number + QStringLiteral(" (") + stepKindShortLabel(f.second) + QLatin1Char(')');
    };
    // The row is known to have used a fallback, but not for which step, so the sentence names
    // none.
    if (fallbacks.isEmpty())
        return QStringLiteral("A step failed, so its fallback ran instead.");
    if (fallbacks.size() == 1)
        return QStringLiteral("Step ") + name(fallbacks.first()) +
               QStringLiteral(" failed, so its fallback ran instead.");
    QStringList names;
    // The last name is held back for the "and". Indexes 0, 1 and 3 without kinds give "Steps 1, 2
    // and 4".
    for (int i = 0; i < fallbacks.size() - 1; ++i)
        names << name(fallbacks[i]);
    return QStringLiteral("Steps ") + names.join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           name(fallbacks.last()) + QStringLiteral(" failed, so their fallbacks ran instead.");
}

QString templateNoun(int stepCount)
{
    return stepCount == 1 ? QStringLiteral("action") : QStringLiteral("pipeline");
}

QString pipelineTileSubtitle(const PipelineTemplate& t)
{
    const QList<PipelineStep> steps = t.steps();
    QStringList parts;
    // Built-in actions that run one of the user's regex profiles.
    const bool profileAction = t.id < -999;
    if (profileAction)
        parts << QStringLiteral("Your regex profile");
    else if (steps.size() == 1)
        parts << stepKindLabel(steps.first().kind);
    else
        parts << QString::number(steps.size()) +
                     (steps.size() == 1 ? QStringLiteral(" step") : QStringLiteral(" steps"));
    qsizetype off = 0;
    for (const PipelineStep& s : steps)
        off += s.enabled ? 0 : 1;
    // A lone step is simply "switched off", as a count of one would say less.
    if (off > 0)
        parts << (steps.size() == 1 ? QStringLiteral("switched off") : QString::number(off) + QStringLiteral(" off"));
    // A profile action carries the user's own rules, so it is not labelled as built-in.
    if (t.isBuiltIn && !profileAction)
        parts << QStringLiteral("built-in");
    return parts.join(QStringLiteral(" · "));
}

QString runButtonText(const PipelineRunQueue& queue, const QString& noun)
{
    if (queue.isRunning()) {
        // The button counts finished rows, so a failed or cancelled file moves it on, while the
        // counts line speaks of done ones.
        const Tally t = tallyOf(queue);
        return QStringLiteral("Running ") + QString::number(t.finished) + QStringLiteral(" of ") +
               QString::number(t.total) + QStringLiteral("…");
    }
    const int n = queue.pendingCount();
    if (n == 0)
        return QStringLiteral("Nothing to run");
    return QStringLiteral("Run ") + noun + QStringLiteral(" on ") + plural(n, "file", "files");
}

QString runCountsText(const PipelineRunQueue& queue, std::optional<qint64> card)
{
    // With no rows left the line disappears, even if the queue's counters are not zero.
    if (queue.entries().isEmpty())
        return {};
    const Tally t = tallyOf(queue, card);
    if (t.total == 0)
        return {};
    const int failed = t.failed;
    // Only the whole queue or the running pipeline's card gets the live form; other cards keep the
    // plain form below during a run.
    if (queue.isRunning() && (!card || queue.templateId() == card)) {
        // Files that used a fallback are already within the done number, so the later parts must
        // not be added to it.
        QStringList parts{
            QString::number(t.doneShown) + QStringLiteral(" of ") + QString::number(t.total) + QStringLiteral(" done"),
            QString::number(queue.activeCount()) + QStringLiteral(" running")};
        if (queue.waitingCount() > 0)
            parts << QString::number(queue.waitingCount()) + QStringLiteral(" waiting for a slot");
        if (t.handled > 0)
            parts << QString::number(t.handled) + QStringLiteral(" used a fallback");
        if (t.review > 0)
            parts << QString::number(t.review) + QStringLiteral(" need review");
        if (failed > 0)
            parts << QString::number(failed) + QStringLiteral(" failed");
        return parts.join(QStringLiteral(", "));
    }
    QString text = plural(t.total, "file", "files");
    // Appends to text in call order and leaves out zero counts, for example "5 files · 1 waiting ·
    // 4 done · 1 used a fallback".
    const auto part = [&text](int n, const char* words) {
        if (n >= 1)
            text += QStringLiteral(" · ") + QString::number(n) + QString::fromUtf8(words);
    };
    part(t.pending, " waiting");
    part(t.doneShown, " done");
    part(t.handled, " used a fallback");
    part(t.review, " need review");
    part(failed, " failed");
    return text;
}

}  // namespace pel
