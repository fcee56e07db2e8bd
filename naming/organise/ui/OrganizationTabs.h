// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Naming" and "Organize by" tabs of the Organization page.

#include "naming/engine/ComplianceReport.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;
class QListView;
class QStackedWidget;
class QStringListModel;

namespace pel {

// The files whose names do not follow the naming rules, one line each
// ("current  →  expected"), or the empty state.
class NamingIssuesView : public QWidget {
    Q_OBJECT
public:
    explicit NamingIssuesView(std::function<QList<ComplianceDeviation>()> issues, QWidget* parent = nullptr);
    // Reads the issues again (a new report, a changed ignore list).
    void refresh();
    bool showsEmptyState() const;
    QStringList lines() const;

private:
    std::function<QList<ComplianceDeviation>()> m_issues;
    QStackedWidget* m_stack;
    QWidget* m_empty;
    QWidget* m_listPage;
    QListView* m_list;
    QStringListModel* m_model;
};

QString namingIssueLine(const ComplianceDeviation& deviation);

struct OrganizeByLinks {
    std::function<void(const QString& page)> showPage;  // by page name
    std::function<void()> openFolderMap;
};

// How organising works, with each folder layout's shape, and the buttons to
// the pages where it starts.
class OrganizeByGuide : public QWidget {
    Q_OBJECT
public:
    explicit OrganizeByGuide(OrganizeByLinks links, QWidget* parent = nullptr);

private:
    OrganizeByLinks m_links;
};

}  // namespace pel

namespace pel {

namespace db {
class AppDatabase;
}
class ComplianceReportState;
class IgnoredFileNames;
class OrganizationPage;

// What the Organization page reads: the library, the latest naming report
// and the files whose names the user chose to ignore.
struct OrganizationSources {
    db::AppDatabase* database = nullptr;
    ComplianceReportState* report = nullptr;
    IgnoredFileNames* ignored = nullptr;  // none: nothing is ignored
    // Where the last check's report is cached; empty: it is not read.
    QString appDataFolder;
    std::function<void(const QString& page)> showPage;
    // A folder's Organize… in the folder map; none: not offered.
    std::function<QCoro::Task<>(QWidget* screen, QString folder)> organiseFolder;
};

// The open name issues: the report's deviations less the ignored files.
QList<ComplianceDeviation> namingIssuesOf(const OrganizationSources& sources);

// The page over these sources; its tabs follow the report and the ignores.
OrganizationPage* makeOrganizationPage(OrganizationSources sources, QWidget* parent = nullptr);

}  // namespace pel
