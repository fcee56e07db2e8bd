// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/patterns/DescriptionRules.h"
#include "naming/patterns/ExampleRules.h"
#include "naming/patterns/PatternImport.h"
#include "naming/rules/TemplateEngine.h"
#include "naming/patterns/PatternLibrary.h"

#include <gtest/gtest.h>

using namespace pel;

namespace {

// Checks the places rename suggestions come from: the built-in library, patterns pasted from other
// tools, rules inferred from before/after examples, and rules read from a plain description. Each
// source returns a list of suggestions carrying a label, a rule and a confidence, and the tests
// compare these exactly, so changing a label's wording or an entry's order breaks them. A
// confidence of 0 marks a suggestion that is shown but cannot be applied. Where the rule's text
// alone proves little, the test runs the rule on a file name. The helper here reduces a list to
// its labels so that a whole ranking can be compared at once.
QStringList labels(const QList<PatternSuggestion>& list)
{
    QStringList out;
    for (const auto& s : list)
        out.append(s.label);
    return out;
}

// Adds the straight double quotes that the labels put around quoted text, so expected labels can
// be built without escaped quotes.
QString q(const char* s)
{
    return QLatin1Char('"') + QString::fromUtf8(s) + QLatin1Char('"');
}

}  // namespace

TEST(PatternLibrary, EntriesAndCategories)
{
    // The total is exact, so adding or dropping a library entry means changing this number too.
    EXPECT_EQ(PatternLibrary::entries().size(), 34);
    // Walks the enum itself, so a new category fails here until it has at least three entries.
    for (PatternCategory c : enumValues<PatternCategory>()) {
        const auto list = PatternLibrary::forCategory(c);
        EXPECT_GE(list.size(), 3) << patternCategoryLabel(c).toStdString();
        for (const auto& s : list) {
            EXPECT_EQ(s.category, c);
            EXPECT_EQ(s.source, "local");
        }
    }
    const auto general = PatternLibrary::forCategory(PatternCategory::general);
    // `first()` pins the position as well as the content: this entry has to stay at the head of
    // its category.
    EXPECT_EQ(general.first().label, "Add sequential number prefix");
    EXPECT_DOUBLE_EQ(general.first().confidence, 0.9);
    EXPECT_EQ(general.first().rule.replacement, "{counter:3:1} - {name}{ext}");
    EXPECT_EQ(general.first().rule.scope, RenameRuleScope::fullName);
    // Patterns that need values the engine never has cannot be applied.
    for (const auto& s : PatternLibrary::forCategory(PatternCategory::plex))
        EXPECT_DOUBLE_EQ(s.confidence, 0.0) << s.label.toStdString();
    // Entries are addressed by position. The zero at index 2 next to 0.9 at index 0 shows that
    // confidence is set per entry within a category, not for the category as a whole.
    const auto tv = PatternLibrary::forCategory(PatternCategory::tv);
    EXPECT_EQ(tv[2].label, "Extract season number from filename to folder");
    EXPECT_EQ(tv[2].rule.destinationTemplate, "{parent}/Season {meta:season}/");
    EXPECT_DOUBLE_EQ(tv[2].confidence, 0.0);
    EXPECT_DOUBLE_EQ(tv[0].confidence, 0.9);
}

TEST(PatternLibrary, KeywordRanking)
{
    auto ranked = PatternLibrary::rankByKeywords(QStringLiteral("add a 3-digit number prefix to each file"));
    // Stops the test here on a wrong count, because the lines below index into the list.
    ASSERT_EQ(ranked.size(), 5);
    EXPECT_EQ(labels(ranked),
              (QStringList{"Add sequential number prefix", "Add sequential number suffix", "Add today's date as prefix",
                           "Prefix with file's modified date", "Track number + artist - title (from metadata)"}));
    // The top confidence is 1.0 and the runner-up gets 0.52. The scores noted further down, 39 and
    // 13, fit score / 25 capped at 1: 39 / 25 is over the cap and 13 / 25 = 0.52.
    EXPECT_DOUBLE_EQ(ranked[0].confidence, 1.0);
    EXPECT_DOUBLE_EQ(ranked[1].confidence, 0.52);
    // Keyword results come back without a category, unlike those of `forCategory`, which carry the
    // one asked for.
    EXPECT_FALSE(ranked[0].category.has_value());

    ranked = PatternLibrary::rankByKeywords(QStringLiteral("replace underscores with spaces"));
    ASSERT_GE(ranked.size(), 4);
    // Compares the first four places only, so further weak matches may follow without breaking the
    // test.
    EXPECT_EQ(labels(ranked).mid(0, 4),
              (QStringList{"Replace underscores with spaces", "Replace spaces with underscores", "Remove extra spaces",
                           "Clean movie filename: dots to spaces, keep title + year"}));
    EXPECT_DOUBLE_EQ(ranked[0].confidence, 1.0);   // 39
    EXPECT_DOUBLE_EQ(ranked[2].confidence, 0.52);  // 13

    // A text that hits no keyword gives an empty list, not a list of entries with confidence 0.
    EXPECT_TRUE(PatternLibrary::rankByKeywords(QStringLiteral("zzz qqq")).isEmpty());
    // "tv" is too short to be a word but still a keyword hit; sXXeXX never matches lower case.
    ranked = PatternLibrary::rankByKeywords(QStringLiteral("tv"));
    EXPECT_FALSE(ranked.isEmpty());
    EXPECT_DOUBLE_EQ(ranked[0].confidence, 0.4);
    // Passes in two ways: nothing matched at all, or something matched but the S##E## entry is not
    // among it.
    EXPECT_TRUE(PatternLibrary::rankByKeywords(QStringLiteral("sxxexx")).isEmpty() ||
                !labels(PatternLibrary::rankByKeywords(QStringLiteral("sxxexx")))
                     .contains("Normalize to S##E## format (e.g. s1e5 \u2192 S01E05)"));
}

TEST(PatternImport, Forms)
{
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
    };
    // Covers labelled pairs, sed-style commands, two pasted lines and arrows. The character after
    // `s` is the delimiter, so `s#a/b#c#` can hold a slash in its pattern. With pasted lines the
    // first is the pattern, the second the replacement, and a third is dropped. References are
    // rewritten in the replacement, `\1` to `{$1}`, while the pattern keeps its backslashes.
    const Case cases[] = {
        {"Find: (.*)\\.(\\w+)$  Replace: $1_backup.$2", "(.*)\\.(\\w+)$", "{$1}_backup.{$2}"},
        {"find:x replace:y", "x", "y"},
        {"Regex: ^(\\d+) Replacement: \\1", "^(\\d+)", "{$1}"},
        {"s/foo/bar/g", "foo", "bar"},
        {"s#a/b#c#", "a/b", "c"},
        {"  use s/x/y/ please", "x", "y"},
        {"(\\d+)_(.+)\n$2 - $1\nignored", "(\\d+)_(.+)", "{$2} - {$1}"},
        {"old -> new", "old", "new"},
        {"a -> {$1}", "a", "{$1}"},
    };
    for (const Case& c : cases) {
        const auto r = importPattern(QString::fromUtf8(c.text));
        // Has to be an ASSERT: the checks below dereference the rule.
        ASSERT_TRUE(r.rule.has_value()) << c.text;
        EXPECT_FALSE(r.message.has_value());
        EXPECT_EQ(r.rule->pattern, QString::fromUtf8(c.pattern)) << c.text;
        EXPECT_EQ(r.rule->replacement, QString::fromUtf8(c.replacement)) << c.text;
        EXPECT_EQ(r.rule->type, RenameRuleType::regexReplace);
        EXPECT_EQ(r.rule->scope, RenameRuleScope::filenameOnly);
        EXPECT_TRUE(r.rule->caseSensitive);
        // Holds for `s/foo/bar/g` and for `s/x/y/` alike, so leaving out the `g` flag does not
        // limit the rule to the first match.
        EXPECT_FALSE(r.rule->firstMatchOnly);
        EXPECT_EQ(r.source, "imported");
    }
    // Blank lines count as no input and get their own message, separate from the one for text that
    // could not be understood.
    EXPECT_EQ(importPattern(QStringLiteral(" \n \n")).message, "Paste a pattern from another tool.");
    const QString cannot = QStringLiteral(
        "Could not detect a Find/Replace or pattern/replacement. Try: \"Find: (.*) "
        "Replace: $1_backup\" or paste two lines (pattern, then replacement).");
    // An arrow with nothing on its left has no pattern to search for, so it is refused like a lone
    // word.
    EXPECT_EQ(importPattern(QStringLiteral("-> new")).message, cannot);
    EXPECT_EQ(importPattern(QStringLiteral("justoneword")).message, cannot);
    EXPECT_FALSE(importPattern(QStringLiteral("justoneword")).rule.has_value());
}

TEST(PatternImport, GroupReferences)
{
    // A reference takes a single digit, so `$12` means group 1 followed by a literal 2.
    EXPECT_EQ(convertGroupReferences(QStringLiteral("$12")), "{$1}2");
    EXPECT_EQ(convertGroupReferences(QStringLiteral("\\2-$1")), "{$2}-{$1}");
    // `$0` and `$$` are not group references here and pass through unchanged.
    EXPECT_EQ(convertGroupReferences(QStringLiteral("$0 $$")), "$0 $$");
    // Already in the rules' form: left as written.
    EXPECT_EQ(convertGroupReferences(QStringLiteral("{$1} - {$2}")), "{$1} - {$2}");
}

TEST(PatternImport, Flattening)
{
    // This regex has one capture group between a lookbehind and a lookahead, plus a character
    // class of separators. The class becomes a rule of its own that turns runs of separators into
    // a space. The second rule keeps the middle and puts `\b` where the lookarounds stood, with
    // the lower confidence of 0.4.
    auto s = flattenRegex(QStringLiteral("(?<=\\d{4})[._-](.+?)(?=\\.\\w{3,4}$)"));
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0].label, "Replace separator characters with space");
    EXPECT_EQ(s[0].rule.pattern, "[._\\-]+");
    EXPECT_EQ(s[0].rule.replacement, " ");
    EXPECT_DOUBLE_EQ(s[0].confidence, 0.7);
    EXPECT_EQ(s[1].rule.pattern, "\\b[._-](.+?)\\b");
    EXPECT_EQ(s[1].rule.replacement, "{$1}");
    EXPECT_DOUBLE_EQ(s[1].confidence, 0.4);

    // Parentheses written with a backslash are counted too, so both strings report three groups,
    // and the suggested rule keeps the regex as it was given.
    for (const char* three : {"(a)(b)(c)", "\\(x\\)\\(y\\)\\(z\\)"}) {
        s = flattenRegex(QString::fromUtf8(three));
        ASSERT_EQ(s.size(), 1) << three;
        EXPECT_EQ(s[0].label,
                  "This regex has 3 capture groups. Consider breaking it into 3 separate rules, each "
                  "handling one capture group.");
        EXPECT_DOUBLE_EQ(s[0].confidence, 0.5);
        EXPECT_EQ(s[0].rule.pattern, QString::fromUtf8(three));
    }
    // With nothing to simplify, the caller still gets one low-confidence suggestion, not an empty
    // list.
    s = flattenRegex(QStringLiteral("\\d+"));
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].label, "This regex looks reasonably simple already.");
    EXPECT_DOUBLE_EQ(s[0].confidence, 0.3);
    EXPECT_EQ(s[0].source, "local");
}

TEST(ExampleRules, Detectors)
{
    using E = RenameExample;
    // The joining word stays in place while the parts around it trade sides. The extension takes
    // no part: it is absent from the pattern.
    auto s = suggestFromExamples({E("Tom and Jerry.mkv", "Jerry and Tom.mkv")});
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].label, QStringLiteral("Swap segments around ") + q("and"));
    EXPECT_EQ(s[0].rule.pattern, "(.+?) and (.+)");
    EXPECT_EQ(s[0].rule.replacement, "{$2} and {$1}");
    EXPECT_EQ(s[0].source, "structural_diff");
    EXPECT_DOUBLE_EQ(s[0].confidence, 0.9);

    // One example can support several readings: here a swap around a space, and a leading number
    // moved to the end.
    s = compareExamples({E("2020 Title", "Title 2020")});
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0].label, QStringLiteral("Swap segments around \"\""));
    EXPECT_EQ(s[0].rule.pattern, "(.+?) (.+)");
    EXPECT_EQ(s[0].rule.replacement, "{$2} {$1}");
    EXPECT_EQ(s[1].label, QStringLiteral("Move ") + q("2020") + QStringLiteral(" from beginning to end"));
    // `\s*` swallows the space after the number, so the group captures just `Title`, and the
    // replacement supplies the new space itself.
    EXPECT_EQ(s[1].rule.pattern, "^2020\\s*(.*)");
    EXPECT_EQ(s[1].rule.replacement, "{$1} 2020");
    // Applying the move does what the example shows.
    EXPECT_EQ(s[1].rule.apply(QStringLiteral("2020 Title.mkv")), "Title 2020.mkv");

    // When no detector accepts the pair, a single placeholder with confidence 0 carries the advice
    // as its label.
    s = suggestFromExamples({E("Smith - Sam", "Sam - Smith")});
    ASSERT_EQ(s.size(), 1);
    EXPECT_DOUBLE_EQ(s[0].confidence, 0.0);
    EXPECT_EQ(s[0].label, "Could not infer a pattern \u2014 try the LLM engine or describe the rename in words.");

    // Both readings fit this pair but differ on other names: the insert is tied to offset 4, the
    // length of `Show`, while the suffix follows the end of the name.
    s = suggestFromExamples({E("Show", "Show HD")});
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0].label, QStringLiteral("Insert ") + q(" HD") + QStringLiteral(" at position 4"));
    EXPECT_EQ(s[0].rule.type, RenameRuleType::insert);
    EXPECT_EQ(s[0].rule.position, 4);
    EXPECT_EQ(s[1].label, QStringLiteral("Add suffix ") + q("HD"));
    // The rule covers the full name, so its template has to write `{ext}` back itself.
    EXPECT_EQ(s[1].rule.replacement, "{name} HD{ext}");
    EXPECT_EQ(s[1].rule.scope, RenameRuleScope::fullName);

    // One pair is not enough to infer this separator change, but two agreeing pairs are. The
    // lowercase suggestion appears in both results because the new names are already lower case.
    s = suggestFromExamples({E("a_b", "a-b")});
    EXPECT_EQ(labels(s), QStringList{"Convert to lowercase"});
    s = suggestFromExamples({E("a_b", "a-b"), E("c_d", "c-d")});
    EXPECT_EQ(labels(s), (QStringList{QStringLiteral("Replace ") + q("_") + QStringLiteral(" with ") + q("-"),
                                      QStringLiteral("Convert to lowercase")}));

    s = suggestFromExamples({E("My Movie", "my movie")});
    EXPECT_TRUE(labels(s).contains("Convert to lowercase"));
    EXPECT_FALSE(labels(s).contains("Convert to Title Case"));
    // Digits have no case, so `2021` equals both its lower-case and upper-case forms, and both
    // suggestions appear.
    s = suggestFromExamples({E("2020", "2021")});
    EXPECT_TRUE(labels(s).contains("Convert to lowercase"));
    EXPECT_TRUE(labels(s).contains("Convert to UPPERCASE"));

    s = suggestFromExamples({E("The.Show.S01E01.mkv", "The Show S01E01.mkv")});
    EXPECT_TRUE(labels(s).contains("Replace dots with spaces"));
    s = suggestFromExamples({E("my file", "My File")});
    EXPECT_TRUE(labels(s).contains("Convert to Title Case"));
    s = suggestFromExamples({E("a b", "a_b"), E("c d", "c_d")});
    EXPECT_TRUE(labels(s).contains("Replace spaces with underscores"));

    s = suggestFromExamples({E("clip", "Holiday clip"), E("beach", "Holiday beach")});
    EXPECT_TRUE(labels(s).contains(QStringLiteral("Add prefix ") + q("Holiday")));
    // A prefix has to be shared by the examples; `A` and `B` differ. Joining the labels lets one
    // substring search cover the whole list.
    s = suggestFromExamples({E("clip", "A clip"), E("beach", "B beach")});
    EXPECT_FALSE(labels(s).join('|').contains("Add prefix"));

    s = suggestFromExamples({E("a", "a")});
    EXPECT_EQ(labels(s), QStringList{"Convert to lowercase"});
    // `aB` is neither lower, upper nor title case, and nothing changed, so only the placeholder is
    // left.
    s = suggestFromExamples({E("aB", "aB")});
    EXPECT_EQ(s.size(), 1);
    EXPECT_DOUBLE_EQ(s[0].confidence, 0.0);
    // No examples at all gives an empty list, without the placeholder.
    EXPECT_TRUE(suggestFromExamples({}).isEmpty());

    s = compareExamples({E("Film sample", "Film"), E("Clip sample", "Clip")});
    EXPECT_TRUE(labels(s).contains(QStringLiteral("Remove ") + q(" sample")));
    s = compareExamples({E("abc.hidden", "abc")});
    EXPECT_TRUE(labels(s).isEmpty());  // names agree: ".hidden" is an extension here
}

TEST(DescriptionRules, Phrases)
{
    // The text comes out in lower case, so `HD` in the description ends up as `hd` in both label
    // and rule.
    auto s = suggestFromDescription(QStringLiteral("Add HD to the end"));
    ASSERT_FALSE(s.isEmpty());
    EXPECT_EQ(s[0].label, QStringLiteral("Append ") + q("hd") + QStringLiteral(" to the end"));
    EXPECT_EQ(s[0].rule.replacement, "{name} hd{ext}");
    EXPECT_EQ(s[0].rule.apply(QStringLiteral("abc.mkv")), "abc hd.mkv");
    EXPECT_EQ(s[0].source, "intent");

    s = parseDescriptionPhrases(QStringLiteral("prepend new to the start"));
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].rule.type, RenameRuleType::insert);
    // Prepending adds a trailing space to part the new word from the name, whereas inserting at a
    // numbered position, below, uses the text exactly as given.
    EXPECT_EQ(s[0].rule.replacement, "new ");
    EXPECT_EQ(s[0].rule.position, 0);

    s = parseDescriptionPhrases(QStringLiteral("insert 01 at position 3"));
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].label, QStringLiteral("Insert ") + q("01") + QStringLiteral(" at position 3"));
    EXPECT_EQ(s[0].rule.position, 3);
    EXPECT_EQ(s[0].rule.replacement, "01");

    // `from the name` only says where to look and does not become part of the pattern.
    s = parseDescriptionPhrases(QStringLiteral("remove sample from the name"));
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].label, QStringLiteral("Remove ") + q("sample"));
    EXPECT_EQ(s[0].rule.pattern, "sample");

    // The phrase is read word for word and comes first; the matching library entry follows it.
    s = suggestFromDescription(QStringLiteral("replace dots with spaces"));
    ASSERT_GE(s.size(), 2);
    EXPECT_EQ(s[0].rule.pattern, "dots");
    EXPECT_EQ(s[0].rule.replacement, "spaces");
    EXPECT_DOUBLE_EQ(s[0].confidence, 0.9);
    EXPECT_EQ(s[1].label, "Replace underscores with spaces");

    s = parseDescriptionPhrases(QStringLiteral("swap artist and title"));
    ASSERT_EQ(s.size(), 1);
    // The middle group keeps whatever stands between the two words, so `artist - title` turns into
    // `title - artist`.
    EXPECT_EQ(s[0].rule.pattern, "(artist)(.*?)(title)");
    EXPECT_EQ(s[0].rule.replacement, "{$3}{$2}{$1}");

    s = parseDescriptionPhrases(QStringLiteral("move the year to the end"));
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].label, QStringLiteral("Move ") + q("the year") + QStringLiteral(" to the end"));

    s = parseDescriptionPhrases(QStringLiteral("add the year"));
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].label, "Add year from metadata to filename");
    EXPECT_DOUBLE_EQ(s[0].confidence, 0.0);  // no {year} value exists

    s = parseDescriptionPhrases(QStringLiteral("output hd at the end"));
    ASSERT_FALSE(s.isEmpty());
    EXPECT_EQ(s[0].label, QStringLiteral("Append ") + q("hd") + QStringLiteral(" to the end"));

    // The phrasing decides: `in the middle` is not recognised, `at the middle` is.
    s = parseDescriptionPhrases(QStringLiteral("put x in the middle"));
    EXPECT_TRUE(s.isEmpty());
    s = parseDescriptionPhrases(QStringLiteral("put x at the middle"));
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].rule.apply(QStringLiteral("abcd.mkv")), "a x bcd.mkv");

    EXPECT_TRUE(suggestFromDescription(QStringLiteral("   ")).isEmpty());
    EXPECT_TRUE(suggestFromDescription(QStringLiteral("qqq zzz")).isEmpty());
    // Special characters in a phrase are matched literally.
    s = parseDescriptionPhrases(QStringLiteral("remove (1)"));
    ASSERT_EQ(s.size(), 1);
    // Just the matched `(1)` goes; the space before it stays, which is why the result has a blank
    // before the extension.
    EXPECT_EQ(s[0].rule.apply(QStringLiteral("clip (1).mkv")), "clip .mkv");
}

TEST(PatternLibrary, PadWithTextIsAPlaceholder)
{
    TemplateContext ctx;
    ctx.text = QStringLiteral("song.mp3");
    // A second argument is padded with zeros to the width, 7 to `007`. Without one, `{pad:4}`
    // renders the name without its extension.
    EXPECT_EQ(renderTemplate(QStringLiteral("{pad:3:7} {pad:4}"), ctx), "007 song");
    // The inner tag is resolved before padding, so the counter's 1 becomes `01`.
    EXPECT_EQ(renderTemplate(QStringLiteral("{pad:2:{counter}}-{name}"), ctx), "01-song");
}
