// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/organise/ui/OrganizationTabs.h"

#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/SettingsPieces.h"
#include "database/access/AppDatabase.h"
#include "database/queries/LibraryReads.h"
#include "naming/compliance/FileNameIgnoreStore.h"
#include "naming/engine/ComplianceCache.h"
#include "naming/engine/ComplianceReport.h"
#include "naming/organise/OrganiseTexts.h"
#include "naming/organise/PageNames.h"
#include "naming/organise/ui/FolderMapView.h"
#include "naming/organise/ui/OrganizationPage.h"

#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>

namespace pel {

QString namingIssueLine(const ComplianceDeviation& deviation)
{
    return deviation.currentFileName + QStringLiteral("  →  ") + deviation.expectedFileName;
}

NamingIssuesView::NamingIssuesView(std::function<QList<ComplianceDeviation>()> issues, QWidget* parent)
    : QWidget(parent), m_issues(std::move(issues))
{
    setObjectName(QStringLiteral("organization-naming"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);
    // The empty state keeps its own narrow width, in the middle of the tab.
    m_empty = new QWidget(m_stack);
    auto* centre = new QVBoxLayout(m_empty);
    centre->addWidget(new EmptyStateView(QStringLiteral("check"), QStringLiteral("No name issues found"),
                                         QStringLiteral("Files whose names do not match your naming rules are listed "
                                                        "here after the naming check, which runs after a scan."),
                                         nullptr, m_empty),
                      0, Qt::AlignCenter);
    m_stack->addWidget(m_empty);
    m_listPage = new QWidget(m_stack);
    auto* column = new QVBoxLayout(m_listPage);
    auto* hint = new QLabel(
        QStringLiteral("To rename these, send them to the Sortbay from the Dashboard's next steps."), m_listPage);
    hint->setWordWrap(true);
    styleLabel(hint, 10, TextTone::Secondary);
    column->addWidget(hint);
    // A report can list tens of thousands of files: one view, never a label each.
    m_list = new QListView(m_listPage);
    m_list->setObjectName(QStringLiteral("organization-naming-list"));
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_model = new QStringListModel(m_list);
    m_list->setModel(m_model);
    column->addWidget(m_list, 1);
    m_stack->addWidget(m_listPage);
    refresh();
}

void NamingIssuesView::refresh()
{
    const QList<ComplianceDeviation> issues = m_issues ? m_issues() : QList<ComplianceDeviation>();
    QStringList lines;
    lines.reserve(issues.size());
    for (const ComplianceDeviation& d : issues)
        lines << namingIssueLine(d);
    m_model->setStringList(lines);
    m_stack->setCurrentWidget(lines.isEmpty() ? m_empty : m_listPage);
}

bool NamingIssuesView::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

QStringList NamingIssuesView::lines() const
{
    return m_model->stringList();
}

OrganizeByGuide::OrganizeByGuide(OrganizeByLinks links, QWidget* parent) : QWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("organization-organize-by"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    auto* intro = new QLabel(
        QStringLiteral("Organize moves files into folders without renaming them. Pick the files on TV Shows, Movies "
                       "or Home media and press Organize…, or use Organize… on a folder in the Folder map. Every "
                       "move, and every clash with a file already there, is shown before anything moves, and each "
                       "move can be undone from the Track Record."),
        body);
    intro->setWordWrap(true);
    column->addWidget(intro);
    column->addSpacing(8);

    // The names take a fixed share of the width, so the shapes line up.
    auto* table = new QGridLayout;
    table->setColumnStretch(0, 2);
    table->setColumnStretch(1, 5);
    table->setHorizontalSpacing(16);
    table->setVerticalSpacing(6);
    int row = 0;
    const auto addLine = [&](const QString& name, const QString& shape) {
        auto* n = new QLabel(name, body);
        styleLabel(n, 10, TextTone::Primary, QFont::DemiBold);
        auto* s = new QLabel(shape, body);
        s->setWordWrap(true);
        styleLabel(s, 10, TextTone::Secondary);
        table->addWidget(n, row, 0, Qt::AlignTop);
        table->addWidget(s, row, 1, Qt::AlignTop);
        ++row;
    };
    addLine(QStringLiteral("Match my library"),
            QStringLiteral("Films: your own genre folders and series folders; only a film in the wrong genre moves"));
    for (OrganiseLayout layout :
         {OrganiseLayout::showSeason, OrganiseLayout::flat, OrganiseLayout::noFolders, OrganiseLayout::genre,
          OrganiseLayout::genreFiles, OrganiseLayout::year, OrganiseLayout::yearFiles})
        addLine(organiseLayoutLabel(layout), organiseLayoutHint(layout));
    column->addLayout(table);
    column->addSpacing(12);

    auto* buttons = new QWidget(body);
    auto* flow = new FlowLayout(buttons);
    flow->setContentsMargins(0, 0, 0, 0);
    const auto addButton = [&](const QString& text, const QString& key, std::function<void()> run) {
        auto* b = new KitButton(text, KitButton::Kind::Standard, buttons);
        b->setObjectName(QStringLiteral("organize-by-") + key);
        connect(b, &QPushButton::clicked, this, std::move(run));
        flow->addWidget(b);
    };
    for (const QString& page : {QStringLiteral("TV Shows"), QStringLiteral("Movies"), QStringLiteral("Home media")})
        addButton(QStringLiteral("Open ") + page, normalizePageName(page).replace(u' ', u'-'), [this, page] {
            if (m_links.showPage)
                m_links.showPage(page);
        });
    addButton(QStringLiteral("Open the folder map"), QStringLiteral("folder-map"), [this] {
        if (m_links.openFolderMap)
            m_links.openFolderMap();
    });
    column->addWidget(buttons);
    column->addStretch(1);
    scroll->setWidget(body);
}

}  // namespace pel

namespace pel {

QList<ComplianceDeviation> namingIssuesOf(const OrganizationSources& sources)
{
    if (!sources.report)
        return {};
    const QSet<QString> none;
    const bool loaded = sources.ignored && sources.ignored->loaded();
    return openNamingDeviations(sources.report->value(), loaded ? sources.ignored->paths() : none);
}

namespace {

// After the page's first frame: the last check's report, when none is held yet.
QCoro::Task<> loadCachedReport(QPointer<OrganizationPage> page, OrganizationSources sources)
{
    if (sources.report->value())
        co_return;
    std::optional<ComplianceReport> cached = co_await ComplianceCacheService::read(sources.appDataFolder);
    // A page closed meanwhile takes nothing; a check that ended meanwhile holds the newer report.
    if (page && cached && !sources.report->value())
        sources.report->set(std::move(cached));
}

}  // namespace

OrganizationPage* makeOrganizationPage(OrganizationSources sources, QWidget* parent)
{
    auto* tab = new OrganizationTab;
    OrganizationPageParts parts;
    parts.tab = tab;
    parts.namingCount = [sources] { return int(namingIssuesOf(sources).size()); };
    FolderMapSources map;
    if (db::AppDatabase* database = sources.database) {
        map.model = [database, sources]() -> QCoro::Task<FolderMapModel> {
            const QList<QPair<QString, FolderCounts>> counts = co_await folderFileCounts(*database);
            const QStringList roots = co_await db::libraryRootPaths(*database);
            QStringList issuePaths;
            for (const ComplianceDeviation& d : namingIssuesOf(sources))
                issuePaths << d.filePath;
            co_return groupFolders(counts, issuePaths, roots);
        };
        map.damaged = [database]() { return damagedFiles(*database); };
    }
    map.nameIssues = [sources] { return namingIssuesOf(sources); };
    map.reportHeld = [sources] { return sources.report && sources.report->value().has_value(); };
    map.selectTab = [tab](int value) { tab->set(value); };
    map.organiseFolder = sources.organiseFolder;
    parts.folderMap = [map]() -> QWidget* { return new FolderMapView(map); };
    auto namingHolder = std::make_shared<QPointer<NamingIssuesView>>();
    parts.naming = [sources, namingHolder]() -> QWidget* {
        auto* view = new NamingIssuesView([sources] { return namingIssuesOf(sources); });
        *namingHolder = view;
        return view;
    };
    OrganizeByLinks guide;
    guide.showPage = sources.showPage;
    guide.openFolderMap = [tab] { tab->set(0); };
    parts.organiseBy = [guide]() -> QWidget* { return new OrganizeByGuide(guide); };
    auto* page = new OrganizationPage(parts, parent);
    tab->setParent(page);
    // A new report or a changed ignore list changes the count and the list.
    const auto follow = [page, namingHolder] {
        page->refreshCount();
        if (*namingHolder)
            (*namingHolder)->refresh();
    };
    if (sources.report)
        QObject::connect(sources.report, &ComplianceReportState::changed, page, follow);
    if (sources.ignored) {
        QObject::connect(sources.ignored, &IgnoredFileNames::changed, page, follow);
        if (!sources.ignored->loaded())
            QCoro::connect(sources.ignored->refresh(), page, [] {});
    }
    if (sources.report && !sources.appDataFolder.isEmpty())
        QTimer::singleShot(0, page, [page, sources] { loadCachedReport(page, sources); });
    return page;
}

}  // namespace pel
