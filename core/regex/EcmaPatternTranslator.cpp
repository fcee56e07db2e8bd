// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/regex/EcmaPatternTranslator.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <utility>
#include <vector>

namespace pel {

// Turns an ECMAScript pattern and its flags into PCRE2 text that matches the same way, or into an
// error with its offset. EcmaFlags::parse refuses unknown and repeated letters and leaves its
// output untouched on failure. PatternTranslator first counts the groups, then walks the pattern
// by recursive descent, appending to one output string that carries marks where group numbers
// belong. A last pass replaces the marks with the numbers PCRE2 will give, since copied parts and
// helper groups shift them. The first error stops the walk.
bool EcmaFlags::parse(const QString& text, EcmaFlags& out)
{
    EcmaFlags f;
    for (QChar c : text) {
        bool* slot = nullptr;
        switch (c.unicode()) {
            case 'g': slot = &f.global; break;
            case 'i': slot = &f.ignoreCase; break;
            case 'm': slot = &f.multiline; break;
            case 's': slot = &f.dotAll; break;
            case 'u': slot = &f.unicode; break;
            case 'y': slot = &f.sticky; break;
            default: return false;
        }
        if (*slot)
            return false;
        *slot = true;
    }
    out = f;
    return true;
}

namespace ecma_translate {

using UnitRanges = std::vector<std::pair<uint, uint>>;
// PCRE2 refuses larger repeat counts; the dialect has no smaller cap of its own.
constexpr qint64 kMaxRepeat = 65535;
constexpr uint kSurrogateFirst = 0xD800, kSurrogateLast = 0xDFFF;
// Past this size a repeated part that can match nothing is not copied for the
// empty-iteration check (nested copies would grow the pattern quickly).
constexpr qsizetype kMaxCopiedAtom = 4000;
// The translation recurses once per nested group. PCRE2 refuses more than 250
// levels anyway; stopping just above keeps the stack safe for any pattern
// text and leaves PCRE2's own verdict for everything it would still take.
constexpr int kMaxGroupNesting = 256;

// Sorts the ranges and merges those that overlap or touch, so the result is ascending with a gap
// between neighbours. The functions below rely on that order. {5,9} and {1,4} become {1,9},
// because 5 <= 4 + 1.
UnitRanges normalised(UnitRanges r)
{
    std::sort(r.begin(), r.end());
    UnitRanges out;
    for (const auto& [a, b] : r) {
        if (!out.empty() && a <= out.back().second + 1)
            out.back().second = std::max(out.back().second, b);
        else
            out.emplace_back(a, b);
    }
    return out;
}

// Collects the gaps between the sorted ranges, from 0 up to maxUnit. For the digits and 0xFFFF
// this gives 0 to 0x2F and 0x3A to 0xFFFF. The input must not reach beyond maxUnit; a range that
// ends exactly there leaves no tail to add.
UnitRanges complemented(const UnitRanges& in, uint maxUnit)
{
    UnitRanges out;
    uint next = 0;
    for (const auto& [a, b] : normalised(in)) {
        if (a > next)
            out.emplace_back(next, a - 1);
        next = b + 1;
    }
    if (next <= maxUnit)
        out.emplace_back(next, maxUnit);
    return out;
}

// Code points PCRE2 accepts in a UTF pattern: none of the surrogates.
UnitRanges withoutSurrogates(const UnitRanges& in)
{
    UnitRanges out;
    for (const auto& [a, b] : normalised(in)) {
        if (b < kSurrogateFirst || a > kSurrogateLast) {
            out.emplace_back(a, b);
            continue;
        }
        // A range that crosses the surrogates keeps what lies on either side: 0xD000 to 0xE000
        // becomes 0xD000 to 0xD7FF and 0xE000 alone. One that starts and ends inside them
        // vanishes.
        if (a < kSurrogateFirst)
            out.emplace_back(a, kSurrogateFirst - 1);
        if (b > kSurrogateLast)
            out.emplace_back(kSurrogateLast + 1, b);
    }
    return out;
}

const UnitRanges& digitUnits()
{
    static const UnitRanges r{{'0', '9'}};
    return r;
}
const UnitRanges& wordUnits()
{
    static const UnitRanges r{{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
    return r;
}
// With u and i together the dialect's word characters take in the two
// characters whose simple case folding lands on an ASCII letter.
const UnitRanges& unicodeCaselessWordUnits()
{
    static const UnitRanges r{{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}, {0x17F, 0x17F}, {0x212A, 0x212A}};
    return r;
}
// WhiteSpace and LineTerminator of the dialect, not PCRE2's narrower \s.
const UnitRanges& spaceUnits()
{
    static const UnitRanges r{{0x09, 0x0D},     {0x20, 0x20},     {0xA0, 0xA0},     {0x1680, 0x1680}, {0x2000, 0x200A},
                              {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};
    return r;
}
const UnitRanges& lineTerminatorUnits()
{
    static const UnitRanges r{{0x0A, 0x0A}, {0x0D, 0x0D}, {0x2028, 0x2029}};
    return r;
}

// Case-insensitive matching outside Unicode mode compares characters by the
// dialect's Canonicalize: the full uppercase mapping when it is one unit,
// except that nothing outside ASCII folds onto ASCII. PCRE2's Unicode folding
// differs for a few characters (U+017F, U+212A, U+212B, U+2126, U+1E9E ...),
// so these patterns spell out each character's equivalents instead.
struct CaseTables {
    std::vector<char16_t> canon;                  // unit -> canonical unit
    QHash<char16_t, std::vector<char16_t>> same;  // canonical unit -> every unit with it (when > 1)
    // Units that have another unit of the same case, ascending, and those units:
    // a wide range is closed by visiting only these rather than each of its units.
    std::vector<char16_t> cased;
    std::vector<std::vector<char16_t>> partners;
};

const CaseTables& caseTables()
{
    // Built on first use, as it visits all 65536 units several times, and then shared; the
    // language makes this initialisation thread-safe.
    static const CaseTables tables = [] {
        CaseTables t;
        t.canon.resize(0x10000);
        for (uint c = 0; c <= 0xFFFF; ++c) {
            char16_t result = char16_t(c);
            const QChar ch{char16_t(c)};
            if (!ch.isSurrogate()) {
                const QString upper = QString(ch).toUpper();
                // U+00DF uppercases to the two letters "SS", so it stays its own canonical unit.
                // U+017F uppercases to 'S', but it is outside ASCII and 'S' is not, so it stays
                // itself too.
                if (upper.size() == 1 && !(c >= 128 && upper.at(0).unicode() < 128))
                    result = upper.at(0).unicode();
            }
            t.canon[c] = result;
        }
        QHash<char16_t, std::vector<char16_t>> groups;
        // A unit joins a group when it maps elsewhere or when an earlier unit already mapped to
        // it. 'A' comes before 'a' and is missed here, which is why the next loop adds the key
        // where it is absent.
        for (uint c = 0; c <= 0xFFFF; ++c)
            if (t.canon[c] != c || groups.contains(char16_t(c)))
                groups[t.canon[c]].push_back(char16_t(c));
        for (auto it = groups.begin(); it != groups.end(); ++it) {
            std::vector<char16_t> members = it.value();
            if (std::find(members.begin(), members.end(), it.key()) == members.end())
                members.push_back(it.key());
            if (members.size() > 1)
                t.same.insert(it.key(), members);
        }
        // Walking the units in ascending order keeps `cased` sorted, which the binary search in
        // caseClosure needs. `partners` grows in step with it, so one index serves both; each
        // entry is the whole group, the unit itself included.
        for (uint c = 0; c <= 0xFFFF; ++c) {
            const auto it = t.same.constFind(t.canon[c]);
            if (it == t.same.constEnd())
                continue;
            t.cased.push_back(char16_t(c));
            t.partners.push_back(it.value());
        }
        return t;
    }();
    return tables;
}

// Every unit that matches one of `r` case-insensitively.
UnitRanges caseClosure(const UnitRanges& r)
{
    const CaseTables& t = caseTables();
    const UnitRanges ranges = normalised(r);
    UnitRanges out = ranges;
    for (const auto& [a, b] : ranges) {
        // Jumps to the first cased unit at or after the start of the range. For 'k' alone the loop
        // then visits one entry and adds 'K'; partners already inside the range are skipped.
        auto i = size_t(std::lower_bound(t.cased.begin(), t.cased.end(), a) - t.cased.begin());
        for (; i < t.cased.size() && t.cased[i] <= b; ++i)
            for (char16_t m : t.partners[i])
                if (m < a || m > b)
                    out.emplace_back(m, m);
    }
    // The added units stand at the end in no order and may repeat, so the list is sorted and
    // merged again.
    return normalised(out);
}

// Writing characters as hex escapes keeps syntax characters, and the marks numberGroups looks for,
// from appearing raw in the output: '-' becomes \x{2d} and '&' becomes \x{26}.
QString hexUnit(uint c)
{
    return QStringLiteral("\\x{%1}").arg(c, 0, 16);
}

bool isAsciiWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return u < 128 && ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_');
}

// The value of a hex digit in either case, or -1 for any other character, the null one that peek
// gives past the end included.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

bool isSyntaxCharacter(QChar c)
{
    return QStringView(u"^$\\.*+?()[]{}|/").contains(c);
}

bool isNameStart(QChar c)
{
    return c == u'_' || c == u'$' || c.isLetter();
}
bool isNamePart(QChar c)
{
    return isNameStart(c) || c.isDigit() || c.isMark();
}

// General categories by their long names, which PCRE2 only knows short.
const QHash<QString, QString>& categoryShortNames()
{
    static const QHash<QString, QString> names{
        {"Letter", "L"},
        {"Cased_Letter", "LC"},
        {"Uppercase_Letter", "Lu"},
        {"Lowercase_Letter", "Ll"},
        {"Titlecase_Letter", "Lt"},
        {"Modifier_Letter", "Lm"},
        {"Other_Letter", "Lo"},
        {"Mark", "M"},
        {"Combining_Mark", "M"},
        {"Nonspacing_Mark", "Mn"},
        {"Spacing_Mark", "Mc"},
        {"Enclosing_Mark", "Me"},
        {"Number", "N"},
        {"Decimal_Number", "Nd"},
        {"digit", "Nd"},
        {"Letter_Number", "Nl"},
        {"Other_Number", "No"},
        {"Punctuation", "P"},
        {"punct", "P"},
        {"Connector_Punctuation", "Pc"},
        {"Dash_Punctuation", "Pd"},
        {"Open_Punctuation", "Ps"},
        {"Close_Punctuation", "Pe"},
        {"Initial_Punctuation", "Pi"},
        {"Final_Punctuation", "Pf"},
        {"Other_Punctuation", "Po"},
        {"Symbol", "S"},
        {"Math_Symbol", "Sm"},
        {"Currency_Symbol", "Sc"},
        {"Modifier_Symbol", "Sk"},
        {"Other_Symbol", "So"},
        {"Separator", "Z"},
        {"Space_Separator", "Zs"},
        {"Line_Separator", "Zl"},
        {"Paragraph_Separator", "Zp"},
        {"Other", "C"},
        {"Control", "Cc"},
        {"cntrl", "Cc"},
        {"Format", "Cf"},
        {"Surrogate", "Cs"},
        {"Private_Use", "Co"},
        {"Unassigned", "Cn"},
    };
    return names;
}

bool isCategoryShortName(const QString& name)
{
    static const QStringList shortNames = QStringLiteral(
                                              "L LC Lu Ll Lt Lm Lo M Mn Mc Me N Nd Nl No P Pc Pd Ps "
                                              "Pe Pi Pf Po S Sm Sc Sk So Z Zs Zl Zp C Cc Cf Cs Co Cn")
                                              .split(u' ');
    return shortNames.contains(name);
}

// Binary properties the dialect knows (long and short names).
bool isBinaryProperty(const QString& name)
{
    static const QStringList names =
        QStringLiteral(
            "ASCII ASCII_Hex_Digit AHex Alphabetic Alpha Any Bidi_Control Bidi_C Bidi_Mirrored "
            "Bidi_M "
            "Case_Ignorable CI Cased Changes_When_Casefolded CWCF Changes_When_Casemapped CWCM "
            "Changes_When_Lowercased CWL Changes_When_NFKC_Casefolded CWKCF Changes_When_Titlecased "
            "CWT "
            "Changes_When_Uppercased CWU Dash Default_Ignorable_Code_Point DI Deprecated Dep "
            "Diacritic Dia "
            "Emoji Emoji_Component EComp Emoji_Modifier EMod Emoji_Modifier_Base EBase "
            "Emoji_Presentation "
            "EPres Extended_Pictographic ExtPict Extender Ext Grapheme_Base Gr_Base Grapheme_Extend "
            "Gr_Ext "
            "Hex_Digit Hex IDS_Binary_Operator IDSB IDS_Trinary_Operator IDST ID_Continue IDC "
            "ID_Start IDS "
            "Ideographic Ideo Join_Control Join_C Logical_Order_Exception LOE Lowercase Lower Math "
            "Noncharacter_Code_Point NChar Pattern_Syntax Pat_Syn Pattern_White_Space Pat_WS "
            "Quotation_Mark "
            "QMark Radical Regional_Indicator RI Sentence_Terminal STerm Soft_Dotted SD "
            "Terminal_Punctuation "
            "Term Unified_Ideograph UIdeo Uppercase Upper Variation_Selector VS White_Space space "
            "XID_Continue XIDC XID_Start XIDS")
            .split(u' ');
    return names.contains(name);
}

// \p{...} of the dialect as PCRE2 spells it; empty when the dialect has no
// such property (PCRE2 itself then checks script names).
QString pcreProperty(const QString& body, bool negated)
{
    QString inner;
    const qsizetype eq = body.indexOf(u'=');
    if (eq >= 0) {
        const QString name = body.left(eq), value = body.mid(eq + 1);
        if (value.isEmpty())
            return {};
        if (name == QLatin1String("General_Category") || name == QLatin1String("gc")) {
            // An unknown value looks up as an empty string, which ends as "no such property"
            // below. Both spellings work: gc=Lu is kept and gc=Uppercase_Letter becomes Lu.
            inner = isCategoryShortName(value) ? value : categoryShortNames().value(value);
        } else if (name == QLatin1String("Script") || name == QLatin1String("sc")) {
            inner = QStringLiteral("sc:") + value;
        } else if (name == QLatin1String("Script_Extensions") || name == QLatin1String("scx")) {
            inner = QStringLiteral("scx:") + value;
        }
    } else if (isCategoryShortName(body)) {
        inner = body;
    } else if (categoryShortNames().contains(body)) {
        inner = categoryShortNames().value(body);
    } else if (body == QLatin1String("Assigned")) {
        // PCRE2 is given the opposite category instead, so the negation flips: \p{Assigned}
        // becomes \P{Cn} and \P{Assigned} becomes \p{Cn}.
        inner = QStringLiteral("Cn");
        negated = !negated;
    } else if (isBinaryProperty(body)) {
        inner = body;
    }
    // Script names come from the pattern unchecked, so only word characters and the colon may
    // pass. Otherwise a name could carry syntax or one of the marks into the output.
    for (QChar c : inner)
        if (!(isAsciiWordChar(c) || c == u':'))
            return {};
    if (inner.isEmpty())
        return {};
    return (negated ? QStringLiteral("\\P{") : QStringLiteral("\\p{")) + inner + u'}';
}

// One item of a character class. With isSet false it is the single character `unit`, which may be
// an end of a range. With isSet true it is either `set` or, for a property, `property` with an
// empty set, so a reader has to test `property` first.
struct ClassAtom {
    bool isSet = false;
    uint unit = 0;
    UnitRanges set;
    QString property;  // a \p{...} item, kept as PCRE2 text
};

// Good for one run, because the position, output and counters are not reset. It keeps a reference
// to the pattern, which must outlive it. The parse methods read at m_pos and append to m_out; they
// return false once an error is recorded, and their callers then stop at once.
class PatternTranslator {
public:
    PatternTranslator(const QString& pattern, const EcmaFlags& flags)
        : m_p(pattern), m_f(flags), m_maxUnit(flags.unicode ? 0x10FFFF : 0xFFFF)
    {}

    EcmaTranslation run()
    {
        prescanGroups();
        bool nullable = false;
        // parseDisjunction succeeds only at the end of the text or in front of a ')'. Text left
        // over at the top level therefore starts with a ')' that no group opened.
        if (parseDisjunction(nullable) && m_pos < m_p.size())
            fail(QStringLiteral("Unmatched ')'"), m_pos);
        // The group count and names are handed over even on failure; the PCRE2 text and the group
        // numbers are filled in only when there was no error.
        EcmaTranslation t;
        t.groupCount = m_groupCount;
        t.groupNames = m_names;
        t.hasNamedGroups = m_hasNamed;
        if (!m_error.isEmpty()) {
            t.error = m_error;
            t.errorOffset = m_errorPos;
        } else {
            numberGroups(t);
        }
        return t;
    }

private:
    const QString& m_p;
    EcmaFlags m_f;
    uint m_maxUnit;
    qsizetype m_pos = 0;
    QString m_out;
    QString m_error;
    qsizetype m_errorPos = -1;
    // The total for the whole pattern, set by prescanGroups before parsing. m_groupsOpened counts
    // up to it as the parser meets each group, and its value is the number of the group just
    // opened.
    int m_groupCount = 0;
    int m_groupsOpened = 0;
    int m_helperGroups = 0;  // groups of our own that the empty-iteration check needs
    int m_groupDepth = 0;
    // The index is the group number: entry 0 stands for the whole match, and groups without a name
    // hold an empty string.
    QStringList m_names{QString()};
    bool m_hasNamed = false;

    // Keeps the first error only, so an outer level cannot replace the message of the inner one.
    // It returns false so that a parse step can record and leave in one statement.
    bool fail(const QString& message, qsizetype at)
    {
        if (m_error.isEmpty()) {
            m_error = message;
            m_errorPos = at;
        }
        return false;
    }
    bool atEnd(qsizetype k = 0) const { return m_pos + k >= m_p.size(); }
    // Gives a null character past the end, which equals none of the syntax characters the callers
    // test for.
    QChar peek(qsizetype k = 0) const { return atEnd(k) ? QChar() : m_p.at(m_pos + k); }

    // Classes and literals in PCRE2 text. In Unicode mode the pattern is UTF and
    // may not name a surrogate; a lone surrogate can never match there.
    QString classBody(const UnitRanges& r) const
    {
        QString out;
        // Characters come out as hex escapes, for example \x{61}-\x{7a}. No raw ']' can occur
        // inside a class, and numberGroups depends on that to find where one ends.
        for (const auto& [a, b] : m_f.unicode ? withoutSurrogates(r) : normalised(r)) {
            out += hexUnit(a);
            if (b != a)
                out += QLatin1Char('-') + hexUnit(b);
        }
        return out;
    }
    QString anyUnit() const { return QLatin1Char('[') + classBody({{0, m_maxUnit}}) + u']'; }
    QString positiveClass(const UnitRanges& r, const QStringList& properties = {}) const
    {
        // An empty class is legal in the dialect and matches nothing, but PCRE2 reads a ']' right
        // after '[' as a literal. A lookahead that cannot succeed takes its place.
        const QString body = classBody(r) + properties.join(QString());
        if (body.isEmpty())
            return QStringLiteral("(?!)");
        return QLatin1Char('[') + body + QLatin1Char(']');
    }
    QString negatedClass(const UnitRanges& r, const QStringList& properties = {}) const
    {
        // The counterpart of the empty class: [^] matches any one unit, line terminators included.
        const QString body = classBody(r) + properties.join(QString());
        if (body.isEmpty())
            return anyUnit();
        return QStringLiteral("[^") + body + QLatin1Char(']');
    }
    // Writes one character of the pattern. With i alone, 'k' becomes the class [\x{4b}\x{6b}].
    // Otherwise ASCII letters and digits stay as they are and everything else is written in hex.
    // In Unicode mode a lone surrogate becomes a lookahead that always fails, as PCRE2 would
    // refuse the whole pattern for naming it.
    QString literalUnit(uint c) const
    {
        if (spelledOutCase()) {
            const UnitRanges closure = caseClosure({{c, c}});
            if (closure.size() > 1 || closure.front().first != closure.front().second)
                return positiveClass(closure);
        }
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            return QString(QChar(char16_t(c)));
        if (m_f.unicode && c >= kSurrogateFirst && c <= kSurrogateLast)
            return QStringLiteral("(?!)");
        return hexUnit(c);
    }
    // Outside Unicode mode case is spelled out in the pattern; in it, PCRE2's
    // Unicode folding is the dialect's simple case folding.
    bool spelledOutCase() const { return m_f.ignoreCase && !m_f.unicode; }
    bool pcreCaseless() const { return m_f.ignoreCase && m_f.unicode; }

    const UnitRanges& wordSet() const
    {
        return m_f.unicode && m_f.ignoreCase ? unicodeCaselessWordUnits() : wordUnits();
    }

    // One character of the pattern text: a surrogate pair is one in Unicode mode.
    uint takeSourceCharacter()
    {
        const QChar c = peek();
        // Outside Unicode mode a pair is taken as two separate units, so a quantifier after it
        // applies to the second half only, as the dialect has it.
        if (m_f.unicode && c.isHighSurrogate() && peek(1).isLowSurrogate() && !atEnd(1)) {
            const uint cp = QChar::surrogateToUcs4(c, peek(1));
            m_pos += 2;
            return cp;
        }
        ++m_pos;
        return c.unicode();
    }

    // Group numbers and names must be known before the body is read, since a
    // backreference may point forward.
    void prescanGroups()
    {
        bool inClass = false;
        for (qsizetype i = 0; i < m_p.size(); ++i) {
            const QChar c = m_p.at(i);
            // An escape hides the next character, so neither \( nor \[ counts. Parentheses inside
            // a class are literal and are skipped as well.
            if (c == u'\\') {
                ++i;
            } else if (inClass) {
                if (c == u']')
                    inClass = false;
            } else if (c == u'[') {
                inClass = true;
            } else if (c == u'(') {
                if (i + 1 < m_p.size() && m_p.at(i + 1) == u'?') {
                    // Of the groups that begin with "(?", only the named ones capture; "(?<=" and
                    // "(?<!" are lookbehinds. The order found here must equal the order in which
                    // parseGroupBody opens groups, since both number them by position.
                    if (i + 3 < m_p.size() && m_p.at(i + 2) == u'<' && m_p.at(i + 3) != u'=' && m_p.at(i + 3) != u'!') {
                        const qsizetype close = m_p.indexOf(u'>', i + 3);
                        ++m_groupCount;
                        // Nothing is validated here: a name with no '>' is stored empty and the
                        // parser reports it when it gets there.
                        m_names.append(close < 0 ? QString() : m_p.mid(i + 3, close - i - 3));
                        m_hasNamed = true;
                    }
                } else {
                    ++m_groupCount;
                    m_names.append(QString());
                }
            }
        }
    }

    // A copy of already written output gets helper groups of its own.
    QString renumberHelpers(const QString& text)
    {
        // Matches the marks @k@, %k% and ~k~. User group marks are left alone on purpose, so the
        // copy belongs to the same user group and that group ends up with two PCRE2 numbers.
        static const QRegularExpression helper(QStringLiteral("([@%~])(\\d+)[@%~]"));
        QHash<int, int> fresh;
        QString out;
        qsizetype last = 0;
        for (auto it = helper.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const int old = m.captured(2).toInt();
            // One new id per old id, so that in the copy a start mark and the callout naming it
            // still belong together.
            if (!fresh.contains(old))
                fresh.insert(old, m_helperGroups++);
            out += QStringView(text).mid(last, m.capturedStart() - last);
            out += m.captured(1) + QString::number(fresh.value(old)) + m.captured(1);
            last = m.capturedEnd();
        }
        out += QStringView(text).mid(last);
        return out;
    }

    // Each parse step also reports whether what it read can match the empty text.
    bool parseDisjunction(bool& nullable)
    {
        if (!parseAlternative(nullable))
            return false;
        while (!atEnd() && peek() == u'|') {
            m_out += QLatin1Char('|');
            ++m_pos;
            bool other = false;
            if (!parseAlternative(other))
                return false;
            // One alternative that can be empty is enough: "a|" is nullable through its empty
            // second half.
            nullable = nullable || other;
        }
        return true;
    }

    bool parseAlternative(bool& nullable)
    {
        // An alternative without terms matches the empty text, so this starts true, and a single
        // term that must consume something makes it false.
        nullable = true;
        while (!atEnd() && peek() != u'|' && peek() != u')') {
            bool term = false;
            if (!parseTerm(term))
                return false;
            nullable = nullable && term;
        }
        return true;
    }

    // Our output names every literal by escape, so each "(" in it opens a group,
    // "@k@(" marks helper group k, and "#u#" / "%k%" stand for the final numbers
    // of user group u and helper group k, known only once the pattern is read.
    void numberGroups(EcmaTranslation& t) const
    {
        QString out;
        out.reserve(m_out.size());
        // Indexed by user group; each entry lists the PCRE2 numbers of that group in output order,
        // more than one where a repeated part was copied.
        QList<QList<int>> userNumbers(m_groupCount + 1);
        userNumbers[0] = {0};
        QHash<int, int> helperNumbers;
        QHash<int, QList<int>> staleAfterIds;  // group number -> helper ids of enclosing iterations
        QList<QList<int>> open;                // per open "(": helper ids that mark its iterations
        int number = 0;
        for (qsizetype i = 0; i < m_out.size(); ++i) {
            const QChar c = m_out.at(i);
            // Copies an escape as a pair, so that its second character is never taken for a mark
            // or a parenthesis.
            if (c == u'\\' && i + 1 < m_out.size()) {
                out += c;
                out += m_out.at(++i);
            } else if (c == u'[') {
                // Copies a class whole. Its body holds only hex escapes and properties, so the
                // next ']' is the real end.
                const qsizetype close = m_out.indexOf(u']', i);
                out += m_out.mid(i, close - i + 1);
                i = close;
            } else if (c == u'~') {
                // Writes nothing. It notes helper k at the surrounding parenthesis, so the groups
                // of a minimum part are tied to the start of the loop that follows them.
                const qsizetype close = m_out.indexOf(c, i + 1);
                if (!open.isEmpty())
                    open.last().append(m_out.mid(i + 1, close - i - 1).toInt());
                i = close;
            } else if (c == u'@' || c == u'&') {
                const qsizetype close = m_out.indexOf(c, i + 1);
                const int index = m_out.mid(i + 1, close - i - 1).toInt();
                // Counts capturing groups alone, which are exactly the marked ones. "(?:" and the
                // lookarounds take the last branch and leave the number as it is.
                ++number;
                if (c == u'@') {
                    // The helper is entered at the enclosing level before its own parenthesis is
                    // pushed, so the groups after it inside the same iteration see it.
                    helperNumbers.insert(index, number);
                    if (!open.isEmpty())
                        open.last().append(index);
                } else {
                    userNumbers[index].append(number);
                    // Gathers the helpers of every open level, because a group nested in two loops
                    // goes stale when either of them begins a new iteration.
                    QList<int> ids;
                    for (const QList<int>& level : std::as_const(open))
                        ids += level;
                    if (!ids.isEmpty())
                        staleAfterIds.insert(number, ids);
                }
                out += QLatin1Char('(');  // the group's own "(" follows the mark
                open.append(QList<int>());
                // Lands on the group's own "(", which is already written; the loop's increment
                // then steps past it.
                i = close + 1;
            } else {
                // Each "(" pushes a level and each ")" pops one, so `open` follows the nesting of
                // the output, callouts and conditions included.
                if (c == u'(')
                    open.append(QList<int>());
                if (c == u')' && !open.isEmpty())
                    open.removeLast();
                out += c;
            }
        }
        // Ids can be turned into numbers only now: a ~k~ mark stands before the helper group it
        // names, which had no number when the mark was read.
        for (auto it = staleAfterIds.cbegin(); it != staleAfterIds.cend(); ++it) {
            QList<int> helpers;
            for (int id : it.value())
                helpers.append(helperNumbers.value(id));
            t.staleAfter.insert(it.key(), helpers);
        }
        // A backreference to a group written twice takes the later copy when set.
        auto backreference = [&](int user) {
            // With copies 2 and 5 the result is (?(5)\g{5}|\g{2}): group 5 when it has matched,
            // otherwise group 2.
            const QList<int>& copies = userNumbers.value(user);
            if (copies.isEmpty())
                return QStringLiteral("(?!)");
            QString expr = QStringLiteral("\\g{%1}").arg(copies.first());
            for (qsizetype k = 1; k < copies.size(); ++k)
                expr = QStringLiteral("(?(%1)\\g{%1}|%2)").arg(copies[k]).arg(expr);
            return expr;
        };
        // A second pass over the text, as a reference may point to a group further on whose number
        // the first pass had not reached.
        static const QRegularExpression placeholder(QStringLiteral("([#%])(\\d+)[#%]"));
        QString resolved;
        qsizetype last = 0;
        for (auto it = placeholder.globalMatch(out); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const int index = m.captured(2).toInt();
            resolved += QStringView(out).mid(last, m.capturedStart() - last);
            resolved += m.captured(1) == QLatin1String("#") ? backreference(index)
                                                            : QString::number(helperNumbers.value(index));
            last = m.capturedEnd();
        }
        resolved += QStringView(out).mid(last);
        t.pcre = resolved;
        t.groupNumbers = userNumbers;
        // True whenever a helper group was written, also where it only marks the start of an
        // iteration.
        t.usesCallouts = !helperNumbers.isEmpty();
    }

    // {n}, {n,}, {n,m} at `at`; fills the bounds and the length of the text.
    bool bracedQuantifierAt(qsizetype at, qint64& min, qint64& max, qsizetype& length) const
    {
        qsizetype k = at;
        if (k >= m_p.size() || m_p.at(k) != u'{')
            return false;
        ++k;
        auto readNumber = [&](qint64& value) {
            const qsizetype begin = k;
            value = 0;
            while (k < m_p.size() && m_p.at(k).unicode() >= '0' && m_p.at(k).unicode() <= '9') {
                // Stops growing at 2^40, which prevents overflow for any run of digits and is
                // still far above kMaxRepeat, so the size check refuses it.
                value = std::min<qint64>(value * 10 + (m_p.at(k).unicode() - '0'), qint64(1) << 40);
                ++k;
            }
            return k > begin;
        };
        // "{,5}" has no minimum and is not a quantifier. The caller then treats the brace as an
        // ordinary character or as an error, depending on the mode.
        if (!readNumber(min))
            return false;
        max = min;
        if (k < m_p.size() && m_p.at(k) == u',') {
            ++k;
            // No second number means no upper bound, which is written as -1 from here on.
            if (!readNumber(max))
                max = -1;
        }
        if (k >= m_p.size() || m_p.at(k) != u'}')
            return false;
        length = k + 1 - at;
        return true;
    }

    bool quantifierAt(qsizetype at) const
    {
        if (at >= m_p.size())
            return false;
        const QChar c = m_p.at(at);
        if (c == u'*' || c == u'+' || c == u'?')
            return true;
        qint64 a, b;
        qsizetype len;
        return bracedQuantifierAt(at, a, b, len);
    }

    bool parseTerm(bool& nullable)
    {
        const qsizetype start = m_pos;
        // Where this term begins in the output. The quantifier code cuts the text from here to
        // wrap or copy it, so nothing before this point may change while the term is parsed.
        const qsizetype atomStart = m_out.size();
        const QChar c = peek();
        bool quantifiable = true;
        bool atomNullable = false;
        switch (c.unicode()) {
            case '^':
                // "Not preceded by a character that is no line terminator" holds both at the start
                // of the text and right after a terminator, so one lookbehind covers both cases.
                m_out += m_f.multiline ? QStringLiteral("(?<!") + negatedClass(lineTerminatorUnits()) + u')'
                                       : QStringLiteral("\\A");
                quantifiable = false;
                atomNullable = true;
                ++m_pos;
                break;
            case '$':
                // \z is the very end only, while PCRE2's own $ would also match before a final
                // newline. The multiline form mirrors the one for '^'.
                m_out += m_f.multiline ? QStringLiteral("(?!") + negatedClass(lineTerminatorUnits()) + u')'
                                       : QStringLiteral("\\z");
                quantifiable = false;
                atomNullable = true;
                ++m_pos;
                break;
            case '\\':
                if (peek(1) == u'b' || peek(1) == u'B') {
                    // \b is spelled out with the dialect's own word set: a word character on
                    // exactly one side for \b, on both or neither for \B. Case folding is switched
                    // off inside so that it cannot widen the set.
                    const QString w = positiveClass(wordSet());
                    m_out += peek(1) == u'b' ? QStringLiteral("(?-i:(?<=%1)(?!%1)|(?<!%1)(?=%1))").arg(w)
                                             : QStringLiteral("(?-i:(?<=%1)(?=%1)|(?<!%1)(?!%1))").arg(w);
                    quantifiable = false;
                    atomNullable = true;
                    m_pos += 2;
                } else {
                    // A backreference may stand for the empty text.
                    atomNullable = (peek(1).unicode() >= '1' && peek(1).unicode() <= '9') || peek(1) == u'k';
                    if (!parseAtomEscape())
                        return false;
                }
                break;
            case '(':
                if (!parseGroup(quantifiable, atomNullable))
                    return false;
                break;
            case '.':
                m_out += m_f.dotAll ? anyUnit() : negatedClass(lineTerminatorUnits());
                ++m_pos;
                break;
            case '[':
                if (!parseClass())
                    return false;
                break;
            case '*':
            case '+':
            case '?': return fail(QStringLiteral("Nothing to repeat"), start);
            case '{':
                // "{2}" with nothing in front of it is an error in both modes. A brace that does
                // not form a quantifier is a literal outside Unicode mode, so "a{" matches those
                // two characters.
                if (quantifierAt(m_pos))
                    return fail(QStringLiteral("Nothing to repeat"), start);
                if (m_f.unicode)
                    return fail(QStringLiteral("Lone quantifier brackets"), start);
                m_out += literalUnit('{');
                ++m_pos;
                break;
            case '}':
            case ']':
                // Literal only outside Unicode mode (the web's leniency).
                if (m_f.unicode)
                    return fail(QStringLiteral("Lone quantifier brackets"), start);
                m_out += literalUnit(c.unicode());
                ++m_pos;
                break;
            default: m_out += literalUnit(takeSourceCharacter()); break;
        }
        nullable = atomNullable;
        if (!quantifierAt(m_pos))
            return true;
        // Assertions reach this point with quantifiable false, so "^*" and "\b+" are refused here
        // and not passed on.
        if (!quantifiable)
            return fail(QStringLiteral("Nothing to repeat"), m_pos);
        const QChar q = peek();
        qint64 min = 0, max = -1;
        QString quantifier;
        if (q == u'{') {
            qsizetype len;
            bracedQuantifierAt(m_pos, min, max, len);
            if (max >= 0 && min > max)
                return fail(QStringLiteral("numbers out of order in {} quantifier"), m_pos);
            if (min > kMaxRepeat || max > kMaxRepeat)
                return fail(QStringLiteral("Quantifier too large"), m_pos);
            // The bounds are written afresh from the numbers read, which drops leading zeros and
            // turns {3,3} into {3}.
            quantifier = max < 0      ? QStringLiteral("{%1,}").arg(min)
                         : max == min ? QStringLiteral("{%1}").arg(min)
                                      : QStringLiteral("{%1,%2}").arg(min).arg(max);
            m_pos += len;
        } else {
            min = q == u'+' ? 1 : 0;
            max = q == u'?' ? 1 : -1;
            quantifier = q;
            ++m_pos;
        }
        if (peek() == u'?' && !atEnd()) {
            quantifier += QLatin1Char('?');
            ++m_pos;
        }
        // a**, a++ (possessive in PCRE2), a?+ ... are not the dialect's.
        if (quantifierAt(m_pos))
            return fail(QStringLiteral("Nothing to repeat"), m_pos);
        // A minimum of zero lets the term be skipped, so "a*" counts as nullable to whatever
        // encloses it, even though 'a' does not.
        nullable = atomNullable || min == 0;
        // Looks for a user group mark in the term's own output. A literal '&' cannot mislead it,
        // being written in hex.
        const bool hasGroups = m_out.indexOf(u'&', atomStart) >= 0;
        if (atomNullable && (max < 0 || max > min) && m_out.size() - atomStart <= kMaxCopiedAtom) {
            // The dialect fails an iteration past the minimum that matched nothing,
            // where PCRE2 takes it and then leaves the loop, which changes captures
            // and sometimes the match. So the part is written as its minimum count
            // followed by a loop whose iterations a callout fails when they end where
            // they began (helper group E marks the start). The loop holds a copy of
            // the part; a group then has two PCRE2 numbers, the later set one counts.
            const QString atom = m_out.mid(atomStart);
            m_out.truncate(atomStart);
            // A quantifier of one character is the '?' itself; only a longer one that ends in '?'
            // is lazy.
            const QString lazy = quantifier.endsWith(u'?') && quantifier.size() > 1 ? QStringLiteral("?") : QString();
            const int e = m_helperGroups++;
            if (min > 0) {
                // Groups of the minimum part are stale once the loop has begun (~E~).
                m_out += QStringLiteral("(?:~%1~").arg(e);
                // With two or more required rounds the groups must also go stale from one round to
                // the next, so the minimum part gets a helper of its own.
                if (min > 1 && hasGroups)
                    m_out += QStringLiteral("@%1@()").arg(m_helperGroups++);
                m_out += atom + (min > 1 ? QStringLiteral("){%1}").arg(min) : QStringLiteral(")"));
            }
            // The minimum part has already used up `min` rounds: {2,5} leaves a loop of {0,3}.
            const QString loop = max < 0 ? QStringLiteral("*") : QStringLiteral("{0,%1}").arg(max - min);
            // For (a*)+ the text becomes (?:~0~&1&(a*))(?:@0@()&1&(a*)(?C{%0%}))*. Numbered, the
            // first copy of the group is 1, the helper 2 and the second copy 3, so the callout
            // reads (?C{2}) and a reference to the group is (?(3)\g{3}|\g{1}). The atom is
            // renumbered only when a first copy was written, since two groups must not share a
            // helper id.
            m_out += QStringLiteral("(?:@%1@()").arg(e) + (min > 0 ? renumberHelpers(atom) : atom) +
                     QStringLiteral("(?C{%") + QString::number(e) + QStringLiteral("%})") + u')' + loop + lazy;
        } else if (hasGroups && (max < 0 || max > 1)) {
            // The dialect clears the groups of a repeated part at each iteration;
            // helper group E marks where the last iteration began, and a group whose
            // text starts before it is reported as not taking part.
            const QString atom = m_out.mid(atomStart);
            m_out.truncate(atomStart);
            // No callout is needed, only the mark: (a)+ becomes (?:()(a))+, where the user's group
            // 1 is PCRE2's group 2 and is stale when it starts before group 1. A nullable part too
            // large to copy also comes here if it holds groups.
            m_out += QStringLiteral("(?:@%1@()").arg(m_helperGroups++) + atom + u')' + quantifier;
        } else {
            m_out += quantifier;
        }
        return true;
    }

    bool parseGroup(bool& quantifiable, bool& nullable)
    {
        // The counter rises and falls around the body, so it measures nesting and not the number
        // of groups; it drops on failure as well.
        if (m_groupDepth >= kMaxGroupNesting)
            return fail(QStringLiteral("Groups nested too deeply"), m_pos);
        ++m_groupDepth;
        const bool parsed = parseGroupBody(quantifiable, nullable);
        --m_groupDepth;
        return parsed;
    }

    bool parseGroupBody(bool& quantifiable, bool& nullable)
    {
        const qsizetype start = m_pos;
        if (peek(1) != u'?') {
            // Numbers follow the order of the opening parentheses, the same order prescanGroups
            // used. The mark in front of "(" carries the number to numberGroups.
            ++m_groupsOpened;
            m_out += QStringLiteral("&%1&(").arg(m_groupsOpened);
            m_pos += 1;
        } else {
            const QChar k = peek(2);
            if (k == u':' || k == u'=' || k == u'!') {
                m_out += QStringLiteral("(?") + k;
                // A quantified lookahead is the web's leniency, gone in Unicode mode.
                quantifiable = k == u':' || !m_f.unicode;
                m_pos += 3;
            } else if (k == u'<' && (peek(3) == u'=' || peek(3) == u'!')) {
                m_out += QStringLiteral("(?<") + peek(3);
                quantifiable = false;
                m_pos += 4;
            } else if (k == u'<') {
                m_pos += 3;
                const qsizetype nameStart = m_pos;
                if (atEnd() || !isNameStart(peek()))
                    return fail(QStringLiteral("Invalid capture group name"), nameStart);
                while (!atEnd() && isNamePart(peek()))
                    ++m_pos;
                if (peek() != u'>' || atEnd())
                    return fail(QStringLiteral("Invalid capture group name"), nameStart);
                const QString name = m_p.mid(nameStart, m_pos - nameStart);
                ++m_pos;
                ++m_groupsOpened;
                // prescanGroups stored every name, and indexOf finds the first. In (?<a>x)(?<a>y)
                // the second group is number 2 while its name is found at 1, so it is a duplicate.
                if (m_names.indexOf(name) != m_groupsOpened)
                    return fail(QStringLiteral("Duplicate capture group name"), nameStart);
                m_out += QStringLiteral("&%1&(").arg(m_groupsOpened);
            } else {
                return fail(QStringLiteral("Invalid group"), start);
            }
        }
        // Has to be asked before the body is parsed, while the opening is still the last thing
        // written. A capturing group ends in its mark and "(" and matches none of these.
        const bool lookaround = m_out.endsWith(QLatin1String("(?=")) || m_out.endsWith(QLatin1String("(?!")) ||
                                m_out.endsWith(QLatin1String("(?<=")) || m_out.endsWith(QLatin1String("(?<!"));
        if (!parseDisjunction(nullable))
            return false;
        // A lookaround consumes nothing, so it counts as empty whatever its body needs to see.
        nullable = nullable || lookaround;
        if (atEnd() || peek() != u')')
            return fail(QStringLiteral("Unterminated group"), start);
        m_out += QLatin1Char(')');
        ++m_pos;
        return true;
    }

    void emitSet(const UnitRanges& set)
    {
        // The dialect's class escapes are fixed sets; PCRE2's case folding would
        // add e.g. U+212A to a class holding 'k'.
        m_out += pcreCaseless() ? QStringLiteral("(?-i:") + positiveClass(set) + u')' : positiveClass(set);
    }

    // \d \D \w \W \s \S as sets; false for any other letter.
    bool classEscapeSet(QChar c, UnitRanges& out) const
    {
        switch (c.unicode()) {
            case 'd': out = digitUnits(); return true;
            case 'D': out = complemented(digitUnits(), m_maxUnit); return true;
            case 'w': out = wordSet(); return true;
            // In Unicode mode with i, wordSet holds U+017F and U+212A as well, so \W leaves them
            // out and stays the exact complement of \w.
            case 'W': out = complemented(wordSet(), m_maxUnit); return true;
            case 's': out = spaceUnits(); return true;
            case 'S': out = complemented(spaceUnits(), m_maxUnit); return true;
            default: return false;
        }
    }

    // \p{...} and \P{...}, Unicode mode only. m_pos is on the backslash.
    bool propertyEscape(QString& out)
    {
        const qsizetype start = m_pos;
        const bool negated = peek(1) == u'P';
        if (peek(2) != u'{')
            return fail(QStringLiteral("Invalid property name"), start);
        // The name runs to the next '}' and is checked by pcreProperty, whose empty answer becomes
        // the error below. Only on success does m_pos move past the brace.
        const qsizetype close = m_p.indexOf(u'}', m_pos + 3);
        if (close < 0)
            return fail(QStringLiteral("Invalid property name"), start);
        out = pcreProperty(m_p.mid(m_pos + 3, close - m_pos - 3), negated);
        if (out.isEmpty())
            return fail(QStringLiteral("Invalid property name"), start);
        m_pos = close + 1;
        return true;
    }

    static int controlEscape(QChar c)
    {
        switch (c.unicode()) {
            case 'f': return 0x0C;
            case 'n': return 0x0A;
            case 'r': return 0x0D;
            case 't': return 0x09;
            case 'v': return 0x0B;
            default: return -1;
        }
    }

    bool readHex4(qsizetype at, uint& value) const
    {
        value = 0;
        for (qsizetype k = at; k < at + 4; ++k) {
            // Needs exactly four digits and treats the end of the text as a wrong one. After a
            // failure `value` holds a partial number that must not be used.
            const int h = k < m_p.size() ? hexValue(m_p.at(k)) : -1;
            if (h < 0)
                return false;
            value = value * 16 + uint(h);
        }
        return true;
    }

    // Escapes shared by atoms and classes that stand for one character:
    // \f \n \r \t \v \cX \0 \xHH \uHHHH (and \u{...} and surrogate pairs of
    // \u escapes in Unicode mode). m_pos is on the backslash.
    // Returns 1 when consumed, 0 when not such an escape, -1 on error.
    int characterEscape(uint& unit)
    {
        const qsizetype start = m_pos;
        const QChar c = peek(1);
        if (const int ctl = controlEscape(c); ctl >= 0) {
            unit = uint(ctl);
            m_pos += 2;
            return 1;
        }
        if (c == u'c') {
            // The letter's case does not matter: 'J' is 74 and 'j' is 106, and both leave 10
            // modulo 32. The comma after fail records the error and makes the result -1.
            if (!isAsciiLetter(peek(2)) || atEnd(2))
                return fail(QStringLiteral("Invalid escape"), start), -1;
            unit = peek(2).unicode() % 32;
            m_pos += 3;
            return 1;
        }
        if (c == u'0') {
            // A digit after \0 would make it an octal escape, which is refused in both modes.
            if (!atEnd(2) && peek(2).unicode() >= '0' && peek(2).unicode() <= '9')
                return fail(QStringLiteral("Invalid decimal escape"), start), -1;
            unit = 0;
            m_pos += 2;
            return 1;
        }
        if (c == u'x') {
            const int h = hexValue(peek(2)), l = hexValue(peek(3));
            if (atEnd(3) || h < 0 || l < 0)
                return fail(QStringLiteral("Invalid escape"), start), -1;
            unit = uint(h * 16 + l);
            m_pos += 4;
            return 1;
        }
        if (c == u'u') {
            if (m_f.unicode && peek(2) == u'{') {
                qsizetype k = m_pos + 3;
                uint cp = 0;
                while (k < m_p.size() && hexValue(m_p.at(k)) >= 0 && cp <= 0x10FFFF)
                    cp = cp * 16 + uint(hexValue(m_p.at(k++)));
                if (k == m_pos + 3 || k >= m_p.size() || m_p.at(k) != u'}' || cp > 0x10FFFF)
                    return fail(QStringLiteral("Invalid Unicode escape"), start), -1;
                unit = cp;
                m_pos = k + 1;
                return 1;
            }
            if (!readHex4(m_pos + 2, unit))
                return fail(QStringLiteral("Invalid Unicode escape"), start), -1;
            m_pos += 6;
            uint low = 0;
            if (m_f.unicode && unit >= 0xD800 && unit <= 0xDBFF && peek() == u'\\' && peek(1) == u'u' &&
                readHex4(m_pos + 2, low) && low >= 0xDC00 && low <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                m_pos += 6;
            }
            return 1;
        }
        // m_pos has not moved, so the caller can go on to try the other meanings of the escape.
        return 0;
    }

    // What may follow a backslash as itself: punctuation outside Unicode mode,
    // only the syntax characters (and "-" in a class) inside it.
    bool identityEscapeAllowed(QChar c, bool inClass) const
    {
        if (m_f.unicode)
            return isSyntaxCharacter(c) || (inClass && c == u'-');
        return !isAsciiWordChar(c);
    }

    // Always in a group: PCRE2's JIT fails a directly quantified backreference
    // to a group that did not take part (\\1+), where it should match empty.
    // Outside Unicode mode the comparison itself is caseless through PCRE2.
    QString backreference(int group) const
    {
        return (spelledOutCase() ? QStringLiteral("(?i:#%1#)") : QStringLiteral("(?:#%1#)")).arg(group);
    }

    bool parseAtomEscape()
    {
        const qsizetype start = m_pos;
        if (atEnd(1))
            return fail(QStringLiteral("\\ at end of pattern"), start);
        const QChar c = peek(1);
        UnitRanges set;
        // The order of the tests matters: sets and properties first, then single characters, then
        // references. The identity escape comes last because it accepts whatever none of the
        // others claimed.
        if (classEscapeSet(c, set)) {
            emitSet(set);
            m_pos += 2;
            return true;
        }
        if (m_f.unicode && (c == u'p' || c == u'P')) {
            QString property;
            if (!propertyEscape(property))
                return false;
            m_out += property;
            return true;
        }
        uint unit = 0;
        const int r = characterEscape(unit);
        if (r < 0)
            return false;
        if (r > 0) {
            m_out += literalUnit(unit);
            return true;
        }
        if (c.unicode() >= '1' && c.unicode() <= '9') {
            qsizetype k = m_pos + 1;
            qint64 n = 0;
            while (k < m_p.size() && m_p.at(k).unicode() >= '0' && m_p.at(k).unicode() <= '9') {
                // Capped so that any number of digits fits an int when passed on; the group count
                // check then decides.
                n = std::min<qint64>(n * 10 + (m_p.at(k).unicode() - '0'), 1 << 20);
                ++k;
            }
            // The count covers the whole pattern, so a reference to a group that opens later is
            // accepted.
            if (n > m_groupCount)
                return fail(QStringLiteral("Invalid backreference"), start);
            m_out += backreference(int(n));
            m_pos = k;
            return true;
        }
        if (c == u'k') {
            if (!m_hasNamed || peek(2) != u'<')
                return fail(QStringLiteral("Invalid named reference"), start);
            const qsizetype close = m_p.indexOf(u'>', m_pos + 3);
            if (close < 0)
                return fail(QStringLiteral("Invalid named reference"), start);
            const QString name = m_p.mid(m_pos + 3, close - m_pos - 3);
            // An empty name would find entry 0 or an unnamed group, so it is turned into -1. Real
            // names start at index 1, which makes zero and below "not found".
            const int index = name.isEmpty() ? -1 : int(m_names.indexOf(name));
            if (index <= 0)
                return fail(QStringLiteral("Invalid named capture referenced"), start);
            m_out += backreference(index);
            m_pos = close + 1;
            return true;
        }
        // \A \Z \z \G \Q \h ... are PCRE2's, not the dialect's.
        if (!identityEscapeAllowed(c, false))
            return fail(QStringLiteral("Invalid escape"), start);
        // Steps over the backslash only; the character itself may be a surrogate pair in Unicode
        // mode and is taken whole.
        ++m_pos;
        m_out += literalUnit(takeSourceCharacter());
        return true;
    }

    bool parseClassAtom(ClassAtom& atom)
    {
        const qsizetype start = m_pos;
        const QChar c = peek();
        if (c != u'\\') {
            atom.unit = takeSourceCharacter();
            return true;
        }
        if (atEnd(1))
            return fail(QStringLiteral("\\ at end of pattern"), start);
        const QChar e = peek(1);
        if (classEscapeSet(e, atom.set)) {
            // Sets and properties are flagged the same way, which is how parseClass refuses them
            // as the end of a range.
            atom.isSet = true;
            m_pos += 2;
            return true;
        }
        if (m_f.unicode && (e == u'p' || e == u'P')) {
            atom.isSet = true;
            return propertyEscape(atom.property);
        }
        if (e == u'b' || e == u'-') {
            if (e == u'-' && !identityEscapeAllowed(e, true))
                return fail(QStringLiteral("Invalid class escape"), start);
            // Inside a class \b is the backspace character 0x08, not the word boundary that
            // parseTerm writes.
            atom.unit = e == u'b' ? 0x08 : '-';
            m_pos += 2;
            return true;
        }
        const int r = characterEscape(atom.unit);
        if (r < 0)
            return false;
        if (r > 0)
            return true;
        if (!identityEscapeAllowed(e, true))
            return fail(QStringLiteral("Invalid class escape"), start);
        // As in parseAtomEscape, only the backslash is skipped here and the character after it is
        // read as one unit or one pair.
        ++m_pos;
        atom.unit = takeSourceCharacter();
        return true;
    }

    bool parseClass()
    {
        const qsizetype start = m_pos;
        ++m_pos;
        const bool negated = peek() == u'^' && !atEnd();
        if (negated)
            ++m_pos;
        // Characters typed in the class and sets from escapes are kept apart, because PCRE2's case
        // folding has to apply to the first and not to the second.
        UnitRanges user, escapes;
        QStringList properties;
        for (;;) {
            if (atEnd())
                return fail(QStringLiteral("Unterminated character class"), start);
            // Tested before any item is read, so "[]" and "[^]" are complete, empty classes and a
            // ']' in first place is not a literal.
            if (peek() == u']') {
                ++m_pos;
                break;
            }
            ClassAtom a;
            if (!parseClassAtom(a))
                return false;
            // A '-' makes a range only with something other than ']' after it: in [a-] it stays a
            // character, and a leading one is read as an ordinary item.
            if (peek() == u'-' && !atEnd(1) && peek(1) != u']') {
                const qsizetype dash = m_pos;
                ++m_pos;
                ClassAtom b;
                if (!parseClassAtom(b))
                    return false;
                if (a.isSet || b.isSet)
                    return fail(QStringLiteral("Invalid character class"), dash);
                // Compared as numbers and before any case closure, so [b-a] is an error under
                // every flag.
                if (a.unit > b.unit)
                    return fail(QStringLiteral("Range out of order in character class"), dash);
                user.emplace_back(a.unit, b.unit);
            } else if (!a.property.isEmpty()) {
                // The property is tested before isSet, since such an item has isSet true as well
                // but an empty set.
                properties.append(a.property);
            } else if (a.isSet) {
                escapes.insert(escapes.end(), a.set.begin(), a.set.end());
            } else {
                user.emplace_back(a.unit, a.unit);
            }
        }
        // One class is enough unless PCRE2 is folding case and there are escape sets to protect
        // from it.
        if (!pcreCaseless() || escapes.empty()) {
            UnitRanges all = user;
            all.insert(all.end(), escapes.begin(), escapes.end());
            // Closed before the negation is written, so with i the class [^k] excludes 'K' too.
            // Properties need no closure here, as they occur only in Unicode mode.
            if (spelledOutCase())
                all = caseClosure(all);
            m_out += negated ? negatedClass(all, properties) : positiveClass(all, properties);
        } else if (user.empty() && properties.isEmpty()) {
            m_out += QStringLiteral("(?-i:") + (negated ? negatedClass(escapes) : positiveClass(escapes)) + u')';
        } else if (!negated) {
            // A choice of two classes, each with its own folding. With both flags [\dk] becomes
            // (?:[\x{6b}]|(?-i:[\x{30}-\x{39}])).
            m_out += QStringLiteral("(?:") + positiveClass(user, properties) + QStringLiteral("|(?-i:") +
                     positiveClass(escapes) + QStringLiteral("))");
        } else {
            // The negation has to exclude both halves and still consume one character: the
            // lookahead rejects the escape sets, then the negated class rejects the rest and takes
            // the character.
            m_out += QStringLiteral("(?:(?!(?-i:") + positiveClass(escapes) + QStringLiteral("))") +
                     negatedClass(user, properties) + u')';
        }
        return true;
    }
};

}  // namespace ecma_translate

// Creates a fresh translator for each call, so calls share nothing but the constant tables. The
// pattern is only referenced, which is enough because the translator is gone before this returns.
EcmaTranslation translateEcmaPattern(const QString& pattern, const EcmaFlags& flags)
{
    return ecma_translate::PatternTranslator(pattern, flags).run();
}

}  // namespace pel
