// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/ui/MatchCheckerScreen.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/ToggleSwitch.h"
#include "database/access/AppDatabase.h"
#include "servers/matchcheck/IssueStore.h"
#include "servers/matchcheck/ServerItemLinks.h"
#include "servers/matchcheck/ui/IgnoredIssueList.h"
#include "servers/matchcheck/ui/LetterJumpBar.h"
#include "servers/matchcheck/ui/MatchIdChips.h"
#include "servers/matchcheck/ui/MatchIssueModel.h"
#include "servers/matchcheck/ui/PlexOrderCard.h"
#include "servers/matchcheck/ui/ReviewPushDialog.h"

#include <QButtonGroup>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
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

    auto* actions = new QHBoxLayout;
    m_autoFix = new KitButton(QStringLiteral("Auto-fix all"), KitButton::Kind::Standard, this);
    m_autoFix->setObjectName(QStringLiteral("match-autofix"));
    m_pull = new KitButton(QStringLiteral("Pull from servers"), KitButton::Kind::Standard, this);
    m_pull->setObjectName(QStringLiteral("match-pull"));
    m_pull->setToolTip(QStringLiteral("Pull match changes you made in Plex/Jellyfin into your library."));
    m_ignoredToggle = new KitButton(QStringLiteral("Ignored"), KitButton::Kind::Standard, this);
    m_ignoredToggle->setObjectName(QStringLiteral("match-ignored-toggle"));
    m_reviewPush = new KitButton(QStringLiteral("Review && push"), KitButton::Kind::Standard, this);
    m_reviewPush->setObjectName(QStringLiteral("match-review-push"));
    m_reviewPush->setToolTip(QStringLiteral(
        "Review the local match changes that are ahead of your servers, then push the ones you choose."));
    actions->addWidget(m_autoFix);
    actions->addWidget(m_ignoredToggle);
    actions->addWidget(m_reviewPush);
    actions->addWidget(m_pull);
    actions->addStretch(1);
    layout->addLayout(actions);
    m_settingsRow = new QWidget(this);
    m_settingsRow->setObjectName(QStringLiteral("match-settings-row"));
    auto* settings = new QHBoxLayout(m_settingsRow);
    settings->setContentsMargins(0, 0, 0, 0);
    m_autoRun = new ToggleSwitch(QStringLiteral("Run automatically (daily)"), m_settingsRow);
    m_autoRun->setObjectName(QStringLiteral("match-auto-run"));
    m_lastAutoRun = new QLabel(m_settingsRow);
    m_lastAutoRun->setObjectName(QStringLiteral("match-last-auto-run"));
    m_deepVerify = new ToggleSwitch(QStringLiteral("Deep verify"), m_settingsRow);
    m_deepVerify->setObjectName(QStringLiteral("match-deep-verify"));
    m_deepVerify->setToolTip(QStringLiteral(
        "Re-checks every item's ID with a metadata lookup instead of trusting items whose ID and title already agree "
        "with the file name. Catches \"right title, wrong ID\" matches. Slower — one lookup per show/movie."));
    m_needsOnline = new KitLabel(QStringLiteral("needs Online Mode"), KitLabel::Role::Muted, 9, m_settingsRow);
    m_needsOnline->setObjectName(QStringLiteral("match-needs-online"));
    settings->addWidget(m_autoRun);
    settings->addWidget(m_lastAutoRun, 1);
    settings->addWidget(m_deepVerify);
    settings->addWidget(m_needsOnline);
    layout->addWidget(m_settingsRow);
    connect(m_autoRun, &QAbstractButton::clicked, this, [this](bool on) { setServerAuditAutoRun(on); });
    connect(m_deepVerify, &QAbstractButton::clicked, this, [this](bool on) {
        m_links.checker->setDeepVerify(on);
        refresh();
    });
    if (m_links.readAutoRun) {
        const AuditAutoRun read = m_links.readAutoRun();
        m_autoRunEnabled = read.enabled;
        m_lastAutoRunAt = read.lastRun;
    }
    if (m_links.orderCheck) {
        m_orderCard = new PlexOrderCard(*m_links.orderCheck, m_links.onlineMode, this);
        layout->addWidget(m_orderCard);
    }

    m_listArea = new QWidget(this);
    auto* body = new QHBoxLayout(m_listArea);
    body->setContentsMargins(0, 0, 0, 0);
    m_view = new QTreeView(this);
    m_view->setUniformRowHeights(true);
    m_view->setAlternatingRowColors(true);
    m_view->setRootIsDecorated(true);
    m_view->header()->setStretchLastSection(true);
    body->addWidget(m_view, 1);
    m_jump = new LetterJumpBar(this);
    m_jump->setJump([this](int index) { selectIssue(index); });
    body->addWidget(m_jump);
    auto* panel = new QVBoxLayout;
    m_panel = new QLabel(this);
    m_panel->setObjectName(QStringLiteral("match-item-panel"));
    m_panel->setWordWrap(true);
    m_panel->setTextFormat(Qt::RichText);
    m_panel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_panel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_panel->setMinimumWidth(220);
    m_panel->setMaximumWidth(340);
    panel->addWidget(m_panel);
    MatchIdOpening opening{m_links.onlineMode, {}};
    if (m_links.openUrl)
        opening.openUrl = [open = m_links.openUrl](const QString& url) {
            open(url);
            return true;
        };
    m_serverIds = new MatchIdChips(opening, this);
    m_serverIds->setObjectName(QStringLiteral("match-server-ids"));
    m_serverIds->setMaximumWidth(340);
    panel->addWidget(m_serverIds);
    m_localPanel = new QLabel(this);
    m_localPanel->setObjectName(QStringLiteral("match-item-local"));
    m_localPanel->setWordWrap(true);
    m_localPanel->setTextFormat(Qt::RichText);
    m_localPanel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_localPanel->setMaximumWidth(340);
    panel->addWidget(m_localPanel);
    m_localIds = new MatchIdChips(opening, this);
    m_localIds->setObjectName(QStringLiteral("match-local-ids"));
    m_localIds->setMaximumWidth(340);
    panel->addWidget(m_localIds);
    panel->addStretch(1);
    m_fix = new KitButton(QStringLiteral("Fix on server"), KitButton::Kind::Accent, this);
    m_fix->setObjectName(QStringLiteral("match-fix"));
    m_recheck = new KitButton(QStringLiteral("Recheck"), KitButton::Kind::Standard, this);
    m_ignore = new KitButton(QStringLiteral("Ignore"), KitButton::Kind::Standard, this);
    m_ignore->setObjectName(QStringLiteral("match-ignore"));
    m_open = new KitButton(QStringLiteral("Watch in Plex"), KitButton::Kind::Standard, this);
    m_open->setObjectName(QStringLiteral("match-open"));
    for (KitButton* b : {m_fix, m_recheck, m_ignore, m_open})
        panel->addWidget(b);
    body->addLayout(panel);
    layout->addWidget(m_listArea, 1);

    m_ignoredArea = new QWidget(this);
    m_ignoredArea->setObjectName(QStringLiteral("match-ignored-view"));
    auto* ignored = new QVBoxLayout(m_ignoredArea);
    ignored->setContentsMargins(0, 0, 0, 0);
    m_ignoredNote = new KitLabel(QStringLiteral("These stay off the list through later scans. Stop ignoring one and "
                                                "it comes back the next time a scan finds it."),
                                 KitLabel::Role::Muted, 9, m_ignoredArea);
    m_ignoredNote->setObjectName(QStringLiteral("match-ignored-note"));
    ignored->addWidget(m_ignoredNote);
    m_nothingIgnored = new QLabel(QStringLiteral("Nothing is ignored."), m_ignoredArea);
    m_nothingIgnored->setObjectName(QStringLiteral("match-nothing-ignored"));
    m_nothingIgnored->setAlignment(Qt::AlignCenter);
    ignored->addWidget(m_nothingIgnored, 1);
    m_ignoredModel = new IgnoredIssuesModel(this);
    m_ignoredList = new QListView(m_ignoredArea);
    m_ignoredList->setObjectName(QStringLiteral("match-ignored-list"));
    m_ignoredList->setModel(m_ignoredModel);
    m_ignoredList->setUniformItemSizes(true);
    m_ignoredList->setMouseTracking(true);
    m_ignoredList->setSelectionMode(QAbstractItemView::NoSelection);
    m_ignoredList->setItemDelegate(new IgnoredIssueDelegate([this](qint64 id) { stopIgnoring(id); }, m_ignoredList));
    ignored->addWidget(m_ignoredList, 1);
    layout->addWidget(m_ignoredArea, 1);

    auto* footer =
        new QLabel(QStringLiteral("Metadata provided by <a href=\"https://thetvdb.com\">TheTVDB</a>."), this);
    footer->setObjectName(QStringLiteral("match-footer"));
    footer->setTextFormat(Qt::RichText);
    footer->setOpenExternalLinks(false);
    footer->setEnabled(true);
    layout->addWidget(footer);
    connect(footer, &QLabel::linkActivated, this, [this](const QString& site) {
        if (m_links.openUrl)
            m_links.openUrl(site);
        else
            QDesktopServices::openUrl(QUrl(site));
    });
    connect(m_ignoredToggle, &QPushButton::clicked, this, [this] {
        m_showIgnored = !m_showIgnored;
        refresh();
    });
    if (m_links.store) {
        m_ignored = ignoredComparisonIssues(m_links.store->database());
        connect(&m_ignored->watch(), &db::TableWatch::loaded, this, [this] {
            m_ignoredLoaded = true;
            m_ignoredModel->setIssues(m_ignored->value());
            refresh();
        });
        m_ignored->start();
        m_openWatch = openComparisonIssues(m_links.store->database());
        connect(&m_openWatch->watch(), &db::TableWatch::loaded, this, [this] {
            m_fixableOpen = int(std::count_if(m_openWatch->value().begin(), m_openWatch->value().end(),
                                              [](const ServerMatchIssue& i) { return isFixableIssue(i); }));
            refresh();
        });
        m_openWatch->start();
    }
    connect(m_reviewPush, &QPushButton::clicked, this, [this] { openReviewPush(); });

    const std::shared_ptr<bool> alive = m_alive;
    connect(m_auditTab, &QPushButton::clicked, this, [this] { selectTab(MatchCheckerTab::serverAudit); });
    connect(m_compareTab, &QPushButton::clicked, this, [this] { selectTab(MatchCheckerTab::vsLocal); });
    connect(m_primary, &QPushButton::clicked, this, [this] { runPrimary(false); });
    connect(m_full, &QPushButton::clicked, this, [this] { runPrimary(true); });
    connect(m_fix, &QPushButton::clicked, this, [this] { fixSelected(); });
    connect(m_ignore, &QPushButton::clicked, this, [this] { ignoreSelected(); });
    connect(m_recheck, &QPushButton::clicked, this, [this] { recheckSelected(); });
    connect(m_open, &QPushButton::clicked, this, [this] { openSelectedOnServer(); });
    connect(m_autoFix, &QPushButton::clicked, this, [this] { autoFixAll(); });
    connect(m_pull, &QPushButton::clicked, this, [this] { pullFromServers(); });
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
        connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                &MatchCheckerScreen::refreshPanel);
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
    const bool fixes = m_links.store && m_links.connections;
    m_autoFix->setVisible(fixes);
    m_autoFix->setEnabled(!busy && shownModel()->issueCount() > 0);
    m_pull->setVisible(audit && bool(m_links.pull));
    m_pull->setEnabled(!busy);
    if (m_orderCard)
        m_orderCard->setVisible(audit);
    m_settingsRow->setVisible(audit);
    m_reviewPush->setVisible(audit && fixes);
    m_reviewPush->setEnabled(!busy);
    m_reviewPush->setText(m_fixableOpen > 0 ? QStringLiteral("Review && push (%1)").arg(m_fixableOpen)
                                            : QStringLiteral("Review && push"));
    const bool autoRun = bool(m_links.readAutoRun) && bool(m_links.setAutoRun);
    m_autoRun->setVisible(autoRun);
    m_lastAutoRun->setVisible(autoRun);
    m_autoRun->setChecked(m_autoRunEnabled);
    m_lastAutoRun->setText(describeLastAutomaticRun(m_lastAutoRunAt));
    m_deepVerify->setChecked(s.deepVerify);
    m_deepVerify->setEnabled(online() && !busy);
    m_needsOnline->setVisible(!online());
    const int ignoredCount = m_ignoredLoaded ? int(m_ignoredModel->rowCount()) : 0;
    const bool ignoredView = !audit && m_showIgnored;
    m_ignoredToggle->setText(m_showIgnored ? QStringLiteral("Back to the list")
                                           : QStringLiteral("Ignored (%1)").arg(ignoredCount));
    m_ignoredToggle->setVisible(!audit && (ignoredCount > 0 || m_showIgnored));
    m_listArea->setVisible(!ignoredView);
    m_ignoredArea->setVisible(ignoredView);
    m_nothingIgnored->setVisible(ignoredCount == 0);
    m_ignoredNote->setVisible(ignoredCount > 0);
    m_ignoredList->setVisible(ignoredCount > 0);
    refreshJumps();
    refreshPanel();
}

MatchIssueModel* MatchCheckerScreen::shownModel() const
{
    return m_links.checker->state().tab == MatchCheckerTab::serverAudit ? m_auditModel : m_comparisonModel;
}

const ServerMatchIssue* MatchCheckerScreen::selectedIssue() const
{
    if (!m_view->selectionModel() || m_view->model() != shownModel())
        return nullptr;
    return shownModel()->issueAt(m_view->currentIndex());
}

void MatchCheckerScreen::selectIssue(int flatIndex)
{
    MatchIssueModel* model = shownModel();
    int left = flatIndex;
    for (int g = 0; g < model->rowCount(); ++g) {
        const QModelIndex group = model->index(g, 0);
        const int rows = model->rowCount(group);
        if (left < rows) {
            const QModelIndex at = model->index(left, 0, group);
            m_view->setCurrentIndex(at);
            m_view->scrollTo(at, QAbstractItemView::PositionAtTop);
            refreshPanel();
            return;
        }
        left -= rows;
    }
}

void MatchCheckerScreen::refreshJumps()
{
    MatchIssueModel* model = shownModel();
    QList<JumpEntry> entries;
    QSet<QString> seen;
    int flat = 0;
    for (int g = 0; g < model->rowCount(); ++g) {
        const QModelIndex group = model->index(g, 0);
        for (int r = 0; r < model->rowCount(group); ++r, ++flat) {
            const ServerMatchIssue* issue = model->issueAt(model->index(r, 0, group));
            if (!issue)
                continue;
            const QString name = QFileInfo(issue->filePath).fileName();
            const QChar first = name.isEmpty() ? QChar(u'#') : name.front().toUpper();
            const QString label = first.isLetter() ? QString(first) : QStringLiteral("#");
            if (seen.contains(label))
                continue;
            seen.insert(label);
            entries.append({label, flat});
        }
    }
    m_jump->setEntries(entries.size() >= 2 ? entries : QList<JumpEntry>());
    m_jump->setVisible(entries.size() >= 2);
}

void MatchCheckerScreen::refreshPanel()
{
    const ServerMatchIssue* issue = selectedIssue();
    const BackgroundTaskState& s = m_links.checker->state();
    const bool audit = s.tab == MatchCheckerTab::serverAudit;
    const bool busy = s.scanning || s.fixing;
    const bool fixes = m_links.store && m_links.connections;
    for (KitButton* b : {m_fix, m_recheck, m_ignore, m_open})
        b->setVisible(issue != nullptr);
    const bool none = issue == nullptr;
    m_localPanel->setVisible(!none);
    if (none) {
        m_panel->setText(QStringLiteral("<p>Select an item to see what your server and PEL each say about it.</p>"));
        m_serverIds->setLinks({});
        m_localIds->setLinks({});
        return;
    }
    const QString server = serverKindLabel(issue->serverType);
    const auto episode = [](const std::optional<qint64>& season, const std::optional<qint64>& ep) {
        return season && ep ? QStringLiteral(" ") + seasonEpisodeText(*season, *ep) : QString();
    };
    QString html = QStringLiteral("<p><b>%1</b><br><small>%2</small></p>")
                       .arg(QFileInfo(issue->filePath).fileName().toHtmlEscaped(), issue->filePath.toHtmlEscaped());
    html += QStringLiteral("<p><b>%1 (%2)</b><br>%3%4</p>")
                .arg(server.toHtmlEscaped(), issue->serverName.toHtmlEscaped(),
                     issue->serverTitle.value_or(QString()).toHtmlEscaped(),
                     episode(issue->serverSeason, issue->serverEpisode));
    m_panel->setText(html);
    m_serverIds->setLinks(matchIdLinksFor(*issue, MatchIdSide::server));
    QString local = QStringLiteral("<p><b>%1</b><br>%2%3</p>")
                        .arg(audit ? QStringLiteral("File name") : QStringLiteral("PEL"),
                             issue->localTitle.value_or(QString()).toHtmlEscaped(),
                             episode(issue->localSeason, issue->localEpisode));
    if (issue->notes)
        local += QStringLiteral("<p>%1</p>").arg(issue->notes->toHtmlEscaped());
    m_localPanel->setText(local);
    m_localIds->setLinks(matchIdLinksFor(*issue, MatchIdSide::library));
    m_fix->setText(audit ? QStringLiteral("Fix on ") + issue->serverName : QStringLiteral("Fix on server"));
    m_fix->setVisible(fixes);
    m_fix->setEnabled(!busy);
    m_recheck->setVisible(audit);
    m_recheck->setEnabled(!busy);
    m_ignore->setEnabled(!busy);
    std::optional<QString> link;
    const QString guid = issue->serverGuid.value_or(QString());
    if (issue->serverType == u"plex")
        link = plexWebLink(s.machineIds.value(issue->serverName), guid);
    else
        link = jellyfinWebLink(s.serverBaseUrls.value(issue->serverName), guid);
    m_open->setText(openOnServerLabel(issue->serverType));
    m_open->setVisible(link.has_value());
}

void MatchCheckerScreen::notice(NoticeSeverity severity, const QString& title, const QString& text, int ms)
{
    ScreenNotices(this).notice(severity, title, text, ms);
}

QCoro::Task<bool> MatchCheckerScreen::ask(QString title, QString text, QString confirm)
{
    if (m_links.confirm) {
        const auto asker = m_links.confirm;
        const bool yes = co_await asker(title, text, confirm);
        co_return yes;
    }
    ScopedDialog<ContentDialog> dialog(new ContentDialog(title, this));
    dialog->setContentText(text);
    dialog->setPrimaryButtonText(confirm);
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    co_return answer == ContentDialog::Result::Primary;
}

QCoro::Task<> MatchCheckerScreen::fixSelected()
{
    const ServerMatchIssue* chosen = selectedIssue();
    if (!chosen || !m_links.connections)
        co_return;
    const ServerMatchIssue issue = *chosen;
    const std::shared_ptr<bool> alive = m_alive;
    const bool audit = m_links.checker->state().tab == MatchCheckerTab::serverAudit;
    const QString server = serverKindLabel(issue.serverType);
    if (!issue.localTmdbId && !issue.localTvdbId) {
        notice(NoticeSeverity::Warning, audit ? QStringLiteral("This item needs a manual match on the server")
                                              : QStringLiteral("Cannot fix: no local TVDB/TMDB ID available"));
        co_return;
    }
    if (!issue.serverGuid || issue.serverGuid->isEmpty()) {
        notice(NoticeSeverity::Warning, audit ? QStringLiteral("This item needs a manual match on the server")
                                              : QStringLiteral("Cannot fix: no server item ID available"));
        co_return;
    }
    const QString title = issue.localTitle.value_or(titleFromFileName(issue.filePath));
    QStringList lines;
    lines << (audit
                  ? QStringLiteral("This will set the match on your %1 server for:").arg(server)
                  : QStringLiteral("This will update the match on your %1 server for the following item:").arg(server));
    lines << QFileInfo(issue.filePath).fileName();
    lines << (audit ? QStringLiteral("PEL will match it to:")
                    : QStringLiteral("The server will be told to match against:"));
    if (issue.localTvdbId)
        lines << QStringLiteral("  TVDB ID: %1").arg(*issue.localTvdbId);
    if (issue.localTmdbId)
        lines << QStringLiteral("  TMDB ID: %1").arg(*issue.localTmdbId);
    lines << QStringLiteral("  Title: ") + title;
    lines << QStringLiteral("This changes metadata on your server and cannot be undone automatically.");
    const bool yes =
        co_await ask(QStringLiteral("Fix match on server"), lines.join(u'\n'), QStringLiteral("Fix on server"));
    if (!yes || !*alive)
        co_return;
    const QString kind =
        audit ? (issue.localSeason ? QStringLiteral("TV") : QStringLiteral("Movie"))
              : (!issue.localSeason && !issue.serverSeason ? QStringLiteral("Movie") : QStringLiteral("TV"));
    MatchChecker* checker = m_links.checker;
    ServerMatchChecker* store = m_links.store;
    QPointer<MatchCheckerScreen> screen(this);
    try {
        const ConnectionsByType connections = co_await m_links.connections();
        const std::shared_ptr<servers::MediaServerConnection> connection = connections.value(issue.serverType);
        if (!connection) {
            if (screen)
                notice(NoticeSeverity::Error, QStringLiteral("No active %1 connection found").arg(issue.serverType));
            co_return;
        }
        const bool ok = co_await connection->fixMatch(issue.serverGuid.value_or(QString()), kind, title,
                                                      issue.localTmdbId, issue.localTvdbId);
        if (!ok) {
            if (screen) {
                if (audit)
                    notice(NoticeSeverity::Error, QStringLiteral("Server returned an error — match was not updated"));
                else
                    notice(NoticeSeverity::Error, QStringLiteral("Server rejected the change — match not updated"),
                           connection->lastErrorText().trimmed(), 12000);
            }
            co_return;
        }
        if (audit) {
            co_await recordIssueRollback(store->database(), issue, title, kind);
            bool refreshed = true;
            try {
                co_await connection->refreshLibrary();
            } catch (const std::exception& e) {
                logLine(QStringLiteral("[MatchCheckerView]"),
                        QStringLiteral("post-fix refresh failed: ") + errorText(e));
                refreshed = false;
            }
            checker->removeAuditIssue(issue);
            if (screen)
                notice(NoticeSeverity::Success, QStringLiteral("Match set on %1 server").arg(server),
                       refreshed
                           ? QString()
                           : QStringLiteral("%1 did not refresh, so it may keep showing the old details until its "
                                            "next scan.")
                                 .arg(server));
        } else {
            co_await store->setIssueStatus(issue.id, QStringLiteral("fixed_on_server"));
            co_await recordIssueRollback(store->database(), issue, title, kind);
            logLine(QStringLiteral("Match checker"),
                    QStringLiteral("fixed on server — ") + QFileInfo(issue.filePath).fileName());
            if (screen) {
                notice(NoticeSeverity::Success, QStringLiteral("Match fixed on %1 server").arg(server));
                co_await reloadComparison();
            }
        }
    } catch (const std::exception& e) {
        logLine(QStringLiteral("[MatchCheckerView]"),
                (audit ? QStringLiteral("Audit fix failed: ") : QStringLiteral("Match checker fixOnServer failed: ")) +
                    errorText(e));
        if (screen)
            postAppNotice(screen, QStringLiteral("Could not change the match on the server"),
                          QStringLiteral("Check the server is reachable in Settings, then try again."), e);
    }
}

QCoro::Task<> MatchCheckerScreen::ignoreSelected()
{
    const ServerMatchIssue* chosen = selectedIssue();
    if (!chosen)
        co_return;
    const ServerMatchIssue issue = *chosen;
    if (m_links.checker->state().tab == MatchCheckerTab::serverAudit) {
        m_links.checker->removeAuditIssue(issue);
        co_return;
    }
    if (!m_links.store)
        co_return;
    QPointer<MatchCheckerScreen> screen(this);
    try {
        co_await m_links.store->setIssueStatus(issue.id, QStringLiteral("ignored"));
    } catch (const std::exception& e) {
        if (screen)
            postAppNotice(screen, QStringLiteral("Could not ignore this issue"), std::nullopt, e);
        co_return;
    }
    if (screen)
        co_await reloadComparison();
}

QString describeLastAutomaticRun(const std::optional<QDateTime>& lastRun, const QDateTime& now)
{
    if (!lastRun)
        return QStringLiteral("Has not run automatically yet");
    const qint64 seconds = std::max<qint64>(0, lastRun->secsTo(now));
    const qint64 minutes = seconds / 60;
    const qint64 hours = seconds / 3600;
    if (minutes < 60)
        return QStringLiteral("Last automatic run: %1m ago").arg(minutes);
    if (hours > 23)
        return QStringLiteral("Last automatic run: %1d ago").arg(seconds / 86400);
    return QStringLiteral("Last automatic run: %1h ago").arg(hours);
}

QCoro::Task<> MatchCheckerScreen::setServerAuditAutoRun(bool enabled)
{
    if (!m_links.setAutoRun)
        co_return;
    QPointer<MatchCheckerScreen> screen(this);
    const auto write = m_links.setAutoRun;
    try {
        co_await write(enabled);
    } catch (const std::exception& e) {
        // The switch goes back to what is stored; nothing is shown.
        logTagged(QStringLiteral("MatchCheckerView"),
                  QStringLiteral("Could not save the daily audit switch: ") + errorText(e));
        if (screen)
            screen->refresh();
        co_return;
    }
    if (!screen)
        co_return;
    m_autoRunEnabled = enabled;
    refresh();
}

QCoro::Task<> MatchCheckerScreen::openReviewPush()
{
    if (!m_links.store || !m_links.connections)
        co_return;
    ReviewPushLinks links;
    links.store = m_links.store;
    links.connections = m_links.connections;
    links.onlineMode = m_links.onlineMode;
    links.confirm = m_links.confirm;
    ScopedDialog<ReviewPushDialog> dialog(new ReviewPushDialog(links, this));
    m_reviewDialog = dialog.get();
    co_await askAwaited(dialog.get());
}

QCoro::Task<> MatchCheckerScreen::stopIgnoring(qint64 id)
{
    if (!m_links.store)
        co_return;
    QPointer<MatchCheckerScreen> screen(this);
    ServerMatchChecker* store = m_links.store;
    // A failure goes to the program's handler of uncaught errors; the row stays ignored.
    co_await store->setIssueStatus(id, QStringLiteral("open"));
    if (screen)
        co_await reloadComparison();
}

QCoro::Task<> MatchCheckerScreen::recheckSelected()
{
    const ServerMatchIssue* chosen = selectedIssue();
    if (!chosen)
        co_return;
    const ServerMatchIssue issue = *chosen;
    if (!online()) {
        notice(NoticeSeverity::Warning, QStringLiteral("Recheck needs online mode"));
        co_return;
    }
    QPointer<MatchCheckerScreen> screen(this);
    try {
        const bool clean = co_await m_links.checker->recheckIssueOnServer(issue);
        if (screen)
            notice(clean ? NoticeSeverity::Success : NoticeSeverity::Warning,
                   clean ? QStringLiteral("Rechecked — now matches, cleared from the list")
                         : QStringLiteral("Rechecked — still flagged"));
    } catch (const std::exception& e) {
        if (screen)
            postAppNotice(screen, QStringLiteral("Could not re-check this item"),
                          QStringLiteral("Check the server is reachable in Settings, then try again."),
                          QStringLiteral("Exception: ") + errorText(e));
    }
}

void MatchCheckerScreen::openSelectedOnServer()
{
    const ServerMatchIssue* issue = selectedIssue();
    if (!issue)
        return;
    const BackgroundTaskState& s = m_links.checker->state();
    const QString guid = issue->serverGuid.value_or(QString());
    const std::optional<QString> link = issue->serverType == u"plex"
                                            ? plexWebLink(s.machineIds.value(issue->serverName), guid)
                                            : jellyfinWebLink(s.serverBaseUrls.value(issue->serverName), guid);
    if (!link)
        return;
    if (m_links.openUrl)
        m_links.openUrl(*link);
    else
        QDesktopServices::openUrl(QUrl(*link));
}

QCoro::Task<> MatchCheckerScreen::autoFixAll()
{
    if (!m_links.store || !m_links.connections)
        co_return;
    if (!online()) {
        notice(NoticeSeverity::Warning, QStringLiteral("Auto-fix requires online mode"));
        co_return;
    }
    const bool audit = m_links.checker->state().tab == MatchCheckerTab::serverAudit;
    QList<ServerMatchIssue> fixable;
    const QList<ServerMatchIssue> all = audit ? m_links.checker->state().auditIssues : m_comparison;
    for (const ServerMatchIssue& i : all)
        if (isFixableIssue(i))
            fixable.append(i);
    const int count = int(fixable.size());
    if (count == 0) {
        notice(NoticeSeverity::Warning, audit ? QStringLiteral("No auto-fixable items — the rest need a manual match")
                                              : QStringLiteral("No fixable issues — need local TVDB/TMDB IDs"));
        co_return;
    }
    const QString s = count == 1 ? QString() : QStringLiteral("s");
    QString askTitle;
    QString askText;
    QString askConfirm;
    if (audit) {
        askTitle = QStringLiteral("Fix all matches on server");
        askText = QStringLiteral(
                      "This will set the match on your media servers for %1 item%2 using the titles PEL "
                      "detected from the file names.\n\nThis changes metadata on your servers.")
                      .arg(count)
                      .arg(s);
        askConfirm = QStringLiteral("Fix %1").arg(count);
    } else {
        askTitle = QStringLiteral("Auto-fix all issues");
        askText = QStringLiteral(
                      "This will call fixMatch on your media servers for %1 issue%2. Each server will be "
                      "told to re-match using your local TVDB/TMDB IDs.\n\nThis changes metadata on your "
                      "servers.")
                      .arg(count)
                      .arg(s);
        askConfirm = QStringLiteral("Fix %1 issue%2").arg(count).arg(s);
    }
    const bool yes = co_await ask(askTitle, askText, askConfirm);
    if (!yes)
        co_return;
    QPointer<MatchCheckerScreen> screen(this);
    MatchChecker* checker = m_links.checker;
    ServerMatchChecker* store = m_links.store;
    ProcessingCenter* processing = m_links.processing;
    const FixLimits limits = m_links.limits;
    const auto connectionsOf = m_links.connections;
    checker->setFixing(true);
    try {
        const ConnectionsByType connections = co_await connectionsOf();
        FixRunNotice shown;
        if (audit) {
            const ServerFixOutcome outcome =
                co_await runAuditFixes(processing, connections, store->database(), fixable, limits);
            checker->removeAuditIssues(outcome.fixedIssues);
            shown = auditFixNotice(outcome, count);
        } else {
            FixTiming timing;
            const QString entryId = QStringLiteral("match_check_autofix");
            if (processing) {
                BackgroundJobEntry entry;
                entry.id = entryId;
                entry.title = QStringLiteral("Fixing matches on your servers");
                entry.state = ProcessingState::running;
                entry.startedAt = QDateTime::currentDateTime();
                processing->upsert(entry);
            }
            const std::function<void(int, int)> progress = [processing, entryId, &timing](int done, int total) {
                if (!processing)
                    return;
                std::optional<BackgroundJobEntry> e = processing->findById(entryId);
                if (!e)
                    return;
                if (done < total)
                    e->step = QStringLiteral("item %1 of %2").arg(done + 1).arg(total) + timing.eachSuffix();
                e->done = done;
                e->total = total;
                processing->upsert(*e);
            };
            const ServerFixBatchResult batch =
                co_await fixIssuesOnServers(*store, connections, fixable, progress, &timing, limits);
            if (batch.fixed > 0)
                for (const std::shared_ptr<servers::MediaServerConnection>& c : std::as_const(connections))
                    co_await refreshWithin(c, limits.refresh, QStringLiteral("post-fix library refresh failed: "));
            if (processing) {
                if (std::optional<BackgroundJobEntry> e = processing->findById(entryId)) {
                    e->step = QStringLiteral("fixed %1 of %2").arg(batch.fixed).arg(count) + timing.perChangeSuffix();
                    e->state = ProcessingState::done;
                    e->finishedAt = QDateTime::currentDateTime();
                    processing->upsert(*e);
                }
            }
            logLine(QStringLiteral("[MatchCheckerView]"),
                    QStringLiteral("auto-fix: fixed %1 of %2; ").arg(batch.fixed).arg(count) + timing.logFields());
            shown = comparisonFixNotice(batch, timing, count);
            if (screen)
                co_await reloadComparison();
        }
        if (screen)
            notice(shown.warning ? NoticeSeverity::Warning : NoticeSeverity::Success, shown.title, shown.text,
                   int(shown.shownFor.count() * 1000));
    } catch (const std::exception& e) {
        if (screen)
            postAppNotice(screen, QStringLiteral("Could not fix these matches"),
                          QStringLiteral("Try again, or fix them one at a time."), e);
    }
    checker->setFixing(false);
}

QCoro::Task<> MatchCheckerScreen::pullFromServers()
{
    if (!m_links.pull)
        co_return;
    if (!online()) {
        notice(NoticeSeverity::Warning, QStringLiteral("Sync requires online mode"));
        co_return;
    }
    QPointer<MatchCheckerScreen> screen(this);
    const auto pull = m_links.pull;
    const PullCounts counts = co_await pull();
    if (screen)
        notice(NoticeSeverity::Success, pullNotice(counts));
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
        if (!*alive)
            co_return;
        checker->recheckFlaggedIfDue();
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
    m_comparison = rows;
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
