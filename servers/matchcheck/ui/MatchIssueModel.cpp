// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/ui/MatchIssueModel.h"

#include "core/work/PoolRun.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include "core/theme/AppPalette.h"
#include "core/ui/KitTheme.h"
#include "servers/matchcheck/IssueStore.h"

#include <algorithm>
#include <map>

namespace pel::matchcheck {

namespace {

// One section of the audit layout. An issue lands in the section whose issueType equals its own,
// and a type without an entry gets no row there. When grouped is set, issues are gathered under
// their show's title, and noun becomes the detail text of those group headers.
struct AuditSection {
    const char* issueType;
    const char* label;
    const char* description;
    bool grouped;
    const char* noun;
    IssueTone tone;
};

// Array order is the order on screen. The labels go into the fold keys as well as the titles, so
// two sections must not share one. They are read as UTF-8 because of the dash, while issueType is
// compared as Latin-1.
constexpr AuditSection kAuditSections[] = {
    {"wrong_match", "Wrong match", "Server matched these to the wrong title", false, "", IssueTone::error},
    {"no_match", "No match — PEL can identify", "Unmatched on the server; the file name says what these are", true,
     "a fix", IssueTone::warning},
    {"no_match_manual", "Needs manual attention", "Couldn't identify these automatically — match them on the server",
     true, "a manual match", IssueTone::neutral},
};

// The two types that count toward the scan banner's threshold in buildAudit.
bool isUnmatchedIssue(const ServerMatchIssue& issue)
{
    return issue.issueType == u"no_match" || issue.issueType == u"no_match_manual";
}

}  // namespace

namespace {

// The WCAG contrast ratio. The lighter colour goes on top, so argument order doesn't matter:
// luminances 1 and 0 give 1.05 / 0.05 = 21, equal ones give 1.
double contrastRatio(const ColorF& a, const ColorF& b)
{
    const double la = a.relativeLuminance() + 0.05;
    const double lb = b.relativeLuminance() + 0.05;
    return la > lb ? la / lb : lb / la;
}

ColorF toneInk(IssueTone tone, const AppPalette& palette)
{
    switch (tone) {
        case IssueTone::error: return palette.errorForeground();
        case IssueTone::warning: return palette.warningForeground();
        case IssueTone::amber: {
            // The same orange in the dark theme, a darker one in the light.
            const ColorF orange = palette.warningForeground();
            // The black carries the orange's own alpha, so the blend darkens the colour without
            // changing its opacity.
            return palette.isDark() ? orange : orange.blend(ColorF{0, 0, 0, orange.a}, 0.2);
        }
        case IssueTone::caution: return palette.cautionForeground();
        case IssueTone::success: return palette.successForeground();
        case IssueTone::info: return palette.infoInkColor();
        case IssueTone::neutral: break;
    }
    // Neutral ends here, and so would a value outside the enum.
    return palette.mutedTextColor();
}

// The chip fill that goes with the ink: a light fill where the ink is dark.
std::optional<ColorF> toneFill(IssueTone tone, const AppPalette& palette)
{
    switch (tone) {
        case IssueTone::error: return palette.errorBackground();
        case IssueTone::warning:
        case IssueTone::amber: return palette.noticeHighlightColor();
        case IssueTone::caution: return palette.cautionBackground();
        case IssueTone::success: return palette.successBackground();
        case IssueTone::info: return palette.infoTintColor();
        case IssueTone::neutral: break;
    }
    // Neutral has no chip fill, so issueToneColour goes straight from the ink to blending.
    return std::nullopt;
}

}  // namespace

QColor issueToneColour(IssueTone tone, const AppPalette& palette)
{
    // Some status inks are made for their own chip fills (a dark ink on a
    // light chip) and read poorly as text on the list. Then the chip's fill
    // stands in when it reads there (4.5:1 on the list and on a hovered row),
    // else the ink moves toward the primary text colour until it does.
    const ColorF ink = toneInk(tone, palette);
    // The panel background is tested along with the list and hover fills, so a colour has to read
    // on all three.
    const ColorF grounds[] = {palette.controlFillColor(), palette.hoverFillColor(), palette.panelBackgroundColor()};
    const ColorF text = palette.primaryTextColor();
    const auto reads = [&grounds](const ColorF& c) {
        for (const ColorF& g : grounds)
            if (contrastRatio(c, g) < 4.5)
                return false;
        return true;
    };
    if (reads(ink))
        return toQColor(ink);
    if (const std::optional<ColorF> fill = toneFill(tone, palette); fill && reads(*fill))
        return toQColor(*fill);
    // Each step blends from the original ink, not from the last result, so step 3 is 30% of the
    // way to the text colour. The loop stops at the first step that reads. Step 10 is the end of
    // the range, and its result is returned even if it falls short of 4.5:1.
    ColorF shown = ink;
    for (int step = 1; step <= 10 && !reads(shown); ++step)
        shown = ink.blend(text, step / 10.0);
    return toQColor(shown);
}

// Short names for the issue types. A type that isn't in the table is made readable from its code:
// "audio_sync" becomes "Audio Sync", doubled underscores leave no gap, and an empty type gives an
// empty label.
QString serverIssueKindLabel(const QString& issueType)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("se_mismatch"), QStringLiteral("S/E mismatch")},
        {QStringLiteral("id_mismatch"), QStringLiteral("ID mismatch")},
        {QStringLiteral("title_mismatch"), QStringLiteral("Title mismatch")},
        {QStringLiteral("unmatched"), QStringLiteral("Unmatched")},
        {QStringLiteral("wrong_match"), QStringLiteral("Wrong match")},
        {QStringLiteral("no_match"), QStringLiteral("No match")},
        {QStringLiteral("no_match_manual"), QStringLiteral("Needs attention")},
        {QStringLiteral("missing_local_id"), QStringLiteral("Not identified")},
        {QStringLiteral("unverified_match"), QStringLiteral("Unverified")},
    };
    if (const auto found = labels.constFind(issueType); found != labels.constEnd())
        return *found;
    QStringList words;
    for (const QString& piece : issueType.split(u'_', Qt::SkipEmptyParts))
        words << piece.left(1).toUpper() + piece.mid(1);
    return words.join(u' ');
}

// The tone by the server's issue type, kept apart from disagreementKindTone: title_mismatch is
// amber here, while differentTitles is an error there. Types not named below are neutral.
IssueTone serverIssueKindTone(const QString& issueType)
{
    if (issueType == u"se_mismatch" || issueType == u"no_match")
        return IssueTone::warning;
    if (issueType == u"id_mismatch" || issueType == u"wrong_match")
        return IssueTone::error;
    if (issueType == u"title_mismatch")
        return IssueTone::amber;
    return IssueTone::neutral;
}

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// later. The return after it covers values outside the enum.
IssueTone disagreementKindTone(DisagreementKind kind)
{
    switch (kind) {
        case DisagreementKind::wrongEpisode: return IssueTone::warning;
        case DisagreementKind::differentTitles: return IssueTone::error;
        case DisagreementKind::notIdentified: return IssueTone::neutral;
        case DisagreementKind::looseMatch: return IssueTone::caution;
        case DisagreementKind::spellingOnly: return IssueTone::success;
    }
    return IssueTone::neutral;
}

// Longer wording than serverIssueKindLabel for many of the same codes. An unknown code comes back
// unchanged here instead of being split into words.
QString issueKindLabel(const QString& code)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("wrong_match"), QStringLiteral("Wrong match")},
        {QStringLiteral("no_match"), QStringLiteral("No match — PEL can identify")},
        {QStringLiteral("no_match_manual"), QStringLiteral("Needs manual attention")},
        {QStringLiteral("id_mismatch"), QStringLiteral("Different ids")},
        {QStringLiteral("title_mismatch"), QStringLiteral("Different titles")},
        {QStringLiteral("se_mismatch"), QStringLiteral("Different episode numbers")},
        {QStringLiteral("missing_local_id"), QStringLiteral("Not identified in PEL")},
        {QStringLiteral("unverified_match"), QStringLiteral("Loose title match")},
    };
    return labels.value(code, code);
}

// The comparison is case-sensitive, so "Plex" takes the last return and comes back as it was
// given.
QString serverKindLabel(const QString& serverType)
{
    if (serverType == u"plex")
        return QStringLiteral("Plex");
    if (serverType == u"jellyfin")
        return QStringLiteral("Jellyfin");
    if (serverType == u"emby")
        return QStringLiteral("Emby");
    return serverType;
}

// The text is joined piece by piece, so a percent sign in a server's name stays literal, as it
// might not with arg(). The threshold for showing the banner is the caller's.
QString scanBannerText(const QString& server, int unmatchedCount)
{
    return server + QStringLiteral(" has ") + QString::number(unmatchedCount) +
           QStringLiteral(
               " items it hasn't matched to anything yet (no title or IDs — just file names). That usually means a "
               "library scan hasn't finished, or metadata providers are turned off for that library. Try a library "
               "scan on the server first — it may resolve most of these on its own, and match fixes pushed from PEL "
               "tend to fail while the server is busy scanning.");
}

// The title that issues are grouped by. A title of spaces counts as missing: a local "  " with a
// server " Dark " gives "Dark". Trimming also keeps stray spaces from splitting one show into two
// groups.
QString issueGroupTitle(const ServerMatchIssue& issue, const QString& fallback)
{
    if (issue.localTitle && !issue.localTitle->trimmed().isEmpty())
        return issue.localTitle->trimmed();
    if (issue.serverTitle && !issue.serverTitle->trimmed().isEmpty())
        return issue.serverTitle->trimmed();
    return fallback;
}

MatchIssueModel::MatchIssueModel(Layout layout, QObject* parent) : QAbstractListModel(parent), m_layout(layout) {}

// The advice belongs to the issues by position, so it is used when there is exactly one for each
// issue. With three issues and two pieces of advice, or in the audit layout, it is dropped and the
// other overload takes over.
void MatchIssueModel::setIssues(const QList<ServerMatchIssue>& issues, QList<DisagreementAdvice> advice)
{
    if (m_layout != Layout::comparison || advice.size() != issues.size()) {
        setIssues(issues);
        return;
    }
    replaceIssues(issues, std::move(advice));
}

// Works out the advice for the comparison layout, one per issue in the same order, which
// buildComparison relies on when it indexes both lists with one number. The audit layout leaves
// the list empty, and adviceAt then returns null.
void MatchIssueModel::setIssues(const QList<ServerMatchIssue>& issues)
{
    QList<DisagreementAdvice> advice;
    if (m_layout == Layout::comparison) {
        advice.reserve(issues.size());
        for (const ServerMatchIssue& issue : issues)
            advice.append(adviceForIssue(issue));
    }
    replaceIssues(issues, std::move(advice));
}

// Both setIssues overloads end here. Entries hold positions in m_issues, so the issues, the advice
// and the entries must change within one reset. What is known about files on disk is forgotten,
// while the user's folds are kept because their keys are names and not rows.
void MatchIssueModel::replaceIssues(const QList<ServerMatchIssue>& issues, QList<DisagreementAdvice> advice)
{
    // The old rows stay readable until the reset is announced: its listeners
    // still look up the issue of the current row.
    beginResetModel();
    m_issues = issues;
    m_advice = std::move(advice);
    m_present.clear();
    m_pending.clear();
    // A file check still running for the old list compares this number when it returns and drops
    // its result.
    ++m_generation;
    buildEntries();
    endResetModel();
}

// Lays the same issues out again after a fold, sort or kind change. The file answers and the
// generation stay, so a running check remains valid. It is a full reset, so views lose their
// selection and persistent indexes become invalid.
void MatchIssueModel::rebuild()
{
    beginResetModel();
    buildEntries();
    endResetModel();
}

// Call it between beginResetModel and endResetModel, since it empties and refills the rows without
// announcing anything itself.
void MatchIssueModel::buildEntries()
{
    m_entries.clear();
    if (m_layout == Layout::audit)
        buildAudit();
    else
        buildComparison();
}

// `issue` is a position in m_issues. The comparison layout passes an empty server, which is why
// data() takes an issue row's server name from the issue itself.
void MatchIssueModel::addIssueRow(int issue, IssueTone tone, const QString& server)
{
    Entry e;
    e.type = EntryType::issue;
    e.issue = issue;
    e.tone = tone;
    e.server = server;
    e.serverType = m_issues[issue].serverType;
    m_entries.append(e);
}

void MatchIssueModel::buildAudit()
{
    // Servers in plain text order (upper case first); each keeps list order.
    std::map<QString, QList<int>> byServer;
    for (int i = 0; i < m_issues.size(); ++i)
        byServer[m_issues[i].serverName].append(i);
    // With a single server a header would tell nothing, so the sections start at the top.
    const bool headers = byServer.size() >= 2;
    for (const auto& [server, rows] : byServer) {
        if (headers) {
            Entry h;
            h.type = EntryType::serverHeader;
            h.server = server;
            h.key = server;
            h.title = server + QStringLiteral("  (") + QString::number(rows.size()) + u')';
            h.count = int(rows.size());
            h.serverType = m_issues[rows.front()].serverType;
            h.open = !m_collapsedServers.contains(server);
            m_entries.append(h);
        }
        if (m_collapsedServers.contains(server))
            continue;
        // Counted over the whole server before its sections are split, so 30 no_match and 20
        // no_match_manual issues together reach the 50 that brings the banner. 49 do not.
        const int unmatchedCount =
            int(std::count_if(rows.begin(), rows.end(), [this](int i) { return isUnmatchedIssue(m_issues[i]); }));
        if (unmatchedCount >= 50) {
            Entry b;
            b.type = EntryType::scanBanner;
            b.server = server;
            b.count = unmatchedCount;
            b.tone = IssueTone::info;
            b.serverType = m_issues[rows.front()].serverType;
            b.detail = scanBannerText(server, unmatchedCount);
            m_entries.append(b);
        }
        for (const AuditSection& section : kAuditSections) {
            QList<int> of;
            for (int i : rows)
                if (m_issues[i].issueType == QLatin1String(section.issueType))
                    of.append(i);
            if (of.isEmpty())
                continue;
            const QString label = QString::fromUtf8(section.label);
            Entry h;
            h.type = EntryType::sectionHeader;
            h.server = server;
            // The server is part of the key, so folding a section under one server leaves the same
            // section open under another.
            h.key = server + u'|' + label;
            h.title = label + QStringLiteral(" (") + QString::number(of.size()) + u')';
            h.detail = QString::fromUtf8(section.description);
            h.tone = section.tone;
            h.count = int(of.size());
            // The set holds folded sections, so one that nobody has touched is open. The header is
            // appended before the fold is checked, which leaves something to press to open it
            // again.
            h.open = !m_collapsedSections.contains(h.key);
            m_entries.append(h);
            if (!h.open)
                continue;
            if (!section.grouped) {
                for (int i : of)
                    addIssueRow(i, section.tone, server);
                continue;
            }
            // Shows are sorted by title and told apart by case here, unlike in the comparison
            // layout. Issues without a title on either side gather under "Unknown".
            std::map<QString, QList<int>> byShow;
            for (int i : of)
                byShow[issueGroupTitle(m_issues[i], QStringLiteral("Unknown"))].append(i);
            // Decided by the section's size, not the show's: with 200 issues every group in it
            // starts open, with 201 they all start folded.
            const bool openByDefault = of.size() <= 200;
            for (const auto& [title, shows] : byShow) {
                // Up to three issues of a show are listed directly. The fourth brings a group
                // header.
                if (shows.size() <= 3) {
                    for (int i : shows)
                        addIssueRow(i, section.tone, server);
                    continue;
                }
                Entry g;
                g.type = EntryType::groupHeader;
                g.server = server;
                g.key = m_issues[shows.front()].serverName + u'|' + label + u'|' + title;
                g.title = title;
                g.detail = QString::fromUtf8(section.noun);
                g.issueType = QString::fromUtf8(section.issueType);
                g.tone = section.tone;
                g.count = int(shows.size());
                // Counted apart from the total, because a group may hold issues that
                // isFixableIssue turns down.
                g.fixable = int(
                    std::count_if(shows.begin(), shows.end(), [this](int i) { return isFixableIssue(m_issues[i]); }));
                g.serverType = m_issues[shows.front()].serverType;
                // The map holds groups the user has pressed. The others follow the section's
                // default, which may change when the number of issues does.
                g.open = m_expandedShowGroups.value(g.key, openByDefault);
                m_entries.append(g);
                if (g.open)
                    for (int i : shows)
                        addIssueRow(i, section.tone, server);
            }
        }
    }
}

// Builds kind sections with title groups inside, in the enum's order and across all servers.
// m_advice must have an entry for each issue.
void MatchIssueModel::buildComparison()
{
    for (DisagreementKind kind : enumValues<DisagreementKind>()) {
        QList<int> of;
        for (int i = 0; i < m_issues.size(); ++i)
            if (m_advice[i].kind == kind)
                of.append(i);
        if (of.isEmpty())
            continue;
        const IssueTone tone = disagreementKindTone(kind);
        Entry h;
        h.type = EntryType::sectionHeader;
        // toggle() turns this key back into the kind with enumFromName, so it has to stay the bare
        // enum name.
        h.key = enumName(kind);
        h.title = enumLabel(kind) + QStringLiteral(" (") + QString::number(of.size()) + u')';
        h.detail = disagreementKindExplanation(kind);
        h.tone = tone;
        h.count = int(of.size());
        // The chosen kind is shown open even when it is in the folded set. Its fold is kept and
        // applies again once another kind is chosen.
        h.open = !m_foldedKinds.contains(int(kind)) || m_chosenKind == kind;
        m_entries.append(h);
        if (!h.open)
            continue;
        // Titles keep the first spelling met; rows keep their input order.
        std::map<QString, QList<int>> byTitle;
        QHash<QString, QString> shown;
        for (int i : of) {
            const QString title = issueGroupTitle(m_issues[i], QStringLiteral("Untitled"));
            // Titles that differ in case share a group: "Dark" and then "DARK" both go under
            // "dark", and the header reads "Dark".
            const QString folded = title.toLower();
            byTitle[folded].append(i);
            if (!shown.contains(folded))
                shown.insert(folded, title);
        }
        // A map can't be reordered, so its pairs are copied out. The sort is stable, so titles
        // with equally many rows stay alphabetical: a with 2, b with 5 and c with 2 become b, a,
        // c.
        std::vector<std::pair<QString, QList<int>>> titles(byTitle.begin(), byTitle.end());
        if (m_sort == Sort::mostRowsFirst)
            std::stable_sort(titles.begin(), titles.end(),
                             [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
        for (const auto& [folded, rows] : titles) {
            // Here three files are enough for a header, where the audit layout needs four. These
            // groups start folded.
            if (rows.size() < 3) {
                for (int i : rows)
                    addIssueRow(i, tone, QString());
                continue;
            }
            Entry g;
            g.type = EntryType::groupHeader;
            g.key = enumName(kind) + u'|' + folded;
            g.title =
                shown.value(folded) + QStringLiteral(" — ") + QString::number(rows.size()) + QStringLiteral(" files");
            g.tone = tone;
            g.count = int(rows.size());
            g.open = m_expandedTitleGroups.contains(g.key);
            m_entries.append(g);
            if (g.open)
                for (int i : rows)
                    addIssueRow(i, tone, QString());
        }
    }
}

// Folds or opens the header at a row. It changes the remembered fold, not the entry, and the
// rebuild then derives the rows from it.
void MatchIssueModel::toggle(int row)
{
    if (row < 0 || row >= m_entries.size())
        return;
    // A reference into m_entries, which rebuild() empties, so it must not be used after that call.
    const Entry& e = m_entries[row];
    switch (e.type) {
        case EntryType::serverHeader:
            // remove() tells whether the key was there: if it was, the server is now open,
            // otherwise it is added and folds.
            if (!m_collapsedServers.remove(e.key))
                m_collapsedServers.insert(e.key);
            break;
        case EntryType::sectionHeader:
            if (m_layout == Layout::audit) {
                if (!m_collapsedSections.remove(e.key))
                    m_collapsedSections.insert(e.key);
            } else {
                const int kind = int(enumFromName<DisagreementKind>(e.key).value_or(DisagreementKind::looseMatch));
                // Goes by what is on screen, not by the set, since a chosen kind is open even
                // while the set holds it. Pressing such a kind records a fold that shows once it
                // is no longer chosen.
                if (e.open)
                    m_foldedKinds.insert(kind);
                else
                    m_foldedKinds.remove(kind);
            }
            break;
        case EntryType::groupHeader:
            // Stores the opposite of what is shown as an explicit answer. A plain set wouldn't do,
            // because the default itself is open in some sections and folded in others.
            if (m_layout == Layout::audit)
                m_expandedShowGroups.insert(e.key, !e.open);
            else if (!m_expandedTitleGroups.remove(e.key))
                m_expandedTitleGroups.insert(e.key);
            break;
        case EntryType::scanBanner:
        // Nothing to fold, so it returns before the rebuild and the view keeps its state.
        case EntryType::issue: return;
    }
    rebuild();
}

void MatchIssueModel::setChosenKind(std::optional<DisagreementKind> kind)
{
    // An unchanged choice must not reset the model, which would cost the view its selection.
    if (m_chosenKind == kind)
        return;
    m_chosenKind = kind;
    rebuild();
}

void MatchIssueModel::setSort(Sort sort)
{
    if (m_sort == sort)
        return;
    m_sort = sort;
    rebuild();
}

// Null for headers, banners and rows out of range. The pointer leads into m_issues, so don't keep
// it across a change of the model.
const ServerMatchIssue* MatchIssueModel::issueAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return nullptr;
    const Entry& e = m_entries[index.row()];
    return e.type == EntryType::issue ? &m_issues[e.issue] : nullptr;
}

// True when the file is known to be missing. It is asked while painting and must not wait for the
// disk, so a path not seen before answers false and is queued. Once the check is done,
// presenceLearned names the rows to draw again.
bool MatchIssueModel::localFileMissing(const QModelIndex& index) const
{
    const ServerMatchIssue* issue = m_layout == Layout::comparison ? issueAt(index) : nullptr;
    if (!issue || !issue->localFilePath || issue->localFilePath->isEmpty())
        return false;
    const QString& path = *issue->localFilePath;
    const auto known = m_present.constFind(path);
    if (known != m_present.constEnd())
        return !*known;
    m_pending.insert(path);
    // One timer serves all the paths asked for before it fires, and the set drops repeated ones.
    if (!m_checkQueued) {
        m_checkQueued = true;
        // The rows drawn in one pass are checked together.
        QTimer::singleShot(0, const_cast<MatchIssueModel*>(this), &MatchIssueModel::checkPending);
    }
    return false;
}

void MatchIssueModel::checkPending()
{
    // Cleared first, so a path asked for from now on can start a new timer.
    m_checkQueued = false;
    if (m_pending.isEmpty())
        return;
    QStringList paths(m_pending.begin(), m_pending.end());
    for (const QString& path : paths)
        m_present.insert(path, true);  // asked once, also while the check runs
    m_pending.clear();
    const int generation = m_generation;
    QPointer<MatchIssueModel> self(this);
    // Holds its own copy of the paths and touches nothing of the model, since it runs on a pool
    // thread.
    auto checking = [paths]() {
        QHash<QString, bool> out;
        for (const QString& path : paths)
            out.insert(path, QFileInfo(path).exists());
        return out;
    };
    // Everything is passed as a parameter and nothing is captured. The lambda object is gone at
    // the end of this statement, while the coroutine is still waiting, and parameters are kept in
    // the coroutine's frame where captures are not.
    [](QPointer<MatchIssueModel> self, int generation,
       std::function<QHash<QString, bool>()> checking) -> QCoro::Task<> {
        QHash<QString, bool> found;
        try {
            found = co_await runInPool(std::move(checking));
        } catch (const std::exception&) {
            co_return;  // counted as present
        }
        // The model may have been destroyed or given new issues during the wait. The pointer has
        // to be tested before the generation is read through it.
        if (!self || self->m_generation != generation)
            co_return;
        QSet<QString> gone;
        for (auto it = found.constBegin(); it != found.constEnd(); ++it) {
            // Replaces the provisional "present" entered before the check.
            self->m_present.insert(it.key(), it.value());
            if (!it.value())
                gone.insert(it.key());
        }
        if (gone.isEmpty())
            co_return;
        // Rows are looked up now and not when the check began, because folding or sorting moves
        // them without changing the generation. Missing files in folded groups have no row and are
        // left out.
        QList<int> rows;
        for (int row = 0; row < self->m_entries.size(); ++row) {
            const Entry& e = self->m_entries[row];
            if (e.type == EntryType::issue && gone.contains(self->m_issues[e.issue].localFilePath.value_or(QString())))
                rows.append(row);
        }
        emit self->presenceLearned(rows);
    }(self, generation, std::move(checking));
}

// Like issueAt, with the same position used in m_advice.
const DisagreementAdvice* MatchIssueModel::adviceAt(const QModelIndex& index) const
{
    if (m_advice.isEmpty() || !index.isValid() || index.row() >= m_entries.size())
        return nullptr;
    const Entry& e = m_entries[index.row()];
    return e.type == EntryType::issue ? &m_advice[e.issue] : nullptr;
}

// Counts from zero over issue rows alone. With a header, an issue and an issue, n = 1 gives row 2:
// the header leaves n as it is, since && stops before the decrement. A negative or too large n
// gives -1.
int MatchIssueModel::rowOfShownIssue(int n) const
{
    for (int row = 0; row < m_entries.size(); ++row)
        if (m_entries[row].type == EntryType::issue && n-- == 0)
            return row;
    return -1;
}

// Finds an issue again after the list was replaced, by file, server and guid instead of position.
// The first match wins, and an issue inside a folded group has no row and gives -1.
int MatchIssueModel::rowOf(const ServerMatchIssue& issue) const
{
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries[row].type != EntryType::issue)
            continue;
        const ServerMatchIssue& i = m_issues[m_entries[row].issue];
        if (i.filePath == issue.filePath && i.serverName == issue.serverName && i.serverGuid == issue.serverGuid)
            return row;
    }
    return -1;
}

int MatchIssueModel::rowCount(const QModelIndex& parent) const
{
    // A list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant MatchIssueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry& e = m_entries[index.row()];
    if (role == EntryTypeRole)
        return int(e.type);
    // Headers and banners answer from the entry itself. A banner shows its long text, as it has no
    // title.
    if (e.type != EntryType::issue) {
        if (role == ServerNameRole)
            return e.server;
        if (role == Qt::DisplayRole)
            return e.type == EntryType::scanBanner ? e.detail : e.title;
        if (role == Qt::ToolTipRole && !e.detail.isEmpty())
            return e.detail;
        return {};
    }
    const ServerMatchIssue& issue = m_issues[e.issue];
    switch (role) {
        case IssueKindRole: return issue.issueType;
        case ServerNameRole: return issue.serverName;
        case Qt::ToolTipRole: return issue.localFilePath.value_or(issue.filePath);
        case Qt::DisplayRole: {
            // The local path is preferred and the server's path is the fallback, also when the
            // local one is empty. "/tv/Dark/e01.mkv" shows as "e01.mkv".
            const QString path =
                issue.localFilePath && !issue.localFilePath->isEmpty() ? *issue.localFilePath : issue.filePath;
            return QFileInfo(path).fileName();
        }
        default: return {};
    }
}

}  // namespace pel::matchcheck
