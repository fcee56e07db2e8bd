// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/duplicates/DuplicateGrouping.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "library/probe/ProbeOutput.h"
#include "library/probe/QualityAnalysis.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace pel::dup {

namespace {

// Finds files that are copies of one another and picks the one worth keeping. Rows of one physical
// file are folded first, then the remaining copies are grouped by content hash, by title and by
// library match, in that order, because each later pass checks what the earlier ones already
// showed or held back. The grouping state lives in one short-lived object that works with
// positions in the folded list and with path numbers instead of strings. Recommendation is a
// separate step on a finished group: it uses stored scores when there are any and otherwise probes
// the files.
const char* kReleaseTags =
    "\\b(?:\\d{3,4}[pki]|[48]k|hevc|x26[45]|h\\.?26[45]|web-?dl|web-?rip|bluray|blu-ray|hdtv|dvdrip|bdrip|remux|aac|"
    "ac3|dts|truehd|atmos|hdr(?:10)?|dovi|dv|repack|proper|extended|uncut|remastered|rerip|amzn|disney|nf|hulu|rarbg|"
    "yify|yts|psa|tigole|edge\\d*)\\b";

using Members = std::vector<int>;

// The copies left once hard links are folded: positions in the input, and
// the paths folded into each kept one.
struct Folding {
    Members kept;
    QHash<int, QStringList> also;  // by input position
    int folded = 0;                // paths that are further hard links of a kept copy
    int left = 0;                  // copies left out, links or not
};

// Collects the positions of copies with the same file identity, keeps the one whose path sorts
// first and drops the rest, remembering their paths. A copy without an identity can't be compared
// and stays. Nothing is read from disk here; identity and link count come with the copies.
Folding foldSameFile(const QList<DuplicateCopy>& copies)
{
    QHash<QString, int> identityAt;
    std::vector<Members> byIdentity;
    for (int i = 0; i < int(copies.size()); ++i) {
        const auto& fi = copies[i].fileIdentity;
        if (!fi || fi->isEmpty())
            continue;
        auto at = identityAt.constFind(*fi);
        if (at == identityAt.cend()) {
            at = identityAt.insert(*fi, int(byIdentity.size()));
            byIdentity.emplace_back();
        }
        byIdentity[std::size_t(*at)].push_back(i);
    }
    Folding f;
    std::vector<bool> dropped(std::size_t(copies.size()), false);
    for (Members& members : byIdentity) {
        if (members.size() < 2)
            continue;
        // Sorting makes the kept copy independent of the input order, and puts equal paths side by
        // side for the comparison further down.
        std::sort(members.begin(), members.end(), [&copies](int a, int b) { return copies[a].path < copies[b].path; });
        // One identity is a hard link only when its file says so: rows whose every known link count is 1 are one
        // file listed twice (a row left behind by a move that kept the inode), folded but not counted as links.
        bool countKnown = false;
        // True once one row reports at least two links; a single such row is enough for the whole
        // identity.
        bool linked = false;
        for (int m : members)
            if (const std::optional<qint64>& n = copies[m].linkCount) {
                countKnown = true;
                linked = linked || *n >= 2;
            }
        // Counts of 1 and 1 mean no links, 2 and unknown mean links. If no row knows its count,
        // the shared identity alone is taken as a link.
        const bool links = linked || !countKnown;
        QStringList& also = f.also[members.front()];
        for (std::size_t k = 1; k < members.size(); ++k) {
            also << copies[members[k]].path;
            dropped[std::size_t(members[k])] = true;
            ++f.left;
            // The same path listed twice is left out but is not a further link: paths a, a, b give
            // 2 left out and 1 folded.
            if (links && copies[members[k]].path != copies[members[k - 1]].path)
                ++f.folded;
        }
    }
    f.kept.reserve(std::size_t(copies.size() - f.left));
    // Walking the input again, not the identity buckets, keeps the surviving copies in input
    // order.
    for (int i = 0; i < int(copies.size()); ++i)
        if (!dropped[std::size_t(i)])
            f.kept.push_back(i);
    return f;
}

// Member positions by key, keys in first-seen order; a copy without a key
// is in none.
template <typename KeyOf>
std::vector<Members> bucketsBy(int n, KeyOf keyOf, QStringList& keys)
{
    // Maps a key to its index, which is the same in the buckets and in the key list, so callers
    // may read keys[b] for buckets[b]. The key list must therefore come in empty.
    QHash<QString, int> at;
    at.reserve(n);
    std::vector<Members> buckets;
    for (int i = 0; i < n; ++i) {
        const std::optional<QString> key = keyOf(i);
        if (!key)
            continue;
        auto found = at.constFind(*key);
        if (found == at.cend()) {
            found = at.insert(*key, int(buckets.size()));
            buckets.emplace_back();
            keys << *key;
        }
        buckets[std::size_t(*found)].push_back(i);
    }
    return buckets;
}

// True when every name carries an episode tag and at least two different episodes occur. One name
// without a tag makes the answer false at once, since nothing can then be said about that file.
// The first tag in a name is the one that counts.
template <typename NameAt>
bool conflictingEpisodeTags(qsizetype n, NameAt nameAt)
{
    static const QRegularExpression episodeTag(QStringLiteral("s(\\d{1,2})[. _-]?e(\\d{1,3})"),
                                               QRegularExpression::CaseInsensitiveOption);
    QSet<QString> tags;
    for (qsizetype i = 0; i < n; ++i) {
        const QRegularExpressionMatch m = episodeTag.match(nameAt(i));
        if (!m.hasMatch())
            return false;
        // Going through integers drops leading zeros, so "S01E02" and "s1e2" both become "1x2" and
        // do not conflict.
        tags.insert(QString::number(m.capturedView(1).toInt()) + u'x' + QString::number(m.capturedView(2).toInt()));
    }
    return tags.size() >= 2;
}

// The key that copies of one title share. Any kind other than "movie" is handled as an episode and
// needs show, season and episode; a copy lacking them gets no key and so joins no name group. A
// film without a year is keyed by its title alone and does not meet the same title with a year.
std::optional<QString> copyTitleKey(const DuplicateCopy& c)
{
    if (c.kind == QLatin1String("movie")) {
        if (!c.title)
            return std::nullopt;
        return titleKey(*c.title, std::nullopt, std::nullopt, c.year);
    }
    if (!c.show || !c.season || !c.episode)
        return std::nullopt;
    return titleKey(*c.show, c.season, c.episode, std::nullopt);
}

// Gives the recommendation a reason even when neither resolution, codec nor verdict is known.
QString joinParts(const QStringList& parts)
{
    return parts.isEmpty() ? QStringLiteral("Highest quality score") : parts.join(QStringLiteral(" · "));
}

// One grouping run over the folded copies, by position; the texts each copy
// is compared by are worked out once.
class Grouper {
public:
    // The initialisers run in the order the members are declared: the count is read from the
    // folding after it was moved in, and the vectors are sized from that count. Reordering the
    // members would break this. The input is held by reference and must outlive the object.
    Grouper(const QList<DuplicateCopy>& input, Folding folding)
        : m_input(input),
          m_folding(std::move(folding)),
          m_n(int(m_folding.kept.size())),
          m_releaseKeys(std::size_t(m_n)),
          m_releaseKnown(std::size_t(m_n), false)
    {
        // One number per distinct path, so path sets become sets of numbers.
        QHash<QString, int> ids;
        ids.reserve(m_n);
        m_pathOf.reserve(std::size_t(m_n));
        for (int i = 0; i < m_n; ++i) {
            // Two rows without a file identity may still have the same path. They keep separate
            // positions but share a number, so there can be fewer path numbers than copies.
            auto at = ids.constFind(copy(i).path);
            if (at == ids.cend())
                at = ids.insert(copy(i).path, int(ids.size()));
            m_pathOf.push_back(*at);
        }
        m_paths = int(ids.size());
    }

    // The order is fixed: the name pass reads which content group a path is in, the cover index
    // needs the content, name and held-back sets, and the match pass asks that index. Keys are
    // moved out at the end, so the object is good for one run.
    GroupingResult run()
    {
        GroupingResult result;
        result.foldedPaths = m_folding.folded;
        contentGroups();
        nameGroups();
        indexCovered();
        matchGroups();
        result.groups.reserve(m_content.size() + m_names.size() + m_matches.size());
        for (auto* list : {&m_content, &m_names, &m_matches})
            for (Planned& p : *list)
                result.groups << DuplicateGroup{p.type, std::move(p.key), materialize(p.members)};
        return result;
    }

private:
    struct Planned {
        DuplicateGroupType type;
        QString key;
        Members members;
    };

    // Translates a position in the folded list to one in the input. With input positions 0, 2 and
    // 3 kept, copy(1) is input 2.
    const DuplicateCopy& copy(int i) const { return m_input[m_folding.kept[std::size_t(i)]]; }

    // Builds the copies of a group and attaches the paths folded into them. Those paths are stored
    // by input position, hence the second translation.
    QList<DuplicateCopy> materialize(const Members& members) const
    {
        QList<DuplicateCopy> out;
        out.reserve(qsizetype(members.size()));
        for (int i : members) {
            out << copy(i);
            const int at = m_folding.kept[std::size_t(i)];
            if (const auto also = m_folding.also.constFind(at); also != m_folding.also.cend())
                out.last().also << *also;
        }
        return out;
    }

    // Works out the cleaned file name on first use, as it costs several regular expressions. The
    // vector has its full size from the constructor and doesn't grow, so callers may hold the
    // returned reference while asking for other keys.
    const QString& releaseKey(int i)
    {
        if (!m_releaseKnown[std::size_t(i)]) {
            m_releaseKeys[std::size_t(i)] = releaseNameKey(copy(i).fileName);
            m_releaseKnown[std::size_t(i)] = true;
        }
        return m_releaseKeys[std::size_t(i)];
    }

    bool conflicting(const Members& members) const
    {
        return conflictingEpisodeTags(qsizetype(members.size()), [&](qsizetype k) -> const QString& {
            return copy(members[std::size_t(k)]).fileName;
        });
    }

    // A blank key means the file name says nothing beyond title, episode or year and release tags,
    // so it can't help to tell copies apart.
    bool anyBlankName(const Members& members)
    {
        for (int i : members)
            if (releaseKey(i).isEmpty())
                return true;
        return false;
    }

    // Compares the first member's name with the others. One blank name is enough to answer false,
    // because a blank counts as similar to anything and the bucket can't be divided reliably.
    bool namesDisagree(const Members& members)
    {
        if (members.size() < 2)
            return false;
        for (int i : members)
            if (releaseKey(i).isEmpty())
                return false;
        const QString& first = releaseKey(members.front());
        for (std::size_t k = 1; k < members.size(); ++k)
            if (!namesSimilar(first, releaseKey(members[k])))
                return true;
        return false;
    }

    // Puts each copy into the first part whose representative, the part's first member, has a
    // similar name. Names "pilot", "bells" and "pilot part" give two parts: the first and third
    // share one word of two, "bells" shares none. Similarity doesn't carry over from one pair to
    // the next, so the result can depend on the order of the members.
    std::vector<Members> splitBySimilarName(const Members& members)
    {
        // Past this check no key is blank and at least one differs from the first, so the result
        // has two or more parts. Callers rely on that: a single part means the bucket was not
        // split.
        if (!namesDisagree(members))
            return {members};
        std::vector<Members> parts;
        std::vector<int> representatives;
        for (int i : members) {
            const QString& key = releaseKey(i);
            std::size_t placed = parts.size();
            for (std::size_t p = 0; p < parts.size(); ++p)
                if (namesSimilar(releaseKey(representatives[p]), key)) {
                    placed = p;
                    break;
                }
            if (placed == parts.size()) {
                parts.push_back({i});
                representatives.push_back(i);
            } else {
                parts[placed].push_back(i);
            }
        }
        return parts;
    }

    // Takes the least key in string order, so that the group key made from it doesn't change when
    // the same members arrive in another order.
    QString firstReleaseKey(const Members& part)
    {
        const QString* least = nullptr;
        for (int i : part)
            if (!least || releaseKey(i) < *least)
                least = &releaseKey(i);
        return least ? *least : QString();
    }

    // The content group every member's path is in, or -1.
    int sharedContent(const Members& members) const
    {
        if (members.empty())
            return -1;
        const int at = m_contentOfPath[std::size_t(m_pathOf[std::size_t(members.front())])];
        if (at < 0)
            return -1;
        // A single path outside the group, or in another one, is enough for -1.
        for (int i : members)
            if (m_contentOfPath[std::size_t(m_pathOf[std::size_t(i)])] != at)
                return -1;
        return at;
    }

    // Records that a content group was also found by name. A second call for the same group
    // changes nothing.
    void markBoth(int at)
    {
        if (m_content[std::size_t(at)].type == DuplicateGroupType::contentDuplicate)
            m_content[std::size_t(at)].type = DuplicateGroupType::both;
    }

    // Groups copies with the same hash; a missing or empty hash is no key, otherwise all unhashed
    // files would end up as one group.
    void contentGroups()
    {
        m_contentOfPath.assign(std::size_t(m_paths), -1);
        QStringList hashes;
        const std::vector<Members> buckets = bucketsBy(
            m_n,
            [this](int i) -> std::optional<QString> {
                const auto& h = copy(i).hash;
                if (!h || h->isEmpty())
                    return std::nullopt;
                return h;
            },
            hashes);
        for (std::size_t b = 0; b < buckets.size(); ++b) {
            if (buckets[b].size() < 2)
                continue;
            // The size before the push is the index the new group is about to get, so this loop
            // has to stay ahead of the push.
            for (int i : buckets[b])
                m_contentOfPath[std::size_t(m_pathOf[std::size_t(i)])] = int(m_content.size());
            m_content.push_back(
                {DuplicateGroupType::contentDuplicate, QStringLiteral("hash:") + hashes[qsizetype(b)], buckets[b]});
        }
    }

    // Remembers a set that the name pass declined to show, so that the match pass doesn't bring
    // the same files back as a match group.
    void holdBack(const Members& members) { m_heldBack.push_back(members); }

    // Groups copies with the same title key. A bucket lying wholly inside a content group upgrades
    // that group instead of listing the files twice; doubtful buckets are held back; the rest is
    // split by file name, and parts of two or more become groups.
    void nameGroups()
    {
        QStringList keys;
        const std::vector<Members> buckets = bucketsBy(
            m_n, [this](int i) { return copyTitleKey(copy(i)); }, keys);
        for (std::size_t b = 0; b < buckets.size(); ++b) {
            const Members& members = buckets[b];
            if (members.size() < 2)
                continue;
            if (const int at = sharedContent(members); at >= 0) {
                markBoth(at);
                continue;
            }
            // Same title and episode in the library but "S01E02" and "S01E03" in the file names
            // points to different episodes. A blank name prevents a split, so six copies with one
            // blank name are held back, while five go on as one group.
            if (conflicting(members) || (members.size() > 5 && anyBlankName(members))) {
                holdBack(members);
                continue;
            }
            const QString& key = keys[qsizetype(b)];
            const std::vector<Members> parts = splitBySimilarName(members);
            for (const Members& part : parts) {
                if (part.size() == 1) {
                    holdBack(part);
                    continue;
                }
                // Asked again after the split: a part can lie inside a content group although the
                // whole bucket did not.
                if (const int at = sharedContent(part); at >= 0) {
                    markBoth(at);
                    continue;
                }
                // An unsplit bucket gets a key such as "name:show|s1e2"; a split one adds the
                // part's name, as in "name:show|s1e2|t:pilot", to keep the keys of the parts
                // apart.
                QString groupKey = parts.size() == 1
                                       ? QStringLiteral("name:") + key
                                       : QStringLiteral("name:") + key + QStringLiteral("|t:") + firstReleaseKey(part);
                m_names.push_back({DuplicateGroupType::namingDuplicate, std::move(groupKey), part});
            }
        }
    }

    // The sets of paths already shown or held back, as the sets each path is in.
    void indexCovered()
    {
        // Builds a flat index by counting. If path 0 is in sets 0 and 1 and path 1 in set 1, the
        // starts become 0, 2, 3 and the sets 0, 1, 1.
        std::vector<std::pair<int, int>> pairs;  // path, set
        int set = 0;
        const auto add = [&](const Members& members) {
            for (int i : members)
                pairs.emplace_back(m_pathOf[std::size_t(i)], set);
            ++set;
        };
        for (const Planned& p : m_content)
            add(p.members);
        for (const Planned& p : m_names)
            add(p.members);
        for (const Members& m : m_heldBack)
            add(m);
        // The extra slot gives the last path an end as well, and keeps the vector non-empty when
        // there are no paths.
        m_coverStart.assign(std::size_t(m_paths) + 1, 0);
        for (const auto& [path, s] : pairs)
            ++m_coverStart[std::size_t(path) + 1];
        for (std::size_t p = 1; p < m_coverStart.size(); ++p)
            m_coverStart[p] += m_coverStart[p - 1];
        m_coverSets.assign(pairs.size(), 0);
        // A separate copy is advanced while filling, because the starts themselves are still
        // needed for lookups.
        std::vector<int> fill(m_coverStart.begin(), m_coverStart.end() - 1);
        for (const auto& [path, s] : pairs)
            m_coverSets[std::size_t(fill[std::size_t(path)]++)] = s;
    }

    // The sets of a path lie between its own start and the start of the next path.
    bool pathInSet(int path, int set) const
    {
        const auto begin = m_coverSets.begin() + m_coverStart[std::size_t(path)];
        const auto end = m_coverSets.begin() + m_coverStart[std::size_t(path) + 1];
        return std::find(begin, end, set) != end;
    }

    // True when one single set holds all the members; being spread over several sets is not
    // enough. Members a and b are not covered by the sets a, c and b, c. The list must not be
    // empty, as its first member is read.
    bool isCovered(const Members& members) const
    {
        const int first = m_pathOf[std::size_t(members.front())];
        // A set that covers all members contains the first one too, so its sets are the only
        // candidates.
        for (int k = m_coverStart[std::size_t(first)]; k < m_coverStart[std::size_t(first) + 1]; ++k) {
            const int set = m_coverSets[std::size_t(k)];
            bool all = true;
            for (int i : members)
                if (!pathInSet(m_pathOf[std::size_t(i)], set)) {
                    all = false;
                    break;
                }
            if (all)
                return true;
        }
        return false;
    }

    // Groups what remains by library match. Buckets already covered, or whose file names carry
    // different episode tags, are dropped. Episodes are split by file name as in the name pass,
    // whereas films with one match stay together however their names differ.
    void matchGroups()
    {
        QStringList keys;
        const std::vector<Members> buckets = bucketsBy(
            m_n,
            [this](int i) -> std::optional<QString> {
                const auto& mk = copy(i).matchKey;
                if (!mk || mk->isEmpty())
                    return std::nullopt;
                return mk;
            },
            keys);
        for (std::size_t b = 0; b < buckets.size(); ++b) {
            const Members& members = buckets[b];
            if (members.size() < 2 || isCovered(members) || conflicting(members))
                continue;
            const bool episode = copy(members.front()).kind == QLatin1String("episode");
            // The same limit as in the name pass: more than five episode copies with a blank name
            // among them can't be told apart by name.
            if (episode && members.size() > 5 && anyBlankName(members))
                continue;
            const std::vector<Members> parts = episode ? splitBySimilarName(members) : std::vector<Members>{members};
            const QString& mk = keys[qsizetype(b)];
            for (const Members& part : parts) {
                // The whole bucket was not covered, but after a split a part may be, and a part of
                // one copy is no duplicate.
                if (part.size() < 2 || isCovered(part))
                    continue;
                QString groupKey = parts.size() == 1
                                       ? QStringLiteral("match:") + mk
                                       : QStringLiteral("match:") + mk + QStringLiteral("|t:") + firstReleaseKey(part);
                m_matches.push_back({DuplicateGroupType::sameMatch, std::move(groupKey), part});
            }
        }
    }

    const QList<DuplicateCopy>& m_input;
    Folding m_folding;
    int m_n = 0;
    int m_paths = 0;
    // Path number by folded position; the cover index and the content lookup are both addressed
    // with it.
    std::vector<int> m_pathOf;
    std::vector<QString> m_releaseKeys;
    std::vector<bool> m_releaseKnown;
    std::vector<int> m_contentOfPath;  // content group of a path, or -1
    std::vector<Planned> m_content;
    std::vector<Planned> m_names;
    // Sets that are not shown as groups but still count as covered.
    std::vector<Members> m_heldBack;
    // Start of each path's slice in the set list, with one entry more than there are paths.
    std::vector<int> m_coverStart;
    std::vector<int> m_coverSets;
    std::vector<Planned> m_matches;
};

}  // namespace

// Offers the folding on its own, with the folded paths added to the copies that stay. The counter
// may be null and is written before the early return, so it is set even when nothing was folded.
QList<DuplicateCopy> foldSameFileCopies(const QList<DuplicateCopy>& copies, int* foldedPaths)
{
    const Folding f = foldSameFile(copies);
    if (foldedPaths)
        *foldedPaths = f.folded;
    // The test is on copies left out, not on folded links: one file listed twice with a link count
    // of 1 has no folded link but still loses a row.
    if (f.left == 0)
        return copies;
    QList<DuplicateCopy> out;
    out.reserve(qsizetype(f.kept.size()));
    for (int i : f.kept) {
        out << copies[i];
        if (const auto also = f.also.constFind(i); also != f.also.cend())
            out.last().also << *also;
    }
    return out;
}

// Reduces a file name to the words after the episode tag, or after the year if there is no tag.
// "Show.S01E02.Pilot.1080p.x264.mkv" becomes "pilot", "Film.2010.1080p.mkv" becomes empty. With
// neither tag nor year the whole name is kept.
QString releaseNameKey(const QString& fileName)
{
    static const QRegularExpression extension(QStringLiteral("\\.[^.]+$"));
    static const QRegularExpression episodeTag(QStringLiteral("[Ss]\\d{1,2}[Ee]\\d{1,3}(?:[Ee]\\d{1,3})*"));
    static const QRegularExpression yearTag(QStringLiteral("\\b(19|20)\\d{2}\\b"));
    static const QRegularExpression separators(QStringLiteral("[\\._\\-\\s]+"));
    static const QRegularExpression releaseTags(QString::fromLatin1(kReleaseTags));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString name = fileName;
    name.replace(extension, QString());
    qsizetype cut = 0;
    const QRegularExpressionMatch tag = episodeTag.match(name);
    if (tag.hasMatch()) {
        cut = tag.capturedEnd();
    } else {
        const QRegularExpressionMatch year = yearTag.match(name);
        if (year.hasMatch())
            cut = year.capturedEnd();
    }
    QString rest = name.mid(cut).toLower();
    // Separators become blanks before the tags are removed, so that underscores, which count as
    // word characters, don't hide the word boundaries the tag pattern needs.
    rest.replace(separators, QStringLiteral(" "));
    rest.replace(releaseTags, QStringLiteral(" "));
    rest.replace(blanks, QStringLiteral(" "));
    return rest.trimmed();
}

// "Spider-Man: Home" gives "spiderman home", with season 1 and episode 2 "spiderman home|s1e2".
// Punctuation vanishes without leaving a gap. The year is used when season and episode are not
// both present.
QString titleKey(const QString& name, std::optional<qint64> season, std::optional<qint64> episode,
                 const std::optional<QString>& year)
{
    // Lower case; only ASCII letters, digits and blanks stay; each run of
    // blanks is one space, none at either end.
    const QString lower = name.toLower();
    QString key;
    key.reserve(lower.size() + 12);
    bool blank = false;
    for (const QChar c : lower) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
            // A blank is written just before the next kept character, which is why none can end up
            // at either end.
            if (blank && !key.isEmpty())
                key += u' ';
            blank = false;
            key += c;
        } else if (u == u' ' || (u >= u'\t' && u <= u'\r')) {
            blank = true;
        }
    }
    if (season && episode)
        return key + QStringLiteral("|s") + QString::number(*season) + u'e' + QString::number(*episode);
    if (year)
        return key + u'|' + *year;
    return key;
}

// Compares the sets of words: shared words divided by all different words must reach 0.4. "pilot
// part one" and "pilot part two" share 2 of 4 and are similar; "the long night" and "the bells"
// share 1 of 4 and are not. An empty name counts as similar, as it gives no evidence against.
bool namesSimilar(const QString& a, const QString& b)
{
    if (a == b || a.isEmpty() || b.isEmpty())
        return true;
    const QStringList wa = a.split(u' ', Qt::SkipEmptyParts);
    const QStringList wb = b.split(u' ', Qt::SkipEmptyParts);
    const QSet<QString> sa(wa.begin(), wa.end());
    const QSet<QString> sb(wb.begin(), wb.end());
    if (sa.isEmpty() || sb.isEmpty())
        return true;
    const QSet<QString> both = QSet<QString>(sa).intersect(sb);
    const QSet<QString> any = QSet<QString>(sa).unite(sb);
    return double(both.size()) / double(any.size()) >= 0.4;
}

// Same test as the grouping uses, for a plain list of copies; an empty list has no conflict.
bool hasConflictingEpisodeTags(const QList<DuplicateCopy>& copies)
{
    return conflictingEpisodeTags(copies.size(),
                                  [&copies](qsizetype i) -> const QString& { return copies[i].fileName; });
}

// Folding comes first, so several hard links to one file don't form a group by themselves.
GroupingResult groupDuplicateCopies(const QList<DuplicateCopy>& input)
{
    return Grouper(input, foldSameFile(input)).run();
}

// Words what is lost in subtitles by keeping this copy, or gives none. Copies whose tracks are not
// known are left out, since unknown tracks are not the same as no subtitles; if the kept copy's
// own tracks are unknown, no comparison is made.
std::optional<QString> subtitleAdvantageNote(const DuplicateCopy& keep, const QList<DuplicateCopy>& others)
{
    if (!keep.tracksJson)
        return std::nullopt;
    QList<const DuplicateCopy*> considered;
    for (const DuplicateCopy& o : others)
        if (o.tracksJson)
            considered << &o;
    if (considered.isEmpty())
        return std::nullopt;
    const QSet<QString> mine = keep.subtitleLanguages();
    const std::optional<TrackInventory> keepInv = TrackInventory::decode(keep.tracksJson);
    // Tracks that can't be decoded count as having no subtitle.
    const bool keepHasSubtitle = keepInv && !keepInv->subtitleTracks().isEmpty();
    QSet<QString> missing;
    bool unlabelled = false;
    for (const DuplicateCopy* o : considered) {
        const QSet<QString> theirs = o->subtitleLanguages();
        for (const QString& l : theirs)
            if (!mine.contains(l))
                missing.insert(l);
        // A subtitle track without a language can't be compared by language. It is worth a note
        // just when the kept copy has no subtitle track at all.
        if (theirs.isEmpty()) {
            const std::optional<TrackInventory> inv = TrackInventory::decode(o->tracksJson);
            if (inv && !inv->subtitleTracks().isEmpty() && !keepHasSubtitle)
                unlabelled = true;
        }
    }
    if (missing.size() == 1)
        return QStringLiteral("the other copy has a %1 subtitle this one does not").arg(*missing.begin());
    if (missing.size() >= 2) {
        QStringList langs(missing.begin(), missing.end());
        // The set has no fixed order; sorting gives the same sentence for the same languages.
        std::sort(langs.begin(), langs.end());
        return QStringLiteral("the other copies have %1 subtitles this one does not")
            .arg(langs.join(QStringLiteral(", ")));
    }
    if (unlabelled)
        return QStringLiteral("the other copy has a subtitle track this one does not");
    return std::nullopt;
}

// Joins the facts that are known and skips the others: 1080p, hevc and a score of 82.5 give "1080p
// · HEVC · Score: 82.5". The subtitle note follows after a dash.
QString recommendationReason(const DuplicateCopy& keep, const QList<DuplicateCopy>& others)
{
    QStringList parts;
    if (keep.resolution)
        parts << *keep.resolution;
    if (keep.videoCodec)
        parts << keep.videoCodec->toUpper();
    if (keep.qualityVerdict == QStringLiteral("good"))
        parts << QStringLiteral("Good quality");
    if (keep.qualityScore)
        parts << QStringLiteral("Score: ") + QString::number(*keep.qualityScore, 'f', 1);
    QString reason = joinParts(parts);
    if (const std::optional<QString> note = subtitleAdvantageNote(keep, others))
        reason += QStringLiteral(" — ") + *note;
    return reason;
}

namespace grouping_detail {

// Puts the number of unplayable copies ahead of the reason: 0 leaves it unchanged, 2 starts with
// "2 other copies cannot be played".
QString prefixed(qsizetype unplayable, const QString& reason)
{
    if (unplayable <= 0)
        return reason;
    const QString who =
        unplayable == 1 ? QStringLiteral("The other copy") : QStringLiteral("%1 other copies").arg(unplayable);
    return who + QStringLiteral(" cannot be played · ") + reason;
}

// Lists the group without the kept copy, including copies that were ruled out as candidates.
// Compared by path, every row with the kept path is dropped; compared by equality, a row that
// differs in some compared field stays.
QList<DuplicateCopy> othersOf(const DuplicateGroup& group, const QString& keptPath, bool byIdentity,
                              const DuplicateCopy& kept)
{
    QList<DuplicateCopy> others;
    for (const DuplicateCopy& c : group.copies)
        if (byIdentity ? !(c == kept) : c.path != keptPath)
            others << c;
    return others;
}

}  // namespace grouping_detail

// Tries the cheapest evidence first: stored scores, then a lone copy without an attention flag,
// then probing. Gives none for fewer than two copies, for groups found by match alone, without a
// probe, or when probing fails. Group and probe are taken by value because the coroutine still
// uses them after it was suspended.
QCoro::Task<std::optional<DuplicateRecommendation>> smartRecommend(DuplicateGroup group, QualityProbe probe)
{
    if (group.copies.size() < 2 || group.type == DuplicateGroupType::sameMatch)
        co_return std::nullopt;
    QList<DuplicateCopy> candidates;
    for (const DuplicateCopy& c : group.copies)
        if (!c.hasAttentionFlag())
            candidates << c;
    // If all copies are flagged, all compete again. The count of unplayable ones below is then 0,
    // so the reason doesn't call the others unplayable.
    if (candidates.isEmpty())
        candidates = group.copies;
    const qsizetype unplayable = group.copies.size() - candidates.size();

    bool anyScore = false;
    for (const DuplicateCopy& c : candidates)
        anyScore = anyScore || c.qualityScore.has_value();
    if (anyScore) {
        QList<DuplicateCopy> ordered = candidates;
        // A copy without a score ranks as -1, behind any score of 0 or more. The stable sort
        // leaves equal scores in group order, so the earlier copy wins.
        std::stable_sort(ordered.begin(), ordered.end(), [](const DuplicateCopy& a, const DuplicateCopy& b) {
            return a.qualityScore.value_or(-1) > b.qualityScore.value_or(-1);
        });
        DuplicateRecommendation r;
        r.keep = ordered.first();
        r.others = grouping_detail::othersOf(group, r.keep.path, true, r.keep);
        r.reason = grouping_detail::prefixed(unplayable, recommendationReason(r.keep, r.others));
        co_return r;
    }
    // With one candidate left there is nothing to compare, so no file has to be probed.
    if (unplayable > 0 && candidates.size() == 1) {
        DuplicateRecommendation r;
        r.keep = candidates.first();
        r.others = grouping_detail::othersOf(group, r.keep.path, true, r.keep);
        r.reason = grouping_detail::prefixed(unplayable, QStringLiteral("The one copy that plays"));
        co_return r;
    }
    if (!probe)
        co_return std::nullopt;
    try {
        // At most two probes in flight: tasks start when made, so two at a time.
        QList<std::optional<QualityAnalysisResult>> results;
        // Results are appended in candidate order, even if the second probe finishes first, so
        // that an index means the same copy in both lists. The choice of the kept path below
        // depends on it.
        for (qsizetype i = 0; i < candidates.size(); i += 2) {
            QCoro::Task<QualityAnalysisResult> first = probe(candidates[i].path);
            std::optional<QCoro::Task<QualityAnalysisResult>> second;
            if (i + 1 < candidates.size())
                second.emplace(probe(candidates[i + 1].path));
            QualityAnalysisResult a = co_await std::move(first);
            results << a;
            if (second) {
                QualityAnalysisResult b = co_await std::move(*second);
                results << b;
            }
        }
        std::optional<qsizetype> best;
        for (qsizetype i = 0; i < results.size(); ++i) {
            if (!results[i])
                continue;
            // The strict comparison keeps the earlier copy when scores are equal.
            if (!best || results[i]->qualityScore() > results[*best]->qualityScore())
                best = i;
        }
        if (!best)
            co_return std::nullopt;
        const QualityAnalysisResult& top = *results[*best];
        const QString keptPath = candidates[*best].path;
        DuplicateRecommendation r;
        // Candidates come from the group, so the path is found there; the first row with it is
        // taken.
        for (const DuplicateCopy& c : group.copies)
            if (c.path == keptPath) {
                r.keep = c;
                break;
            }
        r.others = grouping_detail::othersOf(group, keptPath, false, r.keep);
        // The reason uses what the probe just measured, as no candidate has a stored score here.
        QStringList parts;
        if (top.resolution)
            parts << *top.resolution;
        if (top.videoCodec)
            parts << top.videoCodec->toUpper();
        if (top.verdict == QualityVerdict::good)
            parts << QStringLiteral("Good quality");
        r.reason = grouping_detail::prefixed(unplayable, joinParts(parts));
        co_return r;
    } catch (const std::exception& error) {
        // One failed probe ends the whole comparison: the error is logged and the caller gets no
        // recommendation, not one based on part of the copies.
        logLine(QStringLiteral("DuplicateDetectionService.smartRecommend error"), errorText(error));
        co_return std::nullopt;
    }
}

}  // namespace pel::dup
