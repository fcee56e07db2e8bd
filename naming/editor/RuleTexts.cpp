// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/editor/RuleTexts.h"

#include "naming/rules/RuleChecks.h"

#include <QRegularExpression>

namespace pel {

QStringList templateProblems(const QString& templ)
{
    if (templ.isEmpty())
        return {QStringLiteral("Template is empty.")};
    QStringList out;
    int depth = 0;
    for (qsizetype i = 0; i < templ.size(); ++i) {
        if (templ[i] == QLatin1Char('{')) {
            ++depth;
        } else if (templ[i] == QLatin1Char('}')) {
            if (--depth < 0) {
                out.append(QStringLiteral("Unexpected closing brace at position %1.").arg(i));
                depth = 0;
            }
        }
    }
    if (depth > 0)
        out.append(QStringLiteral("Unclosed brace \u2014 %1 opening brace(s) without matching close.").arg(depth));
    static const QRegularExpression placeholder(QStringLiteral("\\{([^}]+)\\}"));
    for (auto it = placeholder.globalMatch(templ); it.hasNext();) {
        const QString inner = it.next().captured(1);
        if (!isKnownTemplatePlaceholder(inner))
            out.append(QStringLiteral("Unknown placeholder: {") + inner + QLatin1Char('}'));
    }
    return out;
}

bool isKnownTemplatePlaceholder(const QString& inner)
{
    static const QStringList exact{QStringLiteral("name"),   QStringLiteral("ext"),    QStringLiteral("EXT"),
                                   QStringLiteral("trim"),   QStringLiteral("clean"),  QStringLiteral("parent"),
                                   QStringLiteral("folder"), QStringLiteral("counter")};
    static const QStringList prefixes{QStringLiteral("counter:"), QStringLiteral("date:"),   QStringLiteral("fdate:"),
                                      QStringLiteral("upper:"),   QStringLiteral("lower:"),  QStringLiteral("title:"),
                                      QStringLiteral("meta:"),    QStringLiteral("tag:"),    QStringLiteral("if:"),
                                      QStringLiteral("replace:"), QStringLiteral("parent:"), QStringLiteral("left:"),
                                      QStringLiteral("right:"),   QStringLiteral("mid:"),    QStringLiteral("pad:")};
    if (exact.contains(inner))
        return true;
    for (const QString& p : prefixes)
        if (inner.startsWith(p))
            return true;
    if (inner.size() >= 2 && inner[0] == QLatin1Char('$')) {
        for (qsizetype i = 1; i < inner.size(); ++i)
            if (inner[i] < QLatin1Char('0') || inner[i] > QLatin1Char('9'))
                return false;
        return true;
    }
    return false;
}

std::optional<CheckLine> checkResultLine(const QString& text, CheckKind kind)
{
    if (text.isEmpty())
        return std::nullopt;
    if (kind == CheckKind::regex) {
        const QString message = checkRulePattern(text);
        if (message.isEmpty())
            return CheckLine{QStringLiteral("Valid regex"), NoticeSeverity::Success};
        if (message.startsWith(QLatin1String("Warning:")))
            return CheckLine{message, NoticeSeverity::Warning};
        return CheckLine{message, NoticeSeverity::Error};
    }
    const QStringList problems = templateProblems(text);
    if (problems.isEmpty())
        return CheckLine{QStringLiteral("Valid template"), NoticeSeverity::Success};
    return CheckLine{problems.join(QStringLiteral("; ")), NoticeSeverity::Error};
}

QString describeRuleCondition(const RenameRule& rule)
{
    if (rule.condition.isEmpty())
        return {};
    QString out = rule.conditionNegate ? QStringLiteral("NOT if ") : QStringLiteral("if ");
    out += rule.condition;
    const QString& op = rule.conditionOperator;
    const QString& v = rule.conditionValue;
    const QString q = QLatin1Char('"') + v + QLatin1Char('"');
    if (op == QLatin1String("truthy"))
        out += QStringLiteral(" exists");
    else if (op == QLatin1String("eq"))
        out += QStringLiteral(" == ") + v;
    else if (op == QLatin1String("neq"))
        out += QStringLiteral(" != ") + v;
    else if (op == QLatin1String("contains"))
        out += QStringLiteral(" contains ") + q;
    else if (op == QLatin1String("startsWith"))
        out += QStringLiteral(" starts with ") + q;
    else if (op == QLatin1String("endsWith"))
        out += QStringLiteral(" ends with ") + q;
    else if (op == QLatin1String("matches"))
        out += QStringLiteral(" matches /") + v + QLatin1Char('/');
    else if (op == QLatin1String("gt"))
        out += QStringLiteral(" > ") + v;
    else if (op == QLatin1String("gte"))
        out += QStringLiteral(" >= ") + v;
    else if (op == QLatin1String("lt"))
        out += QStringLiteral(" < ") + v;
    else if (op == QLatin1String("lte"))
        out += QStringLiteral(" <= ") + v;
    return out;
}

QString ruleSummary(const RenameRule& rule)
{
    const QString arrow = QStringLiteral(" \u2192 ");
    switch (rule.type) {
        case RenameRuleType::regexReplace:
            if (rule.pattern.isEmpty())
                return QStringLiteral("(empty pattern)");
            return rule.pattern + arrow + (rule.replacement.isEmpty() ? QStringLiteral("(empty)") : rule.replacement);
        case RenameRuleType::rearrange:
            if (rule.pattern.isEmpty())
                return QStringLiteral("(empty pattern)");
            return rule.pattern + arrow + rule.replacement;
        case RenameRuleType::caseTransform:
            return rule.replacement.isEmpty() ? QStringLiteral("lower") : rule.replacement;
        case RenameRuleType::insert: return QStringLiteral("pos %1: \"%2\"").arg(rule.position).arg(rule.replacement);
        case RenameRuleType::remove: return QStringLiteral("pos %1, count %2").arg(rule.position).arg(rule.count);
        default: return rule.replacement.isEmpty() ? QStringLiteral("(empty template)") : rule.replacement;
    }
}

QString ruleTypeLabel(RenameRuleType type)
{
    switch (type) {
        case RenameRuleType::regexReplace: return QStringLiteral("Regex replace");
        case RenameRuleType::counter: return QStringLiteral("Counter");
        case RenameRuleType::caseTransform: return QStringLiteral("Case transform");
        case RenameRuleType::dateInsert: return QStringLiteral("Date insert");
        case RenameRuleType::metadataInsert: return QStringLiteral("Metadata insert");
        case RenameRuleType::conditional: return QStringLiteral("Conditional");
        case RenameRuleType::template_: return QStringLiteral("Template");
        case RenameRuleType::insert: return QStringLiteral("Insert at position");
        case RenameRuleType::remove: return QStringLiteral("Remove characters");
        case RenameRuleType::rearrange: return QStringLiteral("Rearrange");
    }
    return {};
}

const QStringList& conditionOperators()
{
    static const QStringList ops{QStringLiteral("truthy"),   QStringLiteral("eq"),         QStringLiteral("neq"),
                                 QStringLiteral("contains"), QStringLiteral("startsWith"), QStringLiteral("endsWith"),
                                 QStringLiteral("matches"),  QStringLiteral("gt"),         QStringLiteral("gte"),
                                 QStringLiteral("lt"),       QStringLiteral("lte")};
    return ops;
}

QString conditionOperatorLabels(const QString& op)
{
    static const QStringList labels{QStringLiteral("exists (non-empty)"),
                                    QStringLiteral("equals"),
                                    QStringLiteral("not equals"),
                                    QStringLiteral("contains"),
                                    QStringLiteral("starts with"),
                                    QStringLiteral("ends with"),
                                    QStringLiteral("matches regex"),
                                    QStringLiteral("> (greater than)"),
                                    QStringLiteral(">= (greater or equal)"),
                                    QStringLiteral("< (less than)"),
                                    QStringLiteral("<= (less or equal)")};
    const qsizetype i = conditionOperators().indexOf(op);
    return i < 0 ? op : labels[i];
}

RenameRule defaultRenameRule()
{
    return RenameRule{};
}

const QList<QuickCondition>& quickConditions()
{
    static const QList<QuickCondition> list{
        {QStringLiteral("Extension is..."), QStringLiteral("{ext}"), QStringLiteral("eq"), QStringLiteral(".txt")},
        {QStringLiteral("Name contains..."), QStringLiteral("{name}"), QStringLiteral("contains"),
         QStringLiteral("copy")},
        {QStringLiteral("Name matches..."), QStringLiteral("{name}"), QStringLiteral("matches"),
         QStringLiteral("^\\d+")},
        {QStringLiteral("In folder..."), QStringLiteral("{parent}"), QStringLiteral("eq"), QStringLiteral("Inbox")},
        {QStringLiteral("Is video"), QStringLiteral("{ext}"), QStringLiteral("matches"),
         QStringLiteral("\\.(mp4|mkv|avi|mov|wmv|webm|flv|ts|m4v)")},
        {QStringLiteral("Is audio"), QStringLiteral("{ext}"), QStringLiteral("matches"),
         QStringLiteral("\\.(mp3|flac|wav|aac|ogg|opus|m4a|wma)")},
        {QStringLiteral("Is image"), QStringLiteral("{ext}"), QStringLiteral("matches"),
         QStringLiteral("\\.(jpg|jpeg|png|gif|heic|raw|tiff|bmp|webp|svg)")},
        {QStringLiteral("Is document"), QStringLiteral("{ext}"), QStringLiteral("matches"),
         QStringLiteral("\\.(pdf|doc|docx|txt|rtf|odt|xls|xlsx|csv|md)")},
        {QStringLiteral("Is archive"), QStringLiteral("{ext}"), QStringLiteral("matches"),
         QStringLiteral("\\.(zip|rar|7z|tar|gz|bz2|iso)")},
        {QStringLiteral("Has resolution"), QStringLiteral("{meta:resolution}"), QStringLiteral("truthy"), QString()},
        {QStringLiteral("Has codec"), QStringLiteral("{meta:video_codec}"), QStringLiteral("truthy"), QString()},
        {QStringLiteral("Has artist/title"), QStringLiteral("{meta:artist}"), QStringLiteral("truthy"), QString()},
    };
    return list;
}

const QList<QPair<QString, QString>>& caseModes()
{
    static const QList<QPair<QString, QString>> modes{{QStringLiteral("upper"), QStringLiteral("UPPERCASE")},
                                                      {QStringLiteral("lower"), QStringLiteral("lowercase")},
                                                      {QStringLiteral("title"), QStringLiteral("Title Case")},
                                                      {QStringLiteral("sentence"), QStringLiteral("Sentence case")}};
    return modes;
}

}  // namespace pel
