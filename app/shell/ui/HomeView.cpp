// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/HomeView.h"

#include "app/control/AppController.h"
#include "app/settings/AppSettings.h"
#include "app/work/StartedWork.h"
#include "app/shell/ui/CustomizeDashboardDialog.h"
#include "app/shell/ui/ShellIcons.h"
#include "core/log/Log.h"
#include "core/settings/LookupSettings.h"
#include "core/settings/OnlineMode.h"
#include "core/theme/ThemeState.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/UiScaleScope.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace pel::app {

// Shows the home dashboard: a top bar, a status chip and a grid of tool cards usable by mouse and
// keyboard. Cards start from the static tool list here, which shownHomeTools() filters and sorts
// by the saved layout; rebuildCards() turns the result into widgets and placeCards() lays them
// out. Clicks and the Enter key both end in openCard(), which passes the tool's id to the owner.
// The view reaches the rest of the application through m_links, whose optional entries are tested
// before use. Key handling and placement share m_focus and m_columns, and the widgets must be
// built before any refresh method runs.
const QList<HomeTool>& homeTools()
{
    static const QList<HomeTool> tools = {
        {QStringLiteral("sortbay"), QStringLiteral("The Sortbay"),
         QStringLiteral("Drop in new downloads and organize them before they reach your library. Match filenames to "
                        "TVDB, fix duplicates, compare versions, and rename in bulk."),
         QStringLiteral("sortbay")},
        {QStringLiteral("vestibra"), QStringLiteral("Vestibra Storage"),
         QStringLiteral("Your central hub for existing media. Scan folder roots, browse by show or movie, inspect "
                        "metadata, and manage your entire library."),
         QStringLiteral("vestibra")},
        {QStringLiteral("track_record"), QStringLiteral("The Track Record"),
         QStringLiteral("Revision history for renames and moves. View source directory, original name, date changed, "
                        "and bulk undo renames or moves."),
         QStringLiteral("history")},
    };
    return tools;
}

// Gives nullopt for an id that is not in the list, which lets shownHomeTools() pass over layout
// entries without a matching tool.
std::optional<HomeTool> homeToolById(const QString& id)
{
    for (const HomeTool& t : homeTools())
        if (t.id == id)
            return t;
    return std::nullopt;
}

// Takes the visible entries, sorts them by their order value and looks up each tool. Hidden
// entries and unknown ids drop out, so the result can be shorter than the layout or empty.
QList<HomeTool> shownHomeTools(const QList<HomeCardEntry>& layout)
{
    QList<HomeCardEntry> visible;
    for (const HomeCardEntry& e : layout)
        if (e.visible)
            visible.append(e);
    // Stable, so entries with equal order values keep their sequence from the layout instead of
    // swapping between rebuilds.
    std::stable_sort(visible.begin(), visible.end(),
                     [](const HomeCardEntry& a, const HomeCardEntry& b) { return a.order < b.order; });
    QList<HomeTool> out;
    for (const HomeCardEntry& e : visible)
        if (const std::optional<HomeTool> tool = homeToolById(e.id))
            out.append(*tool);
    return out;
}

// Takes the width of the whole view: 639 gives one column, 640 gives two. placeCards() relies on
// the result being 1 or 2.
int homeGridColumns(int width)
{
    return width < 640 ? 1 : 2;
}

// Computes the focus index after an arrow key. No cards gives -1, and the first key press without
// a focus lands on card 0 whatever its direction. A step that would leave the list keeps the old
// focus. The columns value is a divisor and must be at least 1.
int homeFocusAfterStep(int focus, int dx, int dy, int columns, int count)
{
    if (count <= 0)
        return -1;
    if (focus < 0)
        return 0;
    const int row = focus / columns;
    const int column = focus % columns;
    // Left and right run on across row ends: with two columns, right from index 1 gives 1 + 1 + 0
    // = 2, the start of the next row. Down from index 1 with three cards gives 1 + 2 = 3, which is
    // out of range, so the focus stays at 1.
    const int next = column + dx + columns * (row + dy);
    return next >= 0 && next < count ? next : focus;
}

// Empty for zero or less, which stands for no badge; 9 gives "9", while 10 and above give "9+" to
// keep the badge short.
QString supportBadgeText(int unseen)
{
    if (unseen < 1)
        return {};
    return unseen >= 10 ? QStringLiteral("9+") : QString::number(unseen);
}

QString supportToolTip(int unseen)
{
    if (unseen < 1)
        return QStringLiteral("Support & feature requests");
    return QStringLiteral("Support — %1 case(s) have a new reply").arg(unseen);
}

// --- card -------------------------------------------------------------------

ToolCard::ToolCard(const HomeTool& tool, QWidget* parent) : QWidget(parent), m_tool(tool)
{
    setObjectName(QStringLiteral("toolCard_") + tool.id);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(120);
    // Cards share the row's width but keep the height from sizeHint(), so spare room in the page
    // does not stretch them.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(tool.title);
    m_animation.setDuration(200);
    // Each animation step stores its value in m_emphasis and repaints. paintEvent() derives
    // shadow, border and tint from that one number, 0 at rest and 1 when emphasised.
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_emphasis = v.toDouble();
        update();
    });
}

QSize ToolCard::sizeHint() const
{
    return {320, 120};
}

// Returns early when nothing changes, so setFocusIndex() can call it on every card without
// restarting animations. The flag is set before isEmphasised() is asked, because the target has to
// reflect the new state.
void ToolCard::setKeyboardFocus(bool on)
{
    if (m_focus == on)
        return;
    m_focus = on;
    animateTo(isEmphasised() ? 1.0 : 0.0);
}

// Starts from the present m_emphasis rather than from 0 or 1, so a pointer that leaves halfway
// through the fade reverses it without a jump.
void ToolCard::animateTo(double target)
{
    m_animation.stop();
    m_animation.setStartValue(m_emphasis);
    m_animation.setEndValue(target);
    m_animation.start();
}

void ToolCard::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hover = true;
    animateTo(1.0);
}

void ToolCard::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hover = false;
    // Does not assume 0 as the target: a card can stay emphasised for another reason after the
    // pointer has gone.
    animateTo(isEmphasised() ? 1.0 : 0.0);
}

// Activates on release, and only if the pointer is still inside the card. Qt sends the release to
// the widget that got the press, so dragging off the card before letting go cancels the click.
void ToolCard::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit activated();
}

// Paints the card from back to front: shadow, box, icon tile, chevron, then text. The text gets
// what is left between tile and chevron, so textWidth depends on both being placed first.
void ToolCard::paintEvent(QPaintEvent*)
{
    const AppPalette& palette = KitTheme::current().palette();
    const QColor accent = toQColor(KitTheme::current().kitAccent());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The margins leave room for what is drawn outside the box. The shadow moves down by as much
    // as 2 + 1.5 = 3.5 pixels, which fits in the 5 kept free at the bottom.
    const QRectF box = QRectF(rect()).adjusted(3, 2, -3, -5);
    // Shadow, stronger when emphasised.
    QColor shadow(0, 0, 0, int(30 + 40 * m_emphasis));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawRoundedRect(box.translated(0, 2 + 1.5 * m_emphasis), 10, 10);
    p.setBrush(toQColor(palette.cardBackgroundColor()));
    QColor border = toQColor(palette.borderColor());
    if (m_emphasis > 0) {
        const QColor a = accent;
        // Blends each channel from the normal border towards the accent by m_emphasis; at 0.5 the
        // colour is halfway between the two.
        border = QColor::fromRgbF(border.redF() + (a.redF() - border.redF()) * m_emphasis,
                                  border.greenF() + (a.greenF() - border.greenF()) * m_emphasis,
                                  border.blueF() + (a.blueF() - border.blueF()) * m_emphasis);
    }
    p.setPen(QPen(border, 1 + 0.5 * m_emphasis));
    p.drawRoundedRect(box, 10, 10);

    const int pad = 18;
    const QRectF tile(box.left() + pad, box.top() + pad, 44, 44);
    QColor tint = accent;
    tint.setAlphaF(0.14 + 0.12 * m_emphasis);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(tile, 10, 10);
    // Taking 11 from each side of the 44 pixel tile leaves 22, the size at which the icon is
    // requested, so it is drawn without scaling.
    p.drawPixmap(tile.toRect().adjusted(11, 11, -11, -11),
                 shellIconPixmap(m_tool.icon, accent, 22, devicePixelRatioF()));

    // Unlike the border, the chevron colour is not blended; it switches once, when the fade passes
    // the halfway mark.
    const QColor chevronColor = m_emphasis > 0.5 ? accent : toQColor(palette.mutedTextColor());
    const QRectF chevron(box.right() - pad - 18, box.center().y() - 9, 18, 18);
    p.drawPixmap(chevron.toRect(), shellIconPixmap(QStringLiteral("chevron"), chevronColor, 18, devicePixelRatioF()));

    const double textLeft = tile.right() + 14;
    const double textWidth = chevron.left() - 12 - textLeft;
    QFont titleFont = font();
    titleFont.setPixelSize(16);
    titleFont.setWeight(QFont::Bold);
    p.setFont(titleFont);
    p.setPen(toQColor(palette.primaryTextColor()));
    const QFontMetricsF tm(titleFont);
    p.drawText(QRectF(textLeft, tile.top(), textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(m_tool.title, Qt::ElideRight, textWidth));

    QFont bodyFont = font();
    bodyFont.setPixelSize(13);
    p.setFont(bodyFont);
    p.setPen(toQColor(palette.secondaryTextColor()));
    const QFontMetricsF bm(bodyFont);
    // At most two lines, the second cut with an ellipsis.
    QStringList lines;
    QString rest = m_tool.description;
    // The first pass breaks at a word if the text is too wide; the second takes everything left
    // and elides it. Text that fits at once becomes a single line and leaves the loop early.
    for (int line = 0; line < 2 && !rest.isEmpty(); ++line) {
        if (line == 1 || bm.horizontalAdvance(rest) <= textWidth) {
            lines.append(bm.elidedText(rest, Qt::ElideRight, textWidth));
            break;
        }
        int cut = int(rest.size());
        // Steps back one space at a time until the part before it fits. Searching from cut - 1
        // skips the space just tried; starting at cut would find it again and loop forever.
        while (cut > 0 && bm.horizontalAdvance(rest.left(cut)) > textWidth)
            cut = int(rest.lastIndexOf(QLatin1Char(' '), cut - 1));
        // No space gives a piece that fits, as with one very long word. The whole remainder then
        // becomes this line, which also leaves rest empty and ends the loop.
        if (cut <= 0)
            cut = int(rest.size());
        lines.append(rest.left(cut));
        rest = rest.mid(cut).trimmed();
    }
    double y = tile.top() + tm.height() + 6;
    for (const QString& line : lines) {
        p.drawText(QRectF(textLeft, y, textWidth, bm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += bm.height() + 2;
    }
}

// --- home view --------------------------------------------------------------

namespace home_view {

// Uses a palette role instead of a fixed colour, so the label follows the palette when it changes.
QLabel* mutedLabel(const QString& text, int pixelSize, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    label->setFont(f);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

}  // namespace home_view

// Builds the widgets first, then connects the sources, then fills everything once. The order
// matters: the refresh methods use m_chip, m_themeButton, m_supportButton and the grid without
// checking them.
HomeView::HomeView(Links links, QWidget* parent) : QWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("homeView"));
    // Lets the view itself take keyboard focus; without it keyPressEvent() would not receive the
    // arrow keys.
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildTopBar());
    outer->addWidget(buildBody(), 1);

    if (m_links.layout)
        connect(m_links.layout, &HomeCardLayout::changed, this, &HomeView::rebuildCards);
    if (m_links.controller)
        connect(m_links.controller, &AppController::readyChanged, this, &HomeView::refreshChip);
    if (m_links.settings)
        connect(m_links.settings, &AppSettings::changeTickChanged, this, &HomeView::refreshChip);
    if (m_links.theme)
        connect(m_links.theme, &ThemeState::changed, this, [this] {
            refreshThemeButton();
            update();
        });
    // The signals above report later changes, so the state at construction has to be read once by
    // hand.
    rebuildCards();
    refreshChip();
    refreshThemeButton();
    refreshSupportCount();
}

QWidget* HomeView::buildTopBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("homeTopBar"));
    auto* top = new QHBoxLayout(bar);
    top->setContentsMargins(16, 8, 12, 8);
    top->setSpacing(6);
    top->addWidget(new ProductMark(20, bar));
    top->addSpacing(10);
    top->addWidget(buildStatusChip(bar));
    // The background-work indicator's place; the pipelines own what it shows.
    auto* workSlot = new QWidget(bar);
    workSlot->setObjectName(QStringLiteral("workStatusSlot"));
    top->addWidget(workSlot);
    top->addStretch(1);
    addTopBarButtons(bar, top);
    return bar;
}

// Creates the chip and its label without text. refreshChip() writes the text and decides whether
// the chip is seen at all.
QWidget* HomeView::buildStatusChip(QWidget* bar)
{
    auto* chip = new QFrame(bar);
    m_chip = chip;
    chip->setObjectName(QStringLiteral("statusChip"));
    auto* chipLayout = new QHBoxLayout(chip);
    chipLayout->setContentsMargins(8, 3, 10, 3);
    chipLayout->setSpacing(5);
    auto* chipIcon = new QLabel(chip);
    const AppPalette& palette = KitTheme::current().palette();
    chipIcon->setPixmap(
        shellIconPixmap(QStringLiteral("offline"), toQColor(palette.warningForeground()), 14, devicePixelRatioF()));
    m_chipLabel = new QLabel(chip);
    QPalette chipPalette = m_chipLabel->palette();
    chipPalette.setColor(QPalette::WindowText, toQColor(palette.warningForeground()));
    m_chipLabel->setPalette(chipPalette);
    chipLayout->addWidget(chipIcon);
    chipLayout->addWidget(m_chipLabel);
    chip->setStyleSheet(QStringLiteral("#statusChip { background: %1; border-radius: 11px; }")
                            .arg(toQColor(palette.noticeHighlightColor()).name(QColor::HexArgb)));
    return chip;
}

void HomeView::addTopBarButtons(QWidget* bar, QHBoxLayout* top)
{
    auto addButton = [bar, top](const QString& icon, const QString& tip, const QString& name) {
        auto* b = new ShellIconButton(icon, tip, bar);
        b->setObjectName(name);
        top->addWidget(b);
        return b;
    };
    ShellIconButton* whatsNew =
        addButton(QStringLiteral("sparkle"), QStringLiteral("What's new"), QStringLiteral("whatsNewButton"));
    m_themeButton = addButton(QStringLiteral("sun"), QString(), QStringLiteral("themeButton"));
    ShellIconButton* customise = addButton(QStringLiteral("layout"), QStringLiteral("Customize dashboard cards"),
                                           QStringLiteral("customizeButton"));
    // Starts with the tooltip for zero replies; refreshSupportCount() sets the real count at the
    // end of the constructor.
    m_supportButton = addButton(QStringLiteral("support"), supportToolTip(0), QStringLiteral("supportButton"));
    ShellIconButton* keys = addButton(QStringLiteral("keyboard"), QStringLiteral("Keyboard shortcuts (?)"),
                                      QStringLiteral("shortcutsButton"));
    ShellIconButton* settings =
        addButton(QStringLiteral("settings"), QStringLiteral("Settings"), QStringLiteral("settingsButton"));

    connect(whatsNew, &QToolButton::clicked, this, [this] {
        if (m_links.showWhatsNew)
            m_links.showWhatsNew();
    });
    // Switches to the opposite mode: dark becomes light, and any other mode becomes dark. The
    // handler only asks the settings for the new mode; the icon and tooltip follow when ThemeState
    // reports the change. An error is logged and the button stays as it was.
    connect(m_themeButton, &QToolButton::clicked, this, [this] {
        if (!m_links.settings || !m_links.theme)
            return;
        const Brightness next = m_links.theme->choice().mode == Brightness::Dark ? Brightness::Light : Brightness::Dark;
        AppSettings* s = m_links.settings;
        startWork([s, next]() { return s->setThemeMode(next); },
                  [](const QString& error) { logLine(QStringLiteral("AppController.setThemeMode"), error); });
    });
    connect(customise, &QToolButton::clicked, this, &HomeView::customize);
    // Counts again as soon as openSupport returns, since replies may have been read in between.
    connect(m_supportButton, &QToolButton::clicked, this, [this] {
        if (m_links.openSupport)
            m_links.openSupport();
        refreshSupportCount();
    });
    // Passes no section here, whereas the ? key in keyPressEvent() names "Dashboard".
    connect(keys, &QToolButton::clicked, this, [this] {
        if (m_links.showKeyboardShortcuts)
            m_links.showKeyboardShortcuts(std::nullopt);
    });
    connect(settings, &QToolButton::clicked, this, [this] {
        if (m_links.openSettings)
            m_links.openSettings();
    });
}

QWidget* HomeView::buildBody()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("homeScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A scroll area accepts focus by default and uses the arrow keys for scrolling; without focus
    // it leaves them to the card navigation.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* page = new QWidget(scroll);
    scroll->setWidget(page);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget(page);
    column->setObjectName(QStringLiteral("homeColumn"));
    column->setMaximumWidth(960);
    centre->addStretch(1);
    // The column takes nearly all the width up to 960 pixels, then the two side stretches centre
    // it.
    centre->addWidget(column, 100);
    centre->addStretch(1);
    auto* body = new QVBoxLayout(column);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(14);
    // The unreachable-folders banner's place; it takes no room while every folder is reachable.
    QWidget* bannerSlot = m_links.unreachableFoldersBanner ? m_links.unreachableFoldersBanner() : nullptr;
    // Without a banner a widget of zero height takes its place, so the column has a widget marked
    // homeBannerSlot either way.
    if (!bannerSlot) {
        bannerSlot = new QWidget(column);
        bannerSlot->setFixedHeight(0);
    }
    bannerSlot->setParent(column);
    bannerSlot->setProperty("homeBannerSlot", true);
    body->addWidget(bannerSlot);
    if (m_links.lookupStateBanner)
        if (QWidget* lookups = m_links.lookupStateBanner())
            body->addWidget(lookups);
    // One part of the spare height goes above the content and two parts go below, so on a tall
    // window it sits somewhat above the middle.
    body->addStretch(1);
    body->addWidget(new ProductMark(34, column), 0, Qt::AlignHCenter);
    body->addWidget(home_view::mutedLabel(QStringLiteral("Select a tool to get started."), 15, column));
    body->addSpacing(8);
    body->addWidget(buildCardsArea(column));
    body->addSpacing(8);
    body->addWidget(home_view::mutedLabel(QStringLiteral("Press ? for keyboard shortcuts"), 12, column));
    body->addStretch(2);
    return scroll;
}

// Prepares two pages in one stack, the card grid and the "all hidden" message with its own
// customize button. rebuildCards() picks the page and uses m_gridHost as the parent of the cards.
QWidget* HomeView::buildCardsArea(QWidget* column)
{
    auto* stackHost = new QWidget(column);
    m_gridOrEmpty = new QStackedLayout(stackHost);
    m_gridHost = new QWidget(stackHost);
    m_grid = new QGridLayout(m_gridHost);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(16);
    m_empty = new QWidget(stackHost);
    m_empty->setObjectName(QStringLiteral("homeEmptyState"));
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addWidget(home_view::mutedLabel(QStringLiteral("All cards are hidden."), 14, m_empty));
    auto* emptyButton = new KitButton(QStringLiteral("Customize dashboard"), KitButton::Kind::Standard, m_empty);
    emptyButton->setObjectName(QStringLiteral("emptyCustomizeButton"));
    emptyLayout->addWidget(emptyButton, 0, Qt::AlignHCenter);
    connect(emptyButton, &QPushButton::clicked, this, &HomeView::customize);
    m_gridOrEmpty->addWidget(m_gridHost);
    m_gridOrEmpty->addWidget(m_empty);
    return stackHost;
}

// Asks isHidden() rather than isVisible(), so the answer reflects what refreshChip() decided even
// while the window itself is not on screen.
bool HomeView::chipShown() const
{
    return !m_chip->isHidden();
}

QString HomeView::chipLabel() const
{
    return m_chipLabel->text();
}

QString HomeView::chipToolTip() const
{
    return m_chip->toolTip();
}

bool HomeView::emptyStateShown() const
{
    return m_gridOrEmpty->currentWidget() == m_empty;
}

// Shows the chip only when something limits lookups. Online with TheTVDB enabled hides it, online
// without TheTVDB says "Lookups off", and offline says "Offline" whatever the TheTVDB setting is.
// Until the controller is ready and has preferences, nothing is known and the chip stays hidden.
void HomeView::refreshChip()
{
    AppController* controller = m_links.controller;
    if (!controller || !controller->isReady() || !controller->preferences()) {
        m_chip->hide();
        return;
    }
    const PreferencesAccess& prefs = *controller->preferences();
    const bool online = onlineModeOn(prefs);
    const bool tvdb = LookupSettings::useTvdb.read(prefs);
    if (online && tvdb) {
        m_chip->hide();
        return;
    }
    if (online) {
        m_chipLabel->setText(QStringLiteral("Lookups off"));
        m_chip->setToolTip(
            QStringLiteral("Online, but TheTVDB lookups are off, so episode names and show search will "
                           "find nothing. Turn them on in Settings → General."));
    } else {
        m_chipLabel->setText(QStringLiteral("Offline"));
        m_chip->setToolTip(
            QStringLiteral("Offline mode is on: Pelorin makes no network calls, so metadata lookups "
                           "and downloads are unavailable."));
    }
    m_chip->show();
}

// Icon and tooltip name the mode a click leads to, not the current one: a sun while dark. Without
// a theme source the view counts as dark.
void HomeView::refreshThemeButton()
{
    const bool dark = !m_links.theme || m_links.theme->choice().mode == Brightness::Dark;
    m_themeButton->setIconName(dark ? QStringLiteral("sun") : QStringLiteral("moon"));
    m_themeButton->setToolTip(dark ? QStringLiteral("Switch to light mode") : QStringLiteral("Switch to dark mode"));
}

// Badge and tooltip come from the same count, so they agree. A missing callback counts as zero and
// clears the badge.
void HomeView::refreshSupportCount()
{
    const int unseen = m_links.unseenSupportReplies ? m_links.unseenSupportReplies() : 0;
    m_supportButton->setBadge(supportBadgeText(unseen));
    m_supportButton->setToolTip(supportToolTip(unseen));
}

// Does nothing without a layout. The cards are not refreshed here; that happens through the
// layout's changed signal.
void HomeView::customize()
{
    if (m_links.layout)
        showCustomizeDashboardDialog(this, *m_links.layout);
}

// Throws away all cards and makes new ones, as visibility and order can both change at once.
// Without a layout every tool is shown in its built-in order.
void HomeView::rebuildCards()
{
    qDeleteAll(m_cards);
    m_cards.clear();
    const QList<HomeTool> tools = m_links.layout ? shownHomeTools(m_links.layout->entries()) : homeTools();
    for (const HomeTool& tool : tools) {
        auto* card = new ToolCard(tool, m_gridHost);
        // The position is captured by value. It stays right because cards are not moved within the
        // list; a change replaces the whole list and its connections.
        const int index = int(m_cards.size());
        connect(card, &ToolCard::activated, this, [this, index] { openCard(index); });
        m_cards.append(card);
    }
    // Keeps the focus on an existing card: with focus 2 and two cards left it becomes 1, with none
    // left -1. A focus of -1 passes through unchanged.
    if (m_focus >= m_cards.size())
        m_focus = m_cards.isEmpty() ? -1 : int(m_cards.size()) - 1;
    m_gridOrEmpty->setCurrentWidget(m_cards.isEmpty() ? m_empty : m_gridHost);
    placeCards();
    // The new cards know nothing of the old focus, so it has to be applied again.
    setFocusIndex(m_focus);
}

// Sets m_columns, which the arrow keys also use, then fills the grid row by row. With two columns,
// card 2 goes to row 1, column 0.
void HomeView::placeCards()
{
    m_columns = homeGridColumns(width());
    for (ToolCard* card : m_cards)
        m_grid->removeWidget(card);
    // Goes over both possible columns, not just the used ones. Otherwise the second would keep its
    // stretch after a change to one column and hold half the width empty.
    for (int c = 0; c < 2; ++c)
        m_grid->setColumnStretch(c, c < m_columns ? 1 : 0);
    for (int i = 0; i < m_cards.size(); ++i)
        m_grid->addWidget(m_cards[i], i / m_columns, i % m_columns);
}

void HomeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Lays the cards out again only when the width crosses the column threshold; other size
    // changes are handled by the grid.
    if (homeGridColumns(width()) != m_columns)
        placeCards();
}

void HomeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    checkPendingOriginalsPrompt();
}

// Records the index and updates every card, so at most one shows the focus. An index of -1 matches
// none and clears it.
void HomeView::setFocusIndex(int index)
{
    m_focus = index;
    for (int i = 0; i < m_cards.size(); ++i)
        m_cards[i]->setKeyboardFocus(i == m_focus);
}

// Accepts an index out of range and takes the nearest card. The test for an empty list must come
// first, because std::clamp needs an upper bound that is not below the lower one.
void HomeView::openCard(int index)
{
    if (m_cards.isEmpty())
        return;
    const int i = std::clamp(index, 0, int(m_cards.size()) - 1);
    if (m_links.openTool)
        m_links.openTool(m_cards[i]->tool().id);
}

// Arrows move the focus, Return and Enter open the focused card or the first one if none has
// focus, and ? opens the shortcuts. These keys are accepted even when there are no cards; other
// keys go to the base class.
void HomeView::keyPressEvent(QKeyEvent* event)
{
    int dx = 0, dy = 0;
    switch (event->key()) {
        case Qt::Key_Left: dx = -1; break;
        case Qt::Key_Right: dx = 1; break;
        case Qt::Key_Up: dy = -1; break;
        case Qt::Key_Down: dy = 1; break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!m_cards.isEmpty())
                openCard(m_focus < 0 ? 0 : m_focus);
            event->accept();
            return;
        case Qt::Key_Question:
            if (m_links.showKeyboardShortcuts)
                m_links.showKeyboardShortcuts(QStringLiteral("Dashboard"));
            event->accept();
            return;
        default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
    if (m_cards.isEmpty())
        return;
    setFocusIndex(homeFocusAfterStep(m_focus, dx, dy, m_columns, int(m_cards.size())));
}

// Runs each time the view is shown and starts the prompt at most once at a time. The flag is
// raised before the timer is set, so a second show event in the meantime finds it raised and
// returns.
void HomeView::checkPendingOriginalsPrompt()
{
    // Chosen on the first call and then kept. A flag supplied through the links is shared by all
    // views that were given it, so they do not open the prompt on top of each other; otherwise the
    // view uses one of its own.
    if (!m_promptShowing)
        m_promptShowing =
            m_links.originalsPromptShowing ? m_links.originalsPromptShowing : std::make_shared<bool>(false);
    if (*m_promptShowing || !m_links.pendingOriginalsPrompt || !m_links.showOriginalsPrompt)
        return;
    *m_promptShowing = true;
    QPointer<HomeView> self(this);
    const std::shared_ptr<bool> showing = m_promptShowing;
    // After the current frame, so the home is painted under the dialog. No
    // context object: a home closed before then must still clear the flag.
    QTimer::singleShot(0, [self, showing] {
        // The coroutine with its ClearOnExit guard is not started on this path, so the flag has to
        // be lowered by hand.
        if (!self) {
            *showing = false;
            return;
        }
        startWork(
            [self, showing]() -> QCoro::Task<> {
                // Cleared however this ends, the home gone included.
                struct ClearOnExit {
                    std::shared_ptr<bool> flag;
                    ~ClearOnExit() { *flag = false; }
                };
                // Lives in the coroutine frame, so its destructor runs on each co_return and when
                // pending() or show() throws. It stands before the first check so that this early
                // return lowers the flag too.
                const ClearOnExit clear{showing};
                if (!self)
                    co_return;
                // Copies: what they hold must outlive a home closed meanwhile.
                const auto pending = self->m_links.pendingOriginalsPrompt;
                const auto show = self->m_links.showOriginalsPrompt;
                const std::optional<QString> feature = co_await pending();
                // The view may have been closed during the await, so it is checked again. No
                // feature means there is nothing to ask about.
                if (!self || !feature)
                    co_return;
                co_await show(self, *feature);
            },
            [](const QString& error) {
                logLine(QStringLiteral("HomeView"), QStringLiteral("preserved-originals prompt failed: ") + error);
            });
    });
}

}  // namespace pel::app
