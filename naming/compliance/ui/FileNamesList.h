// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rows, groups and texts of the file-names list, worked out from the held
// report, the ignored set, the conflicts and the page's filters. No widgets:
// the page shows what this holds.

#include "core/types/NamingEnums.h"
#include "naming/compliance/ComplianceEnums.h"
#include "naming/engine/ComplianceReport.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

struct FileNamesRow {
    const ComplianceDeviation* deviation = nullptr;  // into the report held by the list
    FileNameReason reason = FileNameReason::different;
    bool ignored = false;
    std::optional<QString> conflict;
};

struct FileNamesGroup {
    QString name;              // the form met first
    QList<FileNamesRow> rows;  // in report order
    QStringList selectableKeys;
    int conflictCount = 0;
};

struct FileNamesFilter {
    QString search;  // trimmed, lower case; empty: none
    std::optional<FileNameReason> reason;
    bool showIgnored = false;
};

class FileNamesList {
public:
    FileNamesList() = default;
    // Rows point into the held report.
    FileNamesList(const FileNamesList&) = delete;
    FileNamesList& operator=(const FileNamesList&) = delete;

    // A new report classifies its deviations once; the same report again
    // keeps what was worked out.
    void setReport(std::optional<ComplianceReport> report);
    void setIgnored(QSet<QString> ignored);
    void setConflicts(QHash<QString, QString> conflicts);
    void setFilter(FileNamesFilter filter);

    const std::optional<ComplianceReport>& report() const { return m_report; }
    const FileNamesFilter& filter() const { return m_filter; }
    const QHash<QString, QString>& conflicts() const { return m_conflicts; }
    int ignoredCount() const { return int(m_ignored.size()); }

    // Deviations of the report that are not ignored.
    int openCount() const { return m_openCount; }
    // Rows after the ignore switch (before search and reason).
    int listedCount() const { return m_listedCount; }
    // Rows shown, grouped, groups by name ignoring case.
    const QList<FileNamesGroup>& groups() const { return m_groups; }
    int visibleCount() const { return m_visibleCount; }
    // Keys of every shown row without a conflict, in display order, closed groups too.
    const QStringList& selectableKeys() const { return m_selectable; }
    bool isIgnored(const QString& path) const;

    // The header's sentence.
    QString summary(const QDateTime& now = QDateTime::currentDateTime()) const;
    // "Every reason (n)", then each reason the listed rows have, in the table's order.
    QList<QPair<std::optional<FileNameReason>, QString>> reasonChoices() const;
    QString showIgnoredLabel() const;
    // The body's text when no rows are shown; empty when there are rows.
    QString emptyText() const;

    static QString groupCountText(const FileNamesGroup& group);
    static QString rowReasonText(const FileNamesRow& row);
    static QString conflictText(const QString& conflict);

private:
    void rebuild();
    void matchIgnored();
    void matchConflicts();

    std::optional<ComplianceReport> m_report;
    QList<FileNameReason> m_reasons;     // by deviation index
    QStringList m_normalised;            // by deviation index
    QStringList m_groupNames;            // by deviation index
    QStringList m_searchText;            // current and expected names in lower case, by deviation index
    QList<int> m_groupIds;               // by deviation index
    QList<int> m_groupOrder;             // group ids by name, ignoring case
    QList<bool> m_ignoredFlags;          // by deviation index
    QList<const QString*> m_conflictOf;  // into m_conflicts, by deviation index
    QSet<QString> m_ignored;
    QHash<QString, QString> m_conflicts;
    FileNamesFilter m_filter;
    QList<FileNamesGroup> m_groups;
    QStringList m_selectable;
    QList<int> m_reasonCounts;  // over the listed rows, by reason
    int m_openCount = 0;
    int m_listedCount = 0;
    int m_visibleCount = 0;
};

}  // namespace pel
