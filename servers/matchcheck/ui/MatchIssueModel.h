// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Match Checker's issues as one flat list of header rows and issue rows,
// folded where the user folded them. The audit tab lists them per server,
// per kind of finding and per show; the comparison tab per kind of
// disagreement and per title. A list of ten thousand issues is set in one
// reset; every fold rebuilds the rows (cheap next to drawing them).

#include "servers/matchcheck/MatchRecords.h"
#include "servers/matchcheck/ui/DisagreementAdvice.h"
#include "servers/matchcheck/MatchCheckEnums.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>

namespace pel {
class AppPalette;
}

namespace pel::matchcheck {

// The status colour roles the rows and headers are drawn in.
enum class IssueTone { error, warning, amber, caution, success, neutral, info };
QColor issueToneColour(IssueTone tone, const AppPalette& palette);

// The badge of an audit or comparison issue type and its colour.
QString serverIssueKindLabel(const QString& issueType);
IssueTone serverIssueKindTone(const QString& issueType);
IssueTone disagreementKindTone(DisagreementKind kind);

class MatchIssueModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Layout { audit, comparison };
    enum class EntryType { serverHeader, scanBanner, sectionHeader, groupHeader, issue };
    enum Role { IssueKindRole = Qt::UserRole + 1, ServerNameRole, EntryTypeRole };
    enum class Sort { titleAZ, mostRowsFirst };

    struct Entry {
        EntryType type = EntryType::issue;
        QString server;  // the server's name (audit), else empty
        QString key;     // the fold key of a header
        QString title;   // what a header says
        QString detail;  // a section's description, a banner's text
        QString serverType;
        QString issueType;  // audit group headers: the section's kind
        IssueTone tone = IssueTone::neutral;
        int count = 0;
        int fixable = 0;  // group headers: issues a fix can be sent for
        bool open = true;
        int issue = -1;  // issue rows: position in issues()
    };

    explicit MatchIssueModel(Layout layout, QObject* parent = nullptr);

    void setIssues(const QList<ServerMatchIssue>& issues);
    // The comparison's issues with their advice already worked out, one each.
    void setIssues(const QList<ServerMatchIssue>& issues, QList<DisagreementAdvice> advice);
    const QList<ServerMatchIssue>& issues() const { return m_issues; }
    int issueCount() const { return int(m_issues.size()); }
    Layout layout() const { return m_layout; }

    const Entry& entry(int row) const { return m_entries[row]; }
    // The issue at an index, or none for a header.
    const ServerMatchIssue* issueAt(const QModelIndex& index) const;
    const DisagreementAdvice* adviceAt(const QModelIndex& index) const;
    // The row of the n-th issue row shown, or -1.
    int rowOfShownIssue(int n) const;
    // The row that shows this issue (same file, server and item), or -1.
    int rowOf(const ServerMatchIssue& issue) const;

    // Folds or unfolds the header at a row; nothing for an issue row.
    void toggle(int row);
    // The comparison tab: the kind its tiles chose always shows unfolded.
    void setChosenKind(std::optional<DisagreementKind> kind);
    void setSort(Sort sort);
    Sort sort() const { return m_sort; }

    // Comparison rows: whether the file at the issue's local path is gone.
    // False until known; the first ask starts a check on a pool thread, and
    // presenceLearned names the rows whose answer came. A check that fails
    // counts as present. Kept per path until a new list is set.
    bool localFileMissing(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    void presenceLearned(const QList<int>& rows);

private:
    void checkPending();
    void replaceIssues(const QList<ServerMatchIssue>& issues, QList<DisagreementAdvice> advice);
    void rebuild();
    void buildEntries();
    void buildAudit();
    void buildComparison();
    void addIssueRow(int issue, IssueTone tone, const QString& server);

    Layout m_layout;
    QList<ServerMatchIssue> m_issues;
    QList<DisagreementAdvice> m_advice;
    QList<Entry> m_entries;
    // Fold state, kept across new lists while the screen is shown.
    QSet<QString> m_collapsedServers;
    QSet<QString> m_collapsedSections;
    QHash<QString, bool> m_expandedShowGroups;
    QSet<int> m_foldedKinds{int(DisagreementKind::spellingOnly)};
    QSet<QString> m_expandedTitleGroups;
    std::optional<DisagreementKind> m_chosenKind;
    Sort m_sort = Sort::titleAZ;
    mutable QHash<QString, bool> m_present;  // by local path
    mutable QSet<QString> m_pending;
    mutable bool m_checkQueued = false;
    int m_generation = 0;  // a new list drops the answers of checks still out
};

// The words shown for an issue kind code.
QString issueKindLabel(const QString& code);
// "Plex", "Jellyfin", "Emby", else the kind as stored.
QString serverKindLabel(const QString& serverType);
// The banner of a server with 50 or more unmatched findings.
QString scanBannerText(const QString& server, int unmatchedCount);
// The show or title a row is grouped under: the library's title, else the
// server's, else `fallback`.
QString issueGroupTitle(const ServerMatchIssue& issue, const QString& fallback);

}  // namespace pel::matchcheck
