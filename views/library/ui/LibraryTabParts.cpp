// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/ui/LibraryTabParts.h"

#include "core/theme/AppPalette.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/RowSelection.h"
#include "core/ui/UiScaleScope.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace pel::views {

namespace {
// Supplies the pieces a library list page is put together from: styled labels and buttons, the two
// painted views, the selection and filter rules, the row menus and the frame that arranges them.
// State flows one way: the tab hands its numbers to LibraryListFrame::show(), and clicks or typing
// come back through the frame's std::function callbacks without the frame changing the selection
// or the mode itself. Search text passes through a restartable timer first. Changes of the file
// facts reach a tab through a follower object that puts off rebuilding while a tab seen before is
// hidden.
const QString kAllChoice = QStringLiteral("All");
}

// Starts from the label's own font and changes only size and weight, so the family still comes
// from the application.
QLabel* tabTitle(const QString& text, QWidget* parent)
{
    auto* title = new QLabel(text, parent);
    QFont f = title->font();
    f.setPointSizeF(17);
    f.setBold(true);
    title->setFont(f);
    return title;
}

// The theme's muted colour is read once, when the label is made, and stored in the label's own
// palette.
QLabel* mutedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, toQColor(KitTheme::current().palette().mutedTextColor()));
    label->setPalette(p);
    return label;
}

// The result is an IconButton behind the QToolButton type; markActive() casts back to it to change
// the tint.
QToolButton* viewModeButton(const QString& icon, const QString& toolTip, QWidget* parent)
{
    return new IconButton(icon, toolTip, parent);
}

// A button that is not an IconButton is left as it is, since the cast then gives null.
void markActive(QToolButton* button, bool active)
{
    if (auto* icon = qobject_cast<IconButton*>(button))
        icon->setTint(active ? IconButton::Tint::Accent : IconButton::Tint::Muted);
}

// The view does not take ownership of the delegate, so the caller must keep it alive as long as
// the view. The view's own selection is off because the selected keys live in a set outside it,
// which toggleAllListed() and keepListedPaths() work on.
QListView* rowList(const QString& objectName, LibraryDelegate* delegate, QWidget* parent)
{
    auto* view = new QListView(parent);
    view->setObjectName(objectName);
    view->setItemDelegate(delegate);
    view->setFrameShape(QFrame::NoFrame);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    // Without tracking, move events come only while a button is held, and the view would not
    // notice the pointer passing over rows.
    view->setMouseTracking(true);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows take the viewport's width; long texts are cut, never scrolled.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes the view emit customContextMenuRequested, which LibraryListFrame passes on as
    // onContextMenu.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Batched layout returns to the event loop between batches, so 100,000 rows are laid out in
    // 200 steps of 500 instead of one long one.
    view->setLayoutMode(QListView::Batched);
    view->setBatchSize(500);
    return view;
}

QListView* cardGrid(const QString& objectName, LibraryDelegate* delegate, QWidget* parent)
{
    // Rows that wrap, not the icon mode: an icon view files every item of a
    // finished layout into a spatial tree in one step, which at 100,000 cards
    // holds the window for several frames; the cards never move, so the
    // positions of the list layout serve as well.
    auto* view = rowList(objectName, delegate, parent);
    view->setFlow(QListView::LeftToRight);
    view->setWrapping(true);
    // Lays the cards out again when the view's width changes, so the number per line follows the
    // window.
    view->setResizeMode(QListView::Adjust);
    // The list layout leaves the spacing on both sides of each card: 2 keeps
    // 4 pixels between them.
    view->setSpacing(2);
    view->setUniformItemSizes(false);
    return view;
}

// With {a, b, x} selected and a, b listed, both leave and x stays. With a, c listed instead, c is
// missing, so both are inserted and the result is {a, b, c, x}. The first loop settles the
// direction before the second changes the set; deciding while changing would mix the two.
void toggleAllListed(QSet<QString>& selected, const QStringList& listed)
{
    bool all = !listed.isEmpty();
    for (const QString& k : listed)
        all = all && selected.contains(k);
    for (const QString& k : listed) {
        if (all)
            selected.remove(k);
        else
            selected.insert(k);
    }
}

// Of 10 listed, 10 selected gives Checked and 3 selected gives PartiallyChecked. None of the 10
// selected but a hidden key still selected also gives PartiallyChecked, because anySelected counts
// the whole selection. With nothing listed the result is never Checked.
Qt::CheckState selectAllState(int listed, int listedSelected, bool anySelected)
{
    if (listed > 0 && listedSelected == listed)
        return Qt::Checked;
    return anySelected ? Qt::PartiallyChecked : Qt::Unchecked;
}

// The callbacks keep a pointer to `values` and their own copy of `changed`, so `values` must
// outlive the returned filters. The counts are baked into the choice texts, so the list has to be
// built again when they change.
QList<ListFilter> sharedListFilters(ListFilterValues& values, int needsDecision, int matched, int duplicates,
                                    const QStringList& codecChoices, const QStringList& hdrChoices,
                                    std::function<void()> changed)
{
    // Captured as a pointer because capturing `values` by copy would send the writes into the
    // lambda's own copy and not the caller's struct.
    ListFilterValues* f = &values;
    QList<ListFilter> out;
    if (needsDecision > 0 || matched > 0) {
        QStringList choices{kAllChoice};
        const QString needs = QStringLiteral("Needs a match decision (%1)").arg(needsDecision);
        const QString good = QStringLiteral("Matched (%1)").arg(matched);
        if (needsDecision > 0)
            choices << needs;
        if (matched > 0)
            choices << good;
        out.append({QStringLiteral("match status"), f->needsMatchOnly ? needs : (f->matchedOnly ? good : kAllChoice),
                    choices, [f, changed](const QString& value) {
                        // The choice is recognised by its prefix because the count at its end
                        // varies: "Needs a match decision (12)" sets the first flag and clears the
                        // second. "All" matches neither prefix and clears both. Rewording the
                        // labels above means changing these prefixes too.
                        f->needsMatchOnly = value.startsWith(QLatin1String("Needs a match"));
                        f->matchedOnly = value.startsWith(QLatin1String("Matched"));
                        changed();
                    }});
    }
    if (duplicates > 0) {
        const QString only = QStringLiteral("Duplicates only (%1)").arg(duplicates);
        out.append({QStringLiteral("duplicate status"),
                    f->duplicatesOnly ? only : kAllChoice,
                    {kAllChoice, only},
                    [f, changed](const QString& value) {
                        // With two choices, everything but "All" means duplicates only, so the
                        // count in the text needs no parsing.
                        f->duplicatesOnly = value != kAllChoice;
                        changed();
                    }});
    }
    out.append(
        {QStringLiteral("resolution"),
         f->resolution,
         {kAllChoice, QStringLiteral("4K"), QStringLiteral("1080p"), QStringLiteral("720p"), QStringLiteral("480p")},
         [f, changed](const QString& value) {
             // The chosen text is stored as it stands, "All" included; whoever applies the filter
             // must read "All" as no limit.
             f->resolution = value;
             changed();
         }});
    out.append({QStringLiteral("codec"), f->codec, codecChoices, [f, changed](const QString& value) {
                    f->codec = value;
                    changed();
                }});
    out.append({QStringLiteral("HDR"), f->hdr, hdrChoices, [f, changed](const QString& value) {
                    f->hdr = value;
                    changed();
                }});
    return out;
}

// The shortcut is a child of `scope`, so it goes away with it.
void addShortcut(QWidget* scope, const QKeySequence& keys, std::function<void()> run)
{
    auto* shortcut = new QShortcut(keys, scope);
    // The default context is the whole window, where two widgets registering the same keys would
    // make them ambiguous and neither would fire normally.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, scope, [run] { run(); });
}

namespace {
// Runs a tab's rebuild for a change of the facts while the tab is in sight.
// Once shown and then out of sight (another tab or page in front), the tab
// takes every change it missed in one rebuild when it is shown again: names
// chosen during an enrichment would otherwise remake a large hidden list at
// each change. A tab no window ever showed follows at once.
class FactsFollower : public QObject {
public:
    // Being a child of the tab, the follower dies with it, so the bare m_tab pointer cannot
    // outlast its target.
    FactsFollower(QWidget* tab, std::function<void()> rebuild) : QObject(tab), m_tab(tab), m_rebuild(std::move(rebuild))
    {
        tab->installEventFilter(this);
    }

    // Five changes while the tab is hidden only set the same flag five times and cost one rebuild
    // at the next show. While the tab is visible, or before its first show, each call rebuilds at
    // once.
    void changed()
    {
        if (m_shown && !m_tab->isVisible())
            m_missed = true;
        else
            m_rebuild();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_tab && event->type() == QEvent::Show) {
            m_shown = true;
            // The flag is cleared before the rebuild runs, so a change noted during the rebuild is
            // not wiped out afterwards.
            if (std::exchange(m_missed, false))
                m_rebuild();
        }
        // False lets the tab handle the event itself as usual; the filter only watches.
        return false;
    }

private:
    QWidget* m_tab;
    std::function<void()> m_rebuild;
    // Means "has been shown at least once" and is never reset; whether the tab is in sight now is
    // asked of isVisible().
    bool m_shown = false;
    bool m_missed = false;
};
}  // namespace

// The follower is the receiver of both connections, so they end when the tab is destroyed. `cards`
// is held as a bare pointer and therefore has to live as long as the tab.
void followFacts(QWidget* tab, LibraryFileFacts& facts, QListView* cards, std::function<void()> rebuild,
                 std::function<bool()> pageOpen)
{
    auto* follower = new FactsFollower(tab, std::move(rebuild));
    QObject::connect(&facts, &LibraryFileFacts::changed, follower, [follower] { follower->changed(); });
    QObject::connect(
        &facts, &LibraryFileFacts::posterArrived, follower,
        [follower, cards, pageOpen] {
            // With a page open the poster goes through the follower, so a hidden tab defers this
            // rebuild as well. Otherwise only a repaint is requested, and Qt merges several such
            // requests into one paint when many posters arrive together.
            if (pageOpen())
                follower->changed();
            else
                cards->viewport()->update();
        },
        Qt::QueuedConnection);
}

// The entry holds its own copy of the value, so it copies what the row held when the menu was
// built, even if the row changes while the menu is open.
void addCopyEntry(QMenu* copy, QWidget* context, const QString& label, const QString& value, const QString& word)
{
    QPointer<QWidget> alive(context);
    copy->addAction(label, context, [alive, value, word] {
        if (alive)
            copyToClipboardWithNotice(alive, value, word);
    });
}

// The connection hangs on `context`, so `run` is not called once that widget is gone. The object
// name gives code outside a way to find the entry without relying on its text.
void addDetectAdBreaksEntry(QMenu* menu, QWidget* context, std::function<void()> run)
{
    menu->addSeparator();
    QAction* entry = menu->addAction(kitIcon(QStringLiteral("search"), menu->palette().color(QPalette::Text), 16),
                                     kDetectAdBreaksEntry);
    entry->setObjectName(QStringLiteral("detect-ad-breaks"));
    QObject::connect(entry, &QAction::triggered, context, std::move(run));
}

namespace {

// An open popup receives mouse presses made outside it too, which is why a filter on the menu
// itself can see them. The relay is a child of the menu and shares its lifetime.
class RightClickRelay final : public QObject {
public:
    explicit RightClickRelay(QMenu* menu) : QObject(menu), m_menu(menu) { menu->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_menu || event->type() != QEvent::MouseButtonPress)
            return false;
        const auto* press = static_cast<QMouseEvent*>(event);
        // Other buttons and presses inside the menu keep QMenu's own handling, such as closing on
        // a left click outside.
        if (press->button() != Qt::RightButton || m_menu->rect().contains(press->position().toPoint()))
            return false;
        // Taken before closing, because the menu is deleted on close and this relay with it. The
        // deferred call therefore captures only the point and uses qApp as its context; with the
        // relay as context it could be dropped before running.
        const QPoint global = press->globalPosition().toPoint();
        m_menu->close();
        // After this click, never inside it: the next menu opens from an
        // ordinary context-menu request of the widget under the pointer.
        QTimer::singleShot(0, qApp, [global] {
            // Null when the pointer is over no widget of this application; then the click only
            // closes the menu.
            QWidget* under = QApplication::widgetAt(global);
            if (!under)
                return;
            // The event needs the position in the receiver's coordinates as well: global (500,
            // 300) over a widget whose origin is at (400, 250) becomes (100, 50).
            QContextMenuEvent request(QContextMenuEvent::Mouse, under->mapFromGlobal(global), global);
            QCoreApplication::sendEvent(under, &request);
        });
        // The press is consumed, so QMenu does not handle the same click a second time.
        return true;
    }

private:
    QMenu* m_menu;
};

}  // namespace

// The menu must come from `new`, and callers must not touch it after it closes. popup() returns at
// once, so code after this call runs while the menu is still open.
void popupRowMenu(QMenu* menu, const QPoint& globalAt)
{
    menu->setAttribute(Qt::WA_DeleteOnClose);
    new RightClickRelay(menu);
    menu->popup(globalAt);
}

// The status label is hidden at first and sits in the same row as the button, so swapping their
// visibility puts one in the other's place.
LibraryScanControl::LibraryScanControl(const QString& text, const QString& objectName, std::function<void()> press,
                                       QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new KitButton(text, KitButton::Kind::Standard, this);
    m_button->setObjectName(objectName);
    m_status = new QLabel(this);
    m_status->setObjectName(objectName + QStringLiteral("-status"));
    m_status->setForegroundRole(QPalette::PlaceholderText);
    m_status->hide();
    row->addWidget(m_status);
    row->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, [this, press = std::move(press)] {
        // The button is hidden during a scan, but a click triggered from code would still arrive;
        // this check keeps it from starting a second scan.
        if (!m_scanning)
            press();
    });
}

// May be called repeatedly with `on` true to update the status text while the scan goes on.
void LibraryScanControl::setScanning(bool on, const QString& status)
{
    m_scanning = on;
    m_button->setVisible(!on);
    m_status->setText(status.isEmpty() ? QStringLiteral("Scanning...") : status);
    m_status->setVisible(on);
}

CopyLine::CopyLine(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Ignored lets the layout give the line whatever width there is, so a long text cannot widen
    // its parent; the height stays at one line.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

// updateGeometry() makes the layout ask for the size hint again, and update() repaints even when
// the size stays the same.
void CopyLine::setLine(const QString& shown, const QString& value, const QString& word)
{
    m_shown = shown;
    m_value = value;
    m_word = word;
    updateGeometry();
    update();
}

QSize CopyLine::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_shown), fontMetrics().height()};
}

// Zero width lets the line shrink as far as needed; paintEvent() shortens the text to match.
QSize CopyLine::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void CopyLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const AppPalette& palette = KitTheme::current().palette();
    p.setPen(toQColor(m_hovered ? palette.primaryTextColor() : palette.mutedTextColor()));
    // The text is cut at paint time from the full m_shown, so widening the line brings the hidden
    // part back.
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(m_shown, Qt::ElideRight, width()));
}

void CopyLine::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void CopyLine::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void CopyLine::mouseReleaseEvent(QMouseEvent* event)
{
    // Acts on release, so dragging off the line before letting go cancels the copy. A line with no
    // value can still show text but copies nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !m_value.isEmpty())
        copyToClipboardWithNotice(this, m_value, m_word);
    QWidget::mouseReleaseEvent(event);
}

// Widgets are parented to `page` and the frame is its child, so they end together. Both views
// share one model, so switching between them needs no refill. Control names are built from
// texts.key, which therefore has to differ between tabs for the names to be distinct.
LibraryListFrame::LibraryListFrame(const ListFrameTexts& texts, QWidget* page, QAbstractItemModel* model,
                                   LibraryDelegate* rowDelegate, LibraryDelegate* cardDelegate)
    : QObject(page)
{
    m_column = new QVBoxLayout(page);
    m_column->setContentsMargins(16, 12, 16, 0);
    m_titleRow = new QHBoxLayout;
    m_titleRow->addWidget(tabTitle(texts.title, page), 1);
    m_column->addLayout(m_titleRow);

    // Each keystroke restarts the timer: keys at 0, 100 and 200 ms lead to a single onSearch at
    // about 450 ms.
    m_search = new QTimer(this);
    m_search->setSingleShot(true);
    // The default coarse timer may drift by five percent of its interval.
    m_search->setTimerType(Qt::PreciseTimer);
    m_search->setInterval(250);
    connect(m_search, &QTimer::timeout, this, [this] {
        // The text is read when the timer fires, not when the key was pressed, so the newest text
        // is reported.
        if (onSearch)
            onSearch(m_bar->searchBox()->text());
    });
    m_bar = new ListFilterBar(
        texts.searchHint, [this](const QString&) { m_search->start(); }, {}, {}, page);
    m_bar->setObjectName(texts.key + QStringLiteral("-filter-bar"));
    m_headerRow = new QHBoxLayout;
    m_headerRow->setContentsMargins(0, 0, 0, 0);
    m_headerRow->addWidget(m_bar, 1);
    m_column->addLayout(m_headerRow);

    m_selectionRow = new QHBoxLayout;
    m_selectAll = new QCheckBox(QStringLiteral("Select all"), page);
    m_selectAll->setObjectName(texts.key + QStringLiteral("-select-all"));
    m_selectAll->setToolTip(texts.selectAllTip);
    // Needed for show() to display the mixed state.
    m_selectAll->setTristate(true);
    // The row keeps the height of its action buttons while they are hidden,
    // so the list under it stays put when the first item is selected.
    watchUiScale(m_selectAll, [box = m_selectAll](const UiScale& s) {
        box->setMinimumHeight(qRound(s.dimension(KitButton::kDesignHeight)));
    });
    // clicked comes from the user and not from setCheckState(), so show() can set the box without
    // calling back in here. The click moves the box to its next state by itself; the tab's
    // following show() puts the right one in.
    connect(m_selectAll, &QCheckBox::clicked, this, [this] {
        if (onSelectAll)
            onSelectAll();
    });
    m_selectionRow->addWidget(m_selectAll);
    m_selectedCount = new QLabel(page);
    m_selectionRow->addWidget(m_selectedCount);
    m_clear = new QToolButton(page);
    m_clear->setText(QStringLiteral("Clear"));
    connect(m_clear, &QToolButton::clicked, this, [this] {
        if (onClear)
            onClear();
    });
    m_selectionRow->addWidget(m_clear);
    m_selectionRow->addStretch(1);
    m_column->addLayout(m_selectionRow);

    m_countRow = new QHBoxLayout;
    m_count = new QLabel(page);
    m_count->setObjectName(texts.key + QStringLiteral("-count"));
    m_countRow->addWidget(m_count);
    m_hint = mutedLabel(texts.rightClickHint, page);
    m_countRow->addWidget(m_hint);
    m_countRow->addStretch(1);
    m_listButton = viewModeButton(QStringLiteral("menu"), texts.listTip, page);
    m_listButton->setObjectName(texts.key + QStringLiteral("-view-list"));
    connect(m_listButton, &QToolButton::clicked, this, [this] {
        if (onViewMode)
            onViewMode(ViewMode::list);
    });
    m_countRow->addWidget(m_listButton);
    m_cardsButton = viewModeButton(QStringLiteral("folder"), texts.cardsTip, page);
    m_cardsButton->setObjectName(texts.key + QStringLiteral("-view-cards"));
    connect(m_cardsButton, &QToolButton::clicked, this, [this] {
        if (onViewMode)
            onViewMode(ViewMode::cards);
    });
    m_countRow->addWidget(m_cardsButton);
    m_column->addLayout(m_countRow);

    m_views = new QStackedWidget(page);
    m_list = rowList(texts.listName, rowDelegate, m_views);
    m_list->setModel(model);
    m_cards = cardGrid(texts.cardsName, cardDelegate, m_views);
    m_cards->setModel(model);
    m_nothing = new QWidget(m_views);
    m_views->addWidget(m_list);
    m_views->addWidget(m_cards);
    m_views->addWidget(m_nothing);
    // The view is captured along with the position because `pos` is relative to that view's
    // viewport and means nothing without it.
    for (QListView* v : {m_list, m_cards})
        connect(v, &QWidget::customContextMenuRequested, this, [this, v](const QPoint& pos) {
            if (onContextMenu)
                onContextMenu(v, pos);
        });
    m_column->addWidget(m_views, 1);
}

// The row starts as "Select all" at index 0 and the count at 1, so the first action goes to 2, the
// second to 3, and "Clear" moves right each time. Visibility is decided in show(), which should
// follow after actions are added.
QWidget* LibraryListFrame::addAction(const QString& text, const QString& toolTip, std::function<void()> run)
{
    auto* parent = m_selectAll->parentWidget();
    auto* button =
        new KitButton(text, m_actions.isEmpty() ? KitButton::Kind::Accent : KitButton::Kind::Standard, parent);
    button->setToolTip(toolTip);
    connect(button, &QPushButton::clicked, this, [run] { run(); });
    // After the count and the earlier actions, before "Clear".
    m_selectionRow->insertWidget(2 + int(m_actions.size()), button);
    m_actions << button;
    return button;
}

QWidget* subtitleJobsButton(const QString& name, QWidget* parent, std::function<void()> open)
{
    auto* button = new KitButton(QStringLiteral("Subtitle jobs"), KitButton::Kind::Standard, parent);
    button->setObjectName(name);
    button->setToolTip(QStringLiteral("Follow the subtitles being generated on this computer"));
    QObject::connect(button, &QPushButton::clicked, button, std::move(open));
    return button;
}

// The list button's index is looked up afresh on each call, so widgets end up in the order they
// were added.
void LibraryListFrame::addToCountRow(QWidget* widget)
{
    m_countRow->insertWidget(m_countRow->indexOf(m_listButton), widget);
}

void LibraryListFrame::addToHeader(QWidget* widget)
{
    m_headerRow->addWidget(widget);
}

// The title takes the row's stretch, so added widgets sit at the right edge in the order of the
// calls.
void LibraryListFrame::addToTitleRow(QWidget* widget)
{
    m_titleRow->addWidget(widget);
}

// Applies a complete snapshot, so the caller fills in all fields each time. `selected` also counts
// keys the filters hide: with 5 listed, none of them selected and 2 hidden ones selected, the box
// is mixed and the bar reads "2 selected".
void LibraryListFrame::show(const Shown& s)
{
    m_selectAll->setEnabled(s.listed > 0);
    m_selectAll->setCheckState(selectAllState(s.listed, s.listedSelected, s.selected > 0));
    for (QWidget* action : m_actions)
        action->setVisible(s.selected > 0);
    m_selectedCount->setVisible(s.selected > 0);
    m_clear->setVisible(s.selected > 0);
    m_selectedCount->setText(QStringLiteral("%1 selected").arg(s.selected));
    m_count->setText(s.countText);
    m_hint->setVisible(s.hintShown);
    markActive(m_listButton, s.mode == ViewMode::list);
    markActive(m_cardsButton, s.mode == ViewMode::cards);
    // An empty list shows the blank page in either mode, while the view buttons still mark the
    // chosen mode.
    if (s.listed == 0)
        m_views->setCurrentWidget(m_nothing);
    else
        m_views->setCurrentWidget(s.mode == ViewMode::list ? m_list : m_cards);
}

}  // namespace pel::views
