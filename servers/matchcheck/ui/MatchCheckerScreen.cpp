// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/ui/MatchCheckerScreen.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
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
#include "database/access/AppDatabase.h"
#include "servers/matchcheck/IssueStore.h"
#include "servers/matchcheck/ServerItemLinks.h"
#include "servers/matchcheck/ui/DisagreementAdvice.h"
#include "servers/matchcheck/ui/IgnoredIssueList.h"
#include "servers/matchcheck/ui/LetterJumpBar.h"
#include "servers/matchcheck/ui/MatchIdChips.h"
#include "servers/matchcheck/ui/MatchIssueDelegate.h"
#include "servers/matchcheck/ui/MatchIssueModel.h"
#include "servers/matchcheck/ui/PathMappingPanel.h"
#include "servers/matchcheck/ui/PlexOrderCard.h"
#include "servers/ui/PlexTvdbNoticeCard.h"
#include "servers/matchcheck/ui/ReviewPushDialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>

namespace pel::matchcheck {

namespace match_kind_cards {

// Used both as the fixed width of a card and as the width its height is worked out for. The two
// must stay equal, or the text would wrap at one width and be measured at another.
constexpr int kCardWidth = 210;

// A kind card is as tall as its count, label and description need at its
// width. Its height follows its lines whenever they change (a new count, the
// scale's fonts, a theme's restyle): a height fixed at one of those moments
// was undone by the next, and the flow of cards squeezed the card to a
// button's height.
class DisagreementKindCard final : public KitButton {
public:
    using KitButton::KitButton;
    // Lines that need 96 pixels at the card's width give a hint of 210 x 96, unless the plain
    // button's own hint is taller. Before a layout is installed the lines count as 0 and the
    // button's height is used.
    QSize sizeHint() const override
    {
        const int lines = layout() ? layout()->totalHeightForWidth(kCardWidth) : 0;
        return {kCardWidth, std::max(lines, KitButton::sizeHint().height())};
    }
    // The minimum equals the hint, so a layout that respects minimum sizes cannot press the card
    // below the height of its text.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override
    {
        // The button handles the event first, so the new font or style is in place before the
        // parent layout is told to ask for the size again.
        const bool handled = KitButton::event(event);
        switch (event->type()) {
            // A LayoutRequest arrives when a label inside the card changes its text, for example
            // when applyKindFilter writes a new count.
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
    // The kit label draws its text through an inner QLabel, so the weight is set there. Without
    // such a child nothing changes.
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
    // A title with season 2 but no episode is shown as the title alone.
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

// A text beside the kit buttons, at their font size for the window's scale.
void followButtonScale(QWidget* text)
{
    watchUiScale(text, [text](const UiScale& s) {
        QFont f = text->font();
        // The size is taken from the kit's design size and not from the text's present font, so
        // repeated scale changes do not add up.
        f.setPointSizeF(s.fontSize(KitButton::kDesignFontSize));
        text->setFont(f);
    });
}

// A text that keeps its own size in a 1280 x 720 window and shrinks with a
// smaller one, as the kit's controls do.
void followWindowScale(QWidget* text)
{
    // Read once, before any scaling. Each later size is worked out from this value, so shrinking
    // and growing the window again comes back to the same size.
    const double design = text->font().pointSizeF();
    // Qt reports -1 as the point size of a font that was set in pixels. Such a text keeps its
    // size.
    if (design <= 0)
        return;
    watchUiScale(text, [text, design](const UiScale& s) {
        QFont f = text->font();
        f.setPointSizeF(s.fontSize(design));
        text->setFont(f);
    });
}

}  // namespace

// Builds the web address that opens an issue's item on its server, from the ids and base addresses
// the checker's state holds per server name. Jellyfin and Emby share one form of link; any other
// server type gives nothing. Both the audit rows and the item panel show their open button only
// when this returns a value.
std::optional<QString> serverLinkOf(const BackgroundTaskState& s, const ServerMatchIssue& issue)
{
    // A missing guid, like a server name the state does not know, goes into the link builders as
    // an empty string.
    const QString guid = issue.serverGuid.value_or(QString());
    if (issue.serverType == u"plex")
        return plexWebLink(s.machineIds.value(issue.serverName), guid);
    if (issue.serverType == u"jellyfin" || issue.serverType == u"emby")
        return jellyfinWebLink(s.serverBaseUrls.value(issue.serverName), guid);
    return std::nullopt;
}

// Builds the widgets from top to bottom, then wires and fills them. The order matters: the two
// models come before the list whose delegates take them, and all widgets exist before refresh
// runs, because refresh writes to nearly all of them without checking.
MatchCheckerScreen::MatchCheckerScreen(MatchCheckerScreenLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("match-checker"));
    // Both models live as long as the screen. Switching tabs swaps which one the single list view
    // shows, so neither has to be built again.
    m_auditModel = new MatchIssueModel(MatchIssueModel::Layout::audit, this);
    m_comparisonModel = new MatchIssueModel(MatchIssueModel::Layout::comparison, this);

    // Everything scrolls together when the window is shorter than the
    // screen needs; the list keeps a usable height of its own.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("match-scroll"));
    // The content grows with the window and begins to scroll once the window is smaller than the
    // minimum heights of its parts.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(m_scroll);
    content->setObjectName(QStringLiteral("match-content"));
    auto* layout = new QVBoxLayout(content);
    addHeader(layout);
    m_pathMapping = new PathMappingPanel([this](qint64 id, QString prefix) { savePathMapping(id, prefix); }, this);
    // The opener is copied into the callback, which the panel then calls with this screen.
    if (const auto open = m_links.openServerSettings)
        m_pathMapping->setOpenServerSettings([this, open] { open(this); });
    layout->addWidget(m_pathMapping);
    addKindCards(layout);
    addActionRows(layout);

    // The list or the ignored issues. The screen's notices stand over its
    // top, not over the window's top where they would hide the tabs and the
    // scan buttons.
    m_noticeHost = new QWidget(this);
    m_noticeHost->setObjectName(QStringLiteral("match-body"));
    auto* bodies = new QVBoxLayout(m_noticeHost);
    bodies->setContentsMargins(0, 0, 0, 0);
    NoticeOverlay::install(m_noticeHost);
    // Both bodies get the same stretch, but refresh shows one and hides the other, so the visible
    // one takes the whole height.
    bodies->addWidget(buildIssueList(), 1);
    bodies->addWidget(buildIgnoredList(), 1);
    layout->addWidget(m_noticeHost, 1);
    addFooter(layout);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll);

    // Runs after the lists are built, because the loaded handler fills the ignored model and calls
    // refresh.
    watchStoredIssues();
    connectActions();
    refresh();
    // Waits for the event loop, so the constructor and the caller's setup are finished before the
    // coroutines begin. With this as the context, the call is dropped if the screen is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        openingChecks();
        loadTvdbNotice();
    });
}

void MatchCheckerScreen::addHeader(QVBoxLayout* layout)
{
    // Above the header: the TheTVDB notice (no room while it has nothing to
    // say), then the episode-order card.
    m_tvdbNotice = new servers::PlexTvdbNoticeCard(this);
    m_tvdbNotice->setObjectName(QStringLiteral("match-tvdb-notice"));
    layout->addWidget(m_tvdbNotice);
    // Without an order check there is no card, which is why refresh tests the pointer before using
    // it.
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
    // A button group is exclusive by default, so checking one tab unchecks the other. The tab in
    // the checker's state still decides: refresh sets both buttons from it again.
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
    // Progress labels can be long; the cap leaves the scan buttons their room.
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
        followButtonScale(text);
}

// Builds one card per disagreement kind, with the sort and filter row under them, all inside
// m_tiles so that they are shown and hidden together. The counts stay blank until applyKindFilter
// writes them.
void MatchCheckerScreen::addKindCards(QVBoxLayout* layout)
{
    m_tiles = new QWidget(this);
    m_tiles->setObjectName(QStringLiteral("match-kind-tiles"));
    auto* tileArea = new QVBoxLayout(m_tiles);
    tileArea->setContentsMargins(0, 0, 0, 0);
    tileArea->setSpacing(8);
    auto* cards = new FlowLayout(nullptr, 8);
    tileArea->addLayout(cards);
    for (DisagreementKind kind : enumValues<DisagreementKind>()) {
        // A card: the count and label on top, the kind's description under it.
        auto* tile = new match_kind_cards::DisagreementKindCard(QString(), KitButton::Kind::Standard, m_tiles);
        tile->setObjectName(QStringLiteral("match-kind-tile-") + enumName(kind));
        tile->setCheckable(true);
        tile->setFixedWidth(match_kind_cards::kCardWidth);
        auto* inside = new QVBoxLayout(tile);
        inside->setContentsMargins(12, 8, 12, 8);
        inside->setSpacing(2);
        // Starts empty. applyKindFilter finds this label by its object name, so the name must be
        // the same in both places.
        auto* head = new QLabel(tile);
        head->setObjectName(QStringLiteral("match-kind-card-head"));
        head->setTextFormat(Qt::RichText);
        head->setWordWrap(true);
        auto* description = new KitLabel(disagreementKindExplanation(kind), KitLabel::Role::Secondary, 10.5, tile);
        description->setObjectName(QStringLiteral("match-kind-card-description"));
        if (auto* text = description->findChild<QLabel*>())
            text->setWordWrap(true);
        // A press on a label has to reach the card beneath it, or just the bare edges of the card
        // would react.
        for (QWidget* part : {static_cast<QWidget*>(head), static_cast<QWidget*>(description)})
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        inside->addWidget(head);
        inside->addWidget(description);
        connect(tile, &QPushButton::clicked, this, [this, kind] {
            // Pressing the chosen card again clears the filter; pressing another one moves the
            // filter there.
            setKindFilter(m_kindFilter == kind ? std::nullopt : std::optional<DisagreementKind>(kind));
        });
        // Cards are stored in enumValues order, and applyKindFilter looks them up by the kind's
        // number, so this order must match the enum's values.
        m_kindTiles.append(tile);
        cards->addWidget(tile);
    }
    tileArea->addLayout(buildSortRow());
    layout->addWidget(m_tiles);
}

// Needs m_tiles to exist already, as the parts are its children. The returned layout belongs to
// nobody until addKindCards adds it to the area.
QHBoxLayout* MatchCheckerScreen::buildSortRow()
{
    auto* tiles = new QHBoxLayout;
    m_everyKind = new KitButton(QStringLiteral("Show every kind"), KitButton::Kind::Standard, m_tiles);
    m_everyKind->setObjectName(QStringLiteral("match-every-kind"));
    connect(m_everyKind, &QPushButton::clicked, this, [this] { setKindFilter(std::nullopt); });
    tiles->addWidget(m_everyKind);
    tiles->addStretch(1);
    auto* sortLabel = new QLabel(QStringLiteral("Sort"), m_tiles);
    tiles->addWidget(sortLabel);
    m_sort = new QComboBox(m_tiles);
    m_sort->setObjectName(QStringLiteral("match-sort"));
    // The order of these two texts is what the handler below goes by: position 1 means most rows
    // first, and any other position sorts by title.
    m_sort->addItems({QStringLiteral("Title A–Z"), QStringLiteral("Most rows first")});
    // Connected after the items are added, because adding the first one already changes the
    // current index. The handler fills the jump bar, which buildIssueList creates later.
    connect(m_sort, &QComboBox::currentIndexChanged, this, [this](int at) {
        m_comparisonModel->setSort(at == 1 ? MatchIssueModel::Sort::mostRowsFirst : MatchIssueModel::Sort::titleAZ);
        refreshJumps();
    });
    tiles->addWidget(m_sort);
    m_filterText = new QLineEdit(m_tiles);
    m_filterText->setObjectName(QStringLiteral("match-filter-text"));
    m_filterText->setPlaceholderText(QStringLiteral("Filter by title or file…"));
    m_filterText->setClearButtonEnabled(true);
    // Each change of the text filters the list again. The advice is not worked out again, since it
    // is kept beside the loaded rows.
    connect(m_filterText, &QLineEdit::textChanged, this, [this] { applyKindFilter(); });
    tiles->addWidget(m_filterText);
    for (QWidget* part : std::initializer_list<QWidget*>{sortLabel, m_sort, m_filterText})
        followWindowScale(part);
    watchUiScale(m_filterText, [this](const UiScale& s) { m_filterText->setMinimumWidth(int(s.dimension(240))); });
    return tiles;
}

// Creates the action buttons, the audit settings and the kind choice for both tabs at once.
// refresh decides which of them a tab shows.
void MatchCheckerScreen::addActionRows(QVBoxLayout* layout)
{
    auto* actions = new QHBoxLayout;
    m_autoFix = new KitButton(QStringLiteral("Auto-fix all"), KitButton::Kind::Standard, this);
    m_autoFix->setObjectName(QStringLiteral("match-autofix"));
    m_pull = new KitButton(QStringLiteral("Pull from servers"), KitButton::Kind::Standard, this);
    m_pull->setObjectName(QStringLiteral("match-pull"));
    m_pull->setToolTip(QStringLiteral("Pull match changes you made in Plex/Jellyfin into your library."));
    m_ignoredToggle = new KitButton(QStringLiteral("Ignored"), KitButton::Kind::Standard, this);
    m_ignoredToggle->setObjectName(QStringLiteral("match-ignored-toggle"));
    // Qt reads a single & in a button text as a shortcut mark, so the doubled one is what shows as
    // "&". The texts refresh sets later need the same.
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
    addAuditSettings(layout);
    m_auditKindRow = new QWidget(this);
    m_auditKindRow->setObjectName(QStringLiteral("match-audit-kinds"));
    auto* kinds = new QHBoxLayout(m_auditKindRow);
    kinds->setContentsMargins(0, 0, 0, 0);
    auto* kindGroup = new QButtonGroup(m_auditKindRow);
    // The order All, Movies, TV is relied on twice more: auditKindChoice picks by position, and
    // refresh lines its counts up the same way. The kind is also the last part of the object name,
    // from which refresh reads it back.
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
}

// The switches are wired to clicked, which Qt sends for a user's press but not for setChecked.
// refresh can therefore write the stored state into them without setting off another change.
void MatchCheckerScreen::addAuditSettings(QVBoxLayout* layout)
{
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
    followButtonScale(m_lastAutoRun);
    settings->addWidget(m_autoRun);
    settings->addWidget(m_lastAutoRun, 1);
    settings->addWidget(m_deepVerify);
    settings->addWidget(m_needsOnline);
    layout->addWidget(m_settingsRow);
    connect(m_autoRun, &QAbstractButton::clicked, this, [this](bool on) { setServerAuditAutoRun(on); });
    // Shows the state the checker holds after the call, whatever position the press left the
    // switch in.
    connect(m_deepVerify, &QAbstractButton::clicked, this, [this](bool on) {
        m_links.checker->setDeepVerify(on);
        refresh();
    });
    // Read once while building. The values go into members, and refresh later puts them on the
    // switch and its label.
    if (m_links.readAutoRun) {
        const AuditAutoRun read = m_links.readAutoRun();
        m_autoRunEnabled = read.enabled;
        m_lastAutoRunAt = read.lastRun;
    }
}

// Sets up the single list view, a delegate per model, the letter bar and the item panel. The view
// gets its model and delegate from the first refresh, so code that runs before then must allow for
// a view without a model.
QWidget* MatchCheckerScreen::buildIssueList()
{
    m_listArea = new QWidget(this);
    m_listArea->setMinimumHeight(kListMinimumHeight);
    auto* body = new QHBoxLayout(m_listArea);
    body->setContentsMargins(0, 0, 0, 0);
    m_view = new QListView(this);
    m_view->setObjectName(QStringLiteral("match-list"));
    m_view->setMouseTracking(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows are as wide as the list; a wider row would put its buttons out of sight.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows are laid out in batches so a long list paints before all are measured.
    m_view->setLayoutMode(QListView::Batched);
    m_view->setBatchSize(200);
    // The delegates ask for the buttons through this each time, so a change in the checker's state
    // shows at the next paint with nothing to invalidate.
    const auto buttonsOf = [this](const QModelIndex& index) { return rowButtons(index); };
    // A persistent index follows its row when the model changes. If the row is gone the index is
    // invalid, and pressRow returns at its first check.
    const auto pressed = [this](QPersistentModelIndex index, RowAction action, QPoint at) {
        pressRow(index, action, at);
    };
    // Busy rows show a turning ring, drawn again on each tick.
    m_busyTurn = new QTimer(this);
    m_busyTurn->setInterval(40);
    connect(m_busyTurn, &QTimer::timeout, this, [this] { m_view->viewport()->update(); });
    m_auditDelegate = new MatchIssueDelegate(m_auditModel, buttonsOf, pressed, this);
    m_comparisonDelegate = new MatchIssueDelegate(m_comparisonModel, buttonsOf, pressed, this);
    // The rows are measured again only when their sizes change with the scale.
    watchUiScale(m_view, [this](const UiScale& s) {
        const UiScale& was = m_comparisonDelegate->scale();
        // Compared before the new scale is set, as that replaces the old one. Two sample sizes
        // stand for all: if a length of 100 and a font of 10 come out the same, the row heights
        // are taken as unchanged and the costly layout is skipped.
        const bool same = was.listExtent(100) == s.listExtent(100) && was.fontSize(10) == s.fontSize(10);
        m_auditDelegate->setScale(s);
        m_comparisonDelegate->setScale(s);
        if (!same)
            m_view->doItemsLayout();
    });
    body->addWidget(m_view, 1);
    m_jump = new LetterJumpBar(this);
    m_jump->setJump([this](int row) { selectRow(row); });
    body->addWidget(m_jump);
    body->addLayout(buildItemPanel());
    // A fold or a new list keeps the chosen issue chosen while it is still listed.
    for (MatchIssueModel* model : {m_auditModel, m_comparisonModel}) {
        // The issue is copied because the reset replaces the list it sits in. A reset of the model
        // that is not on screen records no choice. The handler that selects the issue again is
        // connected in refresh, when the model is put into the view.
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this, model] {
            const ServerMatchIssue* chosen =
                m_view->model() == model ? model->issueAt(m_view->currentIndex()) : nullptr;
            m_chosenBeforeReset = chosen ? std::optional<ServerMatchIssue>(*chosen) : std::nullopt;
        });
        // Any reset can move the rows the letters point at.
        connect(model, &QAbstractItemModel::modelReset, this, [this] { refreshJumps(); });
    }
    return m_listArea;
}

// Builds the right-hand side from top to bottom: the server's view with its ids, PEL's view with
// its ids, then the buttons. It holds no data of its own; refreshPanel fills it from the selected
// row.
QVBoxLayout* MatchCheckerScreen::buildItemPanel()
{
    auto* panel = new QVBoxLayout;
    m_panel = new QLabel(this);
    m_panel->setObjectName(QStringLiteral("match-item-panel"));
    m_panel->setWordWrap(true);
    m_panel->setTextFormat(Qt::RichText);
    m_panel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_panel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    panel->addWidget(m_panel);
    const MatchIdOpening opening = m_links.openMatchIdLink;
    m_serverIds = new MatchIdChips(opening, this);
    m_serverIds->setObjectName(QStringLiteral("match-server-ids"));
    // The two titles can be copied as shown, each beside its ids.
    const auto titleRow = [panel](QWidget* ids, IconButton* copy) {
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
    panel->addWidget(m_localPanel);
    m_localIds = new MatchIdChips(opening, this);
    m_localIds->setObjectName(QStringLiteral("match-local-ids"));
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
    // The order in this list is the order of the buttons on the panel.
    for (KitButton* b : {m_fix, m_recheck, m_ignore, m_open, m_reveal, m_copyPath})
        panel->addWidget(b);
    // The panel's texts and widths follow the window's scale, leaving the
    // list its room in a small window.
    for (QWidget* text : std::initializer_list<QWidget*>{m_panel, m_localPanel, m_serverIds, m_localIds})
        followWindowScale(text);
    // The four texts share one upper width so that the columns line up, while a lower width on the
    // first label keeps the panel from collapsing when nothing is selected.
    watchUiScale(m_panel, [this](const UiScale& s) {
        const int widest = int(s.dimension(340));
        m_panel->setMinimumWidth(int(s.dimension(220)));
        for (QWidget* part : std::initializer_list<QWidget*>{m_panel, m_localPanel, m_serverIds, m_localIds})
            part->setMaximumWidth(widest);
    });
    return panel;
}

// Builds the view of ignored issues that takes the list's place. The note and the list show when
// there is something ignored, the centred text when there is not; refresh switches between them.
QWidget* MatchCheckerScreen::buildIgnoredList()
{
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
    // All rows count as equally high, so the view measures one and not the whole list.
    m_ignoredList->setUniformItemSizes(true);
    m_ignoredList->setMouseTracking(true);
    m_ignoredList->setSelectionMode(QAbstractItemView::NoSelection);
    // The delegate reports the stored id of the pressed row, not its position, so the right issue
    // is taken off even if the list has changed. It belongs to the list view.
    m_ignoredList->setItemDelegate(new IgnoredIssueDelegate([this](qint64 id) { stopIgnoring(id); }, m_ignoredList));
    ignored->addWidget(m_ignoredList, 1);
    // Flips the flag and leaves the rest to refresh, which swaps the two bodies and renames the
    // button.
    connect(m_ignoredToggle, &QPushButton::clicked, this, [this] {
        m_showIgnored = !m_showIgnored;
        refresh();
    });
    return m_ignoredArea;
}

void MatchCheckerScreen::addFooter(QVBoxLayout* layout)
{
    auto* footer =
        new QLabel(QStringLiteral("Metadata provided by <a href=\"https://thetvdb.com\">TheTVDB</a>."), this);
    footer->setObjectName(QStringLiteral("match-footer"));
    footer->setTextFormat(Qt::RichText);
    // Must stay off: with it on, Qt opens the link itself and linkActivated is not sent.
    footer->setOpenExternalLinks(false);
    footer->setEnabled(true);
    layout->addWidget(footer);
    connect(footer, &QLabel::linkActivated, this, [this](const QString& site) {
        // The opener from the links is preferred, with the desktop's own handler for when none was
        // given.
        if (m_links.openUrl)
            m_links.openUrl(site);
        else
            QDesktopServices::openUrl(QUrl(site));
    });
}

// Follows two stored lists, the ignored issues and the open ones, and refreshes the screen
// whenever either is loaded again. Without a store neither watch exists, and the counts that
// depend on them are not filled.
void MatchCheckerScreen::watchStoredIssues()
{
    if (!m_links.store)
        return;
    m_ignored = ignoredComparisonIssues(m_links.store->database());
    // Connected before start, so the first load cannot slip by unheard.
    connect(&m_ignored->watch(), &db::TableWatch::loaded, this, [this] {
        // Until this is set, refresh shows an ignored count of 0 instead of asking the model.
        m_ignoredLoaded = true;
        m_ignoredModel->setIssues(m_ignored->value());
        refresh();
    });
    m_ignored->start();
    m_openWatch = openComparisonIssues(m_links.store->database());
    connect(&m_openWatch->watch(), &db::TableWatch::loaded, this, [this] {
        // Counts the stored open issues that can be fixed, for the number on Review & push. It
        // does not depend on the filters of the visible list: 12 open issues of which 5 are
        // fixable show as 5.
        m_fixableOpen = int(std::count_if(m_openWatch->value().begin(), m_openWatch->value().end(),
                                          [](const ServerMatchIssue& i) { return isFixableIssue(i); }));
        refresh();
    });
    m_openWatch->start();
}

// Wires the buttons once, after all of them exist. The item buttons look up the selected issue at
// the moment of the press, so they need no rewiring when the selection changes.
void MatchCheckerScreen::connectActions()
{
    connect(m_reviewPush, &QPushButton::clicked, this, [this] { openReviewPush(); });
    connect(m_auditTab, &QPushButton::clicked, this, [this] { selectTab(MatchCheckerTab::serverAudit); });
    connect(m_compareTab, &QPushButton::clicked, this, [this] { selectTab(MatchCheckerTab::vsLocal); });
    connect(m_primary, &QPushButton::clicked, this, [this] { runPrimary(false); });
    connect(m_full, &QPushButton::clicked, this, [this] { runPrimary(true); });
    connect(m_fix, &QPushButton::clicked, this, [this] { fixSelected(); });
    connect(m_ignore, &QPushButton::clicked, this, [this] { ignoreSelected(); });
    connect(m_recheck, &QPushButton::clicked, this, [this] { recheckSelected(); });
    connect(m_open, &QPushButton::clicked, this, [this] { openSelectedOnServer(); });
    // Does nothing for an issue without a local path; refreshPanel disables the button for those.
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
    // This keeps the screen in step with scans and fixes: whatever the checker publishes ends in a
    // full refresh.
    connect(m_links.checker, &MatchChecker::stateChanged, this, &MatchCheckerScreen::refresh);
}

// A text other than the three labels is ignored, and the present choice stays.
void MatchCheckerScreen::setAuditKindFilter(const QString& kind)
{
    if (kind != u"All" && kind != u"Movies" && kind != u"TV")
        return;
    m_auditKind = kind;
    refresh();
}

// A text that is neither TV nor Movies gives the first button, All. The positions follow the order
// in which addActionRows appended them.
KitButton& MatchCheckerScreen::auditKindChoice(const QString& kind)
{
    const qsizetype at = kind == u"TV" ? 2 : kind == u"Movies" ? 1 : 0;
    return *m_auditKindChoices[at];
}

// An empty value means every kind.
void MatchCheckerScreen::setKindFilter(std::optional<DisagreementKind> kind)
{
    m_kindFilter = kind;
    applyKindFilter();
}

// Turns the loaded comparison rows into the visible ones by kind and by text. The counts are taken
// before either filter, so with 10 rows of which 4 are of one kind, typing a text that fits a
// single row leaves that card at 4 while the list shows one row. Relies on m_comparisonAdvice
// holding one entry per row of m_comparison, in the same order.
void MatchCheckerScreen::applyKindFilter()
{
    // Indexed by the kind's number, so it must have a place for each value of the enum.
    std::array<int, 5> counts{};
    QList<ServerMatchIssue> kept;
    // Both sides are put in lower case, so the search ignores case. Spaces alone count as no
    // filter.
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
            // Row and advice are appended together, so the model receives two lists that still
            // match by position.
            kept.append(m_comparison[i]);
            keptAdvice.append(m_comparisonAdvice[i]);
        }
    }
    for (DisagreementKind kind : enumValues<DisagreementKind>()) {
        KitButton* tile = m_kindTiles[qsizetype(kind)];
        const int count = counts[std::size_t(kind)];
        if (auto* head = tile->findChild<QLabel*>(QStringLiteral("match-kind-card-head"))) {
            // The label is escaped because the text is shown as HTML.
            head->setText(QStringLiteral("<span style=\"font-size:22pt; font-weight:600\">%1</span>"
                                         "&nbsp;&nbsp;<span style=\"font-size:12pt; font-weight:600\">%2</span>")
                              .arg(count)
                              .arg(enumLabel(kind).toHtmlEscaped()));
            // The card is a button without a text of its own, so a screen reader gets the count
            // and label from here.
            tile->setAccessibleName(QString::number(count) + QStringLiteral("  ") + enumLabel(kind));
        }
        // With no filter set the comparison is false for all kinds, and no card is checked.
        tile->setChecked(m_kindFilter == kind);
        // A kind that has no rows hides its card.
        tile->setVisible(count > 0);
    }
    // A short window must not squeeze the cards: the area keeps the height its lines need.
    if (QLayout* area = m_tiles->layout())
        m_tiles->setMinimumHeight(area->totalHeightForWidth(std::max(m_tiles->width(), 420)));
    m_comparisonModel->setChosenKind(m_kindFilter);
    m_comparisonModel->setIssues(kept, std::move(keptAdvice));
    // The summary line and the visibility of the cards depend on what the filter left.
    refresh();
}

// Coroutines that are still waiting hold their own share of this flag, so it outlives the screen.
// They test it after each await and leave without touching a member.
MatchCheckerScreen::~MatchCheckerScreen()
{
    *m_alive = false;
}

// Brings the widgets in line with the checker's state and the screen's own choices. It may run at
// any time and many times in a row, so it replaces a model or a list only when that really
// changed. The tab comes from the checker, not from the tab buttons.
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
    // Scanning is tested first, so its progress text wins if both flags are set.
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
        // The sizes are compared first because std::equal with three iterators trusts the second
        // list to be as long as the first. The model's own count is checked as well, in case the
        // model is not in step with the remembered list.
        if (m_lastAudit.size() != kept.size() || m_auditModel->issueCount() != kept.size() ||
            !std::equal(m_lastAudit.begin(), m_lastAudit.end(), kept.begin(),
                        [](const ServerMatchIssue& a, const ServerMatchIssue& b) {
                            // Two findings count as the same when file, issue type and server
                            // agree.
                            return a.filePath == b.filePath && a.issueType == b.issueType &&
                                   a.serverName == b.serverName;
                        })) {
            m_lastAudit = kept;
            m_auditModel->setIssues(kept);
        }
    }
    // Goes by the whole audit list and not the filtered one, so a choice that shows no rows can
    // still be changed back.
    const bool kindChoice = audit && s.auditLoaded && !s.auditIssues.isEmpty();
    m_auditKindRow->setVisible(kindChoice);
    if (kindChoice) {
        const qsizetype tv = std::count_if(s.auditIssues.begin(), s.auditIssues.end(),
                                           [](const ServerMatchIssue& issue) { return isTvIssue(issue); });
        // Ten findings of which four are TV give 10, 6 and 4. Movies is whatever is not TV, so the
        // last two add up to the first.
        const qsizetype counts[] = {s.auditIssues.size(), s.auditIssues.size() - tv, tv};
        for (qsizetype i = 0; i < m_auditKindChoices.size(); ++i) {
            KitButton* choice = m_auditKindChoices[i];
            // Read from the object name because the button's text carries the count as well:
            // "match-audit-kind-TV" gives "TV".
            const QString kind = choice->objectName().section(u'-', -1);
            choice->setText(kind + QStringLiteral(" (") + QString::number(counts[i]) + u')');
            choice->setChecked(kind == m_auditKind);
        }
    }
    MatchIssueModel* shown = audit ? m_auditModel : m_comparisonModel;
    // Done only on a real switch. Setting a model again would clear the selection and add a second
    // set of connections.
    if (m_view->model() != shown) {
        m_view->setItemDelegate(audit ? m_auditDelegate : m_comparisonDelegate);
        m_view->setModel(shown);
        // setModel gives the view a new selection model, so this connection has to be made again
        // at each switch.
        connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                &MatchCheckerScreen::refreshPanel);
        // After the view's own handling of a reset, which clears its current row.
        disconnect(m_restoreChosen);
        m_restoreChosen = connect(shown, &QAbstractItemModel::modelReset, this, [this, shown] {
            if (m_view->model() == shown && m_chosenBeforeReset) {
                // A negative row means the issue is no longer listed, and then nothing is
                // selected.
                const int row = shown->rowOf(*m_chosenBeforeReset);
                if (row >= 0)
                    m_view->setCurrentIndex(shown->index(row));
            }
            // Cleared whether or not it was used, so an old choice cannot come back at a later
            // reset.
            m_chosenBeforeReset.reset();
        });
    }
    if (audit) {
        m_summary->setText(auditListText(s, m_auditKind));
        m_summary->setVisible(true);
    } else {
        QString text = comparisonSummaryText(s, m_comparison);
        // Rows were loaded but the filters kept none of them. The user is told so on a line under
        // the summary, with the filter text as typed.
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
    // Pulling is offered on the audit tab, and only when a pull link was given.
    m_pull->setVisible(audit && bool(m_links.pull));
    m_pull->setEnabled(!busy);
    if (m_orderCard)
        m_orderCard->setPlaceShown(audit);
    m_settingsRow->setVisible(audit);
    // Server items seen but none paired: the paths likely differ.
    const bool unpaired = !audit && !m_showIgnored && s.lastScanServerItems > 0 && s.lastScanMatchedLocal == 0 &&
                          !s.unmatchedSamples.isEmpty() && m_links.store;
    // The library roots are read the first time they are needed. loadLibraryRoots calls refresh
    // when it ends, and this test then finds them and goes on to fill the panel.
    if (unpaired && !m_libraryRoots)
        loadLibraryRoots();
    m_pathMapping->setVisible(unpaired && m_libraryRoots.has_value());
    if (unpaired && m_libraryRoots)
        m_pathMapping->setInput(s.unmatchedSamples, *m_libraryRoots);
    // Goes by the loaded rows and not the filtered ones. Otherwise a filter that fits nothing
    // would hide the very box it was typed into.
    m_tiles->setVisible(!audit && !m_showIgnored && !m_comparison.isEmpty());
    m_everyKind->setVisible(m_kindFilter.has_value());
    m_reviewPush->setVisible(audit && fixes);
    m_reviewPush->setEnabled(!busy);
    // The number appears once there is something to push: 3 gives "Review & push (3)", and 0
    // leaves the bare text.
    m_reviewPush->setText(m_fixableOpen > 0 ? QStringLiteral("Review && push (%1)").arg(m_fixableOpen)
                                            : QStringLiteral("Review && push"));
    // The switch needs both links, one to read the setting and one to change it.
    const bool autoRun = bool(m_links.readAutoRun) && bool(m_links.setAutoRun);
    m_autoRun->setVisible(autoRun);
    m_lastAutoRun->setVisible(autoRun);
    m_autoRun->setChecked(m_autoRunEnabled);
    m_lastAutoRun->setText(describeLastAutomaticRun(m_lastAutoRunAt));
    m_deepVerify->setChecked(s.deepVerify);
    // Deep verify looks items up online, so it is greyed without Online Mode and while a run is
    // going on.
    m_deepVerify->setEnabled(online() && !busy);
    m_needsOnline->setVisible(!online());
    const int ignoredCount = m_ignoredLoaded ? int(m_ignoredModel->rowCount()) : 0;
    const bool ignoredView = !audit && m_showIgnored;
    m_ignoredToggle->setText(m_showIgnored ? QStringLiteral("Back to the list")
                                           : QStringLiteral("Ignored (%1)").arg(ignoredCount));
    // Stays visible while the ignored view is open, even at a count of 0. After the last issue is
    // taken off that list, this button is the way back.
    m_ignoredToggle->setVisible(!audit && (ignoredCount > 0 || m_showIgnored));
    m_listArea->setVisible(!ignoredView);
    m_ignoredArea->setVisible(ignoredView);
    m_nothingIgnored->setVisible(ignoredCount == 0);
    m_ignoredNote->setVisible(ignoredCount > 0);
    m_ignoredList->setVisible(ignoredCount > 0);
    // Comes late because the letters and the panel read the model and selection settled above.
    refreshJumps();
    refreshPanel();
}

// Follows the checker's tab, which can be ahead of the view until the next refresh. Code that also
// uses the view's index has to compare the two, as selectedIssue does.
MatchIssueModel* MatchCheckerScreen::shownModel() const
{
    return m_links.checker->state().tab == MatchCheckerTab::serverAudit ? m_auditModel : m_comparisonModel;
}

// Gives null when no issue row is current, for example on a header. Treat the pointer as valid
// only until the model is reset, and copy the issue before awaiting anything.
const ServerMatchIssue* MatchCheckerScreen::selectedIssue() const
{
    // Before the first refresh the view has no model, and during a tab switch it may still hold
    // the other one, whose index would mean nothing in the shown model.
    if (!m_view->selectionModel() || m_view->model() != shownModel())
        return nullptr;
    return shownModel()->issueAt(m_view->currentIndex());
}

// The number counts issues and not rows, so headers have to be added in. A negative row is turned
// away by selectRow.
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
    // Selecting the row that is already current sends no change signal, so the panel is filled
    // here as well.
    refreshPanel();
}

// Walks the rows once and keeps the first row for each initial. Rows titled Alien, Avatar and
// Blade give A at row 0 and B at row 2. The letters come in the order of the rows, so they are not
// alphabetical when the list is sorted by size.
void MatchCheckerScreen::refreshJumps()
{
    MatchIssueModel* model = shownModel();
    QList<JumpEntry> entries;
    QSet<QString> seen;
    for (int row = 0; row < model->rowCount(); ++row) {
        const MatchIssueModel::Entry& e = model->entry(row);
        QString name;
        // An issue without a group title goes by its file name. Server headers, banners and
        // section headers have no title to jump to and are skipped.
        if (e.type == MatchIssueModel::EntryType::issue)
            name = issueGroupTitle(model->issues()[e.issue], QFileInfo(model->issues()[e.issue].filePath).fileName());
        else if (e.type == MatchIssueModel::EntryType::groupHeader)
            name = e.title;
        else
            continue;
        // Initials are put in upper case, and anything that does not start with a letter falls
        // under "#": "alien" gives A, while "300" and an empty name give "#".
        const QChar first = name.isEmpty() ? QChar(u'#') : name.front().toUpper();
        const QString label = first.isLetter() ? QString(first) : QStringLiteral("#");
        if (seen.contains(label))
            continue;
        seen.insert(label);
        entries.append({label, row});
    }
    // A single letter would lead nowhere new, so the bar needs at least two to be shown.
    m_jump->setEntries(entries.size() >= 2 ? entries : QList<JumpEntry>());
    m_jump->setVisible(entries.size() >= 2);
}

// Fills the item panel from the selected issue. The buttons are first shown or hidden together,
// then the lines at the end narrow that down for this issue and tab, so their order must be kept.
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
        // The chips are emptied too, or the ids of the last selected item would stay beside the
        // hint.
        m_serverIds->setLinks({});
        m_localIds->setLinks({});
        return;
    }
    const QString server = serverKindLabel(issue->serverType);
    // One number alone says nothing here, unlike on the comparison rows.
    const auto side = [](const std::optional<QString>& title, const std::optional<qint64>& season,
                         const std::optional<qint64>& ep) { return panelSideText(title, season, ep).toHtmlEscaped(); };
    // Looks for both kinds of slash, because a server's path may come from Windows or from Linux
    // whatever PEL runs on. "/tv/Show/a.mkv" gives "/tv/Show", and a path without a slash gives
    // nothing.
    const auto folderOf = [](const QString& path) {
        const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
        return cut < 0 ? QString() : path.left(cut);
    };
    const auto nameOf = [](const QString& path) {
        // Without a slash the cut is -1, so the text from position 0 is taken, which is the whole
        // path.
        const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
        return path.mid(cut + 1);
    };
    const bool local = issue->localFilePath && !issue->localFilePath->isEmpty();
    // The name comes from the server's path. The folder is the local one when it is known, and
    // otherwise the server's own, marked with the kind of server it is on.
    QString html = QStringLiteral("<p><b>%1</b><br><small>%2</small></p>")
                       .arg(nameOf(issue->filePath).toHtmlEscaped(),
                            (local ? folderOf(*issue->localFilePath)
                                   : QStringLiteral("on ") + server + QStringLiteral(": ") + folderOf(issue->filePath))
                                .toHtmlEscaped());
    // All four values go into one arg call, which fills the places in a single pass. A title that
    // happens to contain "%3" is then left as it is.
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
    // Advice weighs the server's answer against PEL's, so it belongs to the comparison tab.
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
    // The buttons were shown together above. This one is hidden again when there is no local TMDB
    // or TVDB id to send, or when the store or connections are missing.
    m_fix->setVisible(fixes && (issue->localTmdbId || issue->localTvdbId));
    m_fix->setEnabled(!busy);
    m_recheck->setVisible(audit);
    m_recheck->setEnabled(!busy);
    m_ignore->setEnabled(!busy);
    const std::optional<QString> link = serverLinkOf(s, *issue);
    m_open->setText(openOnServerLabel(issue->serverType));
    // An issue for which no web link can be built has no open button.
    m_open->setVisible(link.has_value());
}

void MatchCheckerScreen::notice(NoticeSeverity severity, const QString& title, const QString& text, int ms)
{
    ScreenNotices(m_noticeHost).notice(severity, title, text, ms);
}

// Asks a yes or no question and resumes with the answer. The texts are taken by value because the
// coroutine still needs them after the caller's own strings may be gone.
QCoro::Task<bool> MatchCheckerScreen::ask(QString title, QString text, QString confirm)
{
    if (m_links.confirm) {
        // Copied into the coroutine, so the function stays alive while it is awaited.
        const auto asker = m_links.confirm;
        const bool yes = co_await asker(title, text, confirm);
        co_return yes;
    }
    ScopedDialog<ContentDialog> dialog(new ContentDialog(title, this));
    dialog->setContentText(text);
    dialog->setPrimaryButtonText(confirm);
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    // Anything other than the confirm button, such as Cancel, counts as no.
    co_return answer == ContentDialog::Result::Primary;
}

// Changes tabs through the checker, whose state the rest of the screen follows.
void MatchCheckerScreen::selectTab(MatchCheckerTab tab)
{
    const BackgroundTaskState& s = m_links.checker->state();
    if (s.scanning || s.fixing) {
        // The press has already checked the other tab button, so refresh is needed to put the mark
        // back.
        refresh();
        return;
    }
    m_links.checker->setTab(tab);
    // The comparison rows are read from storage at each switch, while the audit findings are part
    // of the checker's state.
    if (tab == MatchCheckerTab::vsLocal)
        reloadComparison();
}

// Runs once after the screen is built. The audit tab loads its saved findings if they are not
// there yet and then lets the checker repeat checks that are due. The comparison tab reads its
// stored rows and starts a scan by itself only when none has been recorded.
QCoro::Task<> MatchCheckerScreen::openingChecks()
{
    const std::shared_ptr<bool> alive = m_alive;
    // Taken out of the member, so the calls after an await do not go through the screen.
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
        // Tested after the read, since the user may have changed tabs or started a scan in the
        // meantime.
        if (!s.scanning && !s.fixing && !s.lastScanAt && s.tab == MatchCheckerTab::vsLocal)
            co_await runPrimary(false);
    }
    if (!*alive)
        co_return;
    refresh();
}

// Reads the notices for the card at the top. After a failure the value stays empty and is still
// handed to the card, and the log has the reason.
QCoro::Task<> MatchCheckerScreen::loadTvdbNotice()
{
    if (!m_links.plexTvdbNotices)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // A copy held by the coroutine, so the function outlives the screen if that is closed during
    // the read.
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

// Reads the comparison rows, works out the advice for each and passes both to applyKindFilter.
// Without the link to read them it leaves the present rows alone.
QCoro::Task<> MatchCheckerScreen::reloadComparison()
{
    if (!m_links.openComparisonIssues)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const auto read = m_links.openComparisonIssues;
    // Reads may end in another order than they began: only the newest one's
    // rows are shown, or a list read before a change would put it back.
    const quint64 mine = ++m_comparisonReads;
    QList<ServerMatchIssue> rows;
    try {
        rows = co_await read();
    } catch (const std::exception& e) {
        // An overtaken read does not report its error either, as newer rows may already be on
        // screen.
        if (!*alive || mine != m_comparisonReads)
            co_return;
        // The earlier rows stay in place after a failure, and the next refresh writes the usual
        // summary again.
        m_summary->setText(QStringLiteral("Could not load the match issues: ") + errorText(e));
        co_return;
    }
    if (!*alive || mine != m_comparisonReads)
        co_return;
    m_comparison = rows;
    // Rows and advice are replaced with no await in between, so nothing can see them at different
    // lengths.
    m_comparisonAdvice.clear();
    m_comparisonAdvice.reserve(rows.size());
    for (const ServerMatchIssue& issue : rows)
        m_comparisonAdvice.append(adviceForIssue(issue));
    applyKindFilter();
}

// Reads the library folders for the path mapping panel, on behalf of refresh.
QCoro::Task<> MatchCheckerScreen::loadLibraryRoots()
{
    // refresh can run many times during one read, and this flag keeps those calls from starting
    // more reads.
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
    // Set even when the read failed, then with an empty list. Were it left unset, the refresh
    // below would start the read again at once, over and over.
    m_libraryRoots = paths;
    refresh();
}

}  // namespace pel::matchcheck
