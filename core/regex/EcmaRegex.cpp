// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/regex/EcmaRegex.h"

#include "core/regex/EcmaPatternTranslator.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace pel {

namespace regex_impl {

// The system's 16-bit PCRE2 (the one Qt Core uses) is called directly, so that
// matching can set its own backtracking limit and use code-unit (non-UTF)
// semantics, neither of which QRegularExpression exposes.

// Backtracking budgets of one search from one start position, each some
// 10-30 ms (the interpreter is about ten times slower per step than JIT code),
// well inside the 100 ms a caller may wait. Ordinary patterns on file names and
// subtitle lines stay far below either.
constexpr uint32_t kJitMatchLimit = 5'000'000;
constexpr uint32_t kInterpreterMatchLimit = 1'000'000;
constexpr uint32_t kDepthLimit = 100'000;
// PCRE2 counts its limit afresh at every start position, so a pattern that
// backtracks a few million steps at each of 250 positions ran for seconds
// without reaching it. One call (test, match, matchAll, replace, split) shares
// this budget across all its start positions and searches instead: each
// search spreads what is left evenly over the positions it may try. An
// ordinary pattern on a file name needs well under a hundred steps per
// position.
constexpr uint64_t kJitCallBudget = 8'000'000;
constexpr uint64_t kInterpreterCallBudget = 1'000'000;

// The translation's "(?C{E})" ends each optional iteration of a repeated part
// that can match nothing; E numbers an empty helper group set where the
// iteration began. An iteration that ended there fails, as in the dialect.
int emptyIterationCallout(pcre2_callout_block_16* block, void*)
{
    if (!block->callout_string)
        return 0;
    const uint e =
        QStringView(reinterpret_cast<const char16_t*>(block->callout_string), qsizetype(block->callout_string_length))
            .toUInt();
    if (e == 0 || e >= block->capture_top)
        return 0;
    const PCRE2_SIZE iterationStart = block->offset_vector[2 * e];
    return iterationStart != PCRE2_UNSET && block->current_position == iterationStart ? 1 : 0;
}

// Match context and JIT stack, one per thread, since neither may be shared
// by concurrent matches.
struct ThreadMatchState {
    pcre2_match_context_16* context = nullptr;
    pcre2_jit_stack_16* jitStack = nullptr;
    // Kept between searches: a new one each time costs an allocation and the
    // engine's frame memory per match, which over a long text dominates.
    pcre2_match_data_16* data = nullptr;
    uint32_t dataPairs = 0;
    bool hitLimit = false;

    // Match data with room for at least `pairs` offsets; read only before the
    // next search on this thread.
    pcre2_match_data_16* matchData(uint32_t pairs)
    {
        if (!data || dataPairs < pairs) {
            if (data)
                pcre2_match_data_free_16(data);
            data = pcre2_match_data_create_16(pairs, nullptr);
            dataPairs = data ? pairs : 0;
        }
        return data;
    }

    ThreadMatchState()
    {
        context = pcre2_match_context_create_16(nullptr);
        pcre2_set_depth_limit_16(context, kDepthLimit);
        pcre2_set_callout_16(context, emptyIterationCallout, nullptr);
        jitStack = pcre2_jit_stack_create_16(32 * 1024, 1024 * 1024, nullptr);
        if (jitStack)
            pcre2_jit_stack_assign_16(context, nullptr, jitStack);
    }
    ~ThreadMatchState()
    {
        if (context)
            pcre2_match_context_free_16(context);
        if (jitStack)
            pcre2_jit_stack_free_16(jitStack);
        if (data)
            pcre2_match_data_free_16(data);
    }
    ThreadMatchState(const ThreadMatchState&) = delete;
    ThreadMatchState& operator=(const ThreadMatchState&) = delete;
};

ThreadMatchState& threadState()
{
    thread_local ThreadMatchState state;
    return state;
}

QString emptyIfNull(QString s)
{
    if (s.isNull())
        return QString(QLatin1String(""));
    return s;
}

}  // namespace regex_impl

struct EcmaRegex::Compiled {
    EcmaFlags flags;
    EcmaTranslation translation;
    pcre2_code_16* code = nullptr;
    bool jit = false;
    bool anchored = false;  // only ever tried at the start position
    ~Compiled()
    {
        if (code)
            pcre2_code_free_16(code);
    }
};

namespace regex_impl {

enum class ExecStatus { Match, NoMatch, Limit };

// What is left of one call's backtracking budget.
struct CallBudget {
    uint64_t left;
    explicit CallBudget(const EcmaRegex::Compiled& c) : left(c.jit ? kJitCallBudget : kInterpreterCallBudget) {}
};

// Where one match and its groups lie: bounds[2g] and bounds[2g + 1] for each
// of the pattern's own groups, -1 for a group that did not take part. One is
// kept across the searches of a call, so that a match costs no allocation
// until a caller asks for its texts.
struct MatchSpans {
    qsizetype start = -1, end = -1;
    QList<qsizetype> bounds;
};

// Resolves the PCRE2 groups of a match into the pattern's groups.
void readGroups(const EcmaRegex::Compiled& c, const PCRE2_SIZE* ov, int rc, MatchSpans& out)
{
    const int groups = c.translation.groupCount;
    out.bounds.resize(2 * (groups + 1));
    qsizetype* bounds = out.bounds.data();
    for (int g = 0; g <= groups; ++g) {
        int n = -1;
        // Read through const copies: iterating the copy value() gives
        // would detach it, one allocation per group of every match.
        const QList<int> numbers = c.translation.groupNumbers.value(g);
        for (int candidate : numbers)
            if (candidate < rc && ov[2 * candidate] != PCRE2_UNSET)
                n = candidate;
        // A group from an earlier iteration of a repeated part did not take part
        // in the last one, which is what the dialect reports.
        if (n > 0)
            for (const QList<int> helpers = c.translation.staleAfter.value(n); int helper : helpers)
                if (helper < rc && ov[2 * helper] != PCRE2_UNSET && ov[2 * n] < ov[2 * helper])
                    n = -1;
        bounds[2 * g] = n >= 0 ? qsizetype(ov[2 * n]) : -1;
        bounds[2 * g + 1] = n >= 0 ? qsizetype(ov[2 * n + 1]) : -1;
    }
}

// With `withGroups` false only start and end are read: enough for a test, a
// scan, and a split or replacement that uses no group.
ExecStatus execAt(const EcmaRegex::Compiled& c, const QString& s, qsizetype from, MatchSpans& out, CallBudget& budget,
                  bool anchoredWhenSticky = true, bool withGroups = true)
{
    ThreadMatchState& state = threadState();
    const bool anchored = c.anchored || (c.flags.sticky && anchoredWhenSticky);
    const uint64_t positions = anchored ? 1 : uint64_t(s.size() - from) + 1;
    const uint64_t perPosition =
        std::min<uint64_t>(c.jit ? kJitMatchLimit : kInterpreterMatchLimit, budget.left / positions);
    if (perPosition == 0) {
        state.hitLimit = true;
        budget.left = 0;
        return ExecStatus::Limit;
    }
    uint32_t captureCount = 0;
    pcre2_pattern_info_16(c.code, PCRE2_INFO_CAPTURECOUNT, &captureCount);
    pcre2_match_data_16* md = state.matchData(captureCount + 1);
    if (!md)
        return ExecStatus::NoMatch;
    const uint32_t options = c.flags.sticky && anchoredWhenSticky ? PCRE2_ANCHORED : 0;
    pcre2_set_match_limit_16(state.context, uint32_t(perPosition));
    const int rc = pcre2_match_16(c.code, reinterpret_cast<PCRE2_SPTR16>(s.utf16()), PCRE2_SIZE(s.size()),
                                  PCRE2_SIZE(from), options, md, state.context);
    // Charged as if every position tried had used its whole share: the
    // positions after a match are left for the next search of the call.
    const uint64_t tried =
        rc >= 0 && !anchored ? uint64_t(pcre2_get_ovector_pointer_16(md)[0] - PCRE2_SIZE(from)) + 1 : positions;
    budget.left -= std::min(budget.left, tried * perPosition);
    if (rc >= 0) {
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer_16(md);
        out.start = qsizetype(ov[0]);
        out.end = qsizetype(ov[1]);
        if (withGroups)
            readGroups(c, ov, rc, out);
        return ExecStatus::Match;
    }
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
        rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_NOMEMORY) {
        state.hitLimit = true;
        return ExecStatus::Limit;
    }
    return ExecStatus::NoMatch;
}

// The text of group g of a match read with its groups; null when the group
// did not take part.
QString groupText(const QString& s, const MatchSpans& m, int g)
{
    const qsizetype a = m.bounds[2 * g];
    if (a < 0)
        return QString();
    return emptyIfNull(s.mid(a, m.bounds[2 * g + 1] - a));
}

EcmaMatch toMatch(const EcmaRegex::Compiled& c, const QString& s, const MatchSpans& spans)
{
    const int groups = c.translation.groupCount;
    EcmaMatch out;
    out.matched = true;
    out.start = spans.start;
    out.end = spans.end;
    out.captures.reserve(groups + 1);
    out.captureStarts.reserve(groups + 1);
    for (int g = 0; g <= groups; ++g) {
        out.captures.append(groupText(s, spans, g));
        out.captureStarts.append(spans.bounds[2 * g]);
        const QString& name = c.translation.groupNames.value(g);
        if (!name.isEmpty())
            out.named.insert(name, out.captures.last());
    }
    return out;
}

qsizetype advanceIndex(const QString& s, qsizetype i, bool unicode)
{
    if (unicode && i + 1 < s.size() && s.at(i).isHighSurrogate() && s.at(i + 1).isLowSurrogate())
        return i + 2;
    return i + 1;
}

// The next search of a global iteration: an empty match steps one position on.
qsizetype nextIndex(const EcmaRegex::Compiled& c, const QString& s, const MatchSpans& m)
{
    return m.end == m.start ? advanceIndex(s, m.end, c.flags.unicode) : m.end;
}

// Every match left to right as the dialect's global iteration finds them,
// each passed to `onMatch`. False when the limit stopped the search.
template <class OnMatch>
bool forEachMatch(const EcmaRegex::Compiled& c, const QString& s, bool all, bool withGroups, OnMatch onMatch)
{
    CallBudget budget(c);
    MatchSpans m;
    qsizetype index = 0;
    while (index <= s.size()) {
        const ExecStatus r = execAt(c, s, index, m, budget, true, withGroups);
        if (r == ExecStatus::Limit)
            return false;
        if (r == ExecStatus::NoMatch)
            break;
        onMatch(m);
        if (!all)
            break;
        index = nextIndex(c, s, m);
    }
    return true;
}

// A replacement text read once into its pieces: literal text, or a part of
// each match (a group, the text before it, the text after it).
enum class PieceKind { text, group, before, after };
struct ReplacementPiece {
    PieceKind kind = PieceKind::text;
    QString literal;
    int group = 0;
};

struct Replacement {
    QList<ReplacementPiece> pieces;
    bool usesGroups = false;  // a numbered or named group other than $&
};

// JS replacement patterns: $1..$99 $& $<name> $$ $` $'. Anything else after a
// "$" leaves the "$" as it stands.
Replacement readReplacement(const QString& replacement, const EcmaRegex::Compiled& c)
{
    Replacement out;
    QString literal;
    const auto piece = [&](PieceKind kind, int group = 0) {
        if (!literal.isEmpty())
            out.pieces.append({PieceKind::text, literal, 0});
        literal.clear();
        out.pieces.append({kind, QString(), group});
        out.usesGroups = out.usesGroups || (kind == PieceKind::group && group != 0);
    };
    const qsizetype n = replacement.size();
    const int groups = c.translation.groupCount;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = replacement.at(i);
        if (ch != u'$' || i + 1 >= n) {
            literal += ch;
            continue;
        }
        const QChar next = replacement.at(i + 1);
        if (next == u'$') {
            literal += u'$';
            ++i;
        } else if (next == u'&') {
            piece(PieceKind::group, 0);
            ++i;
        } else if (next == u'`') {
            piece(PieceKind::before);
            ++i;
        } else if (next == u'\'') {
            piece(PieceKind::after);
            ++i;
        } else if (next.unicode() >= '0' && next.unicode() <= '9') {
            const int d1 = next.unicode() - '0';
            const bool hasSecond =
                i + 2 < n && replacement.at(i + 2).unicode() >= '0' && replacement.at(i + 2).unicode() <= '9';
            const int d2 = hasSecond ? d1 * 10 + (replacement.at(i + 2).unicode() - '0') : -1;
            if (hasSecond && d2 >= 1 && d2 <= groups) {
                piece(PieceKind::group, d2);
                i += 2;
            } else if (d1 >= 1 && d1 <= groups) {
                piece(PieceKind::group, d1);
                i += 1;
            } else {
                literal += u'$';
            }
        } else if (next == u'<' && c.translation.hasNamedGroups) {
            const qsizetype close = replacement.indexOf(u'>', i + 2);
            if (close < 0) {
                literal += u'$';
                continue;
            }
            // The last group of that name, as a match's named texts hold it.
            const QString name = replacement.mid(i + 2, close - i - 2);
            int group = -1;
            for (int g = 0; g <= groups; ++g)
                if (!name.isEmpty() && c.translation.groupNames.value(g) == name)
                    group = g;
            if (group >= 0)
                piece(PieceKind::group, group);
            i = close;
        } else {
            literal += u'$';
        }
    }
    if (!literal.isEmpty())
        out.pieces.append({PieceKind::text, literal, 0});
    return out;
}

void appendReplacement(QString& out, const Replacement& replacement, const MatchSpans& m, const QString& s)
{
    const QStringView text(s);
    for (const ReplacementPiece& p : replacement.pieces) {
        switch (p.kind) {
            case PieceKind::text: out += p.literal; break;
            case PieceKind::before: out += text.left(m.start); break;
            case PieceKind::after: out += text.mid(m.end); break;
            case PieceKind::group: {
                const qsizetype a = p.group == 0 ? m.start : m.bounds[2 * p.group];
                const qsizetype b = p.group == 0 ? m.end : m.bounds[2 * p.group + 1];
                if (a >= 0)
                    out += text.mid(a, b - a);
                break;
            }
        }
    }
}

struct CacheKey {
    QString pattern, flags;
    bool operator==(const CacheKey& o) const { return pattern == o.pattern && flags == o.flags; }
};
size_t qHash(const CacheKey& k, size_t seed = 0)
{
    return ::qHash(k.pattern, seed) ^ (::qHash(k.flags, seed) * 31);
}

}  // namespace regex_impl

QString EcmaMatch::captured(int i) const
{
    return captures.value(i);
}
QString EcmaMatch::captured(const QString& name) const
{
    return named.value(name);
}

EcmaRegex::EcmaRegex(const QString& pattern, const QString& flags) : m_pattern(pattern), m_flags(flags)
{
    EcmaFlags f;
    if (!EcmaFlags::parse(flags, f)) {
        m_error = QStringLiteral("Invalid flags: %1").arg(flags);
        return;
    }
    EcmaTranslation t = translateEcmaPattern(pattern, f);
    if (!t.error.isEmpty()) {
        m_error = QStringLiteral("%1 at offset %2").arg(t.error).arg(t.errorOffset);
        return;
    }
    // Outside Unicode mode one character is one UTF-16 unit, as in the dialect;
    // in it, code points, with unpaired surrogates in the text never matching.
    uint32_t options = PCRE2_NEVER_BACKSLASH_C | PCRE2_MATCH_UNSET_BACKREF;
    options |= f.unicode ? PCRE2_UTF | PCRE2_MATCH_INVALID_UTF : PCRE2_NEVER_UTF;
    // Caseless outside Unicode mode is spelled out by the translation; UCP then
    // only serves the caseless backreferences.
    if (f.ignoreCase)
        options |= PCRE2_UCP | (f.unicode ? PCRE2_CASELESS : 0);
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code_16* re = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(t.pcre.utf16()), PCRE2_SIZE(t.pcre.size()),
                                         options, &code, &offset, nullptr);
    if (!re) {
        char16_t buffer[256] = {};
        pcre2_get_error_message_16(code, reinterpret_cast<PCRE2_UCHAR16*>(buffer), 256);
        m_error = QString::fromUtf16(buffer);
        return;
    }
    // Without JIT code (unsupported pattern or platform) the interpreter runs it.
    const bool jit = pcre2_jit_compile_16(re, PCRE2_JIT_COMPLETE) == 0;
    uint32_t compiledOptions = 0;
    pcre2_pattern_info_16(re, PCRE2_INFO_ALLOPTIONS, &compiledOptions);
    auto c = std::make_shared<Compiled>();
    c->flags = f;
    c->translation = std::move(t);
    c->code = re;
    c->jit = jit;
    c->anchored = (compiledOptions & PCRE2_ANCHORED) != 0;
    m_compiled = std::move(c);
}

EcmaRegex EcmaRegex::cached(const QString& pattern, const QString& flags)
{
    static QMutex mutex;
    static QHash<regex_impl::CacheKey, EcmaRegex> cache;
    constexpr qsizetype kMaxEntries = 1024;
    const regex_impl::CacheKey key{pattern, flags};
    {
        QMutexLocker lock(&mutex);
        const auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return *it;
    }
    EcmaRegex compiled(pattern, flags);
    QMutexLocker lock(&mutex);
    if (cache.size() >= kMaxEntries)
        cache.clear();
    cache.insert(key, compiled);
    return compiled;
}

bool EcmaRegex::isValid() const
{
    return m_compiled != nullptr;
}
QString EcmaRegex::errorString() const
{
    return m_error;
}
QString EcmaRegex::pattern() const
{
    return m_pattern;
}
QString EcmaRegex::flags() const
{
    return m_flags;
}
bool EcmaRegex::hitMatchLimit() const
{
    return regex_impl::threadState().hitLimit;
}

bool EcmaRegex::test(const QString& s) const
{
    regex_impl::threadState().hitLimit = false;
    if (!m_compiled)
        return false;
    regex_impl::CallBudget budget(*m_compiled);
    regex_impl::MatchSpans m;
    return regex_impl::execAt(*m_compiled, s, 0, m, budget, true, false) == regex_impl::ExecStatus::Match;
}

EcmaMatch EcmaRegex::match(const QString& s, qsizetype from) const
{
    regex_impl::threadState().hitLimit = false;
    if (!m_compiled || from < 0 || from > s.size())
        return {};
    regex_impl::CallBudget budget(*m_compiled);
    regex_impl::MatchSpans m;
    if (regex_impl::execAt(*m_compiled, s, from, m, budget) != regex_impl::ExecStatus::Match)
        return {};
    return regex_impl::toMatch(*m_compiled, s, m);
}

QList<EcmaMatch> EcmaRegex::matchAll(const QString& s) const
{
    regex_impl::threadState().hitLimit = false;
    QList<EcmaMatch> out;
    if (!m_compiled)
        return out;
    const bool finished = regex_impl::forEachMatch(*m_compiled, s, true, true, [&](const regex_impl::MatchSpans& m) {
        out.append(regex_impl::toMatch(*m_compiled, s, m));
    });
    if (!finished)
        return {};
    return out;
}

bool EcmaRegex::scanAll(const QString& s) const
{
    regex_impl::threadState().hitLimit = false;
    if (!m_compiled)
        return true;
    return regex_impl::forEachMatch(*m_compiled, s, true, false, [](const regex_impl::MatchSpans&) {});
}

QString EcmaRegex::replace(const QString& s, const QString& replacement, bool all) const
{
    regex_impl::threadState().hitLimit = false;
    if (!m_compiled)
        return s;
    // Built from each match's offsets as the search goes: no match keeps texts
    // of its own, and groups are read only when the replacement names one.
    const regex_impl::Replacement pieces = regex_impl::readReplacement(replacement, *m_compiled);
    QString out;
    qsizetype last = 0;
    const bool finished =
        regex_impl::forEachMatch(*m_compiled, s, all, pieces.usesGroups, [&](const regex_impl::MatchSpans& m) {
            out += QStringView(s).mid(last, m.start - last);
            regex_impl::appendReplacement(out, pieces, m, s);
            last = m.end;
        });
    if (!finished)
        return s;
    out += QStringView(s).mid(last);
    return out;
}

QString EcmaRegex::replace(const QString& s, const std::function<QString(const EcmaMatch&)>& fn, bool all) const
{
    regex_impl::threadState().hitLimit = false;
    if (!m_compiled)
        return s;
    // Every match is found before `fn` sees one, so that a search the limit
    // stops calls it for none.
    QList<EcmaMatch> matches;
    const bool finished = regex_impl::forEachMatch(*m_compiled, s, all, true, [&](const regex_impl::MatchSpans& m) {
        matches.append(regex_impl::toMatch(*m_compiled, s, m));
    });
    if (!finished)
        return s;
    QString out;
    qsizetype last = 0;
    for (const EcmaMatch& m : matches) {
        out += QStringView(s).mid(last, m.start - last);
        out += fn(m);
        last = m.end;
    }
    out += QStringView(s).mid(last);
    return out;
}

QStringList EcmaRegex::split(const QString& s) const
{
    regex_impl::threadState().hitLimit = false;
    if (!m_compiled)
        return {s};
    const Compiled& c = *m_compiled;
    const qsizetype size = s.size();
    const int groups = c.translation.groupCount;
    regex_impl::CallBudget budget(c);
    regex_impl::MatchSpans m;
    if (size == 0) {
        // An empty text splits to nothing only when the pattern matches it.
        const regex_impl::ExecStatus r = regex_impl::execAt(c, s, 0, m, budget, false, false);
        return r == regex_impl::ExecStatus::Match ? QStringList{} : QStringList{s};
    }
    QStringList out;
    qsizetype p = 0, q = 0;
    while (q < size) {
        const regex_impl::ExecStatus r = regex_impl::execAt(c, s, q, m, budget, false, groups > 0);
        if (r == regex_impl::ExecStatus::Limit)
            return {s};
        if (r == regex_impl::ExecStatus::NoMatch || m.start >= size)
            break;
        // The dialect tries a sticky match at each q; the first position at or after
        // q where one succeeds is where an unanchored search finds it.
        q = m.start;
        const qsizetype e = std::min(m.end, size);
        if (e == p) {
            q = regex_impl::advanceIndex(s, q, c.flags.unicode);
            continue;
        }
        out.append(regex_impl::emptyIfNull(s.mid(p, q - p)));
        for (int g = 1; g <= groups; ++g)
            out.append(regex_impl::groupText(s, m, g));
        p = e;
        q = p;
    }
    out.append(regex_impl::emptyIfNull(s.mid(p)));
    return out;
}

QString EcmaRegex::escape(const QString& text)
{
    static const QString special = QStringLiteral("^$\\.*+?()[]{}|/");
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        if (special.contains(c))
            out += u'\\';
        out += c;
    }
    return out;
}

}  // namespace pel
