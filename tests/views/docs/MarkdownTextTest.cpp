// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/docs/MarkdownText.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

// Pins the small functions that turn Markdown text into something a view can draw.
// joinMarkdownLines folds source lines into logical ones, classifyMarkdownLine takes one line and
// gives its kind and its text without the marker, and renderMarkdownInline cuts a text into plain
// and bold pieces. Each is tested alone with literal input. Inline marks survive classification,
// so a bold heading still needs the inline step.
TEST(MarkdownText, LogicalLines)
{
    struct Case {
        const char* text;
        QStringList want;
    };
    // A wrapped line joins the one before with a single space and loses its indent, while n blank
    // lines give n empty entries. An indented bullet or rule is trimmed and still counts, but an
    // indented # is ordinary text, keeps its spaces and takes in the next line.
    const Case cases[] = {
        {"one\ntwo", {QStringLiteral("one two")}},
        {"one\n\ntwo", {QStringLiteral("one"), QString(), QStringLiteral("two")}},
        {"one\n\n\ntwo", {QStringLiteral("one"), QString(), QString(), QStringLiteral("two")}},
        {"- item\n  more", {QStringLiteral("- item more")}},
        {"1. a\n2) b", {QStringLiteral("1. a"), QStringLiteral("2) b")}},
        {"| a | b |\ntext", {QStringLiteral("| a | b |"), QStringLiteral("text")}},
        {"  # not a heading\nnext", {QStringLiteral("  # not a heading next")}},
        {"# Title\r\nbody\r\n", {QStringLiteral("# Title"), QStringLiteral("body"), QString()}},
        {"text\n  ---  \nmore", {QStringLiteral("text"), QStringLiteral("---"), QStringLiteral("more")}},
        {"  - indented", {QStringLiteral("- indented")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinMarkdownLines(QString::fromUtf8(c.text)), c.want) << c.text;
}

TEST(MarkdownText, InlineBoldAndLinks)
{
    using P = MarkdownPiece;
    EXPECT_EQ(renderMarkdownInline(QStringLiteral("a **b** c")), (QList<P>{{"a ", false}, {"b", true}, {" c", false}}));
    // Bold that ends the text is still followed by an empty plain piece, so the list has four
    // entries, not three.
    EXPECT_EQ(renderMarkdownInline(QStringLiteral("**x** and **y**")),
              (QList<P>{{"x", true}, {" and ", false}, {"y", true}, {"", false}}));
    EXPECT_EQ(renderMarkdownInline(QStringLiteral("a ** b")), (QList<P>{{"a ** b", false}}));
    // With nothing between the marks there is no bold run, and the marks stay as text.
    EXPECT_EQ(renderMarkdownInline(QStringLiteral("****")), (QList<P>{{"****", false}}));
    EXPECT_EQ(renderMarkdownInline(QStringLiteral("see [docs](https://x) now")), (QList<P>{{"see docs now", false}}));
    EXPECT_EQ(renderMarkdownInline(QStringLiteral("[](https://x)")), (QList<P>{{"[](https://x)", false}}));
}

TEST(MarkdownText, LineKinds)
{
    using K = MarkdownLineKind;
    struct Case {
        const char* line;
        K kind;
        const char* text;
    };
    // Four # marks share the third heading level, five make a paragraph, and so does a # with no
    // space after it.
    const Case cases[] = {
        {"", K::gap, ""},
        {"---", K::rule, ""},
        {"# A", K::heading1, "A"},
        {"## **B**", K::heading2, "**B**"},
        {"### C", K::heading3, "C"},
        {"#### D", K::heading3, "D"},
        {"##### E", K::paragraph, "##### E"},
        {"#F", K::paragraph, "#F"},
        {"* x", K::bullet, "x"},
        {"1. n", K::paragraph, "1. n"},
    };
    for (const Case& c : cases) {
        const MarkdownLine l = classifyMarkdownLine(QString::fromUtf8(c.line));
        EXPECT_EQ(l.kind, c.kind) << c.line;
        EXPECT_EQ(l.text, QString::fromUtf8(c.text)) << c.line;
    }
}

}  // namespace
}  // namespace pel
