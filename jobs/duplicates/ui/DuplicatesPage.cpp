// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/duplicates/ui/DuplicatesPage.h"

#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/CardList.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/RevealInFileManager.h"
#include "core/work/PoolRun.h"
#include "jobs/cleanup/TrashService.h"
#include "jobs/duplicates/SubtitleRescue.h"
#include "jobs/duplicates/ui/DuplicateComparePicker.h"
#include "jobs/duplicates/ui/DuplicatesLook.h"
#include "naming/organise/OrganisePlan.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace pel::dup {

namespace {

// Builds the page from the controller's state and turns clicks into scans, deletes and
// acknowledgements. A state change queues rebuild(), which filters and sorts the groups, makes a
// new heading and passes both to showCards(); closed groups are painted rows, open ones are live
// widgets from makeCard(). Selection, open cards, filter, query and sort are members, so they
// outlast the widgets showing them. Deleting is a coroutine: look for subtitles to save, confirm,
// ask for the PIN, then call the controller. The page can be destroyed during a wait, so a shared
// flag is checked before it is used again.
constexpr int kOpenButton = 1;

// A group matched by title gets the episode wording when its copies are all episodes; one copy of
// another kind is enough for the film wording.
QString badgeTitle(const DuplicateGroup& g)
{
    switch (g.type) {
        case DuplicateGroupType::contentDuplicate: return QStringLiteral("Different name, same file");
        case DuplicateGroupType::namingDuplicate: return QStringLiteral("Different file, same item");
        case DuplicateGroupType::both: return QStringLiteral("Same file and same item");
        case DuplicateGroupType::sameMatch: {
            bool episodes = true;
            for (const DuplicateCopy& c : g.copies)
                episodes = episodes && c.kind == QLatin1String("episode");
            return episodes ? QStringLiteral("Matched to the same episode")
                            : QStringLiteral("Matched to the same film");
        }
    }
    // Reached by a value that none of the cases names. Leaving out a default lets the compiler
    // warn when a kind is added to the enum and not handled here.
    return {};
}

// Used for the painted row and for the open card, so the badge is explained in the same words in
// both.
QString badgeToolTip(DuplicateGroupType t)
{
    switch (t) {
        case DuplicateGroupType::contentDuplicate:
            return QStringLiteral(
                "Same content hash — byte-for-byte identical. Only the filename differs, so a copy is safe to delete.");
        case DuplicateGroupType::namingDuplicate:
            return QStringLiteral(
                "The same movie, episode, or photo — but a DIFFERENT file (another quality or "
                "version). Compare before deleting.");
        case DuplicateGroupType::both:
            return QStringLiteral(
                "Byte-for-byte identical AND matched as the same item by name — the strongest kind "
                "of duplicate. A copy is safe to delete.");
        case DuplicateGroupType::sameMatch:
            return QStringLiteral(
                "The names read differently, but both files were identified as the same title. A "
                "wrong match would put two different titles together, so there is no "
                "recommendation. Compare before deleting.");
    }
    return {};
}

// An invalid colour, which is the default, gives a border in the palette's mid tone and text in
// its text colour, so plain tags follow the theme. A valid colour is used for both.
QLabel* tag(const QString& t, QWidget* parent, const QColor& color = QColor())
{
    auto* l = new QLabel(t, parent);
    l->setContentsMargins(6, 1, 6, 1);
    const QString c = color.isValid() ? color.name() : QStringLiteral("palette(mid)");
    l->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 4px; color: %2; }")
                         .arg(c, color.isValid() ? c : QStringLiteral("palette(text)")));
    return l;
}

// Zero takes the plural as well: 0 and 2 give "s", 1 gives nothing.
QString sText(qint64 n)
{
    return n == 1 ? QString() : QStringLiteral("s");
}

}  // namespace

namespace page_detail {

// The tracks each copy to delete alone holds, by its path; the files beside
// the kept copies are read here, off the interface thread.
QHash<QString, QList<MediaTrack>> rescuePlan(const QList<QPair<DuplicateCopy, DuplicateCopy>>& pairs)
{
    QHash<QString, QList<MediaTrack>> out;
    // Languages found beside a kept file, by its path. Several copies can share one kept file:
    // with three copies to delete against the same one, the lookup runs once instead of three
    // times.
    QHash<QString, QStringList> beside;
    for (const auto& [copy, keep] : pairs) {
        // Without a track list for both copies there is nothing to compare, so the pair adds no
        // entry. Callers look up by path and read a missing entry as no tracks to save.
        if (!copy.tracksJson || !keep.tracksJson)
            continue;
        if (!beside.contains(keep.path))
            beside.insert(keep.path, sidecarLanguagesBeside(keep.path));
        const QList<MediaTrack> tracks =
            tracksToRescue(beside.value(keep.path), TrackInventory::decode(copy.tracksJson),
                           TrackInventory::decode(keep.tracksJson), keep.path);
        if (!tracks.isEmpty())
            out.insert(copy.path, tracks);
    }
    return out;
}

// A free function with a weak pointer and its own copy of the path, because the page and the row
// that started it may be gone when the file manager answers. Only the error bar needs the page, so
// only that is skipped when it has been destroyed.
QCoro::Task<> revealFolder(QPointer<DuplicatesPage> self, QString path)
{
    const RevealOptions options;
    const bool ok = co_await revealInFileManager(path, options);
    if (!ok && self) {
        auto* bar = new NoticeBar(NoticeSeverity::Error, QStringLiteral("Couldn't open folder"), QString());
        bar->setClosable(true);
        bar->closeButton()->setToolTip(QStringLiteral("Dismiss"));
        ScreenNotices(self).show(bar);
    }
}

}  // namespace page_detail

// Sets up what lasts as long as the page: the column, the card list and the connections to both
// the list and the controller. The header, toolbar and status boxes are left to rebuild(), called
// once at the end so that the page has content before the first state change.
DuplicatesPage::DuplicatesPage(DuplicatesPageLinks links, QWidget* parent) : QWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("pelDuplicatesPage"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(16, 12, 16, 12);
    m_column->setSpacing(8);
    m_cards = new CardList(false, this);
    m_cards->setObjectName(QStringLiteral("dup-groups"));
    // The page's toolbar in the list's heading is this list's select bar.
    m_cards->selectBar()->hide();
    // Hidden until showCards() has rows for it; the busy view and the views without groups leave
    // it hidden.
    m_cards->hide();
    // Row 0 is the heading, so the group at index i sits in row i + 1 and a hit on row 3 means
    // m_shown[2]. Rows outside 1 to m_shown.size() are ignored. The key is copied because a
    // rebuild replaces m_shown. Selecting waits for the next turn of the event loop, since it
    // resets the model behind the list that is still reporting the hit. A hit that is not on the
    // check box opens the card.
    connect(m_cards->delegate(), &CardDelegate::hit, this, [this](int row, CardHit hit, Qt::KeyboardModifiers) {
        if (row < 1 || row > m_shown.size())
            return;
        const QString key = m_shown[row - 1].group.key;
        if (hit.kind == CardHit::Kind::check)
            QTimer::singleShot(0, this, [this, key] { setGroupSelected(key, !m_selection.contains(key)); });
        else
            setCardOpen(key, true);
    });
    connect(m_links.controller, &DuplicatesController::stateChanged, this, [this] {
        // Bursts of state changes rebuild once.
        if (m_rebuildQueued)
            return;
        m_rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the rebuild and not after it, so a state change that arrives while
            // rebuild() runs queues another one instead of being lost.
            m_rebuildQueued = false;
            rebuild();
        });
    });
    rebuild();
}

// The coroutines hold their own reference to this flag, so it outlives the page and they can still
// read it after a wait. A plain member could not be read once the page is gone.
DuplicatesPage::~DuplicatesPage()
{
    *m_alive = false;
}

// The value is one of the data strings of the kind box in makeToolbar(). A value the box does not
// hold shows there as the first entry, while cardShown() still receives it as given.
void DuplicatesPage::setFilter(const QString& filter)
{
    m_filter = filter;
    rebuild();
}

// Text set through here reaches the search field when rebuild() makes a new one from m_query.
// Typing takes its own path in makeToolbar(), because the new field must then be given the focus.
void DuplicatesPage::setQuery(const QString& query)
{
    m_query = query;
    rebuild();
}

void DuplicatesPage::setSort(DupSortMode mode)
{
    m_sort = mode;
    rebuild();
}

// Limits the list to groups that touch these paths, on top of the kind filter and the search text,
// which stay in force. Clearing m_focusOpened lets the next rebuild that reaches the list open a
// short result once.
void DuplicatesPage::setFocusPaths(QString label, QSet<QString> paths)
{
    m_focusLabel = std::move(label);
    m_focus = std::move(paths);
    m_focusOpened = false;
    rebuild();
}

// The selection holds group keys and not rows, so a tick stays with its group when sorting or
// filtering moves the rows.
void DuplicatesPage::setGroupSelected(const QString& key, bool selected)
{
    if (selected)
        m_selection.insert(key);
    else
        m_selection.remove(key);
    rebuild();
}

// Joins the groups with their recommendations. These are keyed by the group's position in the
// scan's list, so position 2 belongs to groups->at(2); reordering one without the other would give
// advice to the wrong group. A group without advice is passed a null pointer, and without a scan
// the result is empty.
QList<DuplicateGroupSummary> DuplicatesPage::allSummaries() const
{
    QList<DuplicateGroupSummary> out;
    const DuplicatesState& s = m_links.controller->state();
    if (!s.groups)
        return out;
    out.reserve(s.groups->size());
    for (int i = 0; i < s.groups->size(); ++i) {
        const auto rec = s.recommendations.constFind(i);
        out << DuplicateGroupSummary::of(s.groups->at(i), rec == s.recommendations.cend() ? nullptr : &*rec);
    }
    return out;
}

QList<DuplicateGroupSummary> DuplicatesPage::shownSummaries() const
{
    return shownOf(allSummaries());
}

// Takes the list by value, so rebuild() can move its own in once it has counted it. The filter,
// the search text and the library focus must all let a group through; sorting then runs on what is
// left.
QList<DuplicateGroupSummary> DuplicatesPage::shownOf(QList<DuplicateGroupSummary> all) const
{
    all.removeIf([this](const DuplicateGroupSummary& s) { return !cardShown(s, m_filter, m_query, m_focus); });
    sortCards(all, m_sort);
    return all;
}

// Copies the groups out, because targetedOf() returns pointers into `shown`, which ends with this
// call.
QList<DuplicateGroupSummary> DuplicatesPage::targetedSummaries() const
{
    const QList<DuplicateGroupSummary> shown = shownSummaries();
    QList<DuplicateGroupSummary> out;
    for (const DuplicateGroupSummary* s : targetedOf(shown))
        out << *s;
    return out;
}

// The groups a bulk action works on: the selected ones among those shown, or all shown when none
// of them is selected. Keys selected but hidden by the filter do not count. The pointers refer to
// elements of `shown`, so the caller must keep that list alive and unchanged while using them.
QList<const DuplicateGroupSummary*> DuplicatesPage::targetedOf(const QList<DuplicateGroupSummary>& shown) const
{
    QList<const DuplicateGroupSummary*> selected;
    for (const DuplicateGroupSummary& s : shown)
        if (m_selection.contains(s.group.key))
            selected << &s;
    if (selected.isEmpty())
        for (const DuplicateGroupSummary& s : shown)
            selected << &s;
    QList<const DuplicateGroupSummary*> out;
    out.reserve(selected.size());
    // Busy groups are taken out after the choice above, and the order matters. With A, B and C
    // shown and only A selected but busy, the result is empty. Taking A out first would leave no
    // selection, and the action would fall back to B and C, which the user did not pick.
    const QHash<QString, QString>& busy = m_links.controller->state().groupStatus;
    for (const DuplicateGroupSummary* s : selected)
        if (!busy.contains(s->group.key))
            out << s;
    return out;
}

// Works out the targets afresh instead of reading the button's text, because m_apply is null while
// the page shows its busy view or has no groups.
QString DuplicatesPage::applyLabel() const
{
    const QList<DuplicateGroupSummary> shown = shownSummaries();
    return applyLabelOf(RecommendationPlan::totalsOf(targetedOf(shown)));
}

QString DuplicatesPage::applyToolTip() const
{
    const QList<DuplicateGroupSummary> shown = shownSummaries();
    return applyToolTipOf(RecommendationPlan::totalsOf(targetedOf(shown)));
}

// One contributing group gives the singular; none or several give the plural. The bracket is left
// off when there is nothing to delete. Three files from two groups read "Apply recommendations (3
// files, ...)", with the size last.
QString DuplicatesPage::applyLabelOf(const PlanTotals& plan)
{
    QString label =
        plan.contributingGroups == 1 ? QStringLiteral("Apply recommendation") : QStringLiteral("Apply recommendations");
    if (plan.files > 0)
        label += QStringLiteral(" (%1 files, %2)").arg(plan.files).arg(formatBytes(plan.bytes));
    return label;
}

// plan.files counts the copies to delete and not the kept ones, so keeping 2 copies and deleting 3
// reads "delete 3 other files".
QString DuplicatesPage::applyToolTipOf(const PlanTotals& plan)
{
    if (plan.files == 0)
        return QStringLiteral("No recommendations to apply in the targeted groups");
    return QStringLiteral("Keep the recommended copy in each group and delete %1 other file%2")
        .arg(plan.files)
        .arg(sText(plan.files));
}

// The selection was made on the old results, so it is emptied before the new scan starts.
void DuplicatesPage::rescan()
{
    m_selection.clear();
    // The pointer is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, while captures stay in the lambda object, which ends with this function while the
    // scan is still being awaited.
    const auto run = [](QPointer<DuplicatesController> controller) -> QCoro::Task<> {
        try {
            if (controller)
                co_await controller->scan();
        } catch (const std::exception&) {
            // The state carries the error for the page's error bar.
        }
    };
    run(QPointer<DuplicatesController>(m_links.controller));
}

QWidget* DuplicatesPage::makeHeader()
{
    const DuplicatesState& s = m_links.controller->state();
    auto* header = new QWidget(this);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(iconLabel(QStringLiteral("copy"), palette().color(QPalette::WindowText), 22, header));
    h->addWidget(text(QStringLiteral("Duplicate detection"), header, 1.3, true));
    if (s.lastScanAt) {
        // The links can supply a clock of their own; without one the system time is used. The age
        // is worked out when the header is made, so it moves on with a rebuild and not by itself.
        const QDateTime now = m_links.now ? m_links.now() : QDateTime::currentDateTime();
        auto* age = text(lastScanLabel(s.lastScanAt, now), header, 0.9, false, true);
        age->setObjectName(QStringLiteral("dup-last-scan"));
        h->addWidget(age);
    }
    h->addStretch(1);
    // The ring takes the button's place during a scan, so a second one cannot be started from
    // here. While copies are being deleted the button stays visible but disabled.
    if (s.scanning) {
        h->addWidget(new ProgressRing(20, 2.5, header));
    } else {
        auto* rescanButton = new KitButton(QStringLiteral("Rescan"), KitButton::Kind::Standard, header);
        rescanButton->setObjectName(QStringLiteral("dup-rescan"));
        rescanButton->setDesignFontSize(11);
        rescanButton->setIcon(kitIcon(QStringLiteral("refresh"), palette().color(QPalette::ButtonText)));
        rescanButton->setEnabled(!s.deleting);
        connect(rescanButton, &QPushButton::clicked, this, [this] { rescan(); });
        h->addWidget(rescanButton);
    }
    return header;
}

// Makes the page again from the controller's state and ends in one of three views: busy, no
// groups, or the card list. Each way out emits rebuilt(). The widget pointers are set to null
// early, so code running after a rebuild can tell when the new view has no search field or Apply
// button.
void DuplicatesPage::rebuild()
{
    // The list stays, with its scroll position; the rest is made again.
    m_cards->hide();
    // showCards() made the list a child of m_content. It must go back to the page before that
    // widget is deleted, or Qt would delete the list along with it.
    m_cards->setParent(this);
    if (m_content) {
        m_column->removeWidget(m_content);
        m_content->hide();
        // Deleted from the event loop and not at once, because the rebuild may have been started
        // by a signal from a widget inside it.
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    m_apply = nullptr;
    m_search = nullptr;
    m_listLayout = nullptr;
    m_builtCards = 0;
    auto* v = new QVBoxLayout(m_content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(makeHeader());
    m_column->addWidget(m_content, 1);

    const DuplicatesState& s = m_links.controller->state();
    // Groups still held in the state are not shown during a restore or a scan, so no card can be
    // acted on while the results are about to be replaced.
    if (s.restoring || s.scanning) {
        addCentred(v, makeBusyBox(s));
        emit rebuilt();
        return;
    }
    // Made once here and placed later: alone when there are no groups, or at the top of the
    // scrolling heading when earlier groups can still be listed below the error.
    NoticeBar* errorBar = s.scanError ? makeScanErrorBar(s) : nullptr;
    if (!s.groups || s.groups->isEmpty()) {
        if (errorBar) {
            v->addWidget(errorBar);
            v->addStretch(1);
        } else {
            // An empty list means a scan ran and found nothing; no list at all means there is no
            // scan to show yet. The two get different boxes.
            addCentred(v, s.groups ? makeNoneFoundBox() : makeFirstScanBox());
        }
        emit rebuilt();
        return;
    }

    // Keys that left the scan leave the selection.
    QSet<QString> keys;
    for (const DuplicateGroup& g : *s.groups)
        keys.insert(g.key);
    // m_open is not trimmed the same way. A key left in it without a group matches no row in
    // showCards() and so has no effect.
    m_selection.intersect(keys);

    // The heading of the list scrolls with its cards, as one list.
    auto* list = new QWidget;
    m_listLayout = new QVBoxLayout(list);
    m_listLayout->setContentsMargins(0, 0, 8, 0);
    m_listLayout->setSpacing(8);

    if (errorBar) {
        errorBar->setParent(list);
        m_listLayout->addWidget(errorBar);
    }
    QList<DuplicateGroupSummary> all = allSummaries();
    // The count tiles are over every group of the scan.
    QHash<DuplicateGroupType, int> counts;
    qint64 reclaimable = 0;
    for (const DuplicateGroupSummary& c : all) {
        ++counts[c.group.type];
        reclaimable += c.reclaimableBytes;
    }
    // Taken before the list is moved from in the next statement. The total tile and the "Showing"
    // line both need the count from before filtering.
    const qsizetype allCount = all.size();
    const QList<DuplicateGroupSummary> shown = shownOf(std::move(all));
    if (m_focus)
        m_listLayout->addWidget(makeFocusBanner(shown.size(), list));
    m_listLayout->addWidget(makeExplanation(list));
    m_listLayout->addWidget(makeCountTiles(counts, int(allCount), list));
    if (reclaimable > 0)
        m_listLayout->addWidget(
            text(QStringLiteral("Up to %1 reclaimable by keeping one copy per group").arg(formatBytes(reclaimable)),
                 list, 0.9, false, true));
    if (s.foldedPaths > 0)
        m_listLayout->addWidget(text(QStringLiteral("%1 hardlinked path%2 not counted — the same file under another "
                                                    "name takes no extra space")
                                         .arg(s.foldedPaths)
                                         .arg(sText(s.foldedPaths)),
                                     list, 0.9, false, true));
    m_listLayout->addWidget(makeToolbar(shown));
    if (shown.size() < allCount)
        m_listLayout->addWidget(
            text(QStringLiteral("Showing %1 of %2 groups").arg(shown.size()).arg(allCount), list, 0.9, false, true));

    // Done once per focus: this runs on each rebuild that reaches the list, so without the flag a
    // card the user closes would open again at once. Up to five groups are opened; six or more
    // start closed.
    if (m_focus && shown.size() < 6 && !m_focusOpened) {
        // A few groups opened from the library start open.
        m_focusOpened = true;
        for (const DuplicateGroupSummary& c : shown)
            m_open.insert(c.group.key);
    }
    showCards(shown, list, v);
    emit rebuilt();
}

// Fills the lasting list with the heading as row 0 and a row per group, then puts live widgets in
// the rows that are open. The scroll position is read before the model is reset and set again
// last, when the rows have their widgets, so that the user stays at the same place.
void DuplicatesPage::showCards(const QList<DuplicateGroupSummary>& shown, QWidget* heading, QVBoxLayout* column)
{
    QListView* view = m_cards->view();
    const int scrolled = view->verticalScrollBar()->value();
    QList<CardRow> rows;
    rows.reserve(shown.size() + 1);
    CardRow headingRow;
    headingRow.key = QStringLiteral("dup-heading");
    // The heading is a row only so that it scrolls with the cards; it stands for no group and must
    // not be selectable.
    headingRow.checkable = false;
    rows << headingRow;
    QList<int> opened;
    for (const DuplicateGroupSummary& c : shown) {
        // The list already holds the heading and the groups before this one, so its size is this
        // group's row number: 1 for the first group, 2 for the second.
        if (m_open.contains(c.group.key))
            opened << int(rows.size());
        rows << cardRow(c);
    }
    // Set before any card is made, because the loop below takes its groups from m_shown, as does
    // the handler that turns a hit row into a group.
    m_shown = shown;
    m_builtCards = int(shown.size());
    m_cards->model()->reset(std::move(rows));
    m_cards->model()->setMarks(&m_selection, false);
    m_cards->setRowWidget(0, heading);
    for (int row : opened)
        m_cards->setRowWidget(row, makeCard(m_shown[row - 1], true));
    // The list moves into the new content here, and rebuild() takes it out again before that
    // content is deleted. The two steps belong together.
    m_cards->setParent(m_content);
    column->addWidget(m_cards, 1);
    m_cards->show();
    view->verticalScrollBar()->setValue(scrolled);
}

// The painted form of a closed group. It carries the same title, description, badge, wasted space
// and tick as the header in makeCard(), so a change to one belongs in the other as well, or the
// group changes its look when opened.
CardRow DuplicatesPage::cardRow(const DuplicateGroupSummary& card) const
{
    const DuplicatesState& s = m_links.controller->state();
    const bool dark = isDark(this);
    CardRow row;
    row.key = card.group.key;
    // An entry under the group's key is what makes it busy, and the entry's text says what is
    // going on. The row then shows that text and its check box is disabled.
    const auto status = s.groupStatus.constFind(card.group.key);
    const bool busy = status != s.groupStatus.cend();
    row.checkEnabled = !busy;
    row.checkHint = busy                                   ? QStringLiteral("A copy in this group is being deleted")
                    : m_selection.contains(card.group.key) ? QStringLiteral("Remove group from bulk selection")
                                                           : QStringLiteral("Include group in bulk selection");
    row.lines = {CardLine::of(card.title, CardSpan::Look::title),
                 CardLine::of(card.description, CardSpan::Look::muted)};
    if (busy)
        row.busyText = *status;
    row.tags << CardTag{badgeTitle(card.group), kindColor(card.group.type, dark), true, badgeToolTip(card.group.type)};
    if (card.reclaimableBytes > 0)
        row.tags << CardTag{formatBytes(card.reclaimableBytes) + QStringLiteral(" wasted"),
                            kindColor(DuplicateGroupType::contentDuplicate, dark), false,
                            QStringLiteral("Space reclaimed by keeping only one copy")};
    if (card.recommendation)
        row.tags << CardTag{QStringLiteral("✔"), QColor(dark ? "#86EFAC" : "#166534"), false,
                            QStringLiteral("Recommendation available: keep ") + card.recommendation->keep.fileName};
    // The hit handler in the constructor does not look at this button's id: a hit of any kind
    // other than a check opens the card.
    row.buttons << CardButton{
        kOpenButton, {}, QStringLiteral("chevron-right"), std::nullopt, QStringLiteral("Show the copies"), true};
    return row;
}

// Notes the new state and rebuilds on the next turn of the event loop. The call comes from the
// list's own signal or from the toggle inside a card, and the rebuild replaces both the rows and
// that card.
void DuplicatesPage::setCardOpen(const QString& key, bool open)
{
    if (open)
        m_open.insert(key);
    else
        m_open.remove(key);
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

// Builds the controls from the page's members and from `shown`, the same list the cards use, so
// the selection count and the Apply button agree with what is on screen. The search field and the
// two boxes put their rebuild off with a zero timer, so their own signal has returned before the
// toolbar holding them is replaced.
QWidget* DuplicatesPage::makeToolbar(const QList<DuplicateGroupSummary>& shown)
{
    const DuplicatesState& s = m_links.controller->state();
    auto* bar = new QWidget(m_content);
    auto* v = new QVBoxLayout(bar);
    v->setContentsMargins(0, 0, 0, 0);
    auto* first = new QHBoxLayout;
    auto* all = new QCheckBox(bar);
    all->setObjectName(QStringLiteral("dup-select-all"));
    int selectedShown = 0;
    // Groups hidden by the filter or the search can still be in m_selection, so this counts the
    // shown ones. With five selected and two of them shown, the line reads "2 groups selected".
    for (const DuplicateGroupSummary& c : shown)
        selectedShown += m_selection.contains(c.group.key) ? 1 : 0;
    // Without the test for an empty list, 0 selected of 0 shown would count as a full selection
    // and tick the box.
    const bool every = !shown.isEmpty() && selectedShown == shown.size();
    all->setChecked(every);
    all->setEnabled(!shown.isEmpty());
    all->setToolTip(every ? QStringLiteral("Clear selection")
                          : QStringLiteral("Select all %1 groups shown").arg(shown.size()));
    // Ticking adds the shown groups to the selection; clearing empties all of it, hidden groups
    // included. The handler holds its own copy of the list, so it works on the groups that were on
    // screen when the box was made.
    connect(all, &QCheckBox::clicked, this, [this, shown](bool on) {
        if (on)
            for (const DuplicateGroupSummary& c : shown)
                m_selection.insert(c.group.key);
        else
            m_selection.clear();
        rebuild();
    });
    first->addWidget(all);
    first->addWidget(
        text(selectedShown == 0 ? QStringLiteral("No groups selected — actions apply to all shown")
                                : QStringLiteral("%1 group%2 selected").arg(selectedShown).arg(sText(selectedShown)),
             bar, 0.9, false, true),
        1);
    v->addLayout(first);

    auto* secondHost = new QWidget(bar);
    auto* second = new FlowLayout(secondHost);
    second->setSpacing(8);
    m_search = new QLineEdit(secondHost);
    m_search->setPlaceholderText(QStringLiteral("Search filenames…"));
    m_search->setClearButtonEnabled(true);
    // Filling the field does not start another rebuild, because the connection below uses
    // textEdited, which Qt emits for the user's edits and not for setText().
    m_search->setText(m_query);
    m_search->setMinimumWidth(200);
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_query = t;
        // The rebuild replaces the field being typed in, so the new one is given the focus and its
        // cursor goes to the end of the text. m_search is null when the rebuild ended in the busy
        // view or found no groups.
        QTimer::singleShot(0, this, [this] {
            rebuild();
            if (m_search) {
                m_search->setFocus();
                m_search->setCursorPosition(int(m_query.size()));
            }
        });
    });
    second->addWidget(m_search);
    auto* kind = new QComboBox(secondHost);
    kind->setObjectName(QStringLiteral("dup-kind"));
    // The first string of each pair is the value kept in m_filter and passed to cardShown(); the
    // second is the label. Labels can be reworded freely, while a changed value must also change
    // where it is compared.
    const QList<QPair<QString, QString>> kinds = {{"All", "All types"},
                                                  {"Content", "Different name, same file"},
                                                  {"Naming", "Different file, same item"},
                                                  {"Both", "Both"},
                                                  {"Match", "Matched to the same title"}};
    for (const auto& [value, label] : kinds)
        kind->addItem(label, value);
    // findData() gives -1 for a filter that is not in the list, and max() turns that into 0, the
    // "All types" entry.
    kind->setCurrentIndex(std::max(0, int(kind->findData(m_filter))));
    connect(kind, &QComboBox::activated, this, [this, kind](int i) {
        const QString value = kind->itemData(i).toString();
        QTimer::singleShot(0, this, [this, value] { setFilter(value); });
    });
    second->addWidget(kind);
    second->addWidget(text(QStringLiteral("Sort:"), secondHost, 0.9, false, true));
    auto* sort = new QComboBox(secondHost);
    sort->setObjectName(QStringLiteral("dup-sort"));
    sort->addItem(QStringLiteral("Wasted space"), int(DupSortMode::wastedDesc));
    sort->addItem(QStringLiteral("Title"), int(DupSortMode::titleAsc));
    sort->addItem(QStringLiteral("File count"), int(DupSortMode::countDesc));
    // The box position serves as the enum value here and in the handler below, which casts the
    // index back. The entries must therefore be added in the order of DupSortMode's values.
    sort->setCurrentIndex(int(m_sort));
    connect(sort, &QComboBox::activated, this,
            [this](int i) { QTimer::singleShot(0, this, [this, i] { setSort(DupSortMode(i)); }); });
    second->addWidget(sort);
    if (s.deleting) {
        second->addWidget(new ProgressRing(16, 2, secondHost));
        // Shows the file being worked on, one past those done: 0 done of 3 reads "Deleting 1 of
        // 3", and 3 done would give 4 but is held at 3. The inner max() keeps the upper bound at 1
        // or more, since std::clamp needs its bounds in order.
        const int i = std::clamp(s.deleteDone + 1, 1, std::max(1, s.deleteTotal));
        QString progress = QStringLiteral("Deleting %1 of %2").arg(i).arg(s.deleteTotal);
        if (s.waitingCopies > 0)
            progress += QStringLiteral(" · %1 waiting").arg(s.waitingCopies);
        auto* p = text(progress, secondHost, 0.9, false, true);
        p->setObjectName(QStringLiteral("dup-delete-progress"));
        second->addWidget(p);
    }
    // One walk for the label, the tooltip and the state: it visits every shown group.
    const PlanTotals plan = RecommendationPlan::totalsOf(targetedOf(shown));
    m_apply = new KitButton(applyLabelOf(plan), KitButton::Kind::Accent, secondHost);
    m_apply->setObjectName(QStringLiteral("dup-apply"));
    m_apply->setDesignFontSize(11);
    m_apply->setToolTip(applyToolTipOf(plan));
    // Grey when the targets have no recommendation to carry out. targetedOf() leaves busy groups
    // out, so it is also grey when all targets are being deleted.
    m_apply->setEnabled(plan.files > 0);
    connect(m_apply, &QPushButton::clicked, this, [this] { applyRecommendations(); });
    second->addWidget(m_apply);
    v->addWidget(secondHost);
    return bar;
}

// The live form of an open group, given to its row by showCards(). `card` refers to an element of
// m_shown, which the next rebuild replaces, so the handlers capture copies of the key, group or
// card and not the reference.
QWidget* DuplicatesPage::makeCard(const DuplicateGroupSummary& card, bool open)
{
    const DuplicatesState& s = m_links.controller->state();
    const bool dark = isDark(this);
    const std::optional<QString> status = s.groupStatus.contains(card.group.key)
                                              ? std::optional<QString>(s.groupStatus.value(card.group.key))
                                              : std::nullopt;
    const bool busy = status.has_value();
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("dup-card-") + card.group.key);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(10, 8, 10, 8);
    auto* header = new QHBoxLayout;
    auto* check = new QCheckBox(frame);
    check->setObjectName(QStringLiteral("dup-check-") + card.group.key);
    // A busy group shows no tick even when its key is still in m_selection. That matches
    // targetedOf(), which leaves it out of bulk actions.
    check->setChecked(m_selection.contains(card.group.key) && !busy);
    check->setEnabled(!busy);
    check->setToolTip(busy                                   ? QStringLiteral("A copy in this group is being deleted")
                      : m_selection.contains(card.group.key) ? QStringLiteral("Remove group from bulk selection")
                                                             : QStringLiteral("Include group in bulk selection"));
    const QString key = card.group.key;
    // The new tick is captured now and applied on the next turn of the event loop, because
    // setGroupSelected() rebuilds and replaces this very check box.
    connect(check, &QCheckBox::clicked, this,
            [this, key](bool on) { QTimer::singleShot(0, this, [this, key, on] { setGroupSelected(key, on); }); });
    header->addWidget(check, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addWidget(text(card.title, frame, 1.0, true));
    titles->addWidget(text(card.description, frame, 0.85, false, true));
    if (busy) {
        auto* line = new QHBoxLayout;
        auto* ring = new ProgressRing(14, 2, frame);
        ring->setObjectName(QStringLiteral("dup-busy-") + card.group.key);
        line->addWidget(ring);
        auto* st = text(*status, frame, 0.85);
        st->setStyleSheet(QStringLiteral("color: palette(highlight);"));
        line->addWidget(st, 1);
        titles->addLayout(line);
    }
    header->addLayout(titles, 1);
    auto* badge = tag(badgeTitle(card.group), frame, kindColor(card.group.type, dark));
    badge->setToolTip(badgeToolTip(card.group.type));
    header->addWidget(badge, 0, Qt::AlignTop);
    if (card.reclaimableBytes > 0) {
        auto* wasted = text(formatBytes(card.reclaimableBytes) + QStringLiteral(" wasted"), frame, 0.9);
        wasted->setStyleSheet(
            QStringLiteral("color: %1;").arg(kindColor(DuplicateGroupType::contentDuplicate, dark).name()));
        wasted->setToolTip(QStringLiteral("Space reclaimed by keeping only one copy"));
        header->addWidget(wasted, 0, Qt::AlignTop);
    }
    if (card.recommendation) {
        auto* ok = text(QStringLiteral("✔"), frame);
        ok->setStyleSheet(QStringLiteral("color: %1;").arg(dark ? "#86EFAC" : "#166534"));
        ok->setToolTip(QStringLiteral("Recommendation available: keep ") + card.recommendation->keep.fileName);
        header->addWidget(ok, 0, Qt::AlignTop);
    }
    auto* toggle = new QToolButton(frame);
    toggle->setObjectName(QStringLiteral("dup-toggle-") + card.group.key);
    toggle->setCheckable(true);
    toggle->setChecked(open);
    toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    toggle->setAutoRaise(true);
    header->addWidget(toggle, 0, Qt::AlignTop);
    v->addLayout(header);

    auto* body = new QWidget(frame);
    body->setObjectName(QStringLiteral("dup-body-") + card.group.key);
    body->setVisible(open);
    // The body is made when the card is first opened.
    const auto fill = [this, body, card, busy, dark]() {
        // A layout means the body is already filled; a second call would otherwise add the copies
        // again.
        if (body->layout())
            return;
        auto* b = new QVBoxLayout(body);
        b->setContentsMargins(24, 4, 0, 0);
        // This kind rests on an identified title and not on equal content, so the body opens with
        // a warning. badgeTitle() supplies the film or episode wording.
        if (card.group.type == DuplicateGroupType::sameMatch) {
            auto* warn = text(QStringLiteral("⚠ ") + badgeTitle(card.group) +
                                  QStringLiteral(" — check they are the same before removing"),
                              body, 0.9);
            warn->setStyleSheet(
                QStringLiteral("color: %1;").arg(kindColor(DuplicateGroupType::contentDuplicate, dark).name()));
            b->addWidget(warn);
        }
        // Needs two copies and a viewer supplied through the links. compare() tests both again, so
        // it can also be called without this button.
        if (card.group.copies.size() > 1 && m_links.compareSideBySide) {
            auto* compareButton =
                new KitButton(QStringLiteral("Compare side by side"), KitButton::Kind::Standard, body);
            compareButton->setObjectName(QStringLiteral("dup-compare-") + card.group.key);
            compareButton->setToolTip(
                QStringLiteral("Open the two largest files side by side to see which copy to "
                               "keep (video, audio and pixel analysis)."));
            const DuplicateGroup group = card.group;
            connect(compareButton, &QPushButton::clicked, this, [this, group] { compare(group); });
            b->addWidget(compareButton, 0, Qt::AlignLeft);
        }
        if (card.group.isResolutionVariantGroup()) {
            auto* panel = new QFrame(body);
            panel->setFrameShape(QFrame::StyledPanel);
            auto* p = new QVBoxLayout(panel);
            p->addWidget(text(QStringLiteral("Same content at different resolutions (") +
                                  card.group.resolutions().join(QStringLiteral(" / ")) + u')',
                              panel, 1.0, true));
            auto* why = text(QStringLiteral("If you're keeping both on purpose (a 1080p and a 4K version of the same "
                                            "movie, say), mark this group as intentional. It leaves this list, nothing "
                                            "here will delete a copy of it, and future scans leave it out."),
                             panel, 0.9);
            why->setWordWrap(true);
            p->addWidget(why);
            auto* mark = new KitButton(QStringLiteral("Mark as intentional"), KitButton::Kind::Standard, panel);
            mark->setObjectName(QStringLiteral("dup-ack-") + card.group.key);
            mark->setToolTip(QStringLiteral("Take this group off the list and out of Apply recommendations"));
            mark->setEnabled(!busy);
            const DuplicateGroup group = card.group;
            connect(mark, &QPushButton::clicked, this, [this, group] { markIntentional(group); });
            p->addWidget(mark, 0, Qt::AlignLeft);
            b->addWidget(panel);
        }
        if (card.recommendation) {
            auto* panel = new QFrame(body);
            panel->setObjectName(QStringLiteral("dup-recommended"));
            // The selector names the panel because QLabel is itself a QFrame: a rule for plain
            // QFrame would draw the border around the labels inside as well.
            panel->setStyleSheet(QStringLiteral("QFrame#dup-recommended { border: 1px solid %1; border-radius: 6px; }")
                                     .arg(dark ? "#86EFAC" : "#166534"));
            auto* p = new QVBoxLayout(panel);
            p->addWidget(text(QStringLiteral("Recommended: ") + card.recommendation->keep.fileName, panel, 1.0, true));
            auto* reason = text(card.recommendation->reason, panel, 0.9, false, true);
            reason->setWordWrap(true);
            p->addWidget(reason);
            b->addWidget(panel);
        }
        for (const DuplicateCopy& c : card.group.copies)
            b->addWidget(makeCopyRow(card, c, busy));
    };
    if (open)
        fill();
    toggle->setToolTip(QStringLiteral("Hide the copies"));
    // Closed, the card goes back to its painted row.
    connect(toggle, &QToolButton::toggled, this, [this, key](bool on) {
        if (!on)
            setCardOpen(key, false);
    });
    v->addWidget(body);
    return frame;
}

// A copy's row: tick, tags, name, score, size and buttons. The copied path and the reveal are
// bound to the row, while sending and deleting are bound to the page because they call its
// methods. Qt drops a connection when its context object is destroyed. What the handlers need is
// captured by value, since the row outlasts the references passed in here.
QWidget* DuplicatesPage::makeCopyRow(const DuplicateGroupSummary& card, const DuplicateCopy& copy, bool busy)
{
    const bool dark = isDark(this);
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    // Copies are compared by path, which tells them apart even when two in different folders share
    // a file name. The kept one gets a tick here and a bold name below.
    const bool kept = card.recommendation && card.recommendation->keep.path == copy.path;
    if (kept) {
        auto* ok = text(QStringLiteral("✔"), row);
        ok->setStyleSheet(QStringLiteral("color: %1;").arg(dark ? "#86EFAC" : "#166534"));
        h->addWidget(ok);
    }
    h->addWidget(tag(copy.resolution.value_or(QStringLiteral("?")), row));
    if (copy.videoCodec)
        h->addWidget(tag(copy.videoCodec->toUpper(), row));
    // No verdict, or "unknown", gives no tag at all; a verdict not listed below gives "?". So
    // "overCompressed" shows as "Low" and "largerThanNeeded" as "Oversized".
    if (copy.qualityVerdict && *copy.qualityVerdict != QLatin1String("unknown")) {
        const QString v = *copy.qualityVerdict;
        if (v == QLatin1String("good"))
            h->addWidget(tag(QStringLiteral("Good"), row, QColor(dark ? "#86EFAC" : "#166534")));
        else if (v == QLatin1String("overCompressed"))
            h->addWidget(tag(QStringLiteral("Low"), row, QColor(dark ? "#FDE047" : "#854D0E")));
        else if (v == QLatin1String("largerThanNeeded"))
            h->addWidget(tag(QStringLiteral("Oversized"), row, palette().color(QPalette::Highlight)));
        else
            h->addWidget(tag(QStringLiteral("?"), row));
    }
    auto* name = new ElidedTextLabel(copy.fileName, 1, row);
    name->setToolTip(copy.path);
    if (kept) {
        QFont f = name->font();
        f.setBold(true);
        name->setFont(f);
    }
    h->addWidget(name, 1);
    if (copy.qualityScore) {
        auto* score = text(QString::number(*copy.qualityScore, 'f', 1), row, 0.9);
        score->setFont(QFont(QStringLiteral("Consolas")));
        score->setToolTip(QStringLiteral("Quality score"));
        h->addWidget(score);
    }
    // A copy without a recorded size is shown as zero bytes, so the column is never blank.
    h->addWidget(text(formatBytes(copy.size.value_or(0)), row, 0.9, false, true));
    const QString path = copy.path;
    auto* copyPath = new QToolButton(row);
    copyPath->setIcon(kitIcon(QStringLiteral("copy"), palette().color(QPalette::WindowText)));
    copyPath->setToolTip(QStringLiteral("Copy file path"));
    copyPath->setAutoRaise(true);
    connect(copyPath, &QToolButton::clicked, row, [path] { QApplication::clipboard()->setText(path); });
    auto* open = new QToolButton(row);
    open->setIcon(kitIcon(QStringLiteral("folder"), palette().color(QPalette::WindowText)));
    open->setToolTip(QStringLiteral("Open containing folder"));
    open->setAutoRaise(true);
    // A weak pointer, because the reveal goes on after the click has been handled and the page may
    // be closed by then.
    QPointer<DuplicatesPage> self(this);
    connect(open, &QToolButton::clicked, row, [self, path] { page_detail::revealFolder(self, path); });
    QToolButton* send = nullptr;
    // Without this link no button is made, and `send` stays null, which the layout step further
    // down tests.
    if (m_links.sendToSortbay) {
        send = new QToolButton(row);
        send->setObjectName(QStringLiteral("dup-send-") + path);
        send->setIcon(kitIcon(QStringLiteral("chevron-right"), palette().color(QPalette::WindowText)));
        send->setToolTip(QStringLiteral("Send to Sortbay"));
        send->setAutoRaise(true);
        connect(send, &QToolButton::clicked, this, [this, copy] { sendToSortbay(copy); });
    }
    auto* del = new QToolButton(row);
    del->setObjectName(QStringLiteral("dup-delete-") + path);
    del->setIcon(kitIcon(QStringLiteral("trash"), QColor(dark ? "#EF9A9A" : "#D32F2F")));
    del->setAutoRaise(true);
    del->setEnabled(!busy);
    del->setToolTip(busy ? QStringLiteral("A copy in this group is being deleted; this is available when it finishes")
                         : QStringLiteral("Delete file (PIN-gated)"));
    connect(del, &QToolButton::clicked, this, [this, card, copy] { deleteCopy(card, copy); });
    h->addWidget(copyPath);
    h->addWidget(open);
    if (send)
        h->addWidget(send);
    h->addWidget(del);
    return row;
}

// The copy is taken by value because the row that was clicked can be rebuilt away during the wait.
// A weak pointer tells afterwards whether the page is still there to show the outcome.
QCoro::Task<> DuplicatesPage::sendToSortbay(DuplicateCopy copy)
{
    QPointer<DuplicatesPage> self(this);
    if (!m_links.sendToSortbay)
        co_return;
    // After the try block one of the two is set: a count on success, a message on an exception.
    // The failure branch returns, so reading *taken further down is valid.
    std::optional<int> taken;
    std::optional<QString> failure;
    const QStringList paths(copy.path);
    try {
        taken = co_await m_links.sendToSortbay(paths);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    if (failure) {
        postAppNotice(this, QStringLiteral("Could not send this file to the Sortbay"),
                      QStringLiteral("Check the file is still where the row says it is, then try again."), *failure);
        co_return;
    }
    const QString name = displayFileName(copy.path, copy.fileName);
    // Zero means that nothing new was taken in, which is reported as already there and not as an
    // error.
    if (*taken == 0)
        ScreenNotices(this).notice(NoticeSeverity::Info, QStringLiteral("Already in the Sortbay"), name);
    else
        ScreenNotices(this).notice(NoticeSeverity::Success, QStringLiteral("Sent to Sortbay"), name);
}

// Opens two copies side by side. Two copies go straight to the viewer with the larger on the left;
// with more, the user picks two, through the links' own picker if there is one and through a
// dialog otherwise.
QCoro::Task<> DuplicatesPage::compare(DuplicateGroup group)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_links.compareSideBySide || group.copies.size() < 2)
        co_return;
    const QList<DuplicateCopy> bySize = copiesBySizeDescending(group.copies);
    QList<DuplicateCopy> pair = bySize.mid(0, 2);
    if (bySize.size() > 2) {
        if (m_links.pickTwoToCompare) {
            pair = co_await m_links.pickTwoToCompare(this, bySize);
        } else {
            auto* picker = new DuplicateComparePicker(bySize, window());
            ScopedDialog<DuplicateComparePicker> held(picker);
            const ContentDialog::Result r = co_await askAwaited(picker);
            // A cancelled or vanished dialog gives an empty list, which the size test below turns
            // into a quiet stop. held.get() is tested first, because the dialog may have been
            // destroyed while it was open.
            pair = r == ContentDialog::Result::Primary && held.get() ? held->picked() : QList<DuplicateCopy>();
        }
        // The flag is read first: when the page is gone nothing more may touch m_links, whatever
        // was picked.
        if (!*alive || pair.size() != 2)
            co_return;
    }
    const DuplicateCompareSide left{pair[0].path, displayFileName(pair[0].path, pair[0].fileName)};
    const DuplicateCompareSide right{pair[1].path, displayFileName(pair[1].path, pair[1].fileName)};
    QWidget* context = this;
    co_await m_links.compareSideBySide(context, left, right);
}

// Asks through the links' own confirm function when there is one and builds a dialog otherwise.
// Nothing of the page is used after either wait, so the callers make the check that it still
// exists.
QCoro::Task<ConfirmAnswer> DuplicatesPage::confirm(ConfirmRequest request)
{
    if (m_links.confirm) {
        const ConfirmAnswer a = co_await m_links.confirm(this, request);
        co_return a;
    }
    auto* dialog = new ContentDialog(request.title, window());
    ScopedDialog<ContentDialog> held(dialog);
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    for (const QString& p : request.paragraphs) {
        auto* l = new QLabel(p, content);
        l->setWordWrap(true);
        v->addWidget(l);
    }
    QCheckBox* check = nullptr;
    if (request.checkLabel) {
        check = new QCheckBox(*request.checkLabel, content);
        // Saving the subtitles is ticked from the start, so leaving them out takes a deliberate
        // click.
        check->setChecked(true);
        v->addWidget(check);
    }
    dialog->setContent(content);
    dialog->setPrimaryButtonText(request.confirmText);
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result r = co_await askAwaited(dialog);
    ConfirmAnswer a;
    a.yes = r == ContentDialog::Result::Primary;
    // The check box lives inside the dialog, so it is read only while held still has the dialog.
    // Without a check label there is no box, and the answer is false.
    a.checked = check && held.get() && check->isChecked();
    co_return a;
}

// nullopt means the user backed out, and the callers stop on it. Without a prompt in the links the
// result is a string, though an empty one, so the callers go on and pass it to the controller.
QCoro::Task<std::optional<QString>> DuplicatesPage::promptPin(QString message)
{
    if (!m_links.promptPinIfLocked)
        co_return QString();
    const std::optional<QString> entered = co_await m_links.promptPinIfLocked(this, message);
    co_return entered;
}

// Carries out the recommendations for the targeted groups. The plan is fixed at the start, before
// the first wait, so what is deleted is what the question described, even if the selection or
// filter changes while the dialog is open.
QCoro::Task<> DuplicatesPage::applyRecommendations()
{
    const std::shared_ptr<bool> alive = m_alive;
    const RecommendationPlan plan = RecommendationPlan::of(targetedSummaries());
    if (plan.toDelete.isEmpty())
        co_return;
    // Read once, so that the question, its explanation and the button all speak of the same
    // outcome.
    const bool trashOn = TrashService::isEnabled(m_links.controller->scans().preferences());
    const qint64 n = plan.toDelete.size();
    const qint64 g = plan.contributingGroups;
    const qint64 k = plan.keptCount();
    const QString files = QStringLiteral("%1 file%2").arg(n).arg(sText(n));
    const QString itThem = n == 1 ? QStringLiteral("it") : QStringLiteral("them");
    QList<QPair<DuplicateCopy, DuplicateCopy>> pairs;
    // Sets each copy to delete against the copy kept in its place, since rescuePlan() looks for
    // tracks that the first has and the second lacks.
    for (const DuplicateCopy& c : plan.toDelete)
        pairs << qMakePair(c, plan.keepFor.value(c.path));
    // The worker gets its own copy of the pairs and no pointer to the page, so it can finish on
    // its thread even if the page is closed meanwhile.
    std::function<QHash<QString, QList<MediaTrack>>()> scanning = [pairs] { return page_detail::rescuePlan(pairs); };
    const QHash<QString, QList<MediaTrack>> rescue = co_await runInPool(std::move(scanning));
    if (!*alive)
        co_return;
    // Counts tracks and not copies: one copy with two tracks and another with one give 3. At zero
    // the question has no check box.
    int trackCount = 0;
    for (const QList<MediaTrack>& t : rescue)
        trackCount += int(t.size());
    ConfirmRequest request;
    if (trackCount > 0)
        request.checkLabel = QStringLiteral("First save the %1 subtitle track%2 the kept cop%3 to files beside them")
                                 .arg(trackCount)
                                 .arg(sText(trackCount))
                                 .arg(rescue.size() == 1 ? QStringLiteral("y lacks") : QStringLiteral("ies lack"));
    request.title = QStringLiteral("Apply recommendations?");
    // Each arg() fills the lowest marker left, so the calls must follow the numbering; the call
    // with two strings fills %6 and %7 together. With the trash on, 2 groups, 2 kept copies and 3
    // files read: "Across 2 groups, this keeps the 2 recommended copies and moves the other 3
    // files (...) to the trash, taking them out of the library."
    request.paragraphs << QStringLiteral(
                              "Across %1 group%2, this keeps the %3 recommended cop%4 and %5 the other %6 "
                              "(%7)%8, taking %9 out of the library.")
                              .arg(g)
                              .arg(sText(g))
                              .arg(k)
                              .arg(k == 1 ? "y" : "ies")
                              .arg(trashOn ? QStringLiteral("moves") : QStringLiteral("permanently deletes"))
                              .arg(files, formatBytes(plan.totalBytes))
                              .arg(trashOn ? QStringLiteral(" to the trash") : QString())
                              .arg(itThem);
    request.paragraphs << (trashOn
                               ? QStringLiteral("Put %1 back from Cleanup → Trash or the Track Record if you change "
                                                "your mind. A file that cannot be moved to the trash is left where "
                                                "it is.")
                                     .arg(itThem)
                               : QStringLiteral("The trash is turned off in Settings → Storage & Backups, so %1 "
                                                "cannot be put back.")
                                     .arg(itThem));
    request.confirmText =
        trashOn ? QStringLiteral("Move %1 to trash").arg(files) : QStringLiteral("Delete %1 permanently").arg(files);
    const ConfirmAnswer answer = co_await confirm(request);
    // Saying no here ends the action before the PIN is asked for, and nothing has been changed up
    // to this point.
    if (!*alive || !answer.yes)
        co_return;
    const std::optional<QString> entered = co_await promptPin(
        QStringLiteral("Enter your PIN or password to delete %1 duplicate file%2.").arg(n).arg(sText(n)));
    if (!*alive || !entered)
        co_return;
    QList<DuplicateDeleteItem> items;
    for (const DuplicateCopy& c : plan.toDelete) {
        DuplicateDeleteItem item;
        item.copy = c;
        item.group = plan.groupFor.value(c.path);
        item.keep = plan.keepFor.value(c.path);
        // Tracks are attached only when the user left the box ticked. A copy with nothing to save
        // has no entry, and value() then gives an empty list.
        if (answer.checked)
            item.subtitleTracks = rescue.value(c.path);
        items << item;
    }
    QPointer<DuplicatesController> controller(m_links.controller);
    const DuplicateDeleteResult result = co_await controller->deleteCopies(items, *entered);
    // The delete has run by now whether or not the page still exists; only the notice depends on
    // it.
    if (*alive)
        showDeleteResult(result);
}

// Deletes one copy from its row, with the same steps as the bulk action: look for subtitles to
// save, confirm, ask for the PIN, delete. Both arguments are values, because the card may be
// rebuilt while the user is being asked.
QCoro::Task<> DuplicatesPage::deleteCopy(DuplicateGroupSummary card, DuplicateCopy copy)
{
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<DuplicateCopy> keep;
    // Chooses the copy that stays for the subtitle check. With A, B and C and A recommended,
    // deleting B is checked against A. Deleting A itself, or having no recommendation, takes the
    // first other copy in the group. A group with no other copy leaves `keep` unset, and no
    // subtitles are looked for.
    if (card.recommendation && card.recommendation->keep.path != copy.path) {
        keep = card.recommendation->keep;
    } else {
        for (const DuplicateCopy& c : card.group.copies)
            if (c.path != copy.path) {
                keep = c;
                break;
            }
    }
    const bool trashOn = TrashService::isEnabled(m_links.controller->scans().preferences());
    QList<MediaTrack> tracks;
    if (keep) {
        const QList<QPair<DuplicateCopy, DuplicateCopy>> pairs{qMakePair(copy, *keep)};
        std::function<QHash<QString, QList<MediaTrack>>()> scanning = [pairs] {
            return page_detail::rescuePlan(pairs);
        };
        const QHash<QString, QList<MediaTrack>> rescue = co_await runInPool(std::move(scanning));
        if (!*alive)
            co_return;
        tracks = rescue.value(copy.path);
    }
    ConfirmRequest request;
    if (!tracks.isEmpty()) {
        // Lists each language once, while the plural in the label goes by the number of tracks:
        // two tracks in one language and one in another name two languages but say "subtitles".
        QStringList langs;
        for (const MediaTrack& t : tracks)
            if (!langs.contains(subtitleLanguageOrUnd(t.language)))
                langs << subtitleLanguageOrUnd(t.language);
        // Tracks exist only when `keep` is set, so it can be read here. The file name goes in last
        // because a later arg() would also replace a marker such as %1 that happened to be part of
        // the name.
        request.checkLabel = QStringLiteral("First save its %1 subtitle%2 to a file beside %3, which has none")
                                 .arg(langs.join(QStringLiteral(", ")))
                                 .arg(tracks.size() > 1 ? QStringLiteral("s") : QString())
                                 .arg(keep->fileName);
    }
    request.title = trashOn ? QStringLiteral("Move this duplicate to the trash?")
                            : QStringLiteral("Delete this duplicate permanently?");
    request.paragraphs << (trashOn
                               ? QStringLiteral("This moves %1 to the trash and takes it out of the library. Put it "
                                                "back from Cleanup → Trash or the Track Record if you change your "
                                                "mind.")
                                     .arg(copy.fileName)
                               : QStringLiteral("This deletes %1 permanently and takes it out of the library. The "
                                                "trash is turned off in Settings → Storage & Backups, so it cannot "
                                                "be put back.")
                                     .arg(copy.fileName));
    request.confirmText = trashOn ? QStringLiteral("Move to trash") : QStringLiteral("Delete permanently");
    const ConfirmAnswer answer = co_await confirm(request);
    if (!*alive || !answer.yes)
        co_return;
    const std::optional<QString> entered =
        co_await promptPin(QStringLiteral("Enter your PIN or password to delete this library entry."));
    if (!*alive || !entered)
        co_return;
    DuplicateDeleteItem item;
    item.copy = copy;
    item.group = card.group;
    item.keep = keep;
    // The answer may come from the links' own confirm function, so the box is not trusted alone:
    // tracks go with the item only when there is a kept copy to save them beside.
    if (answer.checked && keep)
        item.subtitleTracks = tracks;
    QPointer<DuplicatesController> controller(m_links.controller);
    const QList<DuplicateDeleteItem> items{item};
    const DuplicateDeleteResult result = co_await controller->deleteCopies(items, *entered);
    if (*alive)
        showDeleteResult(result);
}

// Records the group as intentional, then offers an undo. The wait comes first, so the notice
// appears after the controller has finished, and the page is checked before its selection or
// widgets are used.
QCoro::Task<> DuplicatesPage::markIntentional(DuplicateGroup group)
{
    const std::shared_ptr<bool> alive = m_alive;
    co_await m_links.controller->acknowledgeGroup(group);
    if (!*alive)
        co_return;
    // Removed here directly, so the key is out of the selection whatever the controller's state
    // holds when rebuild() runs.
    m_selection.remove(group.key);
    auto* undo = new KitButton(QStringLiteral("Undo"), KitButton::Kind::Standard);
    auto* bar = new NoticeBar(NoticeSeverity::Success, QStringLiteral("Marked as intentional"),
                              QStringLiteral("The group is off the list and nothing here will delete a copy of it. "
                                             "Reset every group you marked from Settings → Storage & Backups."),
                              undo);
    bar->setObjectName(QStringLiteral("dup-ack-notice"));
    bar->setClosable(true);
    QPointer<NoticeBar> barGuard(bar);
    QPointer<DuplicatesController> controller(m_links.controller);
    const QString key = group.key;
    // The notice can be closed and the controller can go away before the click, so both are held
    // weakly and tested apart: the undo still happens when the bar is gone. The key is enough for
    // the controller to find the group.
    connect(undo, &QPushButton::clicked, this, [barGuard, controller, key] {
        if (barGuard)
            emit barGuard->closeRequested();
        if (controller)
            controller->undoAcknowledge(key);
    });
    // The time is in the same unit as durationMs below, so the undo is offered for 12 seconds.
    ScreenNotices(this).show(bar, 12000);
    rebuild();
}

// deleteNoticeText() decides the wording and which kind of notice to use; this method only shows
// it. The signal goes out first and for both kinds, so a listener hears of each result however it
// is displayed.
void DuplicatesPage::showDeleteResult(const DuplicateDeleteResult& result)
{
    const DeleteNoticeText t = deleteNoticeText(result);
    emit deleteResultShown(t);
    if (t.kind == DeleteNoticeText::Kind::appNotice) {
        showAppNotice(this, t.headline, t.next, t.detail, t.durationMs);
        return;
    }
    // The bar takes one body text, so the small lines follow the main ones, a line each.
    QStringList body = t.lines;
    body += t.smallLines;
    auto* bar = new NoticeBar(t.severity, t.headline, body.join(u'\n'));
    bar->setObjectName(QStringLiteral("dup-result-notice"));
    bar->setClosable(true);
    ScreenNotices(this).show(bar, t.durationMs);
}

}  // namespace pel::dup
