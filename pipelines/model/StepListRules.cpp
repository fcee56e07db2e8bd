// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/model/StepListRules.h"

#include "pipelines/model/RunRules.h"
#include "pipelines/model/StepKindWords.h"

#include <QHash>
#include <QMap>

namespace pel {

namespace step_list_rules {

// Holds the editing rules for a pipeline's step list: what a step may wait for, how that is
// worded, and how links survive a removal or a move. A "runs when" choice travels as a key such as
// "failed:2", which is read from a step, listed as an option, described, and written back into a
// step. Keys and links count steps from zero, while the texts count from one. The functions keep
// no state: edits are made on a copy of the list, which is returned with whatever the caller has
// to report.
QString stepWord(int index)
{
    return QStringLiteral("step ") + QString::number(index + 1);
}

// `value` gives a default step when `j` is out of range, so a stale key still yields a text
// instead of an invalid access.
QString numbered(const QList<PipelineStep>& steps, int j)
{
    return QString::number(j + 1) + QStringLiteral(" (") + stepKindShortLabel(steps.value(j).kind) + QLatin1Char(')');
}

// "failed:3" gives 3, while "custom" and "failed:x" give nothing. The range is not checked here,
// so a caller that indexes with the result must do that first.
std::optional<int> watchedIndex(const QString& key)
{
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    bool ok = false;
    const int j = key.mid(colon + 1).toInt(&ok);
    return ok ? std::optional<int>(j) : std::nullopt;
}

bool changesPath(const QString& kind)
{
    return kind == QLatin1String("move_to_library") || kind == QLatin1String("rename") ||
           kind == QLatin1String("regex_rename") || kind == QLatin1String("transcode");
}

// Drops links to the removed step and closes the gap: {0, 2, 3} with step 2 removed becomes {0,
// 2}.
QList<int> remapped(const QList<int>& list, int removed)
{
    QList<int> out;
    for (const int i : list)
        if (i != removed)
            out << (i > removed ? i - 1 : i);
    return out;
}

}  // namespace step_list_rules

using namespace step_list_rules;

QString runsWhenChoice(const PipelineStep& step, int index)
{
    if (step.runWhen == QLatin1String("succeeded"))
        return QStringLiteral("succeeded");
    // Empty inputs stand for the step directly above. For the first step that gives -1, which the
    // range test below turns into "custom".
    const QList<int> inputs = step.inputs.isEmpty() ? QList<int>{index - 1} : step.inputs;
    // A key can name just one step above this one, so several inputs, or one pointing at this step
    // or further down, can only be shown as "custom".
    if (inputs.size() == 1 && inputs[0] >= 0 && inputs[0] < index)
        return (step.runWhen == QLatin1String("failed") ? QStringLiteral("failed:") : QStringLiteral("always:")) +
               QString::number(inputs[0]);
    return QStringLiteral("custom");
}

QString describeRunsWhenChoice(const QList<PipelineStep>& steps, const QString& key)
{
    if (key == QLatin1String("succeeded"))
        return QStringLiteral("The previous step succeeded");
    const std::optional<int> j = watchedIndex(key);
    if (j && key.startsWith(QLatin1String("failed:")))
        return QStringLiteral("Step ") + numbered(steps, *j) + QStringLiteral(" failed");
    if (j && key.startsWith(QLatin1String("always:")))
        return QStringLiteral("Always, after step ") + numbered(steps, *j);
    return QStringLiteral("As the imported file set it");
}

QList<QPair<QString, QString>> runsWhenOptions(const QList<PipelineStep>& steps, int index)
{
    QList<QString> keys{QStringLiteral("succeeded")};
    for (int j = 0; j < index; ++j)
        keys << QStringLiteral("failed:") + QString::number(j);
    for (int j = 0; j < index; ++j)
        keys << QStringLiteral("always:") + QString::number(j);
    // "custom" is offered only while the step is in that state; `applyRunsWhenChoice` leaves the
    // list unchanged for it, so it cannot be picked to reach that state.
    if (index >= 0 && index < steps.size() && runsWhenChoice(steps[index], index) == QLatin1String("custom"))
        keys << QStringLiteral("custom");
    QList<QPair<QString, QString>> out;
    for (const QString& k : keys)
        out.push_back({k, describeRunsWhenChoice(steps, k)});
    return out;
}

RunsWhenApplied applyRunsWhenChoice(const QList<PipelineStep>& steps, int index, const QString& key)
{
    RunsWhenApplied out{std::nullopt, steps};
    if (index < 0 || index >= steps.size())
        return out;
    // Non-const access detaches the copy, so the edits below do not reach the caller's list.
    PipelineStep& step = out.steps[index];
    if (key == QLatin1String("succeeded")) {
        step.runWhen = QStringLiteral("succeeded");
        step.inputs.clear();
        return out;
    }
    // "custom", a malformed number, and a step at or below this one all end here with the list as
    // it was.
    const std::optional<int> j = watchedIndex(key);
    if (!j || *j < 0 || *j >= index)
        return {std::nullopt, steps};
    if (key.startsWith(QLatin1String("always:"))) {
        step.runWhen = QStringLiteral("always");
        step.inputs = {*j};
        return out;
    }
    if (key.startsWith(QLatin1String("failed:"))) {
        step.runWhen = QStringLiteral("failed");
        step.inputs = {*j};
        // A fallback and the step it watches both lose `continueOnFailure`. The watched step's
        // index is reported only if its flag was really set, so the caller can tell that a second
        // step was changed.
        step.continueOnFailure = false;
        if (out.steps[*j].continueOnFailure) {
            out.steps[*j].continueOnFailure = false;
            out.clearedContinue = *j;
        }
        return out;
    }
    return {std::nullopt, steps};
}

QList<int> editorFallbacksOf(const QList<PipelineStep>& steps, int index)
{
    const ResolvedInputs inputs = resolveStepInputs(steps);
    QList<int> out;
    // Only a step watching exactly this one counts; one that watches {index, another} does not.
    // Disabled fallbacks are included, unlike in `stepJoinNote`.
    for (int k = 0; k < steps.size(); ++k)
        if (steps[k].runWhen == QLatin1String("failed") && inputs.value(k) == QList<int>{index})
            out << k;
    return out;
}

// {0, 2, 4} becomes "step 1, step 3 or step 5"; an empty list gives an empty text.
QString formatStepNumbers(const QList<int>& indices)
{
    if (indices.isEmpty())
        return {};
    if (indices.size() == 1)
        return stepWord(indices[0]);
    QStringList head;
    for (int i = 0; i + 1 < indices.size(); ++i)
        head << stepWord(indices[i]);
    return head.join(QStringLiteral(", ")) + QStringLiteral(" or ") + stepWord(indices.last());
}

std::optional<QString> stepJoinNote(const QList<PipelineStep>& steps, int index)
{
    if (index < 0 || index >= steps.size() || steps[index].runWhen != QLatin1String("succeeded"))
        return std::nullopt;
    const ResolvedInputs inputs = resolveStepInputs(steps);
    // `watched` keeps the order in which watched steps are first met, and `fallbacks` groups the
    // enabled fallbacks above by the step they watch. If steps 2 and 3 both watch step 1,
    // `watched` is {0} and `fallbacks[0]` is {1, 2}, which selects the "one of its fallbacks"
    // wording.
    QList<int> watched;
    QMap<int, QList<int>> fallbacks;
    for (int j = 0; j < index; ++j) {
        if (!steps[j].enabled || steps[j].runWhen != QLatin1String("failed") || inputs.value(j).size() != 1)
            continue;
        const int w = inputs[j][0];
        if (!watched.contains(w))
            watched << w;
        fallbacks[w] << j;
    }
    const QString tail = QStringLiteral(" Every other step above it still has to work.");
    if (watched.size() == 1) {
        const int w = watched[0];
        const QList<int> f = fallbacks.value(w);
        if (f.size() == 1)
            return QStringLiteral("Runs even if ") + stepWord(w) + QStringLiteral(" fails, when its fallback, ") +
                   stepWord(f[0]) + QStringLiteral(", works.") + tail;
        return QStringLiteral("Runs even if ") + stepWord(w) + QStringLiteral(" fails, when one of its fallbacks, ") +
               formatStepNumbers(f) + QStringLiteral(", works and none of them fails.") + tail;
    }
    if (watched.size() > 1)
        return QStringLiteral("Runs even if ") + formatStepNumbers(watched) +
               QStringLiteral(" fails, when a fallback of each works and none of the fallbacks fails.") + tail;
    // Reached only when no enabled single-input fallback stands above, so the fallback notes take
    // precedence over this one.
    if (index > 0 && steps[index - 1].enabled && steps[index - 1].runWhen == QLatin1String("always"))
        return QStringLiteral("Runs only when every step above it worked, the Always step included.");
    return std::nullopt;
}

// Warns when a path-changing fallback shares its watched step with an earlier fallback. Say steps
// 2 and 4 both watch step 1, and step 3 is an enabled move: `w` is 0, `f` is 1 and `l` is 2, so
// the text says step 4 also runs when step 2 worked, on the file where step 3 left it.
std::optional<QString> secondFallbackWarning(const QList<PipelineStep>& steps, int index)
{
    if (index < 0 || index >= steps.size())
        return std::nullopt;
    const PipelineStep& x = steps[index];
    const ResolvedInputs inputs = resolveStepInputs(steps);
    if (!x.enabled || x.runWhen != QLatin1String("failed") || !changesPath(x.kind) || inputs[index].size() != 1)
        return std::nullopt;
    const int w = inputs[index][0];
    std::optional<int> f;
    // There is no early exit, so the nearest earlier fallback wins and the advice chains this step
    // to that one.
    for (int k = w + 1; k < index; ++k)
        if (steps[k].enabled && steps[k].runWhen == QLatin1String("failed") && inputs[k] == QList<int>{w})
            f = k;
    if (!f)
        return std::nullopt;
    // Starts at the fallback itself, which stays the answer if no enabled step in between changes
    // the path.
    int l = *f;
    for (int k = *f + 1; k < index; ++k)
        if (steps[k].enabled && changesPath(steps[k].kind))
            l = k;
    const QString fw = stepWord(*f);
    return QStringLiteral("This also runs when ") + fw + QStringLiteral(" worked, on the file where ") + stepWord(l) +
           QStringLiteral(" left it. To run it only when ") + stepWord(w) + QStringLiteral(" and ") + fw +
           QStringLiteral(" both fail, set it to run when ") + fw + QStringLiteral(" fails.");
}

StepRemoved removeStepAt(const QList<PipelineStep>& steps, int index)
{
    if (index < 0 || index >= steps.size())
        return {{}, steps};
    StepRemoved out;
    for (int i = 0; i < steps.size(); ++i) {
        if (i == index)
            continue;
        PipelineStep s = steps[i];
        // Must be read before the remap: afterwards, a step that lost its only link would look the
        // same as one that never had explicit inputs.
        const bool watching = s.runWhen != QLatin1String("succeeded") && !s.inputs.isEmpty();
        s.inputs = remapped(s.inputs, index);
        s.outputs = remapped(s.outputs, index);
        // A step that still watches another step keeps its condition. One left with no link would
        // silently watch the step above it, so it is reset to "succeeded" and reported.
        if (watching && s.inputs.isEmpty()) {
            s.runWhen = QStringLiteral("succeeded");
            // The size before the append is the step's position in the new list. Removing step 2,
            // which step 4 watched, reports index 2, shown as step 3.
            out.changed << int(out.steps.size());
        }
        out.steps << s;
    }
    return out;
}

QString runsWhenChangedText(const QList<int>& changed)
{
    QStringList numbers;
    for (const int i : changed)
        numbers << QString::number(i + 1);
    if (numbers.size() == 1)
        return QStringLiteral("Step ") + numbers.front() +
               QStringLiteral(
                   " watched the step you removed, so it now runs after the step above it. Change that "
                   "with \"Runs when\" in its row.");
    return QStringLiteral("Steps ") + numbers.join(QStringLiteral(" and ")) +
           QStringLiteral(
               " watched the step you removed, so they now run after the step above them. Change that "
               "with \"Runs when\" in their rows.");
}

StepMoved moveStepTo(const QList<PipelineStep>& steps, int from, int to)
{
    const int n = int(steps.size());
    if (from == to || from < 0 || to < 0 || from >= n || to >= n)
        return {};
    QList<int> order;
    for (int i = 0; i < n; ++i)
        order << i;
    // Removing before inserting makes `to` the final position. With four steps, moving 0 to 2
    // gives the order {1, 2, 0, 3}.
    order.removeAt(from);
    order.insert(to, from);
    // The inverse of `order`, from old index to new position; for that move it is {2, 0, 1, 3}.
    QList<int> newPlace(n);
    for (int pos = 0; pos < n; ++pos)
        newPlace[order[pos]] = pos;
    auto mapped = [&](const QList<int>& list) {
        QList<int> out;
        for (const int i : list)
            out << (i >= 0 && i < n ? newPlace[i] : i);
        // Links outside the list are kept as they are, since they have no new place, and the
        // result stays aligned with the original inputs entry by entry.
        return out;
    };
    QList<PipelineStep> moved;
    for (int pos = 0; pos < n; ++pos) {
        PipelineStep s = steps[order[pos]];
        s.inputs = mapped(s.inputs);
        s.outputs = mapped(s.outputs);
        moved << s;
    }
    // Checked over the whole list, because moving one step can also push a watched step below its
    // watcher. Steps with empty inputs pass, as they name no particular step.
    for (int pos = 0; pos < n; ++pos) {
        const PipelineStep& s = moved[pos];
        if (s.runWhen == QLatin1String("succeeded"))
            continue;
        for (int k = 0; k < s.inputs.size(); ++k) {
            if (s.inputs[k] < pos)
                continue;
            // The refusal uses the numbers from before the move, because the list the user sees
            // has not changed.
            const int x = order[pos] + 1;
            const int y = steps[order[pos]].inputs[k] + 1;
            const QString text =
                s.runWhen == QLatin1String("failed")
                    ? QStringLiteral(
                          "Step %1 runs when step %2 fails, so it has to stay below it. Change its \"Runs "
                          "when\" first.")
                    : QStringLiteral(
                          "Step %1 runs after step %2, so it has to stay below it. Change its \"Runs "
                          "when\" first.");
            return {text.arg(x).arg(y), std::nullopt};
        }
    }
    return {std::nullopt, moved};
}

QStringList stepKindChoices(const QString& current)
{
    QStringList out;
    for (const char* kind : {"lookup", "regex_rename", "rename", "subtitle_generate", "subtitle_translate", "transcode",
                             "move_to_library", "notify_servers"}) {
        const QString k = QString::fromLatin1(kind);
        // Subtitle translation is offered only to a step that already has that kind, so its
        // current value does not vanish from the choices.
        if (k != QLatin1String("subtitle_translate") || current == k)
            out << k;
    }
    return out;
}

PipelineStep newEditorStep(const QString& kind)
{
    PipelineStep s;
    s.kind = kind;
    return s;
}

QString nextStepKind(const QString& lastKind)
{
    static const QHash<QString, QString> next{
        {QStringLiteral("regex_rename"), QStringLiteral("lookup")},
        {QStringLiteral("lookup"), QStringLiteral("rename")},
        {QStringLiteral("rename"), QStringLiteral("move_to_library")},
        {QStringLiteral("transcode"), QStringLiteral("subtitle_generate")},
        {QStringLiteral("subtitle_generate"), QStringLiteral("move_to_library")},
        {QStringLiteral("subtitle_translate"), QStringLiteral("move_to_library")},
        {QStringLiteral("move_to_library"), QStringLiteral("notify_servers")},
    };
    // "notify_servers", an unknown kind and an empty one have no entry, so they all lead to
    // "lookup".
    return next.value(lastKind, QStringLiteral("lookup"));
}

}  // namespace pel
