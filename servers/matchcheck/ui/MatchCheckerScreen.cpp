// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/ui/MatchCheckerScreen.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/ui/KitControls.h"
#include "core/ui/ProgressRing.h"
#include "database/access/AppDatabase.h"
#include "servers/matchcheck/ui/MatchIssueModel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace pel::matchcheck {

namespace {

const QString kAuditLine = QStringLiteral(
    "Reads every item on your server and checks the title it matched against the file name underneath it. Catches "
    "your server having matched the wrong thing.");
const QString kCompareLine = QStringLiteral(
    "Compares what your server says each file is against what PEL indexed it as. Titles are only held up against "
    "each other where PEL has identified the file itself; where it has not, the row says so instead, because a name "
    "read out of a file is not a second opinion. Each row says what PEL recommends and why; its main button does "
    "that, and More has the other ways out.");

}  // namespace

QString matchProgressText(int done, int total, const QString& label)
{
    if (total == 0)
        return QStringLiteral("Reading the list from ") + (label.isEmpty() ? QStringLiteral("your server") : label) +
               QStringLiteral("…");
    QString text = QString::number(done) + QStringLiteral(" of ") + QString::number(total) + QStringLiteral(" checked");
    if (!label.isEmpty())
        text += QStringLiteral("  ·  ") + label;
    return text;
}

QCoro::Task<QList<ServerMatchIssue>> readOpenComparisonIssues(db::AppDatabase& database)
{
    const QList<ServerMatchIssue> rows =
        co_await database.selectRecords<ServerMatchIssue>(QStringLiteral("WHERE status = 'open' ORDER BY id"));
    co_return rows;
}

MatchCheckerScreen::MatchCheckerScreen(MatchCheckerScreenLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("match-checker"));
    m_auditModel = new MatchIssueModel(this);
    m_comparisonModel = new MatchIssueModel(this);
    m_comparisonModel->setLocalHeader(QStringLiteral("PEL says"));

    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    header->addWidget(new KitLabel(QStringLiteral("Match Checker"), KitLabel::Role::Primary, 14, this));
    m_auditTab = new QPushButton(QStringLiteral("Your server's own matches"), this);
    m_compareTab = new QPushButton(QStringLiteral("Where PEL and your server disagree"), this);
    auto* tabs = new QButtonGroup(this);
    for (QPushButton* tab : {m_auditTab, m_compareTab}) {
        tab->setCheckable(true);
        tabs->addButton(tab);
        header->addWidget(tab);
    }
    header->addStretch(1);
    m_ring = new ProgressRing(20, 2.5, this);
    header->addWidget(m_ring);
    m_progress = new QLabel(this);
    m_progress->setObjectName(QStringLiteral("match-progress"));
    m_progress->setMaximumWidth(320);
    header->addWidget(m_progress);
    m_full = new KitButton(QStringLiteral("Full re-audit"), KitButton::Kind::Standard, this);
    m_full->setToolTip(QStringLiteral("Re-audit every item from scratch (ignores the incremental cache)."));
    header->addWidget(m_full);
    m_primary = new KitButton(QStringLiteral("Audit servers"), KitButton::Kind::Accent, this);
    m_primary->setObjectName(QStringLiteral("match-primary"));
    header->addWidget(m_primary);
    layout->addLayout(header);

    m_description = new QLabel(this);
    m_description->setWordWrap(true);
    layout->addWidget(m_description);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("match-summary"));
    layout->addWidget(m_summary);

    m_view = new QTreeView(this);
    m_view->setUniformRowHeights(true);
    m_view->setAlternatingRowColors(true);
    m_view->setRootIsDecorated(true);
    m_view->header()->setStretchLastSection(true);
    layout->addWidget(m_view, 1);

    const std::shared_ptr<bool> alive = m_alive;
    connect(m_auditTab, &QPushButton::clicked, this, [this] { selectTab(MatchCheckerTab::serverAudit); });
    connect(m_compareTab, &QPushButton::clicked, this, [this] { selectTab(MatchCheckerTab::vsLocal); });
    connect(m_primary, &QPushButton::clicked, this, [this] { runPrimary(false); });
    connect(m_full, &QPushButton::clicked, this, [this] { runPrimary(true); });
    connect(m_links.checker, &MatchChecker::stateChanged, this, &MatchCheckerScreen::refresh);
    refresh();
    QTimer::singleShot(0, this, [this] { openingChecks(); });
}

MatchCheckerScreen::~MatchCheckerScreen()
{
    *m_alive = false;
}

void MatchCheckerScreen::refresh()
{
    const BackgroundTaskState& s = m_links.checker->state();
    const bool audit = s.tab == MatchCheckerTab::serverAudit;
    const bool busy = s.scanning || s.fixing;
    m_auditTab->setChecked(audit);
    m_compareTab->setChecked(!audit);
    m_auditTab->setEnabled(!busy);
    m_compareTab->setEnabled(!busy);
    m_description->setText(audit ? kAuditLine : kCompareLine);
    m_primary->setText(audit ? QStringLiteral("Audit servers") : QStringLiteral("Scan servers"));
    m_primary->setEnabled(!busy);
    m_full->setVisible(audit);
    m_full->setEnabled(!busy);
    m_ring->setVisible(busy);
    m_progress->setVisible(busy);
    if (s.scanning)
        m_progress->setText(matchProgressText(s.done, s.total, s.progressLabel));
    else if (s.fixing)
        m_progress->setText(QStringLiteral("Fixing..."));
    // A list is reset only when it changed, so a progress publication does
    // not fold what the user opened.
    if (audit && (m_lastAudit.size() != s.auditIssues.size() || m_auditModel->issueCount() != s.auditIssues.size() ||
                  !std::equal(m_lastAudit.begin(), m_lastAudit.end(), s.auditIssues.begin(),
                              [](const ServerMatchIssue& a, const ServerMatchIssue& b) {
                                  return a.filePath == b.filePath && a.issueType == b.issueType &&
                                         a.serverName == b.serverName;
                              }))) {
        m_lastAudit = s.auditIssues;
        m_auditModel->setIssues(s.auditIssues);
        m_view->expandAll();
    }
    MatchIssueModel* shown = audit ? m_auditModel : m_comparisonModel;
    if (m_view->model() != shown) {
        m_view->setModel(shown);
        m_view->expandAll();
        m_view->header()->resizeSection(MatchIssueModel::FileColumn, 300);
        m_view->header()->resizeSection(MatchIssueModel::KindColumn, 160);
        m_view->header()->resizeSection(MatchIssueModel::ServerColumn, 220);
        m_view->header()->resizeSection(MatchIssueModel::LocalColumn, 200);
    }
    if (audit) {
        m_summary->setText(!s.auditLoaded ? QStringLiteral("No audit yet. Audit servers to check their matches.")
                           : s.auditIssues.isEmpty()
                               ? QStringLiteral("Your servers' matches agree with the file names.")
                               : QStringLiteral("%1 issue(s) on your servers; %2 item(s) checked.")
                                     .arg(s.auditIssues.size())
                                     .arg(s.auditScanned));
    } else {
        const int open = m_comparisonModel->issueCount();
        m_summary->setText(!s.lastScanAt
                               ? (open == 0 ? QStringLiteral("Not compared yet. Scan servers to compare.")
                                            : QStringLiteral("%1 disagreement(s) from the last scan.").arg(open))
                               : QStringLiteral("%1 disagreement(s); %2 of %3 server file(s) paired with the library.")
                                     .arg(m_comparisonModel->issueCount())
                                     .arg(s.lastScanMatchedLocal)
                                     .arg(s.lastScanServerItems));
    }
}

void MatchCheckerScreen::selectTab(MatchCheckerTab tab)
{
    const BackgroundTaskState& s = m_links.checker->state();
    if (s.scanning || s.fixing) {
        refresh();
        return;
    }
    m_links.checker->setTab(tab);
    if (tab == MatchCheckerTab::vsLocal)
        reloadComparison();
}

QCoro::Task<> MatchCheckerScreen::openingChecks()
{
    const std::shared_ptr<bool> alive = m_alive;
    MatchChecker* checker = m_links.checker;
    if (checker->state().tab == MatchCheckerTab::serverAudit) {
        if (!checker->state().auditLoaded)
            co_await checker->loadAuditCache();
    } else {
        co_await reloadComparison();
    }
    if (!*alive)
        co_return;
    refresh();
}

QCoro::Task<> MatchCheckerScreen::reloadComparison()
{
    if (!m_links.openComparisonIssues)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const auto read = m_links.openComparisonIssues;
    QList<ServerMatchIssue> rows;
    try {
        rows = co_await read();
    } catch (const std::exception& e) {
        if (!*alive)
            co_return;
        m_summary->setText(QStringLiteral("Could not load the match issues: ") + errorText(e));
        co_return;
    }
    if (!*alive)
        co_return;
    m_comparisonModel->setIssues(rows);
    m_view->expandAll();
    refresh();
}

QCoro::Task<> MatchCheckerScreen::runPrimary(bool full)
{
    const std::shared_ptr<bool> alive = m_alive;
    MatchChecker* checker = m_links.checker;
    const bool audit = checker->state().tab == MatchCheckerTab::serverAudit;
    AuditRunResult result;
    if (audit) {
        result = co_await checker->runAudit(std::nullopt, !full, std::nullopt);
    } else {
        result = co_await checker->scanAgainstLibrary();
    }
    if (!*alive)
        co_return;
    if (!audit)
        co_await reloadComparison();
    if (!*alive)
        co_return;
    if (result.error)
        m_summary->setText(QStringLiteral("Could not check your matches against your servers: ") + *result.error);
}

}  // namespace pel::matchcheck
