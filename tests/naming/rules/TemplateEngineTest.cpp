// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/naming/NamingTestPrint.h"

#include "core/regex/EcmaRegex.h"
#include "naming/rules/LdmlDateFormat.h"
#include "naming/rules/TemplateEngine.h"

using namespace pel;

namespace {

TemplateContext contextFor(const QString& text, qint64 counter = 1)
{
    TemplateContext c;
    c.text = text;
    c.counter = counter;
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    c.extension = dot > 0 ? text.mid(dot) : QString();
    return c;
}

}  // namespace

TEST(TemplateEngine, Placeholders)
{
    struct Case {
        const char* templ;
        const char* text;
        qint64 counter;
        const char* expected;
    };
    const Case cases[] = {
        {"{name}{ext}", "Photo.JPG", 1, "Photo.JPG"},
        {"{EXT}", "Photo.JPG", 1, "JPG"},
        {"{Name}", "Photo.JPG", 1, "{Name}"},
        {"{counter:3}", "a.txt", 7, "007"},
        {"{counter:2:0}", "a.txt", 1, "00"},
        {"{counter:3:1}", "a.txt", 7, "007"},
        {"{counter}", "a.txt", 12, "12"},
        {"{mid:2:3}", "abcdef", 1, "cde"},
        {"{mid:9:3}", "abcdef", 1, ""},
        {"{left:10}", "abc", 1, "abc"},
        {"{right:2}", "abcdef.txt", 1, "ef"},
        {"{pad:5}", "42", 1, "00042"},
        {"{replace:.:_}", "a.b.c.txt", 1, "a_b_c"},
        {"{replace:a:b:c}", "banana.txt", 1, "bb:cnb:cnb:c"},
        {"{upper:{name}}", "song.mp3", 1, "SONG"},
        {"{lower:ABC}", "x", 1, "abc"},
        {"{title:the end OF days}", "x", 1, "The End of Days"},
        {"{trim}x", "a", 1, "x"},
        {"{clean}", "Hé!llo-wo rld_(1).txt", 1, "Hllo-wo rld_1"},
        {"{meta:artist}|{tag:x}", "a", 1, "|"},
        {"{if:{meta:artist}:{meta:artist} - :}", "a.mp3", 1, ""},
        {"{if:eq:{ext}:.jpg:photo:other}", "x.jpg", 1, "photo"},
        {"{if:eq:{ext}:.jpg:photo:other}", "x.png", 1, "other"},
        {"{if:eq:a:b}", "x", 1, "a"},
        {"{if:gt:1.5 GB:1:big:small}", "x", 1, "big"},
        {"{if:gt:abc:1:big:small}", "x", 1, "small"},
        {"{if:not: :empty:full}", "x", 1, "empty"},
        {"{if:not:v:empty:full:er}", "x", 1, "full:er"},
        {"{if:matches:Show.S01:s\\d+:tv:film}", "x", 1, "tv"},
        {"{if:contains:Hello:ELL:yes:no}", "x", 1, "yes"},
        {"{if:x}", "x", 1, ""},
        {"{$1}", "x", 1, "{$1}"},
        {"{fdate:yyyy}", "x", 1, "{fdate:yyyy}"},
        {"{parent}", "x", 1, ""},
        {"{ unknown }", "x", 1, "{ unknown }"},
        {"{}{", "x", 1, "{}{"},
        {"{name}", ".hidden", 1, ".hidden"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(renderTemplate(QString::fromUtf8(c.templ), contextFor(QString::fromUtf8(c.text), c.counter)),
                  QString::fromUtf8(c.expected))
            << c.templ << " on " << c.text;
}

TEST(TemplateEngine, MatchGroupsDatesAndPaths)
{
    const EcmaRegex re(QStringLiteral("(\\d+)-(x)?"));
    const EcmaMatch m = re.match(QStringLiteral("ab12-c"));
    TemplateContext c = contextFor(QStringLiteral("ab12-c"));
    c.match = &m;
    EXPECT_EQ(renderTemplate(QStringLiteral("[{$1}|{$2}|{$9}|{$0}]"), c), QStringLiteral("[12|||12-]"));

    c.fileDate = QDateTime(QDate(2026, 3, 20), QTime(14, 30, 52));
    c.now = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5));
    EXPECT_EQ(renderTemplate(QStringLiteral("{fdate:yyyyMMdd}_{fdate:HHmmss}"), c), QStringLiteral("20260320_143052"));
    EXPECT_EQ(renderTemplate(QStringLiteral("{date:yyyy-MM-dd}"), c), QStringLiteral("2025-01-02"));
    EXPECT_EQ(renderTemplate(QStringLiteral("{date:qqq}"), c), QStringLiteral("{date:qqq}"));
    EXPECT_EQ(renderTemplate(QStringLiteral("{fdate:'open}"), c), QStringLiteral("{fdate:'open}"));
    EXPECT_EQ(renderTemplate(QStringLiteral("{fdate:MMM d, y h:mm a}"), c), QStringLiteral("Mar 20, 2026 2:30 PM"));

    c.filePath = QStringLiteral("/media/Shows/Season 1/ep.mkv");
    EXPECT_EQ(renderTemplate(QStringLiteral("{parent}|{folder}|{parent:2}|{parent:3}|{parent:99}"), c),
              QStringLiteral("Season 1|Season 1|Shows|media|media"));

    // Today, on the real clock.
    TemplateContext today = contextFor(QStringLiteral("x"));
    EXPECT_EQ(renderTemplate(QStringLiteral("{date:yyyy-MM-dd}"), today),
              QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

TEST(TemplateEngine, BoundedPassesAndWidths)
{
    // A template that keeps producing placeholders stops after twenty passes.
    QString templ = QStringLiteral("x");
    for (int i = 0; i < 30; ++i)
        templ = QStringLiteral("{upper:") + templ + QLatin1Char('}');
    const QString out = renderTemplate(templ, contextFor(QStringLiteral("a")));
    EXPECT_TRUE(out.startsWith(QStringLiteral("{upper:{upper:")));
    EXPECT_TRUE(out.contains(QStringLiteral("{upper:X}")));
    // Absurd widths are capped rather than allocated.
    EXPECT_EQ(renderTemplate(QStringLiteral("{pad:999999999999999}"), contextFor(QStringLiteral("7"))).size(), 255);
}

TEST(TemplateEngine, ValuesFromTheFileAreNeverReadAsPlaceholders)
{
    struct Case {
        const char* templ;
        const char* text;
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"{counter:3:1} - {name}{ext}", "{name}{name}{name}.mkv", "", "001 - {name}{name}{name}.mkv"},
        {"{name}", "{name}{name}.mkv", "", "{name}{name}"},
        {"{parent} - {name}{ext}", "f.mkv", "/media/{parent}{parent}/f.mkv", "{parent}{parent} - f.mkv"},
        {"{upper:{name}}", "a}b{c.txt", "", "A}B{C"},
        {"{upper:{name}}{lower:X}", "{lower:Y}.txt", "", "{LOWER:Y}x"},
        {"{if:{name}:yes:no}", "{trim}.txt", "", "yes"},
        {"{left:3}-{right:3}", "{{{name}}}.txt", "", "{{{-}}}"},
        // The template's own nesting still resolves from the inside out.
        {"{upper:{replace:.:_}}", "a.b.c.txt", "", "A_B_C"},
    };
    for (const Case& c : cases) {
        TemplateContext ctx = contextFor(QString::fromUtf8(c.text));
        if (*c.path)
            ctx.filePath = QString::fromUtf8(c.path);
        EXPECT_EQ(renderTemplate(QString::fromUtf8(c.templ), ctx), QString::fromUtf8(c.expected)) << c.templ;
    }
    const EcmaRegex re(QStringLiteral("(.+)"));
    const EcmaMatch m = re.match(QStringLiteral("{name}{name}"));
    TemplateContext captured = contextFor(QStringLiteral("{name}{name}"));
    captured.match = &m;
    EXPECT_EQ(renderTemplate(QStringLiteral("{$1}{$1}"), captured), QStringLiteral("{name}{name}{name}{name}"));
}

TEST(TemplateEngine, RenderedTextIsCapped)
{
    auto nestedReplace = [](int levels) {
        QString t = QStringLiteral("{name}");
        for (int i = 0; i < levels; ++i)
            t = QStringLiteral("{replace:a:") + t + QLatin1Char('}');
        return t;
    };
    struct Case {
        QString templ;
        QString text;
    };
    const Case overflowing[] = {
        {nestedReplace(3), QString(250, QLatin1Char('a'))},
        {nestedReplace(4), QString(40, QLatin1Char('a'))},
        {QStringLiteral("{replace::{name}}"), QString(200, QLatin1Char('b'))},
        {QStringLiteral("{name}{name}{name}"), QString(3000, QLatin1Char('c'))},
    };
    for (const Case& c : overflowing) {
        const TemplateContext ctx = contextFor(c.text);
        EXPECT_EQ(renderTemplateWithin(c.templ, ctx), std::nullopt) << c.templ.toStdString();
        EXPECT_EQ(renderTemplate(c.templ, ctx), c.templ);
    }
    // Up to the cap the result is whole.
    EXPECT_EQ(renderTemplateWithin(nestedReplace(1), contextFor(QString(90, QLatin1Char('a')))),
              QString(8100, QLatin1Char('a')));
    EXPECT_EQ(renderTemplate(QStringLiteral("{replace::-}"), contextFor(QStringLiteral("ab"))),
              QStringLiteral("-a-b-"));
}

TEST(TemplateEngine, CompareAndLooseNumbers)
{
    EXPECT_TRUE(compareTemplateValues(QStringLiteral("startsWith"), QStringLiteral("Hello"), QStringLiteral("he")));
    EXPECT_TRUE(compareTemplateValues(QStringLiteral("endsWith"), QStringLiteral("Hello"), QStringLiteral("LO")));
    EXPECT_FALSE(compareTemplateValues(QStringLiteral("matches"), QStringLiteral("abc"), QStringLiteral("[")));
    // The pattern gate: a pattern that risks runaway backtracking is never run.
    EXPECT_FALSE(compareTemplateValues(QStringLiteral("matches"), QStringLiteral("aaaa"), QStringLiteral("(a+)+$")));
    EXPECT_TRUE(compareTemplateValues(QStringLiteral("lte"), QStringLiteral("Disc 2"), QStringLiteral("2")));
    EXPECT_TRUE(compareTemplateValues(QStringLiteral("truthy"), QStringLiteral("x"), QString()));
    EXPECT_FALSE(compareTemplateValues(QStringLiteral("whatever"), QString(), QStringLiteral("x")));

    EXPECT_EQ(parseLooseNumber(QStringLiteral("1.5 GB")), 1.5);
    EXPECT_EQ(parseLooseNumber(QStringLiteral("Disc 2")), 2.0);
    EXPECT_EQ(parseLooseNumber(QStringLiteral(" -3.25 ")), -3.25);
    EXPECT_EQ(parseLooseNumber(QStringLiteral("1e3")), 1000.0);
    EXPECT_FALSE(parseLooseNumber(QStringLiteral("1.2.3")));
    EXPECT_FALSE(parseLooseNumber(QStringLiteral("  ")));
    EXPECT_FALSE(parseLooseNumber(QStringLiteral("abc")));
}

TEST(TemplateEngine, TitleCaseWords)
{
    EXPECT_EQ(titleCaseWords(QStringLiteral("the LORD of the rINGS")), QStringLiteral("The Lord of the Rings"));
    EXPECT_EQ(titleCaseWords(QStringLiteral("over  the")), QStringLiteral("Over  The"));
    EXPECT_EQ(titleCaseWords(QString()), QString());
}

TEST(TemplateEngine, LdmlPatterns)
{
    const QDateTime t(QDate(2024, 1, 31), QTime(14, 5, 9, 42));
    struct Case {
        const char* pattern;
        const char* expected;  // nullptr: invalid
    };
    const Case cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "2024-01-31 14:05:09"},
        {"yy", "24"},
        {"y", "2024"},
        {"MMM d, y", "Jan 31, 2024"},
        {"MMMM", "January"},
        {"EEE EEEE", "Wed Wednesday"},
        {"h:mm a", "2:05 PM"},
        {"D", "31"},
        {"SSS", "042"},
        {"'Date' yyyy", "Date 2024"},
        {"''yy''", "'24'"},
        {"G", "AD"},
        {"yyyy-ii", nullptr},
        {"'open", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto out = formatLdmlDate(t, QString::fromLatin1(c.pattern));
        if (c.expected) {
            EXPECT_EQ(out.value_or(QStringLiteral("<invalid>")), QString::fromLatin1(c.expected)) << c.pattern;
        } else
            EXPECT_FALSE(out.has_value()) << c.pattern;
    }
}

TEST(TemplateEngine, TranslateRegexDialect)
{
    const RegexTranslation t = translateRegexDialect(QStringLiteral("(?i)(?P<show>.+)\\Z"));
    EXPECT_EQ(t.translatedPattern, QStringLiteral("(?<show>.+)$"));
    ASSERT_EQ(t.issues.size(), 3);
    EXPECT_EQ(t.issues[0].severity, RegexIssueSeverity::autoFixed);
    EXPECT_EQ(t.issues[0].message, QStringLiteral("PCRE named group (?P<name>) converted to ECMAScript (?<name>)"));
    EXPECT_EQ(t.issues[1].message, QStringLiteral("PCRE \\Z/\\z anchor converted to $"));
    EXPECT_EQ(t.issues[2].severity, RegexIssueSeverity::info);
    EXPECT_EQ(t.issues[2].message, QStringLiteral("Inline flags (?i) removed. Apply case-insensitive or multiline "
                                                  "settings via the toggle switches instead."));
    EXPECT_TRUE(t.changed());
    EXPECT_FALSE(t.hasErrors());

    struct Case {
        const char* in;
        const char* out;
        int issues;
        bool error;
    };
    const Case cases[] = {
        {"\\p{Lu}", ".", 1, false},
        {"\\p{Script=Latin}", "\\p{Script=Latin}", 1, false},
        {"\\p{L}+\\P{N}\\p{Z}\\p{S}", "[a-zA-Z]+[^0-9]\\s[^\\w\\s]", 1, false},
        {"\\Aa++b*+c?+", "^a+b*c?", 2, false},
        {"a+++", "a++", 1, false},
        {"(?>ab)", "(?:ab)", 1, false},
        {"(?(1)a|b)", "(?(1)a|b)", 1, true},
        {"(?R)", "(?R)", 1, true},
        {"(?1)", "(?1)", 1, true},
        {"plain", "plain", 0, false},
    };
    for (const auto& c : cases) {
        const RegexTranslation r = translateRegexDialect(QString::fromLatin1(c.in));
        EXPECT_EQ(r.translatedPattern, QString::fromLatin1(c.out)) << c.in;
        EXPECT_EQ(r.issues.size(), c.issues) << c.in;
        EXPECT_EQ(r.hasErrors(), c.error) << c.in;
    }
}
