// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ui/SortbayScreenHeader.h"

#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ListFilterBar.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/UiScaleScope.h"
#include "naming/sortbay/SortbayIntake.h"
#include "naming/sortbay/SortbayQueue.h"
#include "naming/sortbay/run/RenameRun.h"
#include "naming/sortbay/ui/SortbayScreen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pel::sortbay {

namespace {

// Builds the screen's header and keeps its title, mode buttons, filters and busy signs in step
// with the state, the theme and the window's width. buildHeader must run first: it leaves a
// stretch in the row that buildFilterBar later replaces with the scrollable filter bar. The
// refresh methods return early while their widgets do not exist yet, so they may be called before
// the header is complete. Filter changes are written to the shared state, and refreshFilters reads
// them back into the bar. Both busy signs come from one helper, which hands out its label when the
// text has to change later.
QWidget* sortbayBusyPill(const QString& text, QLabel** labelOut = nullptr)
{
    auto* w = new QFrame;
    w->setObjectName(QStringLiteral("sortbayPill"));
    // By class alone: the adding pill takes a name of its own, and the label
    // inside is a frame too.
    const auto outline = [w] {
        // The colour is written into the style sheet as text, so the sheet has to be built again
        // whenever the theme changes. The connection uses the pill as its context and ends with
        // it.
        w->setStyleSheet(QStringLiteral(".QFrame { border: 1px solid %1; border-radius: 11px; }")
                             .arg(toQColor(KitTheme::current().palette().borderColor()).name()));
    };
    outline();
    QObject::connect(&KitTheme::current(), &KitTheme::changed, w, outline);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(8, 2, 10, 2);
    auto* ring = new ProgressRing(14, 2.0);
    ring->setValue(std::nullopt);
    l->addWidget(ring);
    auto* label = sortbayStyledText(text, 9);
    l->addWidget(label);
    if (labelOut)
        *labelOut = label;
    return w;
}

}  // namespace

// The label is returned without a parent; adding it to a layout that belongs to a widget gives it
// one.
QLabel* sortbayStyledText(const QString& text, double points, TextTone tone, int weight)
{
    auto* l = new QLabel(text);
    styleLabel(l, points, tone, weight);
    return l;
}

// Stacks the optional banners, the bar for items being added, the main row and a divider in one
// column. The widget is returned without a parent, so the caller has to place it.
QWidget* SortbayScreen::buildHeader()
{
    auto* header = new QWidget;
    auto* col = new QVBoxLayout(header);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // A banner is optional twice over: the link may be unset, and the function may return null
    // when it has nothing to show.
    if (m_links.unreachableFoldersBanner)
        if (QWidget* w = m_links.unreachableFoldersBanner())
            col->addWidget(w);
    if (m_links.lookupStateBanner)
        if (QWidget* w = m_links.lookupStateBanner())
            col->addWidget(w);
    // Only an empty holder for now; refreshPills puts the notice in it and shows or hides it.
    m_addingBar = new QWidget;
    auto* addingRow = new QVBoxLayout(m_addingBar);
    addingRow->setContentsMargins(8, 6, 8, 0);
    col->addWidget(m_addingBar);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("sortbayHeaderBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    auto* back = new IconButton(QStringLiteral("chevron-left"), QStringLiteral("Back"));
    back->setObjectName(QStringLiteral("back"));
    connect(back, &QToolButton::clicked, this, &SortbayScreen::leaveSortbayScreen);
    row->addWidget(back);
    m_title = sortbayStyledText(QStringLiteral("The Sortbay"), 16, TextTone::Primary, QFont::Bold);
    row->addWidget(m_title);
    auto* segments = new QFrame;
    segments->setObjectName(QStringLiteral("sortbayModeSwitch"));
    segments->setFrameShape(QFrame::StyledPanel);
    auto* segRow = new QHBoxLayout(segments);
    segRow->setContentsMargins(2, 2, 2, 2);
    segRow->setSpacing(0);
    // The order must match the values of SortbayScreenMode, because the index is cast to a mode on
    // a click and compared with m_mode when the buttons are styled.
    const QString names[] = {QStringLiteral("Smart"), QStringLiteral("Pipelines")};
    const QString icons[] = {QStringLiteral("search"), QStringLiteral("refresh")};
    for (int i = 0; i < 2; ++i) {
        auto* b = new QPushButton(names[i]);
        b->setObjectName(QStringLiteral("sortbayModeSegment"));
        // Kept on the button so that styleModeSegments can draw the icon again in another colour
        // or size.
        b->setProperty("iconName", icons[i]);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::clicked, this, [this, i] { setMode(SortbayScreenMode(i)); });
        segRow->addWidget(b);
        m_segments[i] = b;
    }
    // One watcher for both segments. It restyles whenever it runs: a new
    // application style sheet gives the buttons their first fonts back.
    watchUiScale(segments, [this](const UiScale&) { restyleModeSegments(); });
    // A theme change must force a restyle, since the colours are not part of what
    // styleModeSegments compares.
    connect(&KitTheme::current(), &KitTheme::changed, this, &SortbayScreen::restyleModeSegments);
    row->addWidget(segments);
    m_help =
        new IconButton(QStringLiteral("info"), QStringLiteral("Smart renaming or a pipeline? See what each is for."));
    connect(m_help, &QToolButton::clicked, this, [this] { setWelcomeShown(true); });
    row->addWidget(m_help);

    // The filter bar takes this place in a later turn.
    m_filterRow = row;
    // This stretch must stay directly after the help button: buildFilterBar finds it by that
    // position and removes it. Until then it pushes the items that follow to the right.
    row->addStretch(1);
    m_renamingPill = sortbayBusyPill(QStringLiteral("Renaming…"));
    row->addWidget(m_renamingPill);
    m_addingPill = nullptr;
    // m_addingPill receives the label inside the pill, not the pill itself, so that refreshPills
    // can change the count. The frame is reached through the label's parent.
    QWidget* adding = sortbayBusyPill(QString(), &m_addingPill);
    adding->setObjectName(QStringLiteral("addingPill"));
    row->addWidget(adding);
    if (m_links.processingIndicator)
        if (QWidget* w = m_links.processingIndicator())
            row->addWidget(w);
    auto* track =
        new IconButton(QStringLiteral("refresh"), QStringLiteral("Open Track Record — your rename / move history"));
    track->setObjectName(QStringLiteral("trackRecord"));
    connect(track, &QToolButton::clicked, this, [this] { m_exits.openTrackRecord(); });
    row->addWidget(track);
    auto* settings = new IconButton(QStringLiteral("settings"), QStringLiteral("Settings"));
    settings->setObjectName(QStringLiteral("openSettings"));
    connect(settings, &QToolButton::clicked, this, [this] { m_exits.openSettings(std::nullopt); });
    row->addWidget(settings);
    col->addWidget(bar);
    col->addWidget(new Divider);
    return header;
}

// Makes the search and filter bar, wraps it in a scroll area and puts it where the header left a
// stretch. It needs m_filterRow and m_help from buildHeader and is meant to run once, since it
// takes out whatever follows the help button.
void SortbayScreen::buildFilterBar()
{
    SortbayState* state = m_links.state;
    m_filterBar = new ListFilterBar(QStringLiteral("Search original or proposed name..."),
                                    [state](const QString& text) {
                                        // The current filter is copied, changed in one field and
                                        // set again, so typing in the search leaves the type and
                                        // status choices alone.
                                        SortbayFilter f = state->filter();
                                        f.search = text;
                                        state->setFilter(f);
                                    },
                                    {});
    // Made apart and joined whole, as the rest of the header was.
    auto* filterScroll = new QScrollArea;
    filterScroll->setWidget(m_filterBar);
    filterScroll->setWidgetResizable(true);
    filterScroll->setFrameShape(QFrame::NoFrame);
    filterScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    filterScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The area may shrink to 120 pixels, and the bar inside then scrolls sideways instead of
    // forcing the window wider.
    filterScroll->setMinimumWidth(120);
    filterScroll->setFixedHeight(m_filterBar->sizeHint().height() + 4);
    filterScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    filterScroll->viewport()->setAutoFillBackground(false);
    // This has to come after setWidget, which turns the widget's background filling on; done
    // earlier, it would be undone.
    m_filterBar->setAutoFillBackground(false);
    refreshFilters();
    refreshWidthRules();
    // With back, title, mode switch and help at 0 to 3, the stretch is at 4. takeAt hands over the
    // layout item, so it is deleted here, and the scroll area goes in at the same index with
    // stretch 1 to take up the same free space.
    const int place = m_filterRow->indexOf(m_help) + 1;
    delete m_filterRow->takeAt(place);
    m_filterRow->insertWidget(place, filterScroll, 1);
}

// The mode's value is used directly as the index, so only the two modes that have a button are
// valid.
QPushButton* SortbayScreen::modeSegment(SortbayScreenMode mode) const
{
    return m_segments[int(mode)];
}

// Forgets the last styling so that the next pass cannot be skipped. If the buttons are hidden at
// that moment, the cleared record makes the next call after they are shown do the work.
void SortbayScreen::restyleModeSegments()
{
    m_segmentsStyledFor.reset();
    styleModeSegments();
}

void SortbayScreen::styleModeSegments()
{
    // Styled when shown, in its window's scale, and again only when the mode
    // or the sizes change: each style sheet set repolishes the button.
    if (!m_segments[0] || !m_segments[1] || !m_segments[0]->isVisible())
        return;
    const UiScale scale = uiScaleOf(m_segments[0]);
    // Holds the mode and the sizes used below. The figures 9.5 and 14 must match those in the
    // loop, or a change of scale could be missed.
    const std::tuple<int, double, int> styledFor{int(m_mode), scale.fontSize(9.5), qRound(scale.iconSize(14))};
    if (m_segmentsStyledFor == styledFor)
        return;
    m_segmentsStyledFor = styledFor;
    const KitTheme& theme = KitTheme::current();
    const QColor accent = toQColor(theme.kitAccent());
    const QColor plain = toQColor(theme.palette().secondaryTextColor());
    const QColor ink = toQColor(theme.palette().primaryTextColor());
    for (int i = 0; i < 2; ++i) {
        QPushButton* b = m_segments[i];
        const bool on = int(m_mode) == i;
        b->setProperty("pelSelected", on);
        // The selected button is filled with the accent at an alpha of 46 out of 255, about 18
        // percent, so the text stays readable over it.
        const QString fill =
            on ? QStringLiteral("rgba(%1, %2, %3, 46)").arg(accent.red()).arg(accent.green()).arg(accent.blue())
               : QStringLiteral("transparent");
        b->setStyleSheet(
            QStringLiteral("#sortbayModeSegment { background: %1; color: %2; border: none; border-radius: 4px; "
                           "padding: 4px 10px; }")
                .arg(fill, (on ? ink : plain).name()));
        // The style sheet sets the font again when it applies, so the size and
        // weight come after it.
        QFont f = b->font();
        f.setPointSizeF(scale.fontSize(9.5));
        f.setWeight(on ? QFont::DemiBold : QFont::Normal);
        b->setFont(f);
        const int icon = qRound(scale.iconSize(14));
        b->setIcon(kitIcon(b->property("iconName").toString(), on ? accent : plain, icon));
        b->setIconSize(QSize(icon, icon));
    }
}

// Brings the bar in line with the state's filter, including changes that were not made through the
// bar.
void SortbayScreen::refreshFilters()
{
    if (!m_filterBar)
        return;
    SortbayState* state = m_links.state;
    const SortbayFilter& f = state->filter();
    m_filterBar->setSearchText(f.search);
    QList<ListFilter> filters;
    filters.append(ListFilter{QStringLiteral("type"),
                              f.kind,
                              {QStringLiteral("All"), QStringLiteral("TV"), QStringLiteral("Movie")},
                              [state](const QString& v) {
                                  // The filter is read again when a choice is made, not taken from
                                  // f, so picking a type does not bring back an older status or
                                  // search. The status filter works the same way.
                                  SortbayFilter g = state->filter();
                                  g.kind = v;
                                  state->setFilter(g);
                              }});
    filters.append(ListFilter{QStringLiteral("status"),
                              f.status,
                              {QStringLiteral("All"), QStringLiteral("Ready"), QStringLiteral("Review"),
                               QStringLiteral("Error"), QStringLiteral("Duplicate"), QStringLiteral("No Action")},
                              [state](const QString& v) {
                                  SortbayFilter g = state->filter();
                                  g.status = v;
                                  state->setFilter(g);
                              }});
    m_filterBar->setFilters(filters);
}

// Sets the visibility and text of the busy signs from the run, the queue and the state. A missing
// run counts as not renaming, and a missing queue as no folders being added.
void SortbayScreen::refreshPills()
{
    if (!m_renamingPill)
        return;
    const bool running = m_links.run && m_links.run->state().renameRunning();
    m_renamingPill->setVisible(running);
    const int paths = m_links.queue ? int(m_links.queue->pathsBeingAdded().size()) : 0;
    m_addingPill->parentWidget()->setVisible(paths > 0);
    m_addingPill->setText(QStringLiteral("Adding ") + QString::number(paths) + QStringLiteral(" folder(s)…"));
    const int items = m_links.state->itemsBeingAdded();
    m_addingBar->setVisible(items >= 1);
    const QString title = addingItemsTitle(items);
    NoticeBar* bar = m_addingBar->findChild<NoticeBar*>();
    // The notice is rebuilt only when its title would change, so repeated refreshes do not make it
    // flicker. When the count drops to zero the old one stays in the hidden holder and is used
    // again if the title matches.
    if (items >= 1 && (!bar || bar->title() != title)) {
        // Deleting takes the old notice out of the layout at once, and does nothing when there was
        // none. The holder therefore has at most one notice for findChild to find.
        delete bar;
        bar = new NoticeBar(NoticeSeverity::Info, title,
                            QStringLiteral("They appear below as they are added. You can leave this page; the work "
                                           "carries on."));
        bar->setClosable(false);
        m_addingBar->layout()->addWidget(bar);
    }
}

// Goes by the width of the whole window, not the header's. At 799 the title is hidden; at 900 it
// is shown with the short placeholder; from 960 on the long placeholder appears too.
void SortbayScreen::refreshWidthRules()
{
    if (!m_title)
        return;
    const int w = window() ? window()->width() : width();
    m_title->setVisible(w >= 800);
    if (m_filterBar)
        m_filterBar->setPlaceholder(w < 960 ? QStringLiteral("Search...")
                                            : QStringLiteral("Search original or proposed name..."));
}

}  // namespace pel::sortbay
