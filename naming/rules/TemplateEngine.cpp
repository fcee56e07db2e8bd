// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/rules/TemplateEngine.h"

#include <QSet>
#include <QStringList>

#include <vector>

#include "core/regex/EcmaRegex.h"
#include "core/text/TitleText.h"
#include "naming/rules/LdmlDateFormat.h"
#include "naming/rules/RuleChecks.h"

namespace pel {
namespace template_engine_detail {

// Widths of {counter:W}, {pad:N} and friends beyond this are not names any file
// system keeps; capping them keeps a typo from allocating gigabytes.
constexpr qint64 kMaxWidth = 255;
// The cap is applied after each digit, so the running value times ten plus nine stays near 10^13,
// far inside 64 bits. Later sums such as counter + start - 1 keep the same headroom.
constexpr qint64 kNumberCeiling = 1'000'000'000'000LL;
// Bounds how many nesting levels are resolved. A rendering usually ends sooner, on the first pass
// that changes nothing.
constexpr int kMaxPasses = 20;

// These four are the characters that "." does not match in an ECMAScript pattern. takeRest and
// {replace:…} refuse them, which leaves the placeholder as typed.
bool isLineTerminator(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029);
}

// A run of decimal digits; saturates instead of overflowing.
bool readDigits(QStringView s, qint64& out)
{
    // An empty number is refused, so "{counter:}" does not count as width 0. `out` is written only
    // on success, which lets callers keep a default in it.
    if (s.isEmpty())
        return false;
    qint64 v = 0;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = std::min(kNumberCeiling, v * 10 + (c.unicode() - '0'));
    }
    out = v;
    return true;
}

// "<prefix>X" where X is non-empty and holds no line terminator, as "^prefix(.+)$".
bool takeRest(const QString& token, QLatin1String prefix, QString& rest)
{
    if (!token.startsWith(prefix) || token.size() == prefix.size())
        return false;
    rest = token.mid(prefix.size());
    for (QChar c : rest)
        if (isLineTerminator(c))
            return false;
    return true;
}

// Pads with zeros but never shortens: "7" at width 3 gives "007", while "12345" at width 3 comes
// back unchanged. Widths above kMaxWidth count as kMaxWidth.
QString padLeft(const QString& text, qint64 width)
{
    width = std::min(width, kMaxWidth);
    if (text.size() >= width)
        return text;
    return QString(width - text.size(), QLatin1Char('0')) + text;
}

bool isDecimalFloat(const QString& s)
{
    static const EcmaRegex re(QStringLiteral("^[+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?$"));
    return re.test(s);
}

QString parentFolderName(const QString& filePath, qint64 level)
{
    // Skipping empty parts drops the piece before a leading slash and those between doubled
    // slashes, so the levels count real folder names.
    QStringList segments = filePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!segments.isEmpty())
        segments.removeLast();  // the file itself
    if (segments.isEmpty())
        return QString(QLatin1String(""));
    const qint64 up = std::max<qint64>(1, level);
    // Level 1 is the nearest folder, and a level beyond the top is held at the first segment. For
    // "/a/b/c.mkv" the segments are a and b: level 1 gives "b", level 2 gives "a", level 9 also
    // gives "a". Level 0 counts as 1.
    const qint64 index = std::max<qint64>(0, qint64(segments.size()) - up);
    return segments.at(index);
}

}  // namespace template_engine_detail

QString templateStem(const QString& text)
{
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    const qsizetype segStart = slash + 1;
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    // One comparison covers three cases. No dot at all is -1; a dot in an earlier folder lies
    // before the segment, as in "a.b/c" with dot 1 and segStart 4; a dot that opens the segment
    // equals segStart. Each returns the whole text.
    if (dot <= segStart)
        return text;
    return text.left(dot);
}

QString titleCaseWords(const QString& text)
{
    using namespace template_engine_detail;
    if (text.isEmpty())
        return text;
    // Splitting on single spaces turns doubled spaces into empty pieces. They are skipped below
    // and joined back, so the spacing of the text survives.
    QStringList pieces = text.split(QLatin1Char(' '));
    const qsizetype last = pieces.size() - 1;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QString& p = pieces[i];
        if (p.isEmpty())
            continue;
        const QString lower = p.toLower();
        // A small word stays in lower case only between the first and last pieces; at either end
        // it is capitalised like the others.
        if (i == 0 || i == last || !englishSmallWords().contains(lower)) {
            // A character outside the basic plane takes two UTF-16 units, and both must go to
            // toUpper together or the pair would be split.
            const int head = (p.size() > 1 && p.at(0).isHighSurrogate()) ? 2 : 1;
            p = p.left(head).toUpper() + p.mid(head).toLower();
        } else {
            p = lower;
        }
    }
    return pieces.join(QLatin1Char(' '));
}

// Tries the whole trimmed text first, which is the only way an exponent or a plus sign counts,
// then falls back to the first run of digits and dots. "1080p" gives 1080 and "S01E02" gives 1.
std::optional<double> parseLooseNumber(const QString& input)
{
    using namespace template_engine_detail;
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (isDecimalFloat(text))
        return text.toDouble();
    // First run of "-?[\d.]+".
    auto isNumChar = [](QChar c) { return c.isDigit() && c.unicode() < 128 ? true : c == QLatin1Char('.'); };
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype start = i;
        qsizetype j = i;
        // A minus belongs to the number only when a digit or dot follows directly: "x-5" gives -5,
        // but "x - 5" gives 5.
        if (text.at(j) == QLatin1Char('-') && j + 1 < text.size() && isNumChar(text.at(j + 1)))
            ++j;
        if (!isNumChar(text.at(j)))
            continue;
        while (j < text.size() && isNumChar(text.at(j)))
            ++j;
        const QString run = text.mid(start, j - start);
        if (isDecimalFloat(run))
            return run.toDouble();
        // Only the first run is considered. "v1.2.3 720" stops at "1.2.3", which is no decimal
        // number, and gives nothing instead of going on to 720.
        return std::nullopt;
    }
    return std::nullopt;
}

// eq and neq compare exactly, case included, while contains, startsWith, endsWith and matches
// ignore case. The ordering operators work on numbers read by parseLooseNumber, never on the text
// order.
bool compareTemplateValues(const QString& op, const QString& left, const QString& right)
{
    if (op == QLatin1String("eq"))
        return left == right;
    if (op == QLatin1String("neq"))
        return left != right;
    if (op == QLatin1String("contains"))
        return left.toLower().contains(right.toLower());
    if (op == QLatin1String("startsWith"))
        return left.toLower().startsWith(right.toLower());
    if (op == QLatin1String("endsWith"))
        return left.toLower().endsWith(right.toLower());
    if (op == QLatin1String("matches")) {
        // The same gate as stored patterns: a pattern that does not compile or
        // risks runaway backtracking never runs.
        if (!patternPassesGate(right))
            return false;
        const EcmaRegex re = EcmaRegex::cached(right, QStringLiteral("i"));
        return re.isValid() && re.test(left);
    }
    if (op == QLatin1String("gt") || op == QLatin1String("gte") || op == QLatin1String("lt") ||
        op == QLatin1String("lte")) {
        const auto a = parseLooseNumber(left);
        const auto b = parseLooseNumber(right);
        // When either side holds no number all four comparisons are false, so a failed gt does not
        // imply that lte holds.
        if (!a || !b)
            return false;
        if (op == QLatin1String("gt"))
            return *a > *b;
        if (op == QLatin1String("gte"))
            return *a >= *b;
        if (op == QLatin1String("lt"))
            return *a < *b;
        return *a <= *b;
    }
    // Reached only for an operator name not handled above, which then just tests that the left
    // side has text. evaluateTemplateCondition checks the name first and does not get here.
    return !left.isEmpty();
}

// Reads three forms, split at colons: "not:value:then:else", "operator:left:right:then:else" and
// "value:then:else". For "gt:1080p:720:HD:SD" the numbers 1080 and 720 are compared and "HD" is
// returned. Placeholders inside the body have been replaced in earlier passes, so the parts are
// plain text here.
QString evaluateTemplateCondition(const QString& body)
{
    static const QSet<QString> operators{
        QStringLiteral("eq"),       QStringLiteral("neq"),     QStringLiteral("contains"), QStringLiteral("startsWith"),
        QStringLiteral("endsWith"), QStringLiteral("matches"), QStringLiteral("gt"),       QStringLiteral("gte"),
        QStringLiteral("lt"),       QStringLiteral("lte")};
    const QStringList parts = body.split(QLatin1Char(':'));
    const QString empty(QLatin1String(""));
    if (parts.size() < 3)
        return empty;
    // The else branch is the last one and takes all remaining parts, so it may contain colons:
    // ":a:b:c" has an empty value and gives "b:c". The then branch is a single part and ends at
    // its colon. A missing else gives empty text.
    auto joinFrom = [&](qsizetype from) {
        return from < parts.size() ? parts.mid(from).join(QLatin1Char(':')) : empty;
    };
    if (parts[0] == QLatin1String("not")) {
        const QString value = parts[1].trimmed();
        return value.isEmpty() ? parts[2] : joinFrom(3);
    }
    // An operator needs at least four parts. With three, its name is read as the value of the
    // plain form below, so "lt:a:b" gives "a".
    if (operators.contains(parts[0]) && parts.size() >= 4)
        return compareTemplateValues(parts[0], parts[1], parts[2]) ? parts[3] : joinFrom(4);
    const QString value = parts[0].trimmed();
    return !value.isEmpty() ? parts[1] : joinFrom(2);
}

namespace template_engine_detail {

// `tooLong` is set, and nothing returned, when the value would pass the
// rendering's cap; it is checked before the text is built.
std::optional<QString> evaluateToken(const QString& token, const QString& stem, const TemplateContext& ctx,
                                     bool& tooLong)
{
    // Empty text and nothing mean different things to the renderer: empty text removes the
    // placeholder, nothing leaves it as typed. A known placeholder without data has to pick one of
    // the two deliberately.
    const QString empty(QLatin1String(""));
    if (token == QLatin1String("name"))
        return stem;
    if (token == QLatin1String("ext"))
        return ctx.extension;
    if (token == QLatin1String("EXT"))
        return ctx.extension.startsWith(QLatin1Char('.')) ? ctx.extension.mid(1) : ctx.extension;
    if (token == QLatin1String("trim"))
        return empty;
    // Keeps ASCII letters and digits, underscore, white space, dot and hyphen, and drops the rest,
    // accented letters included: "Amélie (2001)" becomes "Amlie 2001".
    if (token == QLatin1String("clean")) {
        QString out;
        out.reserve(stem.size());
        for (QChar c : stem) {
            const ushort u = c.unicode();
            const bool word = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
            if (word || c.isSpace() || u == '.' || u == '-')
                out.append(c);
        }
        return out;
    }
    if (token == QLatin1String("parent") || token == QLatin1String("folder"))
        return ctx.filePath ? parentFolderName(*ctx.filePath, 1) : empty;

    // From here on, a prefix whose arguments do not parse falls through the later tests to the
    // final return, so "{left:x}" stays as typed.
    qint64 a = 0;
    qint64 b = 0;
    QString rest;
    if (token.startsWith(QLatin1String("parent:")) && readDigits(QStringView(token).mid(7), a))
        return ctx.filePath ? parentFolderName(*ctx.filePath, a) : empty;
    if (token.startsWith(QLatin1Char('$')) && readDigits(QStringView(token).mid(1), a)) {
        if (!ctx.match)
            return std::nullopt;
        // A number past the last group, or a group that took no part in the match, gives empty
        // text. Without a match, as outside a regexReplace rule, the placeholder stays as typed.
        if (a >= ctx.match->captures.size())
            return empty;
        const QString group = ctx.match->captures.at(a);
        return group.isNull() ? empty : group;
    }
    if (token == QLatin1String("counter"))
        return QString::number(ctx.counter);
    if (token.startsWith(QLatin1String("counter:"))) {
        const QStringView spec = QStringView(token).mid(8);
        const qsizetype colon = spec.indexOf(QLatin1Char(':'));
        const QStringView widthText = colon < 0 ? spec : spec.left(colon);
        qint64 start = 1;
        // The start value shifts the counter, less one because the counter itself begins at 1.
        // "{counter:3:10}" for the second file gives 2 + 10 - 1 = 11, padded to "011". Without a
        // start, the default 1 leaves the counter as it is.
        if (readDigits(widthText, a) && (colon < 0 || readDigits(spec.mid(colon + 1), start)))
            return padLeft(QString::number(ctx.counter + start - 1), a);
    }
    if (takeRest(token, QLatin1String("date:"), rest)) {
        const QDateTime now = ctx.now.value_or(QDateTime::currentDateTime());
        return formatLdmlDate(now, rest);
    }
    if (takeRest(token, QLatin1String("fdate:"), rest)) {
        // Unlike {date:…}, which falls back to the current time, an unknown file date has no
        // substitute and the placeholder stays visible in the result.
        if (!ctx.fileDate)
            return std::nullopt;
        return formatLdmlDate(*ctx.fileDate, rest);
    }
    // The case placeholders work on their own argument, not on the stem. Inner placeholders have
    // gone first, so "{upper:{name}}" arrives here as "upper:" followed by the stem.
    if (takeRest(token, QLatin1String("upper:"), rest))
        return rest.toUpper();
    if (takeRest(token, QLatin1String("lower:"), rest))
        return rest.toLower();
    if (takeRest(token, QLatin1String("title:"), rest))
        return titleCaseWords(rest);
    if (takeRest(token, QLatin1String("meta:"), rest) || takeRest(token, QLatin1String("tag:"), rest))
        return empty;
    if (token.startsWith(QLatin1String("if:")))
        return evaluateTemplateCondition(token.mid(3));
    if (token.startsWith(QLatin1String("replace:"))) {
        const QString spec = token.mid(8);
        // Only the first colon separates, so the text to find cannot contain one but the
        // replacement can. The search runs over the stem and is case-sensitive.
        const qsizetype colon = spec.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            const QString to = spec.mid(colon + 1);
            bool clean = true;
            for (QChar c : to)
                if (isLineTerminator(c))
                    clean = false;
            if (clean) {
                const QString from = spec.left(colon);
                // An empty A is found before every character and at the end.
                const qint64 found = from.isEmpty() ? qint64(stem.size()) + 1 : qint64(stem.count(from));
                // Computes the resulting length before building it: stem "aaa" with "a" replaced
                // by "bbbb" gives 3 + 3 * (4 - 1) = 12. QString::count also counts overlapping
                // hits that replace does not, so a growing result may be estimated too long but
                // not too short.
                if (qint64(stem.size()) + found * (qint64(to.size()) - qint64(from.size())) >
                    kMaxRenderedTemplateLength) {
                    tooLong = true;
                    return std::nullopt;
                }
                QString out = stem;
                return out.replace(from, to);
            }
        }
    }
    if (token.startsWith(QLatin1String("left:")) && readDigits(QStringView(token).mid(5), a))
        return stem.left(a);
    if (token.startsWith(QLatin1String("right:")) && readDigits(QStringView(token).mid(6), a))
        return stem.right(a);
    // The start is zero-based and the second number is a length: "{mid:2:3}" on "abcdef" gives
    // "cde". A start at or past the end gives empty text, and a length that runs over takes what
    // is left.
    if (token.startsWith(QLatin1String("mid:"))) {
        const QStringView spec = QStringView(token).mid(4);
        const qsizetype colon = spec.indexOf(QLatin1Char(':'));
        if (colon >= 0 && readDigits(spec.left(colon), a) && readDigits(spec.mid(colon + 1), b)) {
            if (a >= stem.size())
                return empty;
            return stem.mid(a, b);
        }
    }
    if (token.startsWith(QLatin1String("pad:")) && readDigits(QStringView(token).mid(4), a))
        return padLeft(stem, a);
    if (token.startsWith(QLatin1String("pad:"))) {
        // {pad:N:text}: the given text (often an inner placeholder's value) padded.
        const QStringView spec = QStringView(token).mid(4);
        const qsizetype colon = spec.indexOf(QLatin1Char(':'));
        // A width must stand before the colon. Only the first colon splits, so the padded text may
        // hold others: "{pad:3:7}" gives "007".
        if (colon > 0 && readDigits(spec.left(colon), a))
            return padLeft(spec.mid(colon + 1).toString(), a);
    }
    return std::nullopt;
}

}  // namespace template_engine_detail

std::optional<QString> evaluateTemplateToken(const QString& token, const QString& stem, const TemplateContext& ctx)
{
    // The flag is dropped here, so for this caller a value over the cap looks the same as a
    // placeholder that cannot be evaluated.
    bool tooLong = false;
    return template_engine_detail::evaluateToken(token, stem, ctx, tooLong);
}

// Each pass scans `current` from left to right and builds `next`, replacing only brace pairs with
// no other typed brace between them. With stem "ab", "{upper:{name}}" becomes "{upper:ab}", then
// "AB", and a third pass finds nothing to change and ends the loop.
std::optional<QString> renderTemplateWithin(const QString& templ, const TemplateContext& context)
{
    using namespace template_engine_detail;
    // Taken once from the context, so {name}, {left:N} and {replace:…} in every pass see the same
    // stem, not the partly rendered text.
    const QString stem = templateStem(context.text);
    QString current = templ;
    // Marks the characters that came from a placeholder's value. Their braces
    // are text: a file named "{name}{name}.mkv" rendered again and again grew
    // to millions of characters.
    std::vector<bool> fromValue(size_t(current.size()), false);
    auto isBrace = [&](qsizetype k, char16_t brace) { return current.at(k) == brace && !fromValue[size_t(k)]; };
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        QString next;
        std::vector<bool> nextFromValue;
        next.reserve(current.size());
        nextFromValue.reserve(size_t(current.size()));
        // Carries the origin flags along with the characters. `next` and `nextFromValue` must grow
        // by the same amount at each step, because isBrace indexes both by the same position.
        auto copy = [&](qsizetype from, qsizetype to) {
            next += QStringView(current).mid(from, to - from);
            nextFromValue.insert(nextFromValue.end(), fromValue.begin() + from, fromValue.begin() + to);
        };
        qsizetype i = 0;
        const qsizetype n = current.size();
        while (i < n) {
            if (!isBrace(i, u'{')) {
                copy(i, i + 1);
                ++i;
                continue;
            }
            qsizetype j = i + 1;
            // Stops at the next typed brace of either kind. Meeting another "{" means the one at i
            // is an outer brace, which is copied and waits for a later pass.
            while (j < n && !isBrace(j, u'{') && !isBrace(j, u'}'))
                ++j;
            // The last condition leaves "{}" alone: there is no token between the braces, so the
            // opening one is copied here and the closing one as an ordinary character.
            if (j < n && isBrace(j, u'}') && j > i + 1) {
                bool tooLong = false;
                const auto value = evaluateToken(current.mid(i + 1, j - i - 1), stem, context, tooLong);
                if (tooLong)
                    return std::nullopt;
                if (value) {
                    next += *value;
                    // The whole value is marked, even the parts that came from typed text inside
                    // the token, so no later pass opens a brace found in it.
                    nextFromValue.insert(nextFromValue.end(), size_t(value->size()), true);
                } else {
                    // The braces keep their flags and remain typed ones. An unknown inner
                    // placeholder therefore also holds back the one around it: "{upper:{foo}}"
                    // stays whole.
                    copy(i, j + 1);
                }
                i = j + 1;
            } else {
                copy(i, j);
                // j is at least i + 1, so the scan moves forward even for a lone "{" at the end.
                i = j;
            }
            // Tested after each token, so many moderate values cannot pile up before the pass
            // ends. Text typed in the template counts too.
            if (next.size() > kMaxRenderedTemplateLength)
                return std::nullopt;
        }
        if (next == current)
            break;
        current = std::move(next);
        fromValue = std::move(nextFromValue);
    }
    return current;
}

QString renderTemplate(const QString& templ, const TemplateContext& context)
{
    return renderTemplateWithin(templ, context).value_or(templ);
}

// Only error severity counts. Infos, automatic fixes and warnings leave a pattern that is still
// meant to be used.
bool RegexTranslation::hasErrors() const
{
    for (const RegexIssue& issue : issues)
        if (issue.severity == RegexIssueSeverity::error)
            return true;
    return false;
}

// Each step rewrites the result of the one before and adds at most one issue, however many places
// it changed. The given pattern is kept untouched, so that changed() can compare the two.
RegexTranslation translateRegexDialect(const QString& pattern)
{
    RegexTranslation t;
    t.givenPattern = pattern;
    QString p = pattern;
    auto add = [&](RegexIssueSeverity s, const QString& m) { t.issues.append({s, m}); };

    if (p.contains(QLatin1String("(?P<"))) {
        p.replace(QLatin1String("(?P<"), QLatin1String("(?<"));
        add(RegexIssueSeverity::autoFixed,
            QStringLiteral("PCRE named group (?P<name>) converted to ECMAScript (?<name>)"));
    }
    if (p.contains(QLatin1String("\\A"))) {
        p.replace(QLatin1String("\\A"), QLatin1String("^"));
        add(RegexIssueSeverity::autoFixed, QStringLiteral("PCRE \\A anchor converted to ^"));
    }
    if (p.contains(QLatin1String("\\Z")) || p.contains(QLatin1String("\\z"))) {
        p.replace(QLatin1String("\\Z"), QLatin1String("$"));
        p.replace(QLatin1String("\\z"), QLatin1String("$"));
        add(RegexIssueSeverity::autoFixed, QStringLiteral("PCRE \\Z/\\z anchor converted to $"));
    }
    {
        auto isQuant = [](QChar c) { return c == QLatin1Char('+') || c == QLatin1Char('*') || c == QLatin1Char('?'); };
        bool found = false;
        QString out;
        out.reserve(p.size());
        for (qsizetype i = 0; i < p.size(); ++i) {
            out.append(p.at(i));
            // The quantifier has been copied already, and stepping over the "+" behind it drops
            // the possessive mark: "\d++" becomes "\d+" and "a*+" becomes "a*".
            if (isQuant(p.at(i)) && i + 1 < p.size() && p.at(i + 1) == QLatin1Char('+')) {
                found = true;
                ++i;
            }
        }
        if (found) {
            p = out;
            add(RegexIssueSeverity::warning,
                QStringLiteral("Possessive quantifiers (++, *+, ?+) converted to greedy. Behavior may differ on "
                               "pathological inputs."));
        }
    }
    if (p.contains(QLatin1String("(?>"))) {
        p.replace(QLatin1String("(?>"), QLatin1String("(?:"));
        add(RegexIssueSeverity::warning,
            QStringLiteral("Atomic groups (?>...) converted to non-capturing (?:...). Backtracking behavior may "
                           "differ."));
    }
    if (p.contains(QLatin1String("\\p{")) || p.contains(QLatin1String("\\P{"))) {
        static const EcmaRegex positive(QStringLiteral("\\\\p\\{([A-Za-z_]+)\\}"));
        static const EcmaRegex negative(QStringLiteral("\\\\P\\{([A-Za-z_]+)\\}"));
        p = positive.replace(
            p,
            [](const EcmaMatch& m) -> QString {
                const QString name = m.captured(1);
                if (name == QLatin1String("L") || name == QLatin1String("Letter"))
                    return QStringLiteral("[a-zA-Z]");
                if (name == QLatin1String("N") || name == QLatin1String("Number") || name == QLatin1String("Nd"))
                    return QStringLiteral("[0-9]");
                if (name == QLatin1String("S") || name == QLatin1String("Symbol"))
                    return QStringLiteral("[^\\w\\s]");
                if (name == QLatin1String("Z") || name == QLatin1String("Separator"))
                    return QStringLiteral("\\s");
                // Other property names become ".", which keeps the pattern usable but matches more
                // than the property did.
                return QStringLiteral(".");
            },
            true);
        p = negative.replace(
            p,
            [](const EcmaMatch& m) -> QString {
                const QString name = m.captured(1);
                if (name == QLatin1String("L") || name == QLatin1String("Letter"))
                    return QStringLiteral("[^a-zA-Z]");
                if (name == QLatin1String("N") || name == QLatin1String("Number"))
                    return QStringLiteral("[^0-9]");
                return QStringLiteral(".");
            },
            true);
        add(RegexIssueSeverity::warning,
            QStringLiteral("Unicode properties (\\p{L}, \\p{N}) converted to ASCII ranges. Non-Latin characters may "
                           "not match correctly."));
    }
    {
        static const EcmaRegex inlineFlags(QStringLiteral("\\(\\?([imsx]+)\\)"));
        // Matched before the removal because the message quotes the flag letters, and they are
        // gone from the pattern afterwards. Only the first group found is quoted.
        const EcmaMatch first = inlineFlags.match(p);
        if (first.matched) {
            p = inlineFlags.replace(p, QString(), true);
            add(RegexIssueSeverity::info,
                QStringLiteral("Inline flags (?") + first.captured(1) +
                    QStringLiteral(") removed. Apply case-insensitive or multiline settings via the toggle switches "
                                   "instead."));
        }
    }
    // Nothing is rewritten for conditionals and recursion. The construct stays in the pattern and
    // the error makes hasErrors() true.
    if (p.contains(QLatin1String("(?(")))
        add(RegexIssueSeverity::error,
            QStringLiteral("Conditional patterns (?(condition)yes|no) are not supported. Rewrite using alternation: "
                           "(?:yes|no)."));
    {
        bool recursive = p.contains(QLatin1String("(?R"));
        // Looks at the character after each "(?" and stops at the first ASCII digit, as in "(?1)".
        // Groups such as "(?:" or "(?=" pass by.
        for (qsizetype i = p.indexOf(QLatin1String("(?")); !recursive && i >= 0;
             i = p.indexOf(QLatin1String("(?"), i + 1))
            if (i + 2 < p.size() && p.at(i + 2).isDigit() && p.at(i + 2).unicode() < 128)
                recursive = true;
        if (recursive)
            add(RegexIssueSeverity::error,
                QStringLiteral("Recursive patterns (?R, (?1, etc.) are not supported. These have no ECMAScript "
                               "equivalent."));
    }
    // Set even when errors were reported, so a caller has to ask hasErrors() before relying on it.
    t.translatedPattern = p;
    return t;
}

}  // namespace pel
