// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/rules/RenameRule.h"

#include <QElapsedTimer>

#include "core/log/Log.h"
#include "core/regex/EcmaRegex.h"
#include "core/text/TextSanitizer.h"
#include "naming/rules/RuleChecks.h"
#include "naming/rules/TemplateEngine.h"

namespace pel {
namespace rename_rule_detail {

// Turns one file name into another by an ordered list of rules, and reads and writes those rules
// as JSON. applyRenameRules feeds each rule's result to the next; apply wraps applyEnabled, which
// tests the filter and the condition on the whole name, cuts out the part the scope names,
// transforms it and puts the name together again. Regex work goes through guardedRegexReplace or
// applyRearrangeRule, which hand back their input when a search gives up. An oversized template
// result travels as RenderedTooLong up to apply. fromJson empties patterns that fail the gate,
// while fromSuggestionJson leaves them as given.
constexpr qsizetype kRegexWindow = 4096;
// Only a threshold for the log: a replacement that took longer is still used.
constexpr qint64 kSlowRegexMs = 250;

QString toQ(const std::string& s)
{
    return QString::fromStdString(s);
}

// The text form of a JSON value; absent and null give "".
QString textOf(const Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return QString(QLatin1String(""));
    if (it->is_string())
        return toQ(it->get<std::string>());
    // Any other type becomes its JSON text, so a number 5 reads as "5" instead of failing.
    return toQ(it->dump());
}

// An absent or null field takes the fallback, but a present value of another type, such as the
// string "true", throws instead of being converted.
bool flagOf(const Json& json, const char* key, bool fallback)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return fallback;
    if (!it->is_boolean())
        throw RenameRuleFormatError(
            QStringLiteral("The rule field \"%1\" must be true or false.").arg(QLatin1String(key)));
    return it->get<bool>();
}

int intOf(const Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return 0;
    if (!it->is_number_integer())
        throw RenameRuleFormatError(
            QStringLiteral("The rule field \"%1\" must be a whole number.").arg(QLatin1String(key)));
    // An unsigned value above the signed 64-bit range would turn negative if read as qint64, so it
    // is cut to INT_MAX first. The clamp below then brings signed values into int range, so
    // 3000000000 ends as 2147483647.
    const qint64 v = it->is_number_unsigned() ? qint64(std::min<std::uint64_t>(it->get<std::uint64_t>(), INT_MAX))
                                              : it->get<qint64>();
    return int(std::clamp<qint64>(v, INT_MIN, INT_MAX));
}

// A rejected pattern becomes empty, which regexReplace and rearrange treat as "change nothing", so
// the rule itself survives loading.
QString gatedPattern(const QString& pattern)
{
    return (pattern.isEmpty() || patternPassesGate(pattern)) ? pattern : QString(QLatin1String(""));
}

// Negative positions count from the end, and the result is held within 0 to length. For length 5,
// -2 gives 3, -9 gives -4 and then 0, and 12 gives 5.
qsizetype clampPosition(qint64 position, qsizetype length)
{
    qint64 p = position < 0 ? position + length : position;
    return qsizetype(std::clamp<qint64>(p, 0, length));
}

// Thrown when a template's result passes the rendering cap; apply() turns it
// into the name as it was.
struct RenderedTooLong {};

void logTooLong(const QString& fileName)
{
    // The file name goes in last, so a "%1" inside it is not taken for a placeholder by a later
    // arg().
    logLine(QStringLiteral("RenameRule"), QStringLiteral("result longer than %1 characters, name left unchanged: %2")
                                              .arg(kMaxRenderedTemplateLength)
                                              .arg(fileName));
}

// The user would otherwise see "no match" for a pattern that did not finish.
void logGaveUp(const QString& pattern, qsizetype inputLength)
{
    const QString shown = pattern.size() > 80 ? pattern.left(80) + QStringLiteral("…") : pattern;
    logLine(QStringLiteral("RenameRule"),
            QStringLiteral("regex gave up (too costly on this name), name left unchanged: pattern=\"") + shown +
                QStringLiteral("\" inputLen=") + QString::number(inputLength));
}

// Turns the empty optional of an oversized result into an exception, so that applyEnabled can
// render in many places without checking each one.
QString renderOrThrow(const QString& templ, const TemplateContext& ctx)
{
    std::optional<QString> out = renderTemplateWithin(templ, ctx);
    if (!out)
        throw RenderedTooLong{};
    return std::move(*out);
}

// Leaves the context's match unset; guardedRegexReplace fills that in on a copy for each match.
TemplateContext ruleContext(const QString& text, qint64 counter, const QString& extension,
                            const std::optional<QDateTime>& fileDate, const std::optional<QString>& filePath)
{
    TemplateContext ctx;
    ctx.text = text;
    ctx.counter = counter;
    ctx.extension = extension;
    ctx.fileDate = fileDate;
    ctx.filePath = filePath;
    return ctx;
}

}  // namespace rename_rule_detail

// Stored as UTF-8, which message() decodes again, so non-ASCII text survives the trip through
// what().
RenameRuleFormatError::RenameRuleFormatError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString renameRuleTypeName(RenameRuleType type)
{
    return enumName(type);
}
QList<RenameRuleType> allRenameRuleTypes()
{
    return enumValues<RenameRuleType>();
}
std::optional<RenameRuleType> parseRenameRuleType(const QString& name)
{
    return enumFromName<RenameRuleType>(name);
}
QString renameRuleScopeName(RenameRuleScope scope)
{
    return enumName(scope);
}
std::optional<RenameRuleScope> parseRenameRuleScope(const QString& name)
{
    return enumFromName<RenameRuleScope>(name);
}

QString clampRuleText(const QString& text, int maxCodePoints)
{
    return sanitizeDisplayText(text, qsizetype(maxCodePoints), false);
}

// The defaults tested here must agree with those fromJson puts in for absent keys. If
// caseSensitive defaulted to false there, a rule saved with true would come back changed, because
// true is not written.
Json RenameRule::toJson() const
{
    Json j = Json::object();
    j["type"] = renameRuleTypeName(type).toStdString();
    j["pattern"] = pattern.toStdString();
    j["replacement"] = replacement.toStdString();
    j["scope"] = renameRuleScopeName(scope).toStdString();
    j["enabled"] = enabled;
    if (!caseSensitive)
        j["caseSensitive"] = false;
    if (firstMatchOnly)
        j["firstMatchOnly"] = true;
    if (!fileFilter.isEmpty())
        j["fileFilter"] = fileFilter.toStdString();
    if (position != 0)
        j["position"] = position;
    if (count != 0)
        j["count"] = count;
    if (!destinationTemplate.isEmpty())
        j["destinationTemplate"] = destinationTemplate.toStdString();
    if (!condition.isEmpty())
        j["condition"] = condition.toStdString();
    if (conditionOperator != QLatin1String("truthy"))
        j["conditionOperator"] = conditionOperator.toStdString();
    if (!conditionValue.isEmpty())
        j["conditionValue"] = conditionValue.toStdString();
    if (conditionNegate)
        j["conditionNegate"] = true;
    return j;
}

// The order of reads matters: type must be known before pattern is gated, and conditionOperator
// before conditionValue, since both decide whether the text is a regex at all. An unrecognised
// type falls back to regexReplace, so its pattern is gated too.
RenameRule RenameRule::fromJson(const Json& json)
{
    using namespace rename_rule_detail;
    if (!json.is_object())
        throw RenameRuleFormatError(QStringLiteral("A rule must be a JSON object."));
    RenameRule r;
    // The limit here counts code points, while the gate counts UTF-16 units. A regex of 600 emoji
    // passes here uncut but measures 1200 units at the gate and is emptied.
    r.pattern = clampRuleText(textOf(json, "pattern"), 1000);
    r.replacement = clampRuleText(textOf(json, "replacement"), 2000);
    r.type = parseRenameRuleType(textOf(json, "type")).value_or(RenameRuleType::regexReplace);
    // Every pattern that will be run passes the same gate: rearrange patterns too.
    if (r.type == RenameRuleType::regexReplace || r.type == RenameRuleType::rearrange)
        r.pattern = gatedPattern(r.pattern);
    r.fileFilter = gatedPattern(clampRuleText(textOf(json, "fileFilter"), 1000));
    r.conditionValue = clampRuleText(textOf(json, "conditionValue"), 1000);
    const auto op = json.find("conditionOperator");
    // Only an absent or null operator becomes "truthy"; any other text is kept as it stands.
    r.conditionOperator =
        (op == json.end() || op->is_null()) ? QStringLiteral("truthy") : textOf(json, "conditionOperator");
    // Under other operators the value is plain text, and gating it could wipe a valid comparison
    // value such as "(".
    if (r.conditionOperator == QLatin1String("matches"))
        r.conditionValue = gatedPattern(r.conditionValue);
    r.scope = parseRenameRuleScope(textOf(json, "scope")).value_or(RenameRuleScope::filenameOnly);
    r.enabled = flagOf(json, "enabled", true);
    r.caseSensitive = flagOf(json, "caseSensitive", true);
    r.firstMatchOnly = flagOf(json, "firstMatchOnly", false);
    r.conditionNegate = flagOf(json, "conditionNegate", false);
    r.position = intOf(json, "position");
    r.count = intOf(json, "count");
    r.destinationTemplate = clampRuleText(textOf(json, "destinationTemplate"), 2000);
    r.condition = clampRuleText(textOf(json, "condition"), 2000);
    return r;
}

// Does not throw for a missing or non-object input: such a suggestion becomes a template rule on
// the full name with "{name}{ext}" as its replacement. Since nothing is gated here,
// guardedRegexReplace repeats the length check itself.
RenameRule RenameRule::fromSuggestionJson(const Json& json)
{
    using namespace rename_rule_detail;
    RenameRule r;
    // contains() has to come before the [] access, because reading an absent key of a const JSON
    // object is not allowed.
    const bool hasType = json.is_object() && json.contains("type") && !json["type"].is_null();
    r.type = parseRenameRuleType(hasType ? textOf(json, "type") : QStringLiteral("template"))
                 .value_or(RenameRuleType::template_);
    // The fallback scope depends on the type, so the type has to be settled first.
    const RenameRuleScope fallback =
        r.type == RenameRuleType::regexReplace ? RenameRuleScope::filenameOnly : RenameRuleScope::fullName;
    const bool hasScope = json.is_object() && json.contains("scope") && !json["scope"].is_null();
    r.scope = hasScope ? parseRenameRuleScope(textOf(json, "scope")).value_or(fallback) : fallback;
    r.pattern = json.is_object() ? textOf(json, "pattern") : QString();
    // An explicit empty string counts as a replacement and is kept; only absent or null brings in
    // the default.
    const bool hasReplacement = json.is_object() && json.contains("replacement") && !json["replacement"].is_null();
    r.replacement = hasReplacement ? textOf(json, "replacement") : QStringLiteral("{name}{ext}");
    return r;
}

QString encodeRenameRules(const QList<RenameRule>& rules)
{
    Json arr = Json::array();
    for (const RenameRule& r : rules)
        arr.push_back(r.toJson());
    return QString::fromStdString(arr.dump());
}

std::pair<QString, QString> splitFileExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Covers both no dot (-1) and a leading dot (0), so ".profile" is all stem. "a.tar.gz" splits
    // into "a.tar" and ".gz", and "a." into "a" and ".".
    if (dot <= 0)
        return {fileName, QString(QLatin1String(""))};
    return {fileName.left(dot), fileName.mid(dot)};
}

// Fills the numbered placeholders by plain text replacement and puts the result where the match
// was, keeping the text on both sides. With pattern (\w+)-(\w+) and replacement "{2}-{1}", "ab-cd"
// becomes "cd-ab". Other template tokens are not rendered here.
QString applyRearrangeRule(const RenameRule& rule, const QString& text)
{
    if (rule.pattern.isEmpty())
        return text;
    const EcmaRegex re = EcmaRegex::cached(rule.pattern, rule.caseSensitive ? QString() : QStringLiteral("i"));
    if (!re.isValid())
        return text;
    const EcmaMatch m = re.match(text);
    // Asked before m.matched, because a search that gave up would otherwise pass silently as "no
    // match".
    if (re.hitMatchLimit()) {
        rename_rule_detail::logGaveUp(rule.pattern, text.size());
        return text;
    }
    if (!m.matched)
        return text;
    QString replacement = rule.replacement;
    // The index is the group number. A placeholder with a number beyond the last group is never
    // visited and stays in the name as typed.
    for (qsizetype n = 0; n < m.captures.size(); ++n) {
        // A group that took no part in the match is null; its placeholder is removed rather than
        // left visible.
        const QString group = m.captures.at(n).isNull() ? QString(QLatin1String("")) : m.captures.at(n);
        replacement.replace(QLatin1Char('{') + QString::number(n) + QLatin1Char('}'), group);
        replacement.replace(QStringLiteral("{$") + QString::number(n) + QLatin1Char('}'), group);
    }
    return text.left(m.start) + replacement + text.mid(m.end);
}

// Returns the text unchanged when the pattern is empty, too long or invalid, when the search gives
// up, or when the replacements grow too large. A partly replaced text is never returned.
QString guardedRegexReplace(const RenameRule& rule, const QString& text, qint64 counter, const QString& extension,
                            const std::optional<QDateTime>& fileDate, const std::optional<QString>& filePath)
{
    using namespace rename_rule_detail;
    if (rule.pattern.isEmpty() || rule.pattern.size() > 1000)
        return text;
    // Bounds the length the regex has to search. Of 5000 characters the first 4096 are searched
    // and the other 904 are put back untouched at the end, so a match cannot reach across the cut
    // and $ matches at the window's end.
    const QString window = text.size() > kRegexWindow ? text.left(kRegexWindow) : text;
    const QString beyond = text.size() > kRegexWindow ? text.mid(kRegexWindow) : QString();

    QElapsedTimer watch;
    watch.start();
    const RegexTranslation translation = translateRegexDialect(rule.pattern);
    const EcmaRegex re =
        EcmaRegex::cached(translation.translatedPattern, rule.caseSensitive ? QString() : QStringLiteral("i"));
    if (!re.isValid())
        return text;

    const TemplateContext ctx = ruleContext(window, counter, extension, fileDate, filePath);
    // Shared by the calls to render below: the running total lives here so that many small
    // replacements count together, and tooLong tells the caller afterwards that the built text
    // must be thrown away.
    bool tooLong = false;
    qsizetype rendered = 0;
    auto render = [&](const EcmaMatch& m) {
        // Once the limit is passed, further matches cost nothing, as the whole result is dropped
        // anyway.
        if (tooLong)
            return QString();
        // A copy for each match, so that the pointer to m does not outlive the call in the shared
        // context.
        TemplateContext local = ctx;
        local.match = &m;
        std::optional<QString> out = renderTemplateWithin(rule.replacement, local);
        // Every match's replacement counts: "a" -> "{name}" on a long name
        // grows with the square of its length.
        rendered += out ? out->size() : 0;
        tooLong = !out || rendered > kMaxRenderedTemplateLength;
        return tooLong ? QString() : std::move(*out);
    };
    auto unchanged = [&] {
        logTooLong(text);
        return text;
    };

    QString replaced;
    if (rule.firstMatchOnly) {
        const EcmaMatch m = re.match(window);
        if (re.hitMatchLimit()) {
            logGaveUp(rule.pattern, window.size());
            return text;
        }
        if (!m.matched)
            return text;
        // render may set tooLong while this line is evaluated, so the flag is tested only
        // afterwards.
        replaced = window.left(m.start) + render(m) + window.mid(m.end);
        if (tooLong)
            return unchanged();
    } else {
        replaced = re.replace(window, render, true);
        // Checked before the result is used, since a search that stopped midway may have replaced
        // only some of the matches.
        if (re.hitMatchLimit()) {
            logGaveUp(rule.pattern, window.size());
            return text;
        }
        if (tooLong)
            return unchanged();
    }

    const qint64 ms = watch.elapsed();
    if (ms > kSlowRegexMs) {
        const QString shown = rule.pattern.size() > 80 ? rule.pattern.left(80) + QStringLiteral("…") : rule.pattern;
        logLine(QStringLiteral("TemplateEngine"), QStringLiteral("slow regex (") + QString::number(ms) +
                                                      QStringLiteral(" ms) pattern=\"") + shown +
                                                      QStringLiteral("\" inputLen=") + QString::number(window.size()));
    }
    return replaced + beyond;
}

// fileName is never modified on the way, so both handlers can fall through to returning it whole.
// RenderedTooLong may come from the condition, its comparison value or the replacement.
QString RenameRule::apply(const QString& fileName, qint64 counter, const std::optional<QDateTime>& fileDate,
                          const std::optional<QString>& filePath) const
{
    using namespace rename_rule_detail;
    if (!enabled)
        return fileName;
    try {
        return applyEnabled(fileName, counter, fileDate, filePath);
    } catch (const RenderedTooLong&) {
        logTooLong(fileName);
    } catch (const std::bad_alloc&) {
        logLine(QStringLiteral("RenameRule"), QStringLiteral("out of memory, name left unchanged: ") + fileName);
    }
    return fileName;
}

// Runs the rule in a fixed order: filter, condition, cut to scope, transform, reassemble. Each
// early return gives the complete name, not the scoped part.
QString RenameRule::applyEnabled(const QString& fileName, qint64 counter, const std::optional<QDateTime>& fileDate,
                                 const std::optional<QString>& filePath) const
{
    using namespace rename_rule_detail;

    if (!fileFilter.isEmpty()) {
        // The filter ignores case whatever caseSensitive says and sees the extension too, so
        // \.mkv$ lets "A.MKV" through. A filter that does not compile blocks nothing.
        const EcmaRegex filter = EcmaRegex::cached(fileFilter, QStringLiteral("i"));
        if (filter.isValid() && !filter.test(fileName))
            return fileName;
    }

    const auto [stem, extension] = splitFileExtension(fileName);

    // Conditions see the whole name; the rule itself then works on its scope.
    TemplateContext ctx = ruleContext(fileName, counter, extension, fileDate, filePath);
    // With no condition the rule runs, even when conditionNegate is set, because the negation sits
    // inside this block.
    if (!condition.isEmpty()) {
        const QString value = renderOrThrow(condition, ctx);
        // A value of nothing but whitespace counts as false. conditionValue is rendered only for
        // the other operators, so under "truthy" it cannot cause a RenderedTooLong.
        bool holds = conditionOperator == QLatin1String("truthy")
                         ? !value.trimmed().isEmpty()
                         : compareTemplateValues(conditionOperator, value, renderOrThrow(conditionValue, ctx));
        if (conditionNegate)
            holds = !holds;
        if (!holds)
            return fileName;
    }

    QString t;
    switch (scope) {
        case RenameRuleScope::fullName: t = fileName; break;
        case RenameRuleScope::filenameOnly: t = stem; break;
        // The dot is left out here and put back at the end.
        case RenameRuleScope::extensionOnly: t = extension.isEmpty() ? QString() : extension.mid(1); break;
    }

    // From here on templates see only the scoped text. This must stay below the condition, which
    // was rendered against the whole name.
    ctx.text = t;
    // An empty replacement stands for the type's own default template.
    auto renderOr = [&](const char* fallback) {
        return renderOrThrow(replacement.isEmpty() ? QString::fromUtf8(fallback) : replacement, ctx);
    };

    QString result;
    switch (type) {
        case RenameRuleType::regexReplace:
            result = guardedRegexReplace(*this, t, counter, extension, fileDate, filePath);
            break;
        case RenameRuleType::counter: result = renderOr("{name} {counter:3}"); break;
        case RenameRuleType::caseTransform: {
            const QString mode = replacement.toLower();
            if (mode == QLatin1String("upper"))
                result = t.toUpper();
            else if (mode == QLatin1String("lower"))
                result = t.toLower();
            else if (mode == QLatin1String("title"))
                result = titleCaseWords(t);
            else if (mode == QLatin1String("sentence")) {
                // A first character outside the basic plane takes two units; cutting between them
                // would split the pair. For empty text the size test keeps at(0) from being
                // reached, and left() and mid() give empty parts.
                const int head = (t.size() > 1 && t.at(0).isHighSurrogate()) ? 2 : 1;
                result = t.left(head).toUpper() + t.mid(head).toLower();
            } else
                result = t;
            break;
        }
        case RenameRuleType::dateInsert: result = renderOr("{date:yyyy-MM-dd} {name}"); break;
        case RenameRuleType::metadataInsert: result = renderOr("{name}"); break;
        case RenameRuleType::conditional:
        // Unlike the types using renderOr, these have no default for an empty replacement.
        case RenameRuleType::template_: result = renderOrThrow(replacement, ctx); break;
        case RenameRuleType::insert:
            if (replacement.isEmpty()) {
                result = t;
            } else {
                // The replacement is inserted literally, not as a template. On "abc", position -1
                // puts "X" before the last character, "abXc"; position 3 or more appends it.
                const qsizetype at = clampPosition(position, t.size());
                result = t.left(at) + replacement + t.mid(at);
            }
            break;
        case RenameRuleType::remove:
            if (count < 1) {
                result = t;
            } else {
                const qsizetype start = clampPosition(position, t.size());
                // The sum is made in 64 bits, as start plus a count near INT_MAX would overflow an
                // int. For "abcdef", position -3 and count 2 give start 3 and end 5, leaving
                // "abcf".
                const qsizetype end = qsizetype(std::clamp<qint64>(qint64(start) + count, 0, t.size()));
                result = t.left(start) + t.mid(end);
            }
            break;
        case RenameRuleType::rearrange: result = applyRearrangeRule(*this, t); break;
    }

    switch (scope) {
        case RenameRuleScope::fullName: return result;
        case RenameRuleScope::filenameOnly: return result + extension;
        case RenameRuleScope::extensionOnly: {
            // Leading dots are dropped so that a result of "mkv" and one of ".mkv" both end as
            // "name.mkv".
            qsizetype i = 0;
            while (i < result.size() && result.at(i) == QLatin1Char('.'))
                ++i;
            return stem + QLatin1Char('.') + result.mid(i);
        }
    }
    return fileName;
}

// filePath comes before fileDate here, the reverse of apply. Each rule splits the name afresh, so
// one that changes the extension affects what later rules see, while counter, date and path stay
// the same for the whole list.
QString applyRenameRules(const QList<RenameRule>& rules, const QString& fileName, qint64 counter,
                         const std::optional<QString>& filePath, const std::optional<QDateTime>& fileDate)
{
    QString name = fileName;
    for (const RenameRule& rule : rules)
        name = rule.apply(name, counter, fileDate, filePath);
    return name;
}

}  // namespace pel
