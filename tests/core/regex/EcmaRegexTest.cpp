// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/regex/EcmaRegex.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrent>

#include <numeric>
#include <vector>

using pel::EcmaMatch;
using pel::EcmaRegex;

namespace {

// QString::fromUtf16 would drop a leading U+FEFF as a byte-order mark.
QString qs(const char16_t* text)
{
    // The length stops at the first zero unit, so a text with an embedded NUL cannot pass through
    // here and needs an explicit length. Unpaired surrogates are kept as they stand.
    return QString(reinterpret_cast<const QChar*>(text), qsizetype(std::char_traits<char16_t>::length(text)));
}

// A pattern and flags that must fail to compile. The rows are UTF-16 literals, the unit that
// QString and the dialect count in.
struct Refused {
    const char16_t* pattern;
    const char* flags;
};

// Syntax PCRE2 accepts that the dialect does not (and plain dialect errors).
TEST(EcmaRegexSyntax, RefusesWhatTheDialectLacks)
{
    // Several rows are refused for a reason other than their first look. The [[:alpha:]] row
    // carries the flag x, which a plain "a" is refused with too, and "gg" repeats a flag. Group
    // references are checked against the whole pattern: (a)\2 names a second group that does not
    // exist, while \1(a), which refers forward, is accepted in the semantics table.
    const Refused cases[] = {
        {u"(?P<n>a)", ""},
        {u"(?>a+)", ""},
        {u"a++", ""},
        {u"a*+", ""},
        {u"a?+", ""},
        {u"a{2}+", ""},
        {u"(?i)a", ""},
        {u"(?i:a)", ""},
        {u"\\Aabc", ""},
        {u"abc\\Z", ""},
        {u"abc\\z", ""},
        {u"(?R)", ""},
        {u"a(?1)", ""},
        {u"\\Q.\\E", ""},
        {u"\\p{L}", ""},
        {u"\\h", ""},
        {u"\\G", ""},
        {u"\\e", ""},
        {u"[[:alpha:]]", "x"},
        {u"(?#c)", ""},
        {u"*a", ""},
        {u"a**", ""},
        {u"{2}", ""},
        {u"(", ""},
        {u")", ""},
        {u"[a", ""},
        {u"[z-a]", ""},
        {u"a{3,1}", ""},
        {u"\\1", ""},
        {u"(a)\\2", ""},
        {u"\\k<n>", ""},
        {u"(?<n>a)\\k<m>", ""},
        {u"(?<n>a)(?<n>b)", ""},
        {u"\\x4", ""},
        {u"\\u12", ""},
        {u"\\c1", ""},
        {u"[\\d-z]", ""},
        {u"\\01", ""},
        {u"^*", ""},
        {u"\\b+", ""},
        {u"(?<=a)*", ""},
        {u"\\", ""},
        {u"a", "gg"},
        {u"a", "x"},
        {u"(*UTF)a", ""},
    };
    for (const Refused& c : cases) {
        const QString pattern = qs(c.pattern);
        const EcmaRegex re(pattern, QString::fromLatin1(c.flags));
        EXPECT_FALSE(re.isValid()) << pattern.toStdString() << " /" << c.flags;
        // The error text is only looked at for a refused pattern, so a wrongly accepted row gives
        // one failure instead of three.
        if (!re.isValid()) {
            EXPECT_FALSE(re.errorString().isEmpty()) << pattern.toStdString();
            // An invalid expression can still be asked and answers no match, so callers need not
            // check isValid first to get a defined result.
            EXPECT_FALSE(re.test(QStringLiteral("aaa")));
        }
    }
}

// One search: the pattern, its flags, the text and whether a match is found anywhere in it. Only a
// pattern anchored with ^ and $ speaks for the whole text.
struct Case {
    const char16_t* pattern;
    const char* flags;
    const char16_t* subject;
    bool matches;
    // Left null when only the yes or no matters. A given value also pins down how much is taken:
    // a{2,3} on "aaaa" must give "aaa", and the lazy a{2,}? just "aa".
    const char16_t* whole = nullptr;  // expected whole match when given
};

// Each row is a place where PCRE2's defaults differ from the dialect, checked
// against what a JavaScript engine answers.
TEST(EcmaRegexSemantics, DialectDifferences)
{
    // Without u a character is one UTF-16 unit: U+1F600 is stored as D83D DE00, so ^.$ fails on it
    // and ^..$ matches. A group that took no part matches empty: for (a)|\1b on "b" the first
    // branch fails, then \1 takes nothing and b matches. Case folding never crosses from beyond
    // ASCII onto ASCII here, so k with i does not find U+212A; the Unicode table expects the
    // opposite for \w with both flags.
    const Case cases[] = {
        // [^] is any unit, [] is nothing
        {u"a[^]b", "", u"a\nb", true},
        {u"a[]b", "", u"ab", false},
        {u"[]", "", u"", false},
        {u"[^]*", "", u"x\ny", true, u"x\ny"},
        // \uXXXX and \xHH
        {u"\\u00e9", "", u"caf\u00e9", true},
        {u"\\x41", "", u"A", true},
        {u"[\\u0041-\\u0043]+", "", u"ABCD", true, u"ABC"},
        {u"\\u{1F600}", "u", u"\U0001F600", true},
        // \s is the dialect's white space and line terminators
        {u"^\\s$", "", u"\u00a0", true},
        {u"^\\s$", "", u"\ufeff", true},
        {u"^\\s$", "", u"\u2028", true},
        {u"^\\s$", "", u"\u2029", true},
        {u"^\\s$", "", u"\u3000", true},
        {u"^\\s$", "", u"\u1680", true},
        {u"^\\s$", "", u"\u2007", true},
        {u"^\\s$", "", u"\u202f", true},
        {u"^\\s$", "", u"\u205f", true},
        {u"^\\s$", "", u"\u000b", true},
        {u"^\\s$", "", u"\u0085", false},
        {u"^\\S$", "", u"\u00a0", false},
        {u"^[\\s]$", "", u"\u3000", true},
        {u"^[^\\s]$", "", u"\u3000", false},
        // $ without m is the very end, not before a final newline
        {u"abc$", "", u"abc\n", false},
        {u"abc$", "m", u"abc\n", true},
        {u"^b", "m", u"a\r\nb", true},
        {u"^b", "m", u"a\u2028b", true},
        {u"a$", "m", u"a\u2029b", true},
        {u"^b", "", u"a\nb", false},
        // . stops at all four line terminators unless s
        {u"a.b", "", u"a\nb", false},
        {u"a.b", "", u"a\rb", false},
        {u"a.b", "", u"a\u2028b", false},
        {u"a.b", "", u"a\u2029b", false},
        {u"a.b", "", u"a\u0085b", true},
        {u"a.b", "s", u"a\nb", true},
        // one character is one UTF-16 unit
        {u"^.$", "", u"\U0001F600", false},
        {u"^..$", "", u"\U0001F600", true},
        // \d \w \b are ASCII only
        {u"\\d", "", u"\u0663", false},
        {u"\\w", "", u"\u00e9", false},
        {u"\\w", "i", u"\u017f", false},
        {u"\\w", "i", u"\u212a", false},
        {u"\\W", "i", u"k", false},
        {u"\\W", "i", u"s", false},
        {u"[\\W]", "i", u"S", false},
        {u"[^\\W]", "i", u"k", true},
        {u"\\bcaf", "", u"\u00e9caf", true},
        {u"caf\\b", "", u"caf\u00e9", true},
        {u"a\\Bb", "", u"ab", true},
        {u"a\\B", "", u"a ", false},
        {u"[\\b]", "", u"\b", true},
        // case folding beyond ASCII under i
        {u"\u00e9T\u00c9", "i", u"\u00c9t\u00e9", true},
        {u"\u0434", "i", u"\u0414", true},
        {u"[a-z]+", "i", u"ABC", true, u"ABC"},
        {u"[^a]", "i", u"A", false},
        // outside Unicode mode nothing beyond ASCII folds onto ASCII
        {u"s", "i", u"\u017f", false},
        {u"\\u017f", "i", u"s", false},
        {u"k", "i", u"\u212a", false},
        {u"[a-z]", "i", u"\u212a", false},
        {u"\\u212a", "i", u"k", false},
        {u"\u00e5", "i", u"\u212b", false},
        {u"\u00df", "i", u"\u1e9e", false},
        {u"\u00b5", "i", u"\u03bc", true},
        {u"[\u00e0-\u00ff]+", "i", u"\u00c0\u00c9", true, u"\u00c0\u00c9"},
        // backreferences, including ones that did not take part (match empty)
        {u"(a)\\1", "", u"aa", true},
        {u"(a)|\\1b", "", u"b", true, u"b"},
        {u"\\1(a)", "", u"a", true, u"a"},
        {u"(a)\\1", "i", u"aA", true},
        {u"(?<q>['\"]).*?\\k<q>", "", u"say \"hi\" now", true, u"\"hi\""},
        // lookbehind and lookahead
        {u"(?<=\\$)\\d+", "", u"cost $42", true, u"42"},
        {u"(?<!\\$)\\b\\d+", "", u"$42 17", true, u"17"},
        {u"\\d+(?=px)", "", u"12em 30px", true, u"30"},
        {u"(?=a)*b", "", u"b", true},
        // literal ] } { where they cannot be syntax
        {u"]", "", u"a]", true},
        {u"a{", "", u"a{", true},
        {u"a{1,x}", "", u"a{1,x}", true},
        {u"}", "", u"}", true},
        // quantifiers, lazy and counted
        {u"a{2,3}", "", u"aaaa", true, u"aaa"},
        {u"a{2,}?", "", u"aaaa", true, u"aa"},
        {u"<.+?>", "", u"<a><b>", true, u"<a>"},
        // identity escapes of punctuation
        {u"\\/\\-\\:\\ ", "", u"/-: ", true},
        {u"\\cJ", "", u"\n", true},
        // flags y and g
        {u"b", "y", u"ab", false},
        {u"a", "gimsuy", u"a", true},
    };
    for (const Case& c : cases) {
        const QString pattern = qs(c.pattern);
        const QString subject = qs(c.subject);
        const EcmaRegex re(pattern, QString::fromLatin1(c.flags));
        // A row that should compile but does not ends the whole test here, as its match result
        // would mean nothing.
        ASSERT_TRUE(re.isValid()) << pattern.toStdString() << ": " << re.errorString().toStdString();
        const EcmaMatch m = re.match(subject);
        // Subtracting the start of the array from the row's address gives its index, which helps
        // where two rows share the same pattern.
        EXPECT_EQ(m.matched, c.matches) << "row " << (&c - cases) << ": " << pattern.toStdString() << " /" << c.flags
                                        << " on " << subject.toStdString();
        // A missing match is already reported above, so comparing its text would only repeat the
        // failure.
        if (c.whole && m.matched) {
            EXPECT_EQ(m.captured(0), qs(c.whole)) << pattern.toStdString();
        }
    }
    // Stands apart from the table because the subject holds a NUL, at which qs would stop. The
    // length 3 is given by hand, and \0 followed by b is the NUL escape and not an octal one.
    EXPECT_TRUE(EcmaRegex(QStringLiteral("a\\0b")).test(QString::fromUtf16(u"a\0b", 3)));
}

// PCRE2 needs a bounded length inside a lookbehind; such a pattern gets a
// clear error instead of a different meaning.
TEST(EcmaRegexSyntax, UnboundedLookbehindIsAnError)
{
    // a+ has no upper length, so it cannot be given the bound that the lookbehind needs. The text
    // must name the lookbehind so that the user learns which part to change.
    const EcmaRegex re(QStringLiteral("(?<=a+)b"));
    EXPECT_FALSE(re.isValid());
    EXPECT_TRUE(re.errorString().contains(QStringLiteral("lookbehind"))) << re.errorString().toStdString();
}

// Unicode mode: code points, property escapes, and the stricter syntax.
TEST(EcmaRegexUnicode, CodePointsAndProperties)
{
    const Case cases[] = {
        {u"^.$", "u", u"\U0001F600", true},
        {u"^[^a]$", "u", u"\U0001F600", true},
        {u"^\\uD83D\\uDE00$", "u", u"\U0001F600", true},
        {u"^\\u{1F600}+$", "u", u"\U0001F600\U0001F600", true},
        {u"^[\U0001F600-\U0001F64F]$", "u", u"\U0001F610", true},
        {u"[\\u2600-\\u27bf\\ufe0f\\u20e3]|[\\u{1f000}-\\u{1faff}]|[\\u{e0020}-\\u{e007f}]", "u", u"ok \U0001F44D",
         true, u"\U0001F44D"},
        {u"\\p{L}+", "u", u"12 \u00c9t\u00e9 34", true, u"\u00c9t\u00e9"},
        {u"\\p{Letter}", "u", u"\u0416", true},
        {u"\\p{gc=Lu}", "u", u"a", false},
        {u"\\p{General_Category=Uppercase_Letter}", "u", u"A", true},
        {u"\\p{Nd}", "u", u"\u0663", true},
        {u"\\P{L}", "u", u"a", false},
        {u"\\p{Assigned}", "u", u"a", true},
        {u"(?=\\p{L})\\P{Script=Latin}", "u", u"abc\u00e9", false},
        {u"(?=\\p{L})\\P{Script=Latin}", "u", u"abc\u0416", true, u"\u0416"},
        {u"\\p{sc=Greek}", "u", u"\u03b1", true},
        {u"\\p{Script_Extensions=Latin}", "u", u"a", true},
        {u"\\p{Emoji_Presentation}", "u", u"\U0001F600", true},
        // \w with u and i takes in U+017F and U+212A, and \W then leaves them out
        {u"\\w", "ui", u"\u017f", true},
        {u"\\w", "ui", u"\u212a", true},
        {u"\\W", "ui", u"k", false},
        {u"\\W", "ui", u"\u212a", false},
        {u"\\u0434", "ui", u"\u0414", true},
        {u"\u00df", "ui", u"\u1e9e", true},
        // an unpaired surrogate in the text never matches, and does not stop the search
        {u"b", "u",
         u"a\xd800"
         u"b",
         true},
        {u"[\\-]", "u", u"-", true},
        {u"\\/\\.", "u", u"/.", true},
    };
    for (const Case& c : cases) {
        const QString pattern = qs(c.pattern);
        const EcmaRegex re(pattern, QString::fromLatin1(c.flags));
        ASSERT_TRUE(re.isValid()) << pattern.toStdString() << ": " << re.errorString().toStdString();
        const EcmaMatch m = re.match(qs(c.subject));
        EXPECT_EQ(m.matched, c.matches) << "row " << (&c - cases) << ": " << pattern.toStdString();
        if (c.whole && m.matched) {
            EXPECT_EQ(m.captured(0), qs(c.whole)) << pattern.toStdString();
        }
    }

    const Refused refused[] = {
        {u"\\p{L}", ""},  {u"\\p{Latin}", "u"},  {u"\\p{Nope}", "u"}, {u"\\p{Script=Nope}", "u"},
        {u"\\p{L", "u"},  {u"\\-", "u"},         {u"\\:", "u"},       {u"\\a", "u"},
        {u"]", "u"},      {u"{", "u"},           {u"a{1", "u"},       {u"}", "u"},
        {u"(?=a)*", "u"}, {u"\\u{110000}", "u"}, {u"\\u{}", "u"},
    };
    for (const Refused& c : refused) {
        const EcmaRegex re(qs(c.pattern), QString::fromLatin1(c.flags));
        EXPECT_FALSE(re.isValid()) << qs(c.pattern).toStdString() << " /" << c.flags;
    }

    // Removes whatever is neither a letter nor a number, as one would to build a comparison key.
    // Spaces, the dash, the colon and the exclamation mark go, while accented letters stay because
    // \p{L} is not limited to ASCII.
    const EcmaRegex key(QStringLiteral("[^\\p{L}\\p{N}]"), QStringLiteral("u"));
    ASSERT_TRUE(key.isValid()) << key.errorString().toStdString();
    EXPECT_EQ(key.replace(QStringLiteral("Am\u00e9lie \u2014 2020: \u00c5\u00c4!"), QString(), true),
              QStringLiteral("Am\u00e9lie2020\u00c5\u00c4"));
    // An empty pattern cuts between code points under u, so the emoji stays in one piece. The
    // split table has the same character without u, where it falls into its two surrogates.
    EXPECT_EQ(EcmaRegex(QString(), QStringLiteral("u")).split(qs(u"a\U0001F600")),
              (QStringList{QStringLiteral("a"), qs(u"\U0001F600")}));
    // x* matches empty at offset 0, and the next try must step over both units of the pair to
    // offset 2. Stepping by one unit would put a third dash inside the character.
    EXPECT_EQ(
        EcmaRegex(QStringLiteral("x*"), QStringLiteral("gu")).replace(qs(u"\U0001F600"), QStringLiteral("-"), true),
        qs(u"-\U0001F600-"));
}

// Expects a match and states the text of each group, the whole match first. It tells a group that
// matched nothing from one that took no part.
struct CaptureCase {
    const char16_t* pattern;
    const char* flags;
    const char16_t* subject;
    std::vector<const char16_t*> captures;  // nullptr: the group did not take part
};

// An iteration past the minimum that matches nothing fails in the dialect, and
// each iteration starts with its groups cleared; PCRE2 does neither. Captures
// and matches as a JavaScript engine gives them.
TEST(EcmaRegexSemantics, EmptyIterationsAndCaptures)
{
    // For (a*)* on "b" the only iteration would be empty and past the minimum of 0, so it fails:
    // the whole match is empty and group 1 took no part. For (a?){2,} on "a" the second iteration
    // is empty too but needed for the minimum, so it stands and leaves group 1 empty. For
    // (?:(a)|b)+ on "ab" the first iteration sets group 1, the second clears it and takes b, so it
    // ends unset.
    const CaptureCase cases[] = {
        {u"(a*)*", "", u"b", {u"", nullptr}},
        {u"(\\w*\\s*)+", "", u"ab cd", {u"ab cd", u"cd"}},
        {u"([^\\W]?"
         u"?)?",
         "",
         u"B",
         {u"B", u"B"}},
        {u"(a|)+b", "", u"aab", {u"aab", u"a"}},
        {u"(?:a|())+", "", u"aa", {u"aa", nullptr}},
        {u"(?:(b)|a?)+", "", u"ab", {u"ab", u"b"}},
        {u"(a*)+?b", "", u"aab", {u"aab", u"aa"}},
        {u"(a?){2,}", "", u"a", {u"a", u""}},
        {u"(\\s*)*x", "u", u"  x", {u"  x", u"  "}},
        // a backreference to a group that did not take part matches empty, also repeated
        {u"(a)?\\1+b", "", u"b", {u"b", nullptr}},
        {u"\\1{2,}(a)", "", u"a", {u"a", u"a"}},
        {u"(x)?(?:\\1)*y", "", u"y", {u"y", nullptr}},
        {u"(?<n>a)?\\k<n>{2}b", "i", u"B", {u"B", nullptr}},
        // each iteration of a repeated part clears the groups inside it
        {u"(?:(a)|b)+", "", u"ab", {u"ab", nullptr}},
        {u"(?:(a)|(b))+", "", u"ab", {u"ab", nullptr, u"b"}},
        {u"((a)|b)+", "", u"ab", {u"ab", u"b", nullptr}},
        {u"(?:(\\d+)x|E(\\d+))+", "", u"12xE5", {u"12xE5", nullptr, u"5"}},
        {u"(?:(a)|b){2}", "", u"ab", {u"ab", nullptr}},
        {u"(?:(a)|b)+?c", "i", u"abC", {u"abC", nullptr}},
        {u"(?:(a)|b|)+", "", u"ab", {u"ab", nullptr}},
    };
    for (const CaptureCase& c : cases) {
        const EcmaRegex re(qs(c.pattern), QString::fromLatin1(c.flags));
        ASSERT_TRUE(re.isValid()) << qs(c.pattern).toStdString() << ": " << re.errorString().toStdString();
        const EcmaMatch m = re.match(qs(c.subject));
        ASSERT_TRUE(m.matched) << qs(c.pattern).toStdString();
        // Group 0 is part of the list, so a pattern with two groups has three entries, also when
        // the last ones took no part.
        ASSERT_EQ(m.captures.size(), qsizetype(c.captures.size())) << qs(c.pattern).toStdString();
        for (size_t i = 0; i < c.captures.size(); ++i) {
            // A group that took no part has to be a null string with start -1. isNull is asked
            // because QString compares a null string equal to an empty one.
            if (c.captures[i] == nullptr) {
                EXPECT_TRUE(m.captures.at(i).isNull()) << qs(c.pattern).toStdString() << " group " << i;
                EXPECT_EQ(m.captureStarts.at(i), -1);
            } else {
                EXPECT_EQ(m.captures.at(i), qs(c.captures[i])) << qs(c.pattern).toStdString() << " group " << i;
            }
        }
    }
    // The iterations on "aab" take a, a and b. The last one clears x, so looking it up by name
    // must give null and not the "a" from the second.
    EXPECT_TRUE(EcmaRegex(QStringLiteral("(?:(?<x>a)|b)*"))
                    .match(QStringLiteral("aab"))
                    .captured(QStringLiteral("x"))
                    .isNull());
    // The copy made for the check keeps one number per group for replacements.
    EXPECT_EQ(EcmaRegex(QStringLiteral("(\\w*\\s*)+")).replace(QStringLiteral("ab cd"), QStringLiteral("[$1]"), false),
              QStringLiteral("[cd]"));
}

TEST(EcmaRegexMatch, CapturesOffsetsAndNamedGroups)
{
    // The name is matched lazily and stretches only until .S01E02 fits. The x group cannot match
    // at the dot that follows, so it stays unset while the group after it still takes that dot.
    const EcmaRegex re(QStringLiteral("(?<show>[\\w.]+?)\\.S(\\d{2})E(\\d{2})(x)?(\\.)?"));
    ASSERT_TRUE(re.isValid()) << re.errorString().toStdString();
    const EcmaMatch m = re.match(QStringLiteral("The.Show.S01E02.mkv"));
    ASSERT_TRUE(m.matched);
    EXPECT_EQ(m.start, 0);
    // The end is one past the last unit: "The.Show" fills 0 to 7, ".S01E02" fills 8 to 14 and the
    // final dot is at 15. The episode digits, group 3, therefore start at 13.
    EXPECT_EQ(m.end, 16);
    // The whole match plus five groups, including the optional one that took no part.
    ASSERT_EQ(m.captures.size(), 6);
    EXPECT_EQ(m.captured(1), QStringLiteral("The.Show"));
    EXPECT_EQ(m.captured(QStringLiteral("show")), QStringLiteral("The.Show"));
    EXPECT_EQ(m.captured(2), QStringLiteral("01"));
    EXPECT_TRUE(m.captured(4).isNull());
    EXPECT_EQ(m.captureStarts.at(4), -1);
    EXPECT_EQ(m.captureStarts.at(3), 13);
    EXPECT_EQ(m.captured(5), QStringLiteral("."));

    // The counterpart to group 4 above: b* took part and matched nothing, so the capture is empty
    // but not null.
    const EcmaMatch empty = EcmaRegex(QStringLiteral("a(b*)")).match(QStringLiteral("a"));
    ASSERT_TRUE(empty.matched);
    EXPECT_FALSE(empty.captured(1).isNull());
    EXPECT_TRUE(empty.captured(1).isEmpty());

    // match(from) finds the first match at or after the offset
    const EcmaRegex digits(QStringLiteral("\\d+"));
    // Offset 2 is the space, so the match begins at 3. Positions are counted from the start of the
    // text and not from the offset.
    const EcmaMatch later = digits.match(QStringLiteral("12 34"), 2);
    EXPECT_EQ(later.start, 3);
    EXPECT_EQ(later.captured(0), QStringLiteral("34"));
    // An offset past the end of the text is answered with no match.
    EXPECT_FALSE(digits.match(QStringLiteral("12"), 5).matched);
    // ^ without m never matches past the start, even when searching from an offset
    EXPECT_FALSE(EcmaRegex(QStringLiteral("^b")).match(QStringLiteral("ab"), 1).matched);
    // y ties the match to the offset itself and not to the start of the text: b is at 1, so it
    // matches here, while the same pattern searched from 0 fails in the table above.
    EXPECT_TRUE(EcmaRegex(QStringLiteral("b"), QStringLiteral("y")).match(QStringLiteral("ab"), 1).matched);

    // Matches "" at 0, "aa" from 1 to 3, "" at 3 in front of c and "" at 4, the end of the text.
    // After an empty match the search has to move on by one, or it would find the same place
    // forever.
    const QList<EcmaMatch> all = EcmaRegex(QStringLiteral("a*")).matchAll(QStringLiteral("baac"));
    QStringList texts;
    for (const EcmaMatch& x : all)
        texts << x.captured(0);
    EXPECT_EQ(texts, (QStringList{"", "aa", "", ""}));
}

// One call of replace with a text replacement. When all is false only the first match is replaced,
// whatever the flags say, as no row sets g.
struct ReplaceCase {
    const char16_t* pattern;
    const char* flags;
    const char16_t* subject;
    const char16_t* replacement;
    bool all;
    const char16_t* expected;
};

TEST(EcmaRegexReplace, ReplacementPatterns)
{
    // How many digits belong to a reference depends on the number of groups. With one group $10 is
    // group 1 followed by "0", giving "ab0c"; with eleven groups $11$10$1 gives "kja". A number
    // without a group stays as text, so $01$2 gives "b$2". An unknown name becomes empty if the
    // pattern has named groups, but $<y> stays as written if it has none.
    const ReplaceCase cases[] = {
        {u"(\\w+)\\s(\\w+)", "", u"John Smith", u"$2, $1", false, u"Smith, John"},
        {u"o", "", u"foo", u"0", true, u"f00"},
        {u"o", "", u"foo", u"0", false, u"f0o"},
        {u"b", "", u"abc", u"[$&]", false, u"a[b]c"},
        {u"b", "", u"abc", u"[$`|$']", false, u"a[a|c]c"},
        {u"b", "", u"abc", u"$$", false, u"a$c"},
        {u"b", "", u"abc", u"$", false, u"a$c"},
        {u"b", "", u"abc", u"$0", false, u"a$0c"},
        {u"(b)", "", u"abc", u"$01$2", false, u"ab$2c"},
        {u"(b)", "", u"abc", u"$10", false, u"ab0c"},
        {u"(b)(x)?", "", u"abc", u"[$2]", false, u"a[]c"},
        {u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "", u"abcdefghijk", u"$11$10$1", false, u"kja"},
        {u"(?<y>\\d{4})-(?<m>\\d\\d)", "", u"2024-05", u"$<m>/$<y>", false, u"05/2024"},
        {u"(?<y>\\d{4})", "", u"2024", u"$<nope>|$<y", false, u"|$<y"},
        {u"(\\d{4})", "", u"2024", u"$<y>", false, u"$<y>"},
        {u"", "", u"abc", u"-", true, u"-a-b-c-"},
        {u"x*", "", u"abc", u"-", true, u"-a-b-c-"},
        {u"\\s+", "", u"a \u00a0 b\u3000c", u" ", true, u"a b c"},
        {u"\\.(?=[^.]*\\.)", "", u"The.Show.2020.mkv", u" ", true, u"The Show 2020.mkv"},
        {u"A", "i", u"aAa", u"b", true, u"bbb"},
    };
    for (const ReplaceCase& c : cases) {
        const EcmaRegex re(qs(c.pattern), QString::fromLatin1(c.flags));
        ASSERT_TRUE(re.isValid()) << qs(c.pattern).toStdString();
        EXPECT_EQ(re.replace(qs(c.subject), qs(c.replacement), c.all), qs(c.expected))
            << qs(c.pattern).toStdString() << " -> " << qs(c.replacement).toStdString();
    }

    // The overload that takes a function gets each match in turn and puts in what is returned.
    // \b\w finds the first letter of each word: t, b and s.
    const EcmaRegex words(QStringLiteral("\\b\\w"));
    EXPECT_EQ(words.replace(
                  QStringLiteral("the big show"), [](const EcmaMatch& m) { return m.captured(0).toUpper(); }, true),
              QStringLiteral("The Big Show"));
}

// One split of a text by a pattern without flags. A null QString among the expected parts stands
// for a group that took no part in that separator.
struct SplitCase {
    const char16_t* pattern;
    const char16_t* subject;
    QStringList expected;
};

TEST(EcmaRegexSplit, StringSplitSemantics)
{
    // Groups of the separator go into the result, set or not: (-)|(\+) on "1-2+3" gives 1, then
    // "-" and null, then 2, then null and "+", then 3. An empty text gives no parts if the pattern
    // can match it and one empty part if it cannot. An empty match at the very end cuts nothing,
    // so $ leaves "ab" whole.
    const SplitCase cases[] = {
        {u",", u"a,b,,c", {"a", "b", "", "c"}},
        {u"", u"abc", {"a", "b", "c"}},
        {u"x*", u"abc", {"a", "b", "c"}},
        {u"", u"", {}},
        {u",", u"", {""}},
        {u"(,)", u"a,b", {"a", ",", "b"}},
        {u"\\s*", u"a b", {"a", "b"}},
        {u"(-)|(\\+)", u"1-2+3", {"1", "-", QString(), "2", QString(), "+", "3"}},
        {u",", u",a,", {"", "a", ""}},
        {u"$", u"ab", {"ab"}},
        {u"(?:)", u"\U0001F600", {QString(QChar(0xD83D)), QString(QChar(0xDE00))}},
    };
    for (const SplitCase& c : cases) {
        const EcmaRegex re(qs(c.pattern));
        ASSERT_TRUE(re.isValid());
        const QStringList got = re.split(qs(c.subject));
        EXPECT_EQ(got, c.expected) << qs(c.pattern).toStdString() << " on " << qs(c.subject).toStdString() << " got "
                                   << got.join(u'|').toStdString();
        // The comparison of the lists above treats null and empty parts as equal, so the
        // difference is checked on its own. The double bound keeps the loop inside both lists when
        // their sizes differ.
        for (qsizetype i = 0; i < got.size() && i < c.expected.size(); ++i)
            EXPECT_EQ(got.at(i).isNull(), c.expected.at(i).isNull()) << "part " << i;
    }
    // The pattern's own y flag does not make split give up after the first miss.
    EXPECT_EQ(EcmaRegex(QStringLiteral(","), QStringLiteral("y")).split(QStringLiteral("a,b")),
              (QStringList{"a", "b"}));
}

TEST(EcmaRegexEscape, EscapesOnlyTheDialectsSyntax)
{
    // Hyphen, space, #, &, comma, colon and letters stay as they are. That matters for use with u,
    // where an escape such as \- or \: outside a class is refused.
    EXPECT_EQ(EcmaRegex::escape(QStringLiteral("a.b*c?(d)[e]{f}|g/h^$\\+ -#&,:é")),
              QStringLiteral("a\\.b\\*c\\?\\(d\\)\\[e\\]\\{f\\}\\|g\\/h\\^\\$\\\\\\+ -#&,:é"));
    const QString text = QStringLiteral("Show (2020) [1080p] {x} $1.mkv");
    // The anchors make the escaped text match from end to end, so a bracket or a $ still read as
    // syntax would make the test fail.
    const EcmaRegex re(QLatin1Char('^') + EcmaRegex::escape(text) + QLatin1Char('$'));
    ASSERT_TRUE(re.isValid());
    EXPECT_TRUE(re.test(text));
}

TEST(EcmaRegexLimit, RunawayBacktrackingReadsAsNoMatch)
{
    // The b at the end keeps $ from matching after the run of a, so each way of dividing 5000
    // letters among nested repeats can be tried in vain.
    const QString subject = QString(5000, QLatin1Char('a')) + QLatin1Char('b');
    const QString words = QStringLiteral("word ").repeated(40) + QLatin1Char('!');
    // Each subject gets past the engine's quick checks (a required "c", a
    // minimum length), so that backtracking is what has to give up.
    const QString withC = QString(5000, QLatin1Char('a')) + QStringLiteral("bbc");
    // The pattern needs at least 40 letters a and there are only 39, so no division can succeed.
    // The b brings the length to 40, which satisfies a check on the minimum length alone.
    const QString almost = QString(39, QLatin1Char('a')) + QLatin1Char('b');
    const std::pair<const char16_t*, QString> catastrophic[] = {
        {u"(a+)+$", subject},      {u"(a|aa)+$", subject}, {u"(a*)*b(?!b)c", withC},
        {u"^(\\w+\\s?)*$", words}, {u"(.*a){12}c", withC}, {u"^(a?){40}a{40}$", almost},
    };
    for (const auto& [p, text] : catastrophic) {
        // The limit, not the clock, is what stops them (a loaded machine is slow).
        const EcmaRegex re(qs(p));
        ASSERT_TRUE(re.isValid()) << qs(p).toStdString();
        EXPECT_FALSE(re.test(text)) << qs(p).toStdString();
        // test gives false both for a real miss and for a search that was given up; only this flag
        // tells them apart.
        EXPECT_TRUE(re.hitMatchLimit()) << qs(p).toStdString();
    }
    const EcmaRegex re(QStringLiteral("(a+)+$"));
    EXPECT_FALSE(re.test(subject));
    EXPECT_TRUE(re.hitMatchLimit());
    // Multi-match calls give the untouched text rather than a half-done result.
    EXPECT_EQ(re.replace(subject, QStringLiteral("x"), true), subject);
    EXPECT_TRUE(re.hitMatchLimit());
    // The whole text as one part is the same answer as for a separator that never occurs, so a
    // caller who needs to know has to ask hitMatchLimit.
    EXPECT_EQ(re.split(subject), QStringList{subject});
    EXPECT_TRUE(re.matchAll(subject).isEmpty());
    // A scan that keeps no matches meets the same limit.
    EXPECT_FALSE(re.scanAll(subject));
    // The flag belongs to the latest call on this object, so it must be read before the next one.
    EXPECT_TRUE(re.hitMatchLimit());
    // An ordinary call afterwards clears the flag.
    EXPECT_TRUE(re.test(QStringLiteral("aaa")));
    // Three letters a match at once, and an expression that ran into the limit stays usable.
    EXPECT_FALSE(re.hitMatchLimit());
}

TEST(EcmaRegexLimit, OneBudgetCoversEveryStartPositionOfACall)
{
    // Each start position stays under the per-search limit, but 250 of them
    // together ran for seconds and still reported a match.
    const EcmaRegex re(QStringLiteral("(?:a|.){0,20}$"));
    ASSERT_TRUE(re.isValid());
    // Each a can be taken by either branch, so up to 2^20 ways exist to take 20 letters from one
    // start. The starts 0 to 229 are too far from the end to match. A match does exist from 230
    // on, but the budget of the call is meant to run out before the search gets there.
    const QString letters(250, QLatin1Char('a'));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(re.test(letters));
    EXPECT_TRUE(re.hitMatchLimit());
    // The same budget rule holds for the calls that look for many matches: the text comes back
    // unchanged, without the part that might have been done.
    EXPECT_EQ(re.replace(letters, QStringLiteral("x"), true), letters);
    EXPECT_TRUE(re.hitMatchLimit());
    EXPECT_TRUE(re.matchAll(letters).isEmpty());
    EXPECT_EQ(re.split(letters), QStringList{letters});
    EXPECT_TRUE(re.hitMatchLimit());
    // One clock covers all four calls, so each has to give up early and none can spend the limit
    // anew at every start position.
    EXPECT_LT(clock.elapsed(), 1000);

    // Ordinary texts keep their results, also where a call searches many times.
    const QString name = QStringLiteral("The.Long.Show.Name.S03E07.1080p.WEB-DL.x264-GROUP.mkv");
    // The first start from which at most 20 units reach the end wins, so the match is the last 20
    // units. Hardly any letter here is an a, so the two branches seldom both apply.
    EXPECT_EQ(re.match(name).captured(0), name.right(20));
    EXPECT_FALSE(re.hitMatchLimit());
    const QString words = QStringLiteral("word ").repeated(800);
    // Eight hundred matches in one call have to fit the budget, so a text that is long but simple
    // must not use it up.
    EXPECT_EQ(EcmaRegex(QStringLiteral("\\s+")).replace(words, QStringLiteral("_"), true),
              QStringLiteral("word_").repeated(800));
    EXPECT_EQ(EcmaRegex(QStringLiteral("(\\w+)")).matchAll(words).size(), 800);
    // Each of the 800 words holds one o, and 800 cuts leave 801 parts.
    EXPECT_EQ(EcmaRegex(QStringLiteral("o")).split(words).size(), 801);
    // The greedy .* runs to the end of more than 4000 units and steps back to the last dot. That
    // is backtracking too, but short, so it must not count as a runaway.
    const EcmaRegex anchored(QStringLiteral("^(.*)\\.(\\w+)$"));
    const QString longName = QStringLiteral("a.b-c ").repeated(680) + QStringLiteral(".mkv");
    EXPECT_EQ(anchored.match(longName).captured(2), QStringLiteral("mkv"));
    EXPECT_FALSE(anchored.hitMatchLimit());
}

TEST(EcmaRegexSyntax, DeepNestingAndLargeCaselessClassesStayCheap)
{
    // The translation recursed once per group: ten thousand levels ran off the stack.
    for (const QString& open : {QStringLiteral("("), QStringLiteral("(?:"), QStringLiteral("(?=")}) {
        // The groups are balanced, so depth alone is wrong with them. The three openings cover
        // capturing groups, plain groups and lookaheads.
        const QString deep = open.repeated(10'000) + QStringLiteral("a") + QStringLiteral(")").repeated(10'000);
        const EcmaRegex re(deep);
        EXPECT_FALSE(re.isValid());
        EXPECT_TRUE(re.errorString().contains(QStringLiteral("nested too deeply"))) << re.errorString().toStdString();
    }
    // A depth of 100 has to work, so the limit lies somewhere between that and ten thousand.
    const QString fine = QStringLiteral("(?:").repeated(100) + QStringLiteral("a") + QStringLiteral(")").repeated(100);
    EXPECT_TRUE(EcmaRegex(fine).test(QStringLiteral("a")));

    // Wide classes without regard to case, as a pattern tester compiles them
    // on every keystroke.
    QElapsedTimer clock;
    clock.start();
    for (const QString& piece :
         {QStringLiteral("\\D"), QStringLiteral("[\\0-\\uffff]"), QStringLiteral("[^a]"), QStringLiteral("[\\W\\d]")}) {
        // Keeps each pattern at no more than 1000 units whatever the piece: 500 copies of \D, but
        // 90 of the eleven-unit range.
        const QString pattern = piece.repeated(1000 / piece.size());
        const EcmaRegex re(pattern, QStringLiteral("i"));
        EXPECT_TRUE(re.isValid()) << re.errorString().toStdString();
    }
    // Covers compiling all four patterns together; the factor scales the limit for the setup the
    // tests run in.
    EXPECT_LT(clock.elapsed(), 1000 * pel::test::kTimeLimitFactor);
    // Folding must not distort the classes: k is no digit and ! is no word character. In the next
    // two checks Ä stays outside a-z, while À and É fold into the range à to ÿ.
    EXPECT_TRUE(EcmaRegex(QStringLiteral("[^\\d]\\W"), QStringLiteral("i")).test(QStringLiteral("k!")));
    EXPECT_FALSE(EcmaRegex(QStringLiteral("^[a-z]+$"), QStringLiteral("i")).test(QStringLiteral("ÄBC")));
    EXPECT_TRUE(EcmaRegex(QStringLiteral("^[à-ÿ]+$"), QStringLiteral("i")).test(QStringLiteral("ÀÉ")));
}

TEST(EcmaRegexCache, SharedAcrossThreads)
{
    const QString pattern = QStringLiteral("^(?<t>.+?)[. ](?<y>(?:19|20)\\d{2})\\b");
    // The 64 items become the years 1950 to 2013, so each one fits the 19 or 20 that the pattern
    // asks for.
    QList<int> work(64);
    std::iota(work.begin(), work.end(), 0);
    // Blocks until the workers are done, so capturing the pattern by reference holds. All of them
    // ask for the same pattern and flags, and each match must keep to its own text.
    const QList<bool> ok = QtConcurrent::blockingMapped(work, [&](int i) {
        const EcmaRegex re = EcmaRegex::cached(pattern, QStringLiteral("i"));
        const EcmaMatch m = re.match(QStringLiteral("Film.%1.1080p").arg(1950 + i));
        // The workers only return a bool and the checks run afterwards on the test's own thread.
        // Pattern and flags are compared too, so an entry handed out for another key would be
        // noticed.
        return m.matched && m.captured(QStringLiteral("y")) == QString::number(1950 + i) && re.pattern() == pattern &&
               re.flags() == QStringLiteral("i");
    });
    for (bool b : ok)
        EXPECT_TRUE(b);
    // A refused pattern can be asked of the cache as well and comes back as an invalid expression.
    EXPECT_FALSE(EcmaRegex::cached(QStringLiteral("(?>x)")).isValid());
}

}  // namespace

// A long file list searched with a pattern that matches every few characters:
// each search used to set up its match memory afresh.
TEST(EcmaRegexLimit, ManyMatchesOverALongTextAreAllFound)
{
    const QString name = QStringLiteral("Am\u00e9lie.2001.FRENCH.1080p.mkv\n");
    const QString text = name.repeated(6000);
    // Each match is exactly three units long: one that is no digit, one that is no word character
    // and one of any kind. The size check after replace relies on this.
    const QString pattern = QStringLiteral("[^\\d]\\W[\\0-\\uffff]");
    const EcmaRegex re(pattern, QStringLiteral("i"));
    ASSERT_TRUE(re.isValid());
    // Counts the same matches with Qt's own class, so the expected number does not come from the
    // code under test. Only the range is spelled differently.
    QRegularExpression same(QStringLiteral("[^\\d]\\W[\\x{0}-\\x{ffff}]"), QRegularExpression::CaseInsensitiveOption);
    qsizetype expected = 0;
    for (auto it = same.globalMatch(text); it.hasNext(); it.next())
        ++expected;
    // More than one match per line on average, which makes sure the text really asks for many
    // searches in one call.
    ASSERT_GT(expected, 6000);

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(re.matchAll(text).size(), expected);
    // The pattern has no groups, so the parts are just the pieces between matches, one more than
    // there are matches.
    EXPECT_EQ(re.split(text).size(), expected + 1);
    // Each match takes out three units and puts nothing in. A search that was given up would
    // return the text at its full size.
    EXPECT_EQ(re.replace(text, QStringLiteral(""), true).size(), text.size() - 3 * expected);
    EXPECT_FALSE(re.hitMatchLimit());
    // scanAll keeps no matches, and true means that it got through the whole text.
    EXPECT_TRUE(re.scanAll(text));
    // The time is only printed and not checked, so a slow machine cannot fail the test here.
    qInfo() << "many matches:" << clock.elapsed() << "ms";
}
