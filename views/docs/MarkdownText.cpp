// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/docs/MarkdownText.h"

#include <QRegularExpression>

namespace pel {

namespace {

// What trimming removes (ECMAScript white space and line ends).
bool isTrimmed(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x09 || u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x20 || u == 0x85 || u == 0xA0 ||
           u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F ||
           u == 0x3000 || u == 0xFEFF;
}

QString trimEnd(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && isTrimmed(s[n - 1]))
        --n;
    return s.left(n);
}

QString trimStart(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && isTrimmed(s[i]))
        ++i;
    return s.mid(i);
}

}  // namespace

// Gathers soft-wrapped lines in buffer until a blank, heading, table row, rule or new list item
// flushes them. For example "- one", "  two", "" and "end" become "- one two", "" and "end".
QStringList joinMarkdownLines(const QString& text)
{
    // White space must follow the mark, so "3.5 GB" at a line start is no list item.
    static const QRegularExpression numbered(QStringLiteral("^\\d+[.)]\\s"));
    QStringList out;
    QString buffer;
    auto flush = [&] {
        if (!buffer.isEmpty()) {
            out.append(buffer);
            buffer.clear();
        }
    };
    for (const QString& line : text.split(u'\n')) {
        const QString r = trimEnd(line);
        const QString t = trimStart(r);
        if (r.isEmpty()) {
            flush();
            out.append(QString());
        } else if (r.startsWith(u'#') || t.startsWith(u'|') || t == QLatin1String("---")) {
            flush();
            // A rule loses its indent because classifyMarkdownLine compares the whole line with
            // "---".
            out.append(t == QLatin1String("---") ? QStringLiteral("---") : r);
        } else if (t.startsWith(QLatin1String("- ")) || t.startsWith(QLatin1String("* ")) ||
                   numbered.match(t).hasMatch()) {
            flush();
            buffer = t;
        } else if (buffer.isEmpty() && t.startsWith(u'#')) {
            // Kept indented, so an indented number sign never reads as a heading.
            buffer = r;
        } else {
            if (!buffer.isEmpty())
                buffer.append(u' ');
            buffer.append(t);
        }
    }
    // The last paragraph has no later line to flush it.
    flush();
    return out;
}

// Links are replaced by their text first, so bold marks around a link still match: "**[a](b)** c"
// gives a bold "a" and a plain " c".
QList<MarkdownPiece> renderMarkdownInline(const QString& text)
{
    static const QRegularExpression link(QStringLiteral("\\[([^\\]]+)\\]\\([^)]*\\)"));
    static const QRegularExpression bold(QStringLiteral("\\*\\*(.+?)\\*\\*"));
    QString s = text;
    s.replace(link, QStringLiteral("\\1"));
    QList<MarkdownPiece> pieces;
    qsizetype at = 0;
    for (;;) {
        const QRegularExpressionMatch m = bold.match(s, at);
        if (!m.hasMatch())
            break;
        if (m.capturedStart(0) > at)
            pieces.append({s.mid(at, m.capturedStart(0) - at), false});
        pieces.append({m.captured(1), true});
        // The bold pattern needs at least one character between its marks, so the position moves
        // forward on each pass and the loop ends.
        at = m.capturedEnd(0);
    }
    pieces.append({s.mid(at), false});
    return pieces;
}

// Expects the trimmed lines of joinMarkdownLines. A number sign without a following space, five or
// more of them, and numbered items all fall through to paragraph with their marker kept.
MarkdownLine classifyMarkdownLine(const QString& line)
{
    using K = MarkdownLineKind;
    if (line.isEmpty())
        return {K::gap, {}};
    if (line == QLatin1String("---"))
        return {K::rule, {}};
    // The space in the prefix keeps "## x" out of this test, so the order of the heading tests
    // does not matter.
    if (line.startsWith(QLatin1String("# ")))
        return {K::heading1, line.mid(2)};
    if (line.startsWith(QLatin1String("## ")))
        return {K::heading2, line.mid(3)};
    if (line.startsWith(QLatin1String("### ")) || line.startsWith(QLatin1String("#### "))) {
        static const QRegularExpression marks(QStringLiteral("^#+ "));
        QString rest = line;
        rest.remove(marks);
        return {K::heading3, rest};
    }
    if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* ")))
        return {K::bullet, line.mid(2)};
    return {K::paragraph, line};
}

}  // namespace pel
