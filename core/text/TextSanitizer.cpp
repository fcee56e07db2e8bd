// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text/TextSanitizer.h"

#include <QRegularExpression>

#include <algorithm>

namespace pel {
namespace text_sanitizer_detail {

constexpr qsizetype kLogSafeMaxUnits = 300;

bool isControlKeepingBreaks(char32_t c)
{
    return (c <= 0x08) || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

bool isAnyControl(char32_t c)
{
    return c <= 0x1F || c == 0x7F;
}

bool isInvisibleOrDirection(char32_t c)
{
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

bool isPictograph(char32_t c)
{
    return (c >= 0x2600 && c <= 0x27BF) || c == 0xFE0F || c == 0x20E3 || (c >= 0x1F000 && c <= 0x1FAFF) ||
           (c >= 0xE0020 && c <= 0xE007F);
}

enum class CharAction { keep, drop, blank };

// Walks the text code point by code point; `action` decides for each. Kept runs
// are copied whole, and an unchanged text is handed back without a copy. A lone
// surrogate is a code point of its own.
template <class Action>
QString filterCodePoints(const QString& text, Action action)
{
    const qsizetype n = text.size();
    const QChar* d = text.constData();
    QString out;
    bool changed = false;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n;) {
        char32_t c = d[i].unicode();
        qsizetype len = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < n && d[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(d[i], d[i + 1]);
            len = 2;
        }
        const CharAction a = action(c);
        if (a != CharAction::keep) {
            if (!changed)
                out.reserve(n);
            changed = true;
            out.append(d + runStart, i - runStart);
            if (a == CharAction::blank)
                out.append(QLatin1Char(' '));
            runStart = i + len;
        }
        i += len;
    }
    if (!changed)
        return text;
    out.append(d + runStart, n - runStart);
    return out;
}

QString trimEcma(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isEcmaWhiteSpace(s.at(b).unicode()))
        ++b;
    while (e > b && isEcmaWhiteSpace(s.at(e - 1).unicode()))
        --e;
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

// The path starts of the JavaScript patterns, written for PCRE2 with \s spelled
// out as JavaScript's white-space class (PCRE2's \s is ASCII only here).
#define PEL_JS_WS \
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}"
#define PEL_PATH_START \
    "(?:(?<![A-Za-z0-9])[A-Za-z]:[\\\\/]|\\\\\\\\[^\\\\" PEL_JS_WS "'\"]|(?<![:/\\\\])/[^" PEL_JS_WS "'\"/\\\\<>]+/)"

// Where a path begins, unquoted or after an opening quote (group 1).
const QRegularExpression& quotedPathStart()
{
    static const QRegularExpression re(QStringLiteral("(['\"])" PEL_PATH_START));
    return re;
}

const QRegularExpression& unquotedPathStart()
{
    static const QRegularExpression re(QStringLiteral(PEL_PATH_START));
    return re;
}

#undef PEL_PATH_START
#undef PEL_JS_WS

// Texts reach the patterns only after validUtf16, so the engine need not check
// the whole subject again on every call.
constexpr auto kChecked = QRegularExpression::DontCheckSubjectStringMatchOption;

// A lone surrogate would make the engine refuse the text and so leave its paths
// in place; it becomes U+FFFD.
QString validUtf16(const QString& t)
{
    if (QStringView(t).isValidUtf16())
        return t;
    QString out = t;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            out[i] = QChar(QChar::ReplacementCharacter);
        }
    }
    return out;
}

bool isJsLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u == '\n' || u == '\r' || u == 0x2028 || u == 0x2029;
}

// The rest of the path patterns, matched by hand: once a path start is found the
// whole pattern always matches, and finding its end directly keeps long texts
// linear instead of testing a look-ahead at every character.
//
// Quoted: (?:(?!\1(?:[\s,;:)\]]|$))[^\n])*(\1|$) with $ multi-line. The greedy
// loop stops at the first "\n", the end, or a closing quote followed by white
// space, one of ",;:)]" or a line end. Returns the end and sets the closing quote.
qsizetype quotedPathEnd(const QString& t, qsizetype from, QChar quote, bool* closed)
{
    const qsizetype n = t.size();
    qsizetype i = from;
    for (; i < n; ++i) {
        const QChar c = t.at(i);
        if (c == QLatin1Char('\n'))
            break;
        if (c == quote) {
            if (i + 1 == n) {
                *closed = true;
                return i + 1;
            }
            const QChar next = t.at(i + 1);
            if (isEcmaWhiteSpace(next.unicode()) || QStringView(u",;:)]").contains(next)) {
                *closed = true;
                return i + 1;
            }
        }
    }
    *closed = false;
    return i;  // the first "\n", or the end
}

// Unquoted: [^\n]*?(?=\s*\(OS Error|[ \t]*$) with $ multi-line: the first place
// that is followed by blanks and a line end, or by white space and "(OS Error".
qsizetype unquotedPathEnd(const QString& t, qsizetype from)
{
    const qsizetype n = t.size();
    qsizetype lineEnd = from;
    while (lineEnd < n && !isJsLineTerminator(t.at(lineEnd)))
        ++lineEnd;
    qsizetype end = lineEnd;
    while (end > from && (t.at(end - 1) == QLatin1Char(' ') || t.at(end - 1) == QLatin1Char('\t')))
        --end;
    const qsizetype found = QStringView(t).mid(from, end - from).indexOf(QLatin1String("(OS Error"));
    if (found >= 0) {
        qsizetype p = from + found;
        while (p > from && isEcmaWhiteSpace(t.at(p - 1).unicode()))
            --p;
        end = std::min(end, p);
    }
    return end;
}

// Each match of `start` begins a path; `replace` appends its stand-in to the
// output and returns where the path ends.
template <class Replace>
QString replacePaths(const QString& t, const QRegularExpression& start, Replace replace)
{
    QString out;
    qsizetype last = 0;
    for (qsizetype at = 0;;) {
        const QRegularExpressionMatch m = start.match(t, at, QRegularExpression::NormalMatch, kChecked);
        if (!m.hasMatch())
            break;
        out.append(QStringView(t).mid(last, m.capturedStart() - last));
        last = at = replace(m, out);
    }
    if (last == 0)
        return t;
    out.append(QStringView(t).mid(last));
    return out;
}

QString replaceQuotedPaths(const QString& t)
{
    return replacePaths(t, quotedPathStart(), [&t](const QRegularExpressionMatch& m, QString& out) {
        bool closed = false;
        const QChar quote = t.at(m.capturedStart(1));
        const qsizetype end = quotedPathEnd(t, m.capturedEnd(), quote, &closed);
        out.append(quote);
        out.append(QLatin1String("<path>"));
        if (closed)
            out.append(quote);
        return end;
    });
}

QString replaceUnquotedPaths(const QString& t)
{
    return replacePaths(t, unquotedPathStart(), [&t](const QRegularExpressionMatch& m, QString& out) {
        out.append(QLatin1String("<path>"));
        return unquotedPathEnd(t, m.capturedEnd());
    });
}

}  // namespace text_sanitizer_detail

using namespace text_sanitizer_detail;

bool isEcmaWhiteSpace(char16_t c)
{
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
        case 0xFEFF: return true;
        default: return c >= 0x2000 && c <= 0x200A;
    }
}

QString clampCodePoints(const QString& text, qsizetype maximum)
{
    if (maximum < 1)
        return QString();
    if (text.size() <= maximum)
        return text;  // never more code points than units
    qsizetype units = 0;
    for (qsizetype points = 0; units < text.size() && points < maximum; ++points) {
        const bool pair =
            text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return units >= text.size() ? text : text.left(units);
}

QString sanitizeDisplayText(const QString& text, std::optional<qsizetype> maxCodePoints, bool trim)
{
    QString out = filterCodePoints(text, [](char32_t c) {
        return isControlKeepingBreaks(c) || isInvisibleOrDirection(c) ? CharAction::drop : CharAction::keep;
    });
    if (maxCodePoints)
        out = clampCodePoints(out, *maxCodePoints);
    if (trim)
        out = trimEcma(out);
    return out;
}

QString stripInvisibleCharacters(const QString& text)
{
    return filterCodePoints(text, [](char32_t c) {
        if (c == '\t' || c == '\n' || c == '\r' || c == 0x0B || c == 0x0C)
            return CharAction::blank;
        if (isAnyControl(c) || isInvisibleOrDirection(c) || isPictograph(c))
            return CharAction::drop;
        return CharAction::keep;
    });
}

QString singleLineText(const QString& text, qsizetype maximum)
{
    const QString stripped = stripInvisibleCharacters(text);
    QString folded;
    folded.reserve(stripped.size());
    bool inRun = false;
    for (QChar ch : stripped) {
        if (isEcmaWhiteSpace(ch.unicode())) {
            if (!inRun)
                folded.append(QLatin1Char(' '));
            inRun = true;
        } else {
            folded.append(ch);
            inRun = false;
        }
    }
    return trimEcma(clampCodePoints(trimEcma(folded), maximum));
}

QString logSafeText(const QString& text)
{
    QString out = sanitizeDisplayText(text, std::nullopt, false);
    out = replaceQuotedPaths(validUtf16(out));
    out = replaceUnquotedPaths(out);
    if (out.size() > kLogSafeMaxUnits) {
        qsizetype cut = kLogSafeMaxUnits;
        if (out.at(cut - 1).isHighSurrogate() && out.at(cut).isLowSurrogate())
            --cut;
        out.truncate(cut);
    }
    return out;
}

QString withoutEnclosed(const QString& text, QChar open, QChar close, bool keepEmpty)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == open && !(keepEmpty && i + 1 < text.size() && text[i + 1] == close)) {
            const qsizetype end = text.indexOf(close, i + 1);
            if (end < 0) {
                out += QStringView(text).mid(i);
                break;
            }
            i = end + 1;
            continue;
        }
        out += text[i];
        ++i;
    }
    return out;
}

QString withoutMarkupTags(const QString& text)
{
    return withoutEnclosed(text, u'<', u'>', true);
}

}  // namespace pel
