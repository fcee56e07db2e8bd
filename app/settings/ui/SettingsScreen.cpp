// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ui/SettingsScreen.h"

#include "app/settings/SettingsCatalog.h"
#include "app/settings/ui/SettingsBlocks.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/PageStack.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/UiScaleScope.h"
#include "core/log/Log.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

// Runs the settings dialog: a searchable list of category tiles beside a stack of pages, and a
// host that keeps one dialog open at a time. A click goes to select, typing goes to setSearchText;
// both refresh the tiles, and a changed selection also leads to showPage. Pages are built by the
// factory on their first visit and then kept for the life of the dialog. openSettingsScreen walks
// up from a widget to the host, which must have been installed on a window before, and the host
// creates the dialog or raises the open one.
SettingsCategoryTile::SettingsCategoryTile(SettingsCategory category, QWidget* parent)
    : QAbstractButton(parent), m_category(category)
{
    setObjectName(QStringLiteral("settingsTile_") + enumName(category));
    setText(settingsCategoryInfo(category).title);
    setToolTip(settingsCategoryInfo(category).description);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    // paintEvent reads the theme afresh each time, so asking for a repaint is enough.
    connect(&KitTheme::current(), &KitTheme::changed, this, qOverload<>(&QWidget::update));
}

void SettingsCategoryTile::setSelected(bool selected)
{
    // refreshList calls this for each tile on every change, so tiles that keep their state skip
    // the repaint.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

// Measures with the same 10.5 point scaled font that paintEvent draws with; change both together.
// A font height of 14 gives 30, raised to 32; a height of 20 gives 36.
QSize SettingsCategoryTile::sizeHint() const
{
    QFont f = font();
    f.setPointSizeF(uiScaleOf(this).fontSize(10.5));
    return {200, std::max(32, QFontMetrics(f).height() + 16)};
}

void SettingsCategoryTile::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SettingsCategoryTile::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Paints from back to front: fill, focus ring, icon, text. Selection wins over hover, so a
// selected tile looks the same under the pointer.
void SettingsCategoryTile::paintEvent(QPaintEvent*)
{
    const KitTheme& kit = KitTheme::current();
    const AppPalette& p = kit.palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 1, -2, -1);
    if (m_selected) {
        QColor tint = toQColor(kit.kitAccent());
        tint.setAlphaF(kit.isDark() ? 0.22 : 0.14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(box, 6, 6);
    } else if (m_hover) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(toQColor(p.hoverFillColor()));
        painter.drawRoundedRect(box, 6, 6);
    }
    if (hasFocus()) {
        painter.setPen(QPen(toQColor(kit.kitAccent()), 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the 1 wide line on whole pixels, inside the edge of the fill.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    const int icon = 16;
    const QColor ink = m_selected ? toQColor(kit.kitAccent()) : toQColor(p.secondaryTextColor());
    const int left = 10;
    painter.drawPixmap(QPoint(left, (height() - icon) / 2),
                       kitIconPixmap(settingsCategoryInfo(m_category).iconName, ink, icon, devicePixelRatioF()));
    QFont f = font();
    f.setPointSizeF(uiScaleOf(this).fontSize(10.5));
    f.setWeight(m_selected ? QFont::DemiBold : QFont::Normal);
    painter.setFont(f);
    painter.setPen(toQColor(p.primaryTextColor()));
    // The text starts at 10 + 16 + 10 = 36 and keeps 8 free on the right: a tile 228 wide leaves
    // 184, beyond which the title is cut with an ellipsis.
    const QRect textBox(left + icon + 10, 0, width() - (left + icon + 10) - 8, height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(f).elidedText(text(), Qt::ElideRight, textBox.width()));
}

// Without an initial category the dialog starts on general. The page pointer maps start empty, so
// just the first page is built here.
SettingsScreen::SettingsScreen(std::optional<SettingsCategory> initial, SettingsPageFactory factory, QWidget* parent)
    : QDialog(parent), m_factory(std::move(factory)), m_selected(initial.value_or(SettingsCategory::general))
{
    setObjectName(QStringLiteral("settingsScreen"));
    setWindowTitle(QStringLiteral("Settings"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 16);
    outer->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* titleIcon = new QLabel(this);
    auto paintIcon = [titleIcon] {
        titleIcon->setPixmap(kitIconPixmap(QStringLiteral("settings"), toneColor(TextTone::Primary), 20,
                                           titleIcon->devicePixelRatioF()));
    };
    paintIcon();
    connect(&KitTheme::current(), &KitTheme::changed, titleIcon, paintIcon);
    titleRow->addWidget(titleIcon);
    auto* title = new QLabel(QStringLiteral("Settings"), this);
    styleLabel(title, 15, TextTone::Primary, QFont::DemiBold);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    outer->addLayout(titleRow);

    auto* content = new QHBoxLayout;
    content->setSpacing(0);
    auto* left = new QWidget(this);
    left->setObjectName(QStringLiteral("settingsCategoryColumn"));
    left->setFixedWidth(240);
    auto* leftCol = new QVBoxLayout(left);
    leftCol->setContentsMargins(0, 0, 12, 0);
    leftCol->setSpacing(8);
    m_searchBox = new TextBox(QStringLiteral("Search settings\u2026"), left);
    m_searchBox->setObjectName(QStringLiteral("settingsSearch"));
    m_searchBox->setClearButtonEnabled(true);
    auto* searchIcon = m_searchBox->addAction(QIcon(), QLineEdit::LeadingPosition);
    auto paintSearch = [searchIcon] {
        searchIcon->setIcon(kitIcon(QStringLiteral("search"), toneColor(TextTone::Secondary), 16));
    };
    paintSearch();
    // The action belongs to the search box, so the box as context ends the repainting along with
    // it.
    connect(&KitTheme::current(), &KitTheme::changed, m_searchBox, paintSearch);
    connect(m_searchBox, &QLineEdit::textChanged, this, &SettingsScreen::setSearchText);
    leftCol->addWidget(m_searchBox);

    auto* listScroll = new QScrollArea(left);
    listScroll->setWidgetResizable(true);
    listScroll->setFrameShape(QFrame::NoFrame);
    listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tileArea = new QWidget(listScroll);
    m_tileArea->setObjectName(QStringLiteral("settingsCategoryList"));
    auto* tiles = new QVBoxLayout(m_tileArea);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(2);
    for (const SettingsCategoryInfo& info : settingsCategoryCatalogue()) {
        // Reserved categories get no tile, yet one passed to select or as the initial category
        // still opens, because showPage doesn't look at the tiles.
        if (info.reserved)
            continue;
        auto* tile = new SettingsCategoryTile(info.category, m_tileArea);
        // The category is copied into the lambda, which outlives the loop's reference.
        connect(tile, &QAbstractButton::clicked, this, [this, c = info.category] { select(c); });
        m_tiles.insert(info.category, tile);
        tiles->addWidget(tile);
    }
    m_empty = new QLabel(m_tileArea);
    m_empty->setObjectName(QStringLiteral("settingsNoMatch"));
    m_empty->setWordWrap(true);
    // The message is made from the typed search, so tags in it must show as typed.
    m_empty->setTextFormat(Qt::PlainText);
    styleLabel(m_empty, 11, TextTone::Secondary, QFont::DemiBold);
    tiles->addWidget(m_empty);
    m_emptyHint = new QLabel(noSettingsMatchHint(), m_tileArea);
    m_emptyHint->setWordWrap(true);
    styleLabel(m_emptyHint, 11, TextTone::Muted);
    tiles->addWidget(m_emptyHint);
    tiles->addStretch(1);
    listScroll->setWidget(m_tileArea);
    leftCol->addWidget(listScroll, 1);
    content->addWidget(left);

    content->addWidget(new Divider(Qt::Vertical, this));

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("settingsPageArea"));
    m_stack->setContentsMargins(20, 0, 0, 0);
    content->addWidget(m_stack, 1);
    outer->addLayout(content, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_close = new KitButton(QStringLiteral("Close"), KitButton::Kind::Standard, this);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_close);
    outer->addLayout(buttons);

    // Both calls need the tiles, the empty labels and the stack, so they come last. showPage emits
    // categoryShown already here, before a caller holding the finished dialog can connect to it.
    refreshList();
    showPage(m_selected);
}

// Leaves 80 of the window free in each direction, within limits. 1280 x 720 gives 1100 x 640; 800
// x 600 gives 760 x 560. The lower limits win, so the dialog can be larger than a very small
// window.
QSize SettingsScreen::sizeFor(const QSize& windowSize)
{
    const int height = std::clamp(windowSize.height() - 80, 560, 860);
    const int width = std::min(1100, std::max(760, windowSize.width() - 80));
    return {width, height};
}

// Empty while the search hides the selected category; its page may still be showing.
std::optional<SettingsCategory> SettingsScreen::highlightedCategory() const
{
    if (m_visible.contains(m_selected))
        return m_selected;
    return std::nullopt;
}

QString SettingsScreen::emptyListText() const
{
    // Asks whether the label would show if the tile area did, so the answer also holds before the
    // dialog is on screen.
    return m_empty->isVisibleTo(m_tileArea) ? m_empty->text() : QString();
}

QWidget* SettingsScreen::currentPage() const
{
    return m_stack->currentWidget();
}

void SettingsScreen::select(SettingsCategory category)
{
    // Set before refreshList, which reads it to mark the tile.
    m_selected = category;
    refreshList();
    showPage(category);
}

void SettingsScreen::setSearchText(const QString& text)
{
    // Also ends the loop with the search box: setText below emits textChanged, which calls back
    // here with the text already stored in m_search.
    if (text == m_search)
        return;
    m_search = text;
    if (m_searchBox->text() != text)
        m_searchBox->setText(text);
    m_visible = visibleSettingsCategories(m_search);
    const SettingsCategory next = selectionAfterSearch(m_selected, m_visible);
    // select refreshes the list itself, so the other branch covers just the case where the
    // selection stays.
    if (next != m_selected)
        select(next);
    else
        refreshList();
}

void SettingsScreen::refreshList()
{
    // Computed anew here because select and the constructor come in without having done it.
    m_visible = visibleSettingsCategories(m_search);
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
        it.value()->setVisible(m_visible.contains(it.key()));
        it.value()->setSelected(it.key() == m_selected);
    }
    const bool none = m_visible.isEmpty();
    // With no search typed, an empty list means there are no categories to show, so it gets
    // another message and no search hint.
    m_empty->setText(m_search.isEmpty() ? noSettingsCategoriesText() : noSettingsMatchText(m_search));
    m_empty->setVisible(none);
    m_emptyHint->setVisible(none && !m_search.isEmpty());
}

void SettingsScreen::showPage(SettingsCategory category)
{
    // Gives null for a category not visited yet.
    QWidget* page = m_pages.value(category);
    if (!page) {
        // A page that fails to build shows the category's reserved page rather than a blank.
        try {
            if (m_factory)
                page = m_factory(category, *this);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("SettingsScreen"),
                    QStringLiteral("the page of %1 failed: %2").arg(enumName(category), QString::fromUtf8(e.what())));
            page = nullptr;
        }
        // Covers three cases: no factory, a factory that returned null, and one that threw. The
        // reserved page is stored like a normal one, so this dialog doesn't ask the factory for
        // that category again.
        if (!page)
            page = new ComingSoonPage(category);
        // A name given by the factory is kept; the default is for pages without one.
        page->setObjectName(page->objectName().isEmpty() ? QStringLiteral("settingsPage_") + enumName(category)
                                                         : page->objectName());
        m_pages.insert(category, page);
        // The stack becomes the page's parent and deletes it with the dialog. The page must be in
        // the stack before it can be made current.
        m_stack->addWidget(page);
    }
    m_stack->setCurrentWidget(page);
    emit categoryShown(category);
}

// Closes the dialog and pushes a page onto the stack of the window below. The dialog closes even
// when the result is false.
bool SettingsScreen::openPageOverWindow(const std::function<QWidget*()>& build)
{
    // Read before reject, and held by a QPointer in case the window goes away while the dialog
    // closes.
    QPointer<QWidget> window = parentWidget();
    reject();
    if (!window || !build)
        return false;
    PageStack* stack = PageStack::of(window);
    if (!stack)
        stack = window->findChild<PageStack*>();
    if (!stack) {
        logLine(QStringLiteral("SettingsScreen"), QStringLiteral("no page stack under the settings window"));
        return false;
    }
    // Built only once a stack is found, so no page is left without an owner.
    QWidget* page = build();
    if (!page)
        return false;
    stack->push(page);
    return true;
}

// The window is the parent, so the host is deleted with it, and `of` can find it as a direct
// child.
SettingsScreenHost::SettingsScreenHost(SettingsPageFactory factory, QWidget* window)
    : QObject(window), m_factory(std::move(factory))
{
    setObjectName(QStringLiteral("settingsScreenHost"));
}

SettingsScreenHost* SettingsScreenHost::install(QWidget* window, SettingsPageFactory factory)
{
    if (!window)
        return nullptr;
    // The earlier host goes first; otherwise `of` could still find it ahead of the new one.
    // Deleting null does nothing.
    delete of(window);
    return new SettingsScreenHost(std::move(factory), window);
}

SettingsScreenHost* SettingsScreenHost::of(const QWidget* from)
{
    // Starts at the widget itself and climbs through parents, across window borders too, so a view
    // in a dialog finds the host of the window below. Looking at direct children only keeps hosts
    // deeper in the tree from being taken by mistake.
    for (const QWidget* w = from; w; w = w->parentWidget())
        if (auto* host = w->findChild<SettingsScreenHost*>(QString(), Qt::FindDirectChildrenOnly))
            return host;
    return nullptr;
}

SettingsScreen* SettingsScreenHost::open(QWidget* from, std::optional<SettingsCategory> category)
{
    if (m_shown) {
        // An open dialog is reused: it moves to the given category, or to general when none is
        // given, whatever page was showing.
        m_shown->select(category.value_or(SettingsCategory::general));
        m_shown->raise();
        return m_shown;
    }
    // Without a starting widget the host's own window becomes the parent.
    QWidget* window = from ? from->window() : qobject_cast<QWidget*>(parent());
    auto* screen = new SettingsScreen(category, m_factory, window);
    // The dialog deletes itself on closing, so a caller must not keep the returned pointer beyond
    // that.
    screen->setAttribute(Qt::WA_DeleteOnClose);
    screen->setWindowModality(Qt::WindowModal);
    // The fallback size of 1280 x 720 gives a dialog of 1100 x 640.
    screen->resize(SettingsScreen::sizeFor(window ? window->size() : QSize(1280, 720)));
    m_shown = screen;
    // Returns at once without waiting for the dialog to close; it blocks input to its parent
    // window meanwhile.
    screen->open();
    return screen;
}

// Returns null, with a log line, when no host is found at or above the widget; callers must expect
// that.
SettingsScreen* openSettingsScreen(QWidget* from, std::optional<SettingsCategory> category)
{
    SettingsScreenHost* host = SettingsScreenHost::of(from);
    if (!host) {
        logLine(QStringLiteral("openSettingsScreen"), QStringLiteral("no settings window over this view"));
        return nullptr;
    }
    return host->open(from, category);
}

}  // namespace pel
