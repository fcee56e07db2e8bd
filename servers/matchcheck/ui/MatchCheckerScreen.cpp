// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/ui/MatchCheckerScreen.h"

#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/RevealInFileManager.h"
#include "core/ui/RowSelection.h"
#include "core/ui/ToggleSwitch.h"
#include "core/ui/UiScaleScope.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "servers/matchcheck/IssueFileRename.h"
#include "servers/matchcheck/IssueStore.h"
#include "servers/matchcheck/ServerItemLinks.h"
#include "servers/matchcheck/ui/DisagreementAdvice.h"
#include "servers/matchcheck/ui/IgnoredIssueList.h"
#include "servers/matchcheck/ui/LetterJumpBar.h"
#include "servers/matchcheck/ui/MatchIdChips.h"
#include "servers/matchcheck/ui/MatchIssueDelegate.h"
#include "servers/matchcheck/ui/MatchIssueModel.h"
#include "servers/matchcheck/ui/PathMappingPanel.h"
#include "servers/matchcheck/PathMapping.h"
#include "servers/matchcheck/ui/PlexOrderCard.h"
#include "servers/ui/PlexTvdbNoticeCard.h"
#include "servers/matchcheck/ui/ReviewPushDialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QMenu>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QTimer>
#include <QCoro/QCoroTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>

namespace pel::matchcheck {

namespace match_kind_cards {

constexpr int kCardWidth = 210;

// A kind card is as tall as its count, label and description need at its
// width. Its height follows its lines whenever they change (a new count, the
// scale's fonts, a theme's restyle): a height fixed at one of those moments
// was undone by the next, and the flow of cards squeezed the card to a
// button's height.
class DisagreementKindCard final : public KitButton {
public:
    using KitButton::KitButton;
    QSize sizeHint() const override
    {
        const int lines = layout() ? layout()->totalHeightForWidth(kCardWidth) : 0;
        return {kCardWidth, std::max(lines, KitButton::sizeHint().height())};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override
    {
        const bool handled = KitButton::event(event);
        switch (event->type()) {
            case QEvent::LayoutRequest:
            case QEvent::FontChange:
            case QEvent::StyleChange:
            case QEvent::Polish: updateGeometry(); break;
            default: break;
        }
        return handled;
    }
};

}  // namespace match_kind_cards

namespace {

// The least height of the issue list (and the ignored list) before the
// screen scrolls instead of squeezing it.
constexpr int kListMinimumHeight = 280;

// Screen titles are bold, as on the other screens; the kit label keeps the
// weight through its size changes.
void boldTitle(KitLabel* title)
{
    if (auto* text = title->findChild<QLabel*>()) {
        QFont f = text->font();
        f.setBold(true);
        text->setFont(f);
    }
}

// One side of the item panel as shown and copied: the title, and with both
// numbers the season and episode.
QString panelSideText(const std::optional<QString>& title, const std::optional<qint64>& season,
                      const std::optional<qint64>& episode)
{
    QString text = title.value_or(QStringLiteral("Unknown"));
    if (season && episode)
        text += QLatin1Char(' ') + seasonEpisodeText(*season, *episode);
    return text;
}

// Not a coroutine: GCC 12 cannot build the default options inside one.
QCoro::Task<bool> revealWithDesktop(const QString& path)
{
    return revealInFileManager(path);
}

const QString kAuditLine = QStringLiteral(
    "Reads every item on your server and checks the title it matched against the file name underneath it. Catches "
    "your server having matched the wrong thing.");
const QString kCompareLine = QStringLiteral(
    "Compares what your server says each file is against what PEL indexed it as. Titles are only held up against "
    "each other where PEL has identified the file itself; where it has not, the row says so instead, because a name "
    "read out of a file is not a second opinion. Each row says what PEL recommends and why; its main button does "
    "that, and More has the other ways out.");

// The item's page in its server's web application, or none.
std::optional<QString> serverLinkOf(const BackgroundTaskState& s, const ServerMatchIssue& issue)
{
    const QString guid = issue.serverGuid.value_or(QString());
    if (issue.serverType == u"plex")
        return plexWebLink(s.machineIds.value(issue.serverName), guid);
    if (issue.serverType == u"jellyfin" || issue.serverType == u"emby")
        return jellyfinWebLink(s.serverBaseUrls.value(issue.serverName), guid);
    return std::nullopt;
}

}  // namespace

bool isTvIssue(const ServerMatchIssue& issue)
{
    return issue.serverSeason.has_value() || issue.localSeason.has_value();
}

bool auditKindKeeps(const QString& kindFilter, const ServerMatchIssue& issue)
{
    if (kindFilter == u"TV")
        return isTvIssue(issue);
    if (kindFilter == u"Movies")
        return !isTvIssue(issue);
    return true;
}

QString auditListText(const BackgroundTaskState& s, const QString& kindFilter)
{
    const QString offline = QStringLiteral(
        "Online metadata checks were skipped (offline mode) — results come from your local library only. Enable "
        "online mode to also identify items your library doesn't know.");
    if (!s.auditLoaded)
        return QStringLiteral(
            "Audit your servers' matches\nChecks each file the server already has against the name "
            "on disk and flags wrong or missing matches. Press \"Audit servers.\"");
    if (s.auditIssues.isEmpty()) {
        QString text = QStringLiteral("No match issues found\n");
        text += s.auditSkipped == 0 ? QStringLiteral("Every server item lines up with its file name.")
                                    : QStringLiteral("Looked at %1 item(s). %2 had no file path to check by name.")
                                          .arg(s.auditScanned)
                                          .arg(s.auditSkipped);
        if (s.onlineChecksSkipped)
            text += QStringLiteral("\n\n") + offline;
        return text;
    }
    if (kindFilter != u"All" &&
        std::none_of(s.auditIssues.begin(), s.auditIssues.end(),
                     [&kindFilter](const ServerMatchIssue& issue) { return auditKindKeeps(kindFilter, issue); }))
        return QStringLiteral("No ") + kindFilter + QStringLiteral(" issues\nNo flagged ") + kindFilter.toLower() +
               QStringLiteral(" for the current filter. Switch the filter back to \"All\" to see every issue.");
    QString text = QStringLiteral("Audited %1 item").arg(s.auditScanned);
    if (s.auditScanned != 1)
        text += QLatin1Char('s');
    if (s.auditSkipped >= 1)
        text += QStringLiteral(" · %1 skipped (no file path to check)").arg(s.auditSkipped);
    if (s.onlineChecksSkipped)
        text += QLatin1Char('\n') + offline;
    return text;
}

QString auditScanBannerText(const QList<ServerMatchIssue>& issues)
{
    std::map<QString, int> unmatched;
    for (const ServerMatchIssue& issue : issues)
        if (issue.issueType == u"no_match" || issue.issueType == u"no_match_manual")
            ++unmatched[issue.serverName];
    QStringList lines;
    for (const auto& [server, count] : unmatched)
        if (count >= 50)
            lines << scanBannerText(server, count);
    return lines.join(QLatin1Char('\n'));
}

QString comparisonSummaryText(const BackgroundTaskState& s, const QList<ServerMatchIssue>& open)
{
    if (open.isEmpty()) {
        if (s.lastScanAt && s.lastScanServerItems > 0 && s.lastScanMatchedLocal == 0)
            return QStringLiteral("Couldn't correlate any server files with your library\nSaw ") +
                   QString::number(s.lastScanServerItems) +
                   QStringLiteral(
                       " server items but none of their file paths matched a local row. Plex / Jellyfin usually report "
                       "container paths (e.g. /data/tv/…); the library has them at their real disk location. Add a "
                       "path mapping in your server settings, or re-scan the library so its paths line up.");
        if (s.lastScanAt)
            return QStringLiteral(
                "All items match your servers\nLast scan found zero mismatches. Rescans run automatically when you "
                "reopen this view after 15 minutes.");
        return QStringLiteral("No match issues detected\nClick \"Scan servers\" to check your Plex/Jellyfin libraries");
    }
    const qsizetype n = open.size();
    const qsizetype agree = qsizetype(s.lastScanMatchedLocal) - n;
    if (agree < 1)
        return {};
    return QString::number(agree) + QStringLiteral(" file") + (agree == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(" agree with ") + serverKindLabel(open.front().serverType) + QStringLiteral(". The ") +
           QString::number(n) + QStringLiteral(" below do not; each says what to do about it.");
}

namespace {
const QString kWatchHereTip = QStringLiteral(
    "Play the file your server has for this item, here in PEL, to confirm the match. The server's own file, no "
    "transcode. If PEL cannot play it, the server button opens it there.");

QString renameFileTip(const QString& suggestedName)
{
    return QStringLiteral("Renames the file on disk to ") + suggestedName +
           QStringLiteral(". Your server keeps its own match. Undo it from Track Record.");
}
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

MatchCheckerScreen::MatchCheckerScreen(MatchCheckerScreenLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("match-checker"));
    m_auditModel = new MatchIssueModel(MatchIssueModel::Layout::audit, this);
    m_comparisonModel = new MatchIssueModel(MatchIssueModel::Layout::comparison, this);

    // Everything scrolls together when the window is shorter than the
    // screen needs; the list keeps a usable height of its own.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("match-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(m_scroll);
    content->setObjectName(QStringLiteral("match-content"));
    auto* layout = new QVBoxLayout(content);
    // Above the header: the TheTVDB notice (no room while it has nothing to
    // say), then the episode-order card.
    m_tvdbNotice = new servers::PlexTvdbNoticeCard(this);
    m_tvdbNotice->setObjectName(QStringLiteral("match-tvdb-notice"));
    layout->addWidget(m_tvdbNotice);
    if (m_links.orderCheck) {
        m_orderCard = new PlexOrderCard(*m_links.orderCheck, m_links.onlineMode, this);
        layout->addWidget(m_orderCard);
    }
    auto* header = new QHBoxLayout;
    auto* title = new KitLabel(QStringLiteral("Match Checker"), KitLabel::Role::Primary, 14, this);
    title->setObjectName(QStringLiteral("screenTitle"));
    boldTitle(title);
    header->addWidget(title);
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
    m_lastScan = new QLabel(this);
    m_lastScan->setObjectName(QStringLiteral("match-last-scan"));
    header->addWidget(m_lastScan);
    m_full = new KitButton(QStringLiteral("Full re-audit"), KitButton::Kind::Standard, this);
    m_full->setObjectName(QStringLiteral("match-full-audit"));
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
    // The header's own texts follow the window's scale like the kit buttons
    // beside them; at their unscaled size a small window pushes the scan
    // button out of sight.
    for (QWidget* text :
         std::initializer_list<QWidget*>{m_auditTab, m_compareTab, m_progress, m_lastScan, m_description, m_summary})
        watchUiScale(text, [text](const UiScale& s) {
            QFont f = text->font();
            f.setPointSizeF(s.fontSize(KitButton::kDesignFontSize));
            text->setFont(f);
        });
    m_pathMapping = new PathMappingPanel([this](qint64 id, QString prefix) { savePathMapping(id, prefix); }, this);
    if (const auto open = m_links.openServerSettings)
        m_pathMapping->setOpenServerSettings([this, open] { open(this); });
    layout->addWidget(m_pathMapping);
    m_tiles = new QWidget(this);
    m_tiles->setObjectName(QStringLiteral("match-kind-tiles"));
    auto* tileArea = new QVBoxLayout(m_tiles);
    tileArea->setContentsMargins(0, 0, 0, 0);
    tileArea->setSpacing(8);
    auto* cards = new FlowLayout(nullptr, 8);
    tileArea->addLayout(cards);
    auto* tiles = new QHBoxLayout;
    tileArea->addLayout(tiles);
    for (DisagreementKind kind : enumValues<DisagreementKind>()) {
        // A card: the count and label on top, the kind's description under it.
        auto* tile = new match_kind_cards::DisagreementKindCard(QString(), KitButton::Kind::Standard, m_tiles);
        tile->setObjectName(QStringLiteral("match-kind-tile-") + enumName(kind));
        tile->setCheckable(true);
        tile->setFixedWidth(match_kind_cards::kCardWidth);
        auto* inside = new QVBoxLayout(tile);
        inside->setContentsMargins(12, 8, 12, 8);
        inside->setSpacing(2);
        auto* head = new QLabel(tile);
        head->setObjectName(QStringLiteral("match-kind-card-head"));
        head->setTextFormat(Qt::RichText);
        head->setWordWrap(true);
        auto* description = new KitLabel(disagreementKindExplanation(kind), KitLabel::Role::Secondary, 10.5, tile);
        description->setObjectName(QStringLiteral("match-kind-card-description"));
        if (auto* text = description->findChild<QLabel*>())
            text->setWordWrap(true);
        for (QWidget* part : {static_cast<QWidget*>(head), static_cast<QWidget*>(description)})
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        inside->addWidget(head);
        inside->addWidget(description);
        connect(tile, &QPushButton::clicked, this, [this, kind] {
            setKindFilter(m_kindFilter == kind ? std::nullopt : std::optional<DisagreementKind>(kind));
        });
        m_kindTiles.append(tile);
        cards->addWidget(tile);
    }
    m_everyKind = new KitButton(QStringLiteral("Show every kind"), KitButton::Kind::Standard, m_tiles);
    m_everyKind->setObjectName(QStringLiteral("match-every-kind"));
    connect(m_everyKind, &QPushButton::clicked, this, [this] { setKindFilter(std::nullopt); });
    tiles->addWidget(m_everyKind);
    tiles->addStretch(1);
    tiles->addWidget(new QLabel(QStringLiteral("Sort"), m_tiles));
    m_sort = new QComboBox(m_tiles);
    m_sort->setObjectName(QStringLiteral("match-sort"));
    m_sort->addItems({QStringLiteral("Title A–Z"), QStringLiteral("Most rows first")});
    connect(m_sort, &QComboBox::currentIndexChanged, this, [this](int at) {
        m_comparisonModel->setSort(at == 1 ? MatchIssueModel::Sort::mostRowsFirst : MatchIssueModel::Sort::titleAZ);
        refreshJumps();
    });
    tiles->addWidget(m_sort);
    m_filterText = new QLineEdit(m_tiles);
    m_filterText->setObjectName(QStringLiteral("match-filter-text"));
    m_filterText->setPlaceholderText(QStringLiteral("Filter by title or file…"));
    m_filterText->setClearButtonEnabled(true);
    m_filterText->setMinimumWidth(240);
    connect(m_filterText, &QLineEdit::textChanged, this, [this] { applyKindFilter(); });
    tiles->addWidget(m_filterText);
    layout->addWidget(m_tiles);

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
    m_auditKindRow = new QWidget(this);
    m_auditKindRow->setObjectName(QStringLiteral("match-audit-kinds"));
    auto* kinds = new QHBoxLayout(m_auditKindRow);
    kinds->setContentsMargins(0, 0, 0, 0);
    auto* kindGroup = new QButtonGroup(m_auditKindRow);
    for (const QString& kind : {QStringLiteral("All"), QStringLiteral("Movies"), QStringLiteral("TV")}) {
        auto* choice = new KitButton(kind, KitButton::Kind::Standard, m_auditKindRow);
        choice->setObjectName(QStringLiteral("match-audit-kind-") + kind);
        choice->setCheckable(true);
        kindGroup->addButton(choice);
        connect(choice, &QPushButton::clicked, this, [this, kind] { setAuditKindFilter(kind); });
        m_auditKindChoices.append(choice);
        kinds->addWidget(choice);
    }
    kinds->addStretch(1);
    layout->addWidget(m_auditKindRow);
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

    // The list or the ignored issues. The screen's notices stand over its
    // top, not over the window's top where they would hide the tabs and the
    // scan buttons.
    m_noticeHost = new QWidget(this);
    m_noticeHost->setObjectName(QStringLiteral("match-body"));
    auto* bodies = new QVBoxLayout(m_noticeHost);
    bodies->setContentsMargins(0, 0, 0, 0);
    NoticeOverlay::install(m_noticeHost);
    m_listArea = new QWidget(this);
    m_listArea->setMinimumHeight(kListMinimumHeight);
    auto* body = new QHBoxLayout(m_listArea);
    body->setContentsMargins(0, 0, 0, 0);
    m_view = new QListView(this);
    m_view->setObjectName(QStringLiteral("match-list"));
    m_view->setMouseTracking(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows are laid out in batches so a long list paints before all are measured.
    m_view->setLayoutMode(QListView::Batched);
    m_view->setBatchSize(200);
    const auto buttonsOf = [this](const QModelIndex& index) { return rowButtons(index); };
    const auto pressed = [this](QPersistentModelIndex index, RowAction action, QPoint at) {
        pressRow(index, action, at);
    };
    // Busy rows show a turning ring, drawn again on each tick.
    m_busyTurn = new QTimer(this);
    m_busyTurn->setInterval(40);
    connect(m_busyTurn, &QTimer::timeout, this, [this] { m_view->viewport()->update(); });
    m_auditDelegate = new MatchIssueDelegate(m_auditModel, buttonsOf, pressed, this);
    m_comparisonDelegate = new MatchIssueDelegate(m_comparisonModel, buttonsOf, pressed, this);
    body->addWidget(m_view, 1);
    m_jump = new LetterJumpBar(this);
    m_jump->setJump([this](int row) { selectRow(row); });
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
    const MatchIdOpening opening = m_links.openMatchIdLink;
    m_serverIds = new MatchIdChips(opening, this);
    m_serverIds->setObjectName(QStringLiteral("match-server-ids"));
    m_serverIds->setMaximumWidth(340);
    // The two titles can be copied as shown, each beside its ids.
    const auto titleRow = [this, panel](QWidget* ids, IconButton* copy) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(copy, 0, Qt::AlignTop);
        row->addWidget(ids, 1);
        // Without ids the button stays at the start of the line.
        row->addStretch(0);
        panel->addLayout(row);
    };
    m_copyServerTitle = new IconButton(QStringLiteral("copy"), QStringLiteral("Copy"), this);
    m_copyServerTitle->setObjectName(QStringLiteral("match-copy-server-title"));
    titleRow(m_serverIds, m_copyServerTitle);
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
    m_copyExpectedTitle = new IconButton(QStringLiteral("copy"), QStringLiteral("Copy"), this);
    m_copyExpectedTitle->setObjectName(QStringLiteral("match-copy-expected-title"));
    titleRow(m_localIds, m_copyExpectedTitle);
    panel->addStretch(1);
    m_fix = new KitButton(QStringLiteral("Fix on server"), KitButton::Kind::Accent, this);
    m_fix->setObjectName(QStringLiteral("match-fix"));
    m_recheck = new KitButton(QStringLiteral("Recheck"), KitButton::Kind::Standard, this);
    m_ignore = new KitButton(QStringLiteral("Ignore"), KitButton::Kind::Standard, this);
    m_ignore->setObjectName(QStringLiteral("match-ignore"));
    m_open = new KitButton(QStringLiteral("Watch in Plex"), KitButton::Kind::Standard, this);
    m_open->setObjectName(QStringLiteral("match-open"));
    m_reveal = new KitButton(QStringLiteral("Show the file on disk"), KitButton::Kind::Standard, this);
    m_reveal->setObjectName(QStringLiteral("match-reveal"));
    m_copyPath = new KitButton(QStringLiteral("Copy path"), KitButton::Kind::Standard, this);
    m_copyPath->setObjectName(QStringLiteral("match-copy-path"));
    for (KitButton* b : {m_fix, m_recheck, m_ignore, m_open, m_reveal, m_copyPath})
        panel->addWidget(b);
    body->addLayout(panel);
    bodies->addWidget(m_listArea, 1);

    m_ignoredArea = new QWidget(this);
    m_ignoredArea->setObjectName(QStringLiteral("match-ignored-view"));
    m_ignoredArea->setMinimumHeight(kListMinimumHeight);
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
    bodies->addWidget(m_ignoredArea, 1);
    layout->addWidget(m_noticeHost, 1);

    auto* footer =
        new QLabel(QStringLiteral("Metadata provided by <a href=\"https://thetvdb.com\">TheTVDB</a>."), this);
    footer->setObjectName(QStringLiteral("match-footer"));
    footer->setTextFormat(Qt::RichText);
    footer->setOpenExternalLinks(false);
    footer->setEnabled(true);
    layout->addWidget(footer);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll);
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
    connect(m_reveal, &QPushButton::clicked, this, [this] {
        const ServerMatchIssue* issue = selectedIssue();
        if (issue && issue->localFilePath && !issue->localFilePath->isEmpty())
            QCoro::connect(revealWithDesktop(*issue->localFilePath), this, [](bool) {});
    });
    connect(m_copyServerTitle, &QToolButton::clicked, this, [this] {
        if (const ServerMatchIssue* issue = selectedIssue())
            copyToClipboardWithNotice(this,
                                      panelSideText(issue->serverTitle, issue->serverSeason, issue->serverEpisode),
                                      QStringLiteral("server title"));
    });
    connect(m_copyExpectedTitle, &QToolButton::clicked, this, [this] {
        if (const ServerMatchIssue* issue = selectedIssue())
            copyToClipboardWithNotice(this, panelSideText(issue->localTitle, issue->localSeason, issue->localEpisode),
                                      QStringLiteral("expected title"));
    });
    connect(m_copyPath, &QPushButton::clicked, this, [this] {
        // The server's own path stands in while PEL has not matched the file to one of its own.
        if (const ServerMatchIssue* issue = selectedIssue())
            copyToClipboardWithNotice(
                this,
                issue->localFilePath && !issue->localFilePath->isEmpty() ? *issue->localFilePath : issue->filePath,
                QStringLiteral("file path"));
    });
    connect(m_autoFix, &QPushButton::clicked, this, [this] { autoFixAll(); });
    connect(m_pull, &QPushButton::clicked, this, [this] { pullFromServers(); });
    connect(m_links.checker, &MatchChecker::stateChanged, this, &MatchCheckerScreen::refresh);
    // A fold or a new list keeps the chosen issue chosen while it is still listed.
    for (MatchIssueModel* model : {m_auditModel, m_comparisonModel}) {
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this, model] {
            const ServerMatchIssue* chosen =
                m_view->model() == model ? model->issueAt(m_view->currentIndex()) : nullptr;
            m_chosenBeforeReset = chosen ? std::optional<ServerMatchIssue>(*chosen) : std::nullopt;
        });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { refreshJumps(); });
    }
    refresh();
    QTimer::singleShot(0, this, [this] {
        openingChecks();
        loadTvdbNotice();
    });
}

void MatchCheckerScreen::setAuditKindFilter(const QString& kind)
{
    if (kind != u"All" && kind != u"Movies" && kind != u"TV")
        return;
    m_auditKind = kind;
    refresh();
}

KitButton& MatchCheckerScreen::auditKindChoice(const QString& kind)
{
    const qsizetype at = kind == u"TV" ? 2 : kind == u"Movies" ? 1 : 0;
    return *m_auditKindChoices[at];
}

void MatchCheckerScreen::setKindFilter(std::optional<DisagreementKind> kind)
{
    m_kindFilter = kind;
    applyKindFilter();
}

void MatchCheckerScreen::applyKindFilter()
{
    std::array<int, 5> counts{};
    QList<ServerMatchIssue> kept;
    const QString text = m_filterText->text().trimmed().toLower();
    const auto found = [&text](const ServerMatchIssue& issue) {
        return text.isEmpty() || issue.localTitle.value_or(QString()).toLower().contains(text) ||
               issue.serverTitle.value_or(QString()).toLower().contains(text) ||
               issue.localFilePath.value_or(QString()).toLower().contains(text) ||
               issue.filePath.toLower().contains(text);
    };
    // Each issue's advice is worked out once per list, not again at every key.
    QList<DisagreementAdvice> keptAdvice;
    for (qsizetype i = 0; i < m_comparison.size(); ++i) {
        const DisagreementKind kind = m_comparisonAdvice[i].kind;
        ++counts[std::size_t(kind)];
        if ((!m_kindFilter || *m_kindFilter == kind) && found(m_comparison[i])) {
            kept.append(m_comparison[i]);
            keptAdvice.append(m_comparisonAdvice[i]);
        }
    }
    for (DisagreementKind kind : enumValues<DisagreementKind>()) {
        KitButton* tile = m_kindTiles[qsizetype(kind)];
        const int count = counts[std::size_t(kind)];
        if (auto* head = tile->findChild<QLabel*>(QStringLiteral("match-kind-card-head"))) {
            head->setText(QStringLiteral("<span style=\"font-size:22pt; font-weight:600\">%1</span>"
                                         "&nbsp;&nbsp;<span style=\"font-size:12pt; font-weight:600\">%2</span>")
                              .arg(count)
                              .arg(enumLabel(kind).toHtmlEscaped()));
            tile->setAccessibleName(QString::number(count) + QStringLiteral("  ") + enumLabel(kind));
        }
        tile->setChecked(m_kindFilter == kind);
        tile->setVisible(count > 0);
    }
    // A short window must not squeeze the cards: the area keeps the height its lines need.
    if (QLayout* area = m_tiles->layout())
        m_tiles->setMinimumHeight(area->totalHeightForWidth(std::max(m_tiles->width(), 420)));
    m_comparisonModel->setChosenKind(m_kindFilter);
    m_comparisonModel->setIssues(kept, std::move(keptAdvice));
    refresh();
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
    m_lastScan->setVisible(!audit && s.lastScanAt.has_value());
    if (s.lastScanAt)
        m_lastScan->setText(describeLastScan(*s.lastScanAt));
    if (s.scanning)
        m_progress->setText(matchProgressText(s.done, s.total, s.progressLabel));
    else if (s.fixing)
        m_progress->setText(QStringLiteral("Fixing..."));
    // A list is reset only when it changed, so a progress publication does
    // not fold what the user opened.
    if (audit) {
        QList<ServerMatchIssue> kept;
        if (m_auditKind == u"All")
            kept = s.auditIssues;
        else
            std::copy_if(s.auditIssues.begin(), s.auditIssues.end(), std::back_inserter(kept),
                         [this](const ServerMatchIssue& issue) { return auditKindKeeps(m_auditKind, issue); });
        if (m_lastAudit.size() != kept.size() || m_auditModel->issueCount() != kept.size() ||
            !std::equal(m_lastAudit.begin(), m_lastAudit.end(), kept.begin(),
                        [](const ServerMatchIssue& a, const ServerMatchIssue& b) {
                            return a.filePath == b.filePath && a.issueType == b.issueType &&
                                   a.serverName == b.serverName;
                        })) {
            m_lastAudit = kept;
            m_auditModel->setIssues(kept);
        }
    }
    const bool kindChoice = audit && s.auditLoaded && !s.auditIssues.isEmpty();
    m_auditKindRow->setVisible(kindChoice);
    if (kindChoice) {
        const qsizetype tv = std::count_if(s.auditIssues.begin(), s.auditIssues.end(),
                                           [](const ServerMatchIssue& issue) { return isTvIssue(issue); });
        const qsizetype counts[] = {s.auditIssues.size(), s.auditIssues.size() - tv, tv};
        for (qsizetype i = 0; i < m_auditKindChoices.size(); ++i) {
            KitButton* choice = m_auditKindChoices[i];
            const QString kind = choice->objectName().section(u'-', -1);
            choice->setText(kind + QStringLiteral(" (") + QString::number(counts[i]) + u')');
            choice->setChecked(kind == m_auditKind);
        }
    }
    MatchIssueModel* shown = audit ? m_auditModel : m_comparisonModel;
    if (m_view->model() != shown) {
        m_view->setItemDelegate(audit ? m_auditDelegate : m_comparisonDelegate);
        m_view->setModel(shown);
        connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                &MatchCheckerScreen::refreshPanel);
        // After the view's own handling of a reset, which clears its current row.
        disconnect(m_restoreChosen);
        m_restoreChosen = connect(shown, &QAbstractItemModel::modelReset, this, [this, shown] {
            if (m_view->model() == shown && m_chosenBeforeReset) {
                const int row = shown->rowOf(*m_chosenBeforeReset);
                if (row >= 0)
                    m_view->setCurrentIndex(shown->index(row));
            }
            m_chosenBeforeReset.reset();
        });
    }
    if (audit) {
        m_summary->setText(auditListText(s, m_auditKind));
        m_summary->setVisible(true);
    } else {
        QString text = comparisonSummaryText(s, m_comparison);
        if (!m_comparison.isEmpty() && m_comparisonModel->issueCount() == 0) {
            const QString filter = m_filterText->text().trimmed();
            const QString none = filter.isEmpty() ? QStringLiteral("Nothing here.")
                                                  : QStringLiteral("No rows match \"") + filter + QStringLiteral("\".");
            text = text.isEmpty() ? none : text + QLatin1Char('\n') + none;
        }
        m_summary->setText(text);
        m_summary->setVisible(!text.isEmpty());
    }
    const bool fixes = m_links.store && m_links.connections;
    m_autoFix->setVisible(fixes);
    // On the audit tab the run takes every finding, whatever the kind choice shows.
    m_autoFix->setEnabled(!busy && (audit ? !s.auditIssues.isEmpty() : shownModel()->issueCount() > 0));
    m_pull->setVisible(audit && bool(m_links.pull));
    m_pull->setEnabled(!busy);
    if (m_orderCard)
        m_orderCard->setVisible(audit);
    m_settingsRow->setVisible(audit);
    // Server items seen but none paired: the paths likely differ.
    const bool unpaired = !audit && !m_showIgnored && s.lastScanServerItems > 0 && s.lastScanMatchedLocal == 0 &&
                          !s.unmatchedSamples.isEmpty() && m_links.store;
    if (unpaired && !m_libraryRoots)
        loadLibraryRoots();
    m_pathMapping->setVisible(unpaired && m_libraryRoots.has_value());
    if (unpaired && m_libraryRoots)
        m_pathMapping->setInput(s.unmatchedSamples, *m_libraryRoots);
    m_tiles->setVisible(!audit && !m_showIgnored && !m_comparison.isEmpty());
    m_everyKind->setVisible(m_kindFilter.has_value());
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
    selectRow(shownModel()->rowOfShownIssue(flatIndex));
}

void MatchCheckerScreen::selectRow(int row)
{
    if (row < 0 || row >= shownModel()->rowCount())
        return;
    const QModelIndex at = shownModel()->index(row);
    m_view->setCurrentIndex(at);
    m_view->scrollTo(at, QAbstractItemView::PositionAtTop);
    refreshPanel();
}

void MatchCheckerScreen::refreshJumps()
{
    MatchIssueModel* model = shownModel();
    QList<JumpEntry> entries;
    QSet<QString> seen;
    for (int row = 0; row < model->rowCount(); ++row) {
        const MatchIssueModel::Entry& e = model->entry(row);
        QString name;
        if (e.type == MatchIssueModel::EntryType::issue)
            name = issueGroupTitle(model->issues()[e.issue], QFileInfo(model->issues()[e.issue].filePath).fileName());
        else if (e.type == MatchIssueModel::EntryType::groupHeader)
            name = e.title;
        else
            continue;
        const QChar first = name.isEmpty() ? QChar(u'#') : name.front().toUpper();
        const QString label = first.isLetter() ? QString(first) : QStringLiteral("#");
        if (seen.contains(label))
            continue;
        seen.insert(label);
        entries.append({label, row});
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
    for (KitButton* b : {m_fix, m_recheck, m_ignore, m_open, m_copyPath, m_reveal})
        b->setVisible(issue != nullptr);
    m_copyServerTitle->setVisible(issue != nullptr);
    m_copyExpectedTitle->setVisible(issue != nullptr);
    const bool hasLocal = issue && issue->localFilePath && !issue->localFilePath->isEmpty();
    m_reveal->setEnabled(hasLocal);
    m_reveal->setToolTip(hasLocal ? QStringLiteral("Show the file on disk")
                                  : QStringLiteral("PEL has not matched this file to one in your library, so it does "
                                                   "not know where it is on this machine"));
    m_copyPath->setToolTip(hasLocal ? QStringLiteral("Copy the path on this machine")
                                    : QStringLiteral("Copy the server's path"));
    const bool none = issue == nullptr;
    m_localPanel->setVisible(!none);
    if (none) {
        m_panel->setText(QStringLiteral("<p>Select an item to see what your server and PEL each say about it.</p>"));
        m_serverIds->setLinks({});
        m_localIds->setLinks({});
        return;
    }
    const QString server = serverKindLabel(issue->serverType);
    // One number alone says nothing here, unlike on the comparison rows.
    const auto side = [](const std::optional<QString>& title, const std::optional<qint64>& season,
                         const std::optional<qint64>& ep) { return panelSideText(title, season, ep).toHtmlEscaped(); };
    const auto folderOf = [](const QString& path) {
        const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
        return cut < 0 ? QString() : path.left(cut);
    };
    const auto nameOf = [](const QString& path) {
        const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
        return path.mid(cut + 1);
    };
    const bool local = issue->localFilePath && !issue->localFilePath->isEmpty();
    QString html = QStringLiteral("<p><b>%1</b><br><small>%2</small></p>")
                       .arg(nameOf(issue->filePath).toHtmlEscaped(),
                            (local ? folderOf(*issue->localFilePath)
                                   : QStringLiteral("on ") + server + QStringLiteral(": ") + folderOf(issue->filePath))
                                .toHtmlEscaped());
    html += QStringLiteral("<p>%1 has: %2 <small>[%3]</small><br><small>%4</small></p>")
                .arg(server.toHtmlEscaped(), side(issue->serverTitle, issue->serverSeason, issue->serverEpisode),
                     issueKindLabel(issue->issueType).toHtmlEscaped(), issue->serverName.toHtmlEscaped());
    m_panel->setText(html);
    m_serverIds->setLinks(matchIdLinksFor(*issue, MatchIdSide::server));
    QString localHtml = QStringLiteral("<p>PEL says: <b>%1</b></p>")
                            .arg(side(issue->localTitle, issue->localSeason, issue->localEpisode));
    if (issue->notes)
        localHtml += QStringLiteral("<p><small>%1</small></p>").arg(issue->notes->toHtmlEscaped());
    if (issue->suggestedName)
        localHtml += QStringLiteral("<p>Rename the file to: %1</p>").arg(issue->suggestedName->toHtmlEscaped());
    if (!audit) {
        const DisagreementAdvice advice = adviceForIssue(*issue);
        localHtml += QStringLiteral("<p><b>Recommended: %1</b><br>%2</p>")
                         .arg(adviceActionLabel(advice.recommended, issue->serverType).toHtmlEscaped(),
                              advice.sentence.toHtmlEscaped());
    }
    m_localPanel->setText(localHtml);
    m_localIds->setLinks(matchIdLinksFor(*issue, MatchIdSide::library));
    m_fix->setText(QStringLiteral("Fix on ") + server);
    m_fix->setToolTip(
        QStringLiteral("Sets ") + server +
        QStringLiteral(" to the match PEL has. The file on disk is not touched. Undo it from Track Record."));
    m_recheck->setToolTip(QStringLiteral("Re-check just this one item against your server now"));
    m_open->setToolTip(
        QStringLiteral("Open this item in your media server to watch it and confirm the match yourself"));
    m_fix->setVisible(fixes && (issue->localTmdbId || issue->localTvdbId));
    m_fix->setEnabled(!busy);
    m_recheck->setVisible(audit);
    m_recheck->setEnabled(!busy);
    m_ignore->setEnabled(!busy);
    const std::optional<QString> link = serverLinkOf(s, *issue);
    m_open->setText(openOnServerLabel(issue->serverType));
    m_open->setVisible(link.has_value());
}

void MatchCheckerScreen::notice(NoticeSeverity severity, const QString& title, const QString& text, int ms)
{
    ScreenNotices(m_noticeHost).notice(severity, title, text, ms);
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
    if (!chosen)
        co_return;
    const ServerMatchIssue issue = *chosen;
    co_await fixIssue(issue);
}

QCoro::Task<> MatchCheckerScreen::fixIssue(ServerMatchIssue issue)
{
    if (!m_links.connections)
        co_return;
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
            checker->removeAuditIssue(issue, AuditRemoval::changedOnServer);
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
            postAppNotice(screen->m_noticeHost, QStringLiteral("Could not change the match on the server"),
                          QStringLiteral("Check the server is reachable in Settings, then try again."), e);
    }
}

QCoro::Task<> MatchCheckerScreen::ignoreSelected()
{
    const ServerMatchIssue* chosen = selectedIssue();
    if (!chosen)
        co_return;
    const ServerMatchIssue issue = *chosen;
    co_await ignoreIssue(issue);
}

QCoro::Task<> MatchCheckerScreen::ignoreIssue(ServerMatchIssue issue)
{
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
            postAppNotice(screen->m_noticeHost, QStringLiteral("Could not ignore this issue"), std::nullopt, e);
        co_return;
    }
    if (screen)
        co_await reloadComparison();
}

QCoro::Task<> MatchCheckerScreen::identifyIssue(ServerMatchIssue issue)
{
    const QString local = issue.localFilePath.value_or(QString());
    if (local.isEmpty()) {
        notice(NoticeSeverity::Warning, QStringLiteral("PEL has not matched this file to your library"),
               QStringLiteral("Run a library scan so PEL knows about this file, then try again."));
        co_return;
    }
    if (!m_links.store || !m_links.openFixMatch)
        co_return;
    QPointer<MatchCheckerScreen> screen(this);
    db::AppDatabase& database = m_links.store->database();
    const auto openFixMatch = m_links.openFixMatch;
    // A path names one row at most (the tables keep file paths unique).
    const std::optional<db::LibraryMovie> film = co_await database.movieByPath(local);
    if (!screen)
        co_return;
    if (film) {
        const std::optional<db::LibraryEpisode> noEpisode;
        co_await openFixMatch(this, noEpisode, film);
        if (screen)
            co_await clearResolvedMissingIdIssues(local);
        co_return;
    }
    const std::optional<db::LibraryEpisode> episode = co_await database.episodeByPath(local);
    if (!screen)
        co_return;
    if (episode) {
        const std::optional<db::LibraryMovie> noFilm;
        co_await openFixMatch(this, episode, noFilm);
        if (screen)
            co_await clearResolvedMissingIdIssues(local);
        co_return;
    }
    notice(NoticeSeverity::Warning, QStringLiteral("That file is no longer in your library"),
           QStringLiteral("PEL has no row for ") + local + QStringLiteral(". Re-scan and try again."));
}

QCoro::Task<> MatchCheckerScreen::clearResolvedMissingIdIssues(QString localPath)
{
    if (!m_links.store)
        co_return;
    QPointer<MatchCheckerScreen> screen(this);
    ServerMatchChecker* store = m_links.store;
    db::AppDatabase& database = store->database();
    const std::optional<db::LibraryMovie> film = co_await database.movieByPath(localPath);
    if (!screen)
        co_return;
    if (film) {
        if (!film->tmdbId && !film->tvdbId)
            co_return;
    } else {
        const std::optional<db::LibraryEpisode> episode = co_await database.episodeByPath(localPath);
        if (!screen || !episode || (!episode->seriesTmdbId && !episode->seriesTvdbId))
            co_return;
    }
    const QList<ServerMatchIssue> open = co_await readOpenComparisonIssues(database);
    if (!screen)
        co_return;
    for (const ServerMatchIssue& i : open) {
        if (i.localFilePath.value_or(QString()) != localPath || i.issueType != u"missing_local_id")
            continue;
        co_await store->setIssueStatus(i.id, QStringLiteral("cleared"));
        if (!screen)
            co_return;
    }
}

QCoro::Task<bool> MatchCheckerScreen::reportRenameTargetTaken(QString newName, QString currentPath, QString newPath)
{
    QPointer<MatchCheckerScreen> screen(this);
    const std::function<bool()> look = [currentPath, newPath] { return isOtherEntryAt(currentPath, newPath); };
    const bool taken = co_await runInPool(look);
    if (taken && screen)
        postAppNotice(m_noticeHost,
                      QStringLiteral("Another file is already called \"") + newName +
                          QStringLiteral("\" in that folder, so nothing was renamed."),
                      QStringLiteral("Rename or move that file first, then try again."));
    co_return taken;
}

QCoro::Task<bool> MatchCheckerScreen::askRename(QString currentName, QString newName)
{
    const QString title = QStringLiteral("Rename file");
    const QString confirm = QStringLiteral("Rename");
    if (m_links.confirm) {
        const auto asker = m_links.confirm;
        const QString text = QStringLiteral("Current: ") + currentName + QStringLiteral("\nNew: ") + newName;
        const bool yes = co_await asker(title, text, confirm);
        co_return yes;
    }
    ScopedDialog<ContentDialog> dialog(new ContentDialog(title, this));
    auto* names = new QLabel(QStringLiteral("Current: ") + currentName.toHtmlEscaped() +
                             QStringLiteral("<br><b>New: ") + newName.toHtmlEscaped() + QStringLiteral("</b>"));
    names->setTextFormat(Qt::RichText);
    names->setWordWrap(true);
    names->setTextInteractionFlags(Qt::TextSelectableByMouse);
    dialog->setContent(names);
    dialog->setPrimaryButtonText(confirm);
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    co_return answer == ContentDialog::Result::Primary;
}

QCoro::Task<> MatchCheckerScreen::renameIssueFile(ServerMatchIssue issue)
{
    if (!m_links.store)
        co_return;
    QPointer<MatchCheckerScreen> screen(this);
    const QString current =
        issue.localFilePath && !issue.localFilePath->isEmpty() ? *issue.localFilePath : issue.filePath;
    PathAccessGuard* guard = m_links.guard;
    // Both looks touch the disk (the guard resolves links), so neither runs here.
    const std::function<std::pair<bool, bool>()> look = [current, guard] {
        const bool exists = QFileInfo::exists(current);
        return std::pair<bool, bool>(exists, !guard || !guard->denialReason(current));
    };
    const std::pair<bool, bool> found = co_await runInPool(look);
    if (!screen)
        co_return;
    if (!found.first) {
        postAppNotice(m_noticeHost, QStringLiteral("This file is no longer on this computer"),
                      QStringLiteral("Scan servers again to clear it, or choose Ignore."));
        co_return;
    }
    if (!found.second) {
        notice(NoticeSeverity::Error, QStringLiteral("File is outside allowed directories"));
        co_return;
    }
    const std::optional<QString> target = issueRenameTarget(current, issue.suggestedName.value_or(QString()));
    if (!target)
        co_return;
    const QString newPath = *target;
    const QString newName = newPath.section(u'/', -1);
    const QString currentName = current.section(u'/', -1);
    const bool takenBefore = co_await reportRenameTargetTaken(newName, current, newPath);
    if (takenBefore || !screen)
        co_return;
    const bool yes = co_await askRename(currentName, newName);
    if (!yes || !screen)
        co_return;
    const bool takenAfter = co_await reportRenameTargetTaken(newName, current, newPath);
    if (takenAfter || !screen)
        co_return;
    ServerMatchChecker* store = m_links.store;
    const auto follow = m_links.followRename;
    const auto renameFile = m_links.renameFile ? m_links.renameFile : renameNoReplace;
    // Steps already done stay done: a renamed file stays renamed.
    std::optional<QString> failure;
    try {
        const std::function<FsResult()> move = [renameFile, current, newPath] { return renameFile(current, newPath); };
        const FsResult moved = co_await runInPool(move);
        if (!moved.ok())
            throw PelError(moved.message());
        co_await followRenameInLibrary(store->database(), current, newPath, newName);
        bool recorded = false;
        if (follow)
            recorded = co_await follow(current, newPath);
        co_await store->setIssueStatus(issue.id, QStringLiteral("renamed"));
        logLine(QStringLiteral("Match checker"),
                QStringLiteral("renamed ") + currentName + QStringLiteral(" → ") + newName);
        if (screen) {
            notice(recorded ? NoticeSeverity::Success : NoticeSeverity::Warning,
                   QStringLiteral("Renamed to ") + newName,
                   recorded ? QString()
                            : QStringLiteral("The change could not be saved to Track Record, so it cannot be undone "
                                             "from inside the app."));
            co_await reloadComparison();
        }
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!failure)
        co_return;
    logLine(QStringLiteral("Match checker rename failed"), *failure);
    const std::function<bool()> still = [current] { return QFileInfo::exists(current); };
    const bool left = co_await runInPool(still);
    if (screen)
        postAppNotice(m_noticeHost, QStringLiteral("Could not rename this file"),
                      left ? QStringLiteral("Check the file is not open in another program, then try again.")
                           : QStringLiteral("This file is no longer on this computer. Scan servers again to clear "
                                            "it, or choose Ignore."),
                      *failure);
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
    co_await recheckIssue(issue);
}

QCoro::Task<> MatchCheckerScreen::recheckIssue(ServerMatchIssue issue)
{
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
            postAppNotice(screen->m_noticeHost, QStringLiteral("Could not re-check this item"),
                          QStringLiteral("Check the server is reachable in Settings, then try again."),
                          QStringLiteral("Exception: ") + errorText(e));
    }
}

void MatchCheckerScreen::openSelectedOnServer()
{
    if (const ServerMatchIssue* issue = selectedIssue())
        openOnServer(*issue);
}

void MatchCheckerScreen::openOnServer(const ServerMatchIssue& issue)
{
    const std::optional<QString> link = serverLinkOf(m_links.checker->state(), issue);
    if (!link)
        return;
    if (!online()) {
        notice(NoticeSeverity::Info, QStringLiteral("Online mode is off"),
               QStringLiteral("Turn on Online Mode to open the item in Plex for verification."));
        return;
    }
    if (m_links.openUrl)
        m_links.openUrl(*link);
    else if (!QDesktopServices::openUrl(QUrl(*link)))
        notice(NoticeSeverity::Warning, QStringLiteral("Could not open Plex"),
               QStringLiteral("No handler is available for the Plex link."));
}

QCoro::Task<> MatchCheckerScreen::autoFixAll()
{
    co_await autoFixIssues(std::nullopt, std::nullopt);
}

QCoro::Task<> MatchCheckerScreen::autoFixIssues(std::optional<QList<ServerMatchIssue>> issues,
                                                std::optional<QString> groupTitle)
{
    if (!m_links.store || !m_links.connections)
        co_return;
    if (!online()) {
        notice(NoticeSeverity::Warning, QStringLiteral("Auto-fix requires online mode"));
        co_return;
    }
    const bool audit = m_links.checker->state().tab == MatchCheckerTab::serverAudit;
    QList<ServerMatchIssue> fixable;
    const QList<ServerMatchIssue> all =
        issues ? *issues : (audit ? m_links.checker->state().auditIssues : m_comparison);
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
        askTitle = groupTitle ? QStringLiteral("Fix ") + *groupTitle + QStringLiteral(" on server")
                              : QStringLiteral("Fix all matches on server");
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
    const auto fixBatch = m_links.fixBatch;
    checker->setFixing(true);
    try {
        const ConnectionsByType connections = co_await connectionsOf();
        FixRunNotice shown;
        if (audit) {
            const ServerFixOutcome outcome =
                co_await runAuditFixes(processing, connections, store->database(), fixable, limits);
            checker->removeAuditIssues(outcome.fixedIssues, AuditRemoval::changedOnServer);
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
            std::optional<ServerFixBatchResult> ran;
            std::exception_ptr failure;
            try {
                if (fixBatch)
                    ran = co_await fixBatch(*store, connections, fixable, progress, &timing, limits);
                else
                    ran = co_await fixIssuesOnServers(*store, connections, fixable, progress, &timing, limits);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                // The entry must not stay "running" in the processing history.
                if (processing) {
                    if (std::optional<BackgroundJobEntry> e = processing->findById(entryId)) {
                        e->step = QStringLiteral("The fix could not be completed");
                        e->state = ProcessingState::failed;
                        e->finishedAt = QDateTime::currentDateTime();
                        processing->upsert(*e);
                    }
                }
                std::rethrow_exception(failure);
            }
            const ServerFixBatchResult batch = *ran;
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
            postAppNotice(screen->m_noticeHost, QStringLiteral("Could not fix these matches"),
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
        if (!*alive)
            co_return;
        const BackgroundTaskState& s = checker->state();
        if (!s.scanning && !s.fixing && !s.lastScanAt && s.tab == MatchCheckerTab::vsLocal)
            co_await runPrimary(false);
    }
    if (!*alive)
        co_return;
    refresh();
}

QCoro::Task<> MatchCheckerScreen::loadTvdbNotice()
{
    if (!m_links.plexTvdbNotices)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const auto load = m_links.plexTvdbNotices;
    std::optional<QList<servers::PlexTvdbServerNotice>> notices;
    try {
        notices = co_await load();
    } catch (const std::exception& e) {
        // The notice never shows an error; the log says what went wrong.
        logLine(QStringLiteral("[PlexTvdbNotice]"), QStringLiteral("notices not read: ") + errorText(e));
    }
    if (!*alive)
        co_return;
    m_tvdbNotice->setNotices(notices);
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
    m_comparisonAdvice.clear();
    m_comparisonAdvice.reserve(rows.size());
    for (const ServerMatchIssue& issue : rows)
        m_comparisonAdvice.append(adviceForIssue(issue));
    applyKindFilter();
}

QCoro::Task<> MatchCheckerScreen::loadLibraryRoots()
{
    if (m_rootsLoading || !m_links.store)
        co_return;
    m_rootsLoading = true;
    const std::shared_ptr<bool> alive = m_alive;
    QStringList paths;
    try {
        const QList<db::LibraryRoot> roots = co_await m_links.store->database().allLibraryRoots();
        for (const db::LibraryRoot& root : roots)
            paths << root.path;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("[MatchCheckerView]"),
                QStringLiteral("Reading the library roots failed: ") + errorText(e));
    }
    if (!*alive)
        co_return;
    m_rootsLoading = false;
    m_libraryRoots = paths;
    refresh();
}

QCoro::Task<> MatchCheckerScreen::savePathMapping(qint64 connectionId, QString prefix)
{
    if (!m_links.store)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    try {
        const bool saved = co_await saveServerPathPrefix(m_links.store->database(), connectionId, prefix);
        if (!*alive || !saved)
            co_return;
        notice(NoticeSeverity::Success, QStringLiteral("Path mapping saved"),
               QStringLiteral("Re-scanning so we can see whether \"") + prefix +
                   QStringLiteral("\" lines up with your library."));
        co_await runPrimary(false);
    } catch (const std::exception& e) {
        if (*alive)
            postAppNotice(m_noticeHost, QStringLiteral("Could not save the path mapping"),
                          QStringLiteral("Check both paths are spelled the way they appear on disk, then save again."),
                          e);
    }
}

QCoro::Task<> MatchCheckerScreen::runPrimary(bool full)
{
    const std::shared_ptr<bool> alive = m_alive;
    MatchChecker* checker = m_links.checker;
    const bool audit = checker->state().tab == MatchCheckerTab::serverAudit;
    if (!online()) {
        if (audit)
            notice(NoticeSeverity::Warning, QStringLiteral("Server audit requires online mode"),
                   QStringLiteral("Enable Online Mode in Settings to look up the correct matches."));
        else
            notice(NoticeSeverity::Warning, QStringLiteral("Match checking requires online mode"),
                   QStringLiteral("Enable Online Mode in Settings to scan media servers."));
        co_return;
    }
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
    if (result.error) {
        if (audit)
            postAppNotice(m_noticeHost, QStringLiteral("Could not check your matches against your servers"),
                          QStringLiteral("Check your servers are reachable, then try again."), *result.error);
        else
            postAppNotice(m_noticeHost, QStringLiteral("Could not finish the match scan"),
                          QStringLiteral("Check you are online, then try again."), *result.error);
        co_return;
    }
    if (audit) {
        if (result.issues == 0)
            notice(NoticeSeverity::Success, QStringLiteral("No match issues found"));
        else
            notice(NoticeSeverity::Warning, QStringLiteral("Found %1 match issue%2 to review")
                                                .arg(result.issues)
                                                .arg(result.issues == 1 ? QString() : QStringLiteral("s")));
        co_return;
    }
    notice(result.issues == 0 ? NoticeSeverity::Success : NoticeSeverity::Warning,
           scanOutcomeTitle(result.issues, result.cleared));
}

QString scanOutcomeTitle(int added, int cleared)
{
    QStringList parts;
    if (added > 0)
        parts << QString::number(added) + QStringLiteral(" new issue") + (added == 1 ? QString() : QStringLiteral("s"));
    if (cleared > 0)
        parts << QStringLiteral("cleared ") + QString::number(cleared) + QStringLiteral(" that no longer apply");
    if (parts.isEmpty())
        return QStringLiteral("Nothing changed — no new issues");
    return QStringLiteral("Scan finished: ") + parts.join(QStringLiteral(", "));
}

QString describeLastScan(const QDateTime& lastScanAt, const QDateTime& now)
{
    const qint64 seconds = std::max<qint64>(0, lastScanAt.secsTo(now));
    if (seconds < 60)
        return QStringLiteral("Last scan: just now");
    if (seconds < 3600)
        return QStringLiteral("Last scan: %1m ago").arg(seconds / 60);
    if (seconds / 3600 > 23)
        return QStringLiteral("Last scan: %1d ago").arg(seconds / 86400);
    return QStringLiteral("Last scan: %1h ago").arg(seconds / 3600);
}

namespace {

QString busyKey(const ServerMatchIssue& issue)
{
    return issue.serverName + u'\n' + issue.filePath + u'\n' + issue.serverGuid.value_or(QString());
}

}  // namespace

RowButtons MatchCheckerScreen::rowButtons(const QModelIndex& index) const
{
    RowButtons out;
    const auto* model = qobject_cast<const MatchIssueModel*>(index.model());
    if (!model || index.row() < 0 || index.row() >= model->rowCount())
        return out;
    const BackgroundTaskState& s = m_links.checker->state();
    const bool busy = s.scanning || s.fixing;
    const bool fixes = m_links.store && m_links.connections;
    const bool audit = model->layout() == MatchIssueModel::Layout::audit;
    const MatchIssueModel::Entry& e = model->entry(index.row());
    using Type = MatchIssueModel::EntryType;
    switch (e.type) {
        case Type::serverHeader:
            out.buttons.append({RowAction::recheckServer, QStringLiteral("Re-check"), false, !s.scanning,
                                QStringLiteral("Re-check just this server now")});
            break;
        case Type::scanBanner:
            if (!m_scanStarted.contains(e.server)) {
                out.buttons.append({RowAction::startScan, QStringLiteral("Start library scan"), false, true, {}});
            } else {
                out.buttons.append({RowAction::startScan, QStringLiteral("Scan started"), false, false, {}});
                out.buttons.append(
                    {RowAction::recheckWhenDone, QStringLiteral("Re-check when done"), false, !s.scanning,
                     QStringLiteral("Click once the server finishes scanning to re-check just this server")});
            }
            break;
        case Type::groupHeader:
            if (audit)
                out.buttons.append(
                    {RowAction::copyTitle, QStringLiteral("Copy title"), false, true, QStringLiteral("Copy title")});
            if (audit && e.fixable > 0)
                out.buttons.append(
                    {RowAction::fixGroup,
                     QStringLiteral("Fix ") + e.title + QStringLiteral(" on ") + serverKindLabel(e.serverType),
                     false,
                     fixes && !busy,
                     {}});
            break;
        case Type::sectionHeader: break;
        case Type::issue: {
            const ServerMatchIssue& issue = model->issues()[e.issue];
            if (m_busy.contains(busyKey(issue))) {
                out.busy = true;
                break;
            }
            const QString server = serverKindLabel(issue.serverType);
            const bool watch = bool(m_links.play) && issue.serverGuid && !issue.serverGuid->isEmpty();
            const bool localIds = issue.localTmdbId || issue.localTvdbId;
            if (audit) {
                if (watch)
                    out.buttons.append({RowAction::watchHere, QStringLiteral("Watch here"), true, true, kWatchHereTip});
                if (serverLinkOf(s, issue))
                    out.buttons.append(
                        {RowAction::openOnServer, openOnServerLabel(issue.serverType), false, true,
                         QStringLiteral("Open this item in your media server to watch it and confirm the match "
                                        "yourself")});
                out.buttons.append({RowAction::recheck, QStringLiteral("Recheck"), false, !busy,
                                    QStringLiteral("Re-check just this one item against your server now")});
                out.buttons.append({RowAction::ignore, QStringLiteral("Ignore"), false, !busy, {}});
                if (issue.suggestedName && m_links.store && m_links.followRename)
                    out.buttons.append({RowAction::renameFile, QStringLiteral("Rename the file"), true, true,
                                        renameFileTip(*issue.suggestedName)});
                if (fixes && localIds)
                    out.buttons.append({RowAction::fixOnServer, QStringLiteral("Fix on ") + server, false, !busy,
                                        QStringLiteral("Sets ") + server +
                                            QStringLiteral(" to the match PEL has. The file on disk is not touched. "
                                                           "Undo it from Track Record.")});
                break;
            }
            // The comparison: the recommended way out, the others under More.
            QList<RowButton> offered;
            for (AdviceAction a : availableAdviceActions(issue, model->localFileMissing(index))) {
                if (a == AdviceAction::fixOnServer && fixes)
                    offered.append({RowAction::fixOnServer, adviceActionLabel(a, issue.serverType), false, !busy, {}});
                else if (a == AdviceAction::renameFile && m_links.store && m_links.followRename)
                    offered.append({RowAction::renameFile, adviceActionLabel(a, issue.serverType), false, true,
                                    issue.suggestedName ? renameFileTip(*issue.suggestedName) : QString()});
                else if (a == AdviceAction::watchHere && watch)
                    offered.append(
                        {RowAction::watchHere, adviceActionLabel(a, issue.serverType), false, true, kWatchHereTip});
                else if (a == AdviceAction::ignore && m_links.store)
                    offered.append({RowAction::ignore, adviceActionLabel(a, issue.serverType), false, true, {}});
                else if (a == AdviceAction::identify && m_links.store && m_links.openFixMatch)
                    offered.append({RowAction::identify, adviceActionLabel(a, issue.serverType), false, true, {}});
            }
            const DisagreementAdvice* advice = model->adviceAt(index);
            const QString recommended = advice ? adviceActionLabel(advice->recommended, issue.serverType) : QString();
            for (qsizetype i = 0; i < offered.size(); ++i)
                if (offered[i].label == recommended) {
                    RowButton main = offered.takeAt(i);
                    main.primary = true;
                    out.buttons.append(main);
                    break;
                }
            if (!offered.isEmpty())
                out.buttons.append({RowAction::more, QStringLiteral("More"), false, true, {}});
            break;
        }
    }
    return out;
}

void MatchCheckerScreen::pressRow(const QModelIndex& index, RowAction action, QPoint globalPos)
{
    const auto* model = qobject_cast<const MatchIssueModel*>(index.model());
    if (!model || index.row() < 0 || index.row() >= model->rowCount())
        return;
    const MatchIssueModel::Entry e = model->entry(index.row());
    switch (action) {
        case RowAction::recheckServer:
        case RowAction::recheckWhenDone: recheckServer(e.server); return;
        case RowAction::startScan: startLibraryScanAndWatch(e.server, e.serverType); return;
        case RowAction::copyTitle: copyToClipboardWithNotice(this, e.title, QStringLiteral("title")); return;
        case RowAction::fixGroup: {
            QList<ServerMatchIssue> group;
            for (const ServerMatchIssue& issue : model->issues())
                if (issue.serverName == e.server && issue.issueType == e.issueType &&
                    issueGroupTitle(issue, QStringLiteral("Unknown")) == e.title && isFixableIssue(issue))
                    group.append(issue);
            const std::optional<QList<ServerMatchIssue>> chosen(group);
            const std::optional<QString> title(e.title);
            autoFixIssues(chosen, title);
            return;
        }
        default: break;
    }
    const ServerMatchIssue* found = model->issueAt(index);
    if (!found)
        return;
    const ServerMatchIssue issue = *found;
    if (action != RowAction::more) {
        runRowAction(issue, action);
        return;
    }
    // Every offered action but the main one, in menu order.
    RowButtons buttons = rowButtons(index);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("match-row-more"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    bool skippedMain = false;
    QList<RowButton> rest;
    const DisagreementAdvice advice = adviceForIssue(issue);
    const QString recommended = adviceActionLabel(advice.recommended, issue.serverType);
    for (AdviceAction a : availableAdviceActions(issue, model->localFileMissing(index))) {
        const QString label = adviceActionLabel(a, issue.serverType);
        const auto offered = std::find_if(buttons.buttons.begin(), buttons.buttons.end(),
                                          [&label](const RowButton& b) { return b.label == label; });
        if (label == recommended && offered != buttons.buttons.end() && !skippedMain) {
            skippedMain = true;
            continue;
        }
        RowAction id = RowAction::ignore;
        if (a == AdviceAction::fixOnServer)
            id = RowAction::fixOnServer;
        else if (a == AdviceAction::watchHere)
            id = RowAction::watchHere;
        else if (a == AdviceAction::identify)
            id = RowAction::identify;
        else if (a == AdviceAction::renameFile)
            id = RowAction::renameFile;
        else if (a != AdviceAction::ignore)
            continue;
        if ((id == RowAction::fixOnServer && !(m_links.store && m_links.connections)) ||
            (id == RowAction::renameFile && !(m_links.store && m_links.followRename)) ||
            (id == RowAction::watchHere && !m_links.play) || (id == RowAction::ignore && !m_links.store) ||
            (id == RowAction::identify && !(m_links.store && m_links.openFixMatch)))
            continue;
        QAction* item = menu->addAction(label);
        connect(item, &QAction::triggered, this, [this, issue, id] { runRowAction(issue, id); });
    }
    menu->popup(globalPos);
}

QCoro::Task<> MatchCheckerScreen::runRowAction(ServerMatchIssue issue, RowAction action)
{
    const QString key = busyKey(issue);
    if (m_busy.contains(key))
        co_return;
    m_busy.insert(key);
    m_view->viewport()->update();
    m_busyTurn->start();
    QPointer<MatchCheckerScreen> screen(this);
    try {
        switch (action) {
            case RowAction::watchHere: co_await watchHere(issue); break;
            case RowAction::openOnServer: openOnServer(issue); break;
            case RowAction::recheck: co_await recheckIssue(issue); break;
            case RowAction::ignore: co_await ignoreIssue(issue); break;
            case RowAction::fixOnServer: co_await fixIssue(issue); break;
            case RowAction::identify: co_await identifyIssue(issue); break;
            case RowAction::renameFile: co_await renameIssueFile(issue); break;
            default: break;
        }
    } catch (const std::exception& e) {
        logLine(QStringLiteral("[MatchCheckerView]"), QStringLiteral("row action failed: ") + errorText(e));
    }
    if (!screen)
        co_return;
    m_busy.remove(key);
    if (m_busy.isEmpty())
        m_busyTurn->stop();
    m_view->viewport()->update();
}

QCoro::Task<> MatchCheckerScreen::watchHere(ServerMatchIssue issue)
{
    const QString server = serverKindLabel(issue.serverType);
    if (!online()) {
        notice(NoticeSeverity::Info, QStringLiteral("Online mode is off"),
               QStringLiteral("Turn on Online Mode to play the file from ") + server + u'.');
        co_return;
    }
    if (!m_links.play)
        co_return;
    QPointer<MatchCheckerScreen> screen(this);
    std::shared_ptr<servers::MediaServerConnection> connection;
    try {
        connection = co_await m_links.checker->connectionForServerName(issue.serverName);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("[MatchCheckerView]"),
                QStringLiteral("reading the saved servers failed: ") + errorText(e));
    }
    if (!screen)
        co_return;
    const QString guid = issue.serverGuid.value_or(QString());
    std::optional<QString> address;
    if (connection && !guid.isEmpty()) {
        if (auto* plex = dynamic_cast<servers::PlexConnection*>(connection.get())) {
            const QString token = plex->streamToken();
            address = co_await plexStreamUrl(*plex, token, guid);
        } else if (connection->serverType() == u"jellyfin" || connection->serverType() == u"emby") {
            address = jellyfinStreamUrl(connection->baseUrl(), connection->streamToken(), guid);
        }
    }
    if (!screen)
        co_return;
    if (!address) {
        notice(NoticeSeverity::Warning, QStringLiteral("PEL could not get a stream from ") + server,
               connection ? QStringLiteral("The item has no file on ") + server + QStringLiteral(" to play. The ") +
                                server + QStringLiteral(" button still opens it there.")
                          : QStringLiteral("The server connection is missing or has no saved token. Check it under "
                                           "Servers."),
               8000);
        co_return;
    }
    const QString title = issue.serverTitle && !issue.serverTitle->isEmpty()
                              ? *issue.serverTitle
                              : issue.localTitle.value_or(QStringLiteral("Server item"));
    m_links.play(*address, title, server);
}

QCoro::Task<> MatchCheckerScreen::pause(std::chrono::milliseconds duration)
{
    if (m_links.wait) {
        const auto wait = m_links.wait;
        co_await wait(duration);
        co_return;
    }
    co_await QCoro::sleepFor(duration);
}

QCoro::Task<> MatchCheckerScreen::recheckServer(QString serverName)
{
    QPointer<MatchCheckerScreen> screen(this);
    const std::optional<bool> deep;
    const std::optional<QString> only(serverName);
    const AuditRunResult result = co_await m_links.checker->runAudit(deep, false, only);
    if (!screen)
        co_return;
    if (!result.error)
        notice(NoticeSeverity::Success, serverName + QStringLiteral(" re-audited"));
    else
        postAppNotice(m_noticeHost, QStringLiteral("Could not re-check the matches on ") + serverName,
                      QStringLiteral("Check the server is reachable, then try again."), *result.error);
}

QCoro::Task<> MatchCheckerScreen::startLibraryScanAndWatch(QString serverName, QString serverType)
{
    m_scanStarted.insert(serverName);
    m_view->viewport()->update();
    QPointer<MatchCheckerScreen> screen(this);
    bool accepted = false;
    try {
        accepted = co_await m_links.checker->startServerLibraryScan(serverName, serverType);
    } catch (const std::exception& e) {
        // The saved servers could not be read: as good as refused.
        logLine(QStringLiteral("[MatchCheckerView]"),
                QStringLiteral("starting a library scan failed: ") + errorText(e));
    }
    if (!screen)
        co_return;
    if (accepted) {
        notice(NoticeSeverity::Success, QStringLiteral("Library scan started on ") + serverName,
               QStringLiteral("I'll watch for it to finish and re-check this server automatically — many unmatched "
                              "items usually resolve."));
        watchServerScan(serverName, serverType);
        co_return;
    }
    m_scanStarted.remove(serverName);
    m_view->viewport()->update();
    notice(NoticeSeverity::Warning, QStringLiteral("Could not start a scan on ") + serverName,
           QStringLiteral("Check the server connection in Settings → Server Integrations, or start the scan from the "
                          "server's own dashboard."));
}

QCoro::Task<> MatchCheckerScreen::watchServerScan(QString serverName, QString serverType)
{
    if (m_watched.contains(serverName))
        co_return;
    m_watched.insert(serverName);
    QPointer<MatchCheckerScreen> screen(this);
    MatchChecker* checker = m_links.checker;
    co_await pause(std::chrono::seconds(10));
    bool seenScanning = false;
    int idlePolls = 0;
    for (int poll = 0; poll < 60; ++poll) {
        if (!screen)
            co_return;
        const bool scanning = co_await checker->isServerScanning(serverName, serverType);
        if (!screen)
            co_return;
        if (scanning) {
            seenScanning = true;
            idlePolls = 0;
        } else if ((seenScanning && idlePolls >= 1) || (!seenScanning && idlePolls >= 3)) {
            break;
        } else {
            ++idlePolls;
        }
        co_await pause(std::chrono::seconds(15));
    }
    if (!screen)
        co_return;
    const std::optional<bool> deep;
    const std::optional<QString> only(serverName);
    const AuditRunResult result = co_await checker->runAudit(deep, false, only);
    if (!screen)
        co_return;
    const QString title = serverName + QStringLiteral(" scan finished — re-audited");
    if (!result.error)
        notice(NoticeSeverity::Success, title);
    else
        notice(NoticeSeverity::Warning, title,
               QStringLiteral("The re-check after the scan did not finish. Run the check again to see the latest "
                              "results.\n") +
                   *result.error);
    m_watched.remove(serverName);
}

}  // namespace pel::matchcheck
