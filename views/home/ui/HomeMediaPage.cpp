// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/home/ui/HomeMediaPage.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/RevealInFileManager.h"
#include "core/ui/SelectionCopyMenu.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/UiScaleScope.h"
#include "database/access/TableWatch.h"
#include "media/pictures/PhotoConvertJob.h"
#include "views/home/HomeMediaViewSettings.h"
#include "views/home/ui/ConvertPhotosDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pel::home {

namespace {

// Builds a label in the theme's muted text colour. The colour goes in through the label's own
// palette copy and the size through its own font copy, so neither change reaches the parent or its
// other children.
QLabel* mutedLabel(const QString& text, QWidget* parent, double points = 11)
{
    auto* label = new QLabel(text, parent);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, toQColor(KitTheme::current().palette().mutedTextColor()));
    label->setPalette(p);
    QFont f = label->font();
    f.setPointSizeF(points);
    label->setFont(f);
    return label;
}

// Extensions the Convert action accepts, in lower case and without a dot. Callers must bring a
// row's extension into that form before looking it up: ".JPG" becomes "jpg" and is found, while
// the raw text would not be.
const QStringList kConvertible = {QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                  QStringLiteral("webp"), QStringLiteral("gif"),  QStringLiteral("bmp"),
                                  QStringLiteral("tif"),  QStringLiteral("tiff"), QStringLiteral("heic"),
                                  QStringLiteral("heif"), QStringLiteral("avif")};

void noteFolderNotOpened(QWidget* page)
{
    ScreenNotices(page).notice(NoticeSeverity::Warning, QStringLiteral("Could not open the folder"),
                               QStringLiteral("It may have been moved or deleted."));
}

// The count settles just the wording: 1 gives "the file", and other counts give "the files". The
// error text goes first in the body, on its own line, followed by the advice to try again.
void noteSortbayFailure(QWidget* page, int count, const QString& error)
{
    ScreenNotices(page).notice(NoticeSeverity::Error,
                               QStringLiteral("Could not send ") +
                                   (count == 1 ? QStringLiteral("the file") : QStringLiteral("the files")) +
                                   QStringLiteral(" to the Sortbay"),
                               error + QStringLiteral("\nNothing was renamed. Try again."));
}

void noteConversionStarted(QWidget* page)
{
    ScreenNotices(page).notice(NoticeSeverity::Info, QStringLiteral("Converting photos"),
                               QStringLiteral("Processing, top right, shows how far it is."));
}

// A label and its drop-down, centred on one line.
QWidget* labelled(const QString& text, QWidget* control, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new QLabel(text, box), 0, Qt::AlignVCenter);
    // The row takes the control over: it becomes a child of the box, so it is hidden and destroyed
    // together with its label. Callers keep their pointer to the control but place the returned
    // box in their layout.
    control->setParent(box);
    row->addWidget(control, 0, Qt::AlignVCenter);
    return box;
}

// Runs on by itself; its failure is said over the page while it is shown.
QCoro::Task<> sendPathsToSortbay(std::function<QCoro::Task<>(QStringList)> send, QPointer<HomeMediaPage> self,
                                 QStringList paths)
{
    // The count is read before the paths are moved into the call, because the failure notice needs
    // it after the list has been given away. The parameters are taken by value so that they live
    // in the coroutine's own frame: the caller does not wait, and its variables are gone long
    // before the send ends.
    const int count = int(paths.size());
    try {
        co_await send(std::move(paths));
    } catch (...) {
        // No one awaits this task, so an exception that left it would reach nobody. It is turned
        // into text here and logged in either case; the notice is added only if the page still
        // exists after the wait.
        const QString error = errorText(std::current_exception());
        logLine(QStringLiteral("HomeMediaActions"), QStringLiteral("send to the Sortbay failed: %1").arg(error));
        if (self)
            noteSortbayFailure(self, count, error);
    }
}

// Bridges the page and the dialog without blocking the page. The dialog stays open across the
// co_await, and the page may be destroyed meanwhile, so the weak pointer is tested again before
// the notice is put over it. A dialog closed without starting a conversion gives false and says
// nothing.
QCoro::Task<> runConvertDialog(QPointer<HomeMediaPage> self, PhotoConvertJob* job, QStringList paths,
                               QList<ConvertNote> notes)
{
    const bool started = co_await openConvertPhotosDialog(self, job, std::move(paths), std::move(notes));
    if (started && self)
        noteConversionStarted(self);
}

}  // namespace

// The links are moved into m_links first, so the rest of the constructor must read m_links and not
// the emptied parameter. m_filter starts as an empty result rather than null, because the
// selection row and pickedInView read through it without a check, even before the first rows
// arrive.
HomeMediaPage::HomeMediaPage(HomeMediaLinks links, QWidget* parent)
    : QWidget(parent),
      m_links(std::move(links)),
      m_thumbs(new HomeMediaThumbs(m_links.thumbs, this)),
      m_selection(new HomeMediaSelection(this)),
      m_filter(std::make_shared<HomeMediaFilterResult>())
{
    setObjectName(QStringLiteral("home-media-page"));
    // Without shared settings the page makes its own, so m_settings can be used without a null
    // check from here on. The page owns the object only in that case; settings passed in through
    // the links must outlive it.
    if (!m_links.settings)
        m_ownSettings = std::make_unique<HomeMediaViewSettings>(nullptr);
    m_settings = m_links.settings ? m_links.settings : m_ownSettings.get();
    // This connection is what redraws the page after a change of view, grouping or folds. The
    // methods that make those changes write to the settings and do not call refresh() themselves.
    connect(m_settings, &HomeMediaViewSettings::changed, this, [this] { refresh(); });
    connect(m_selection, &HomeMediaSelection::changed, this, [this] { refreshSelectionRow(); });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The outer stack holds three pages: loading, load failure and the real column. The body stack
    // inside the column chooses between files and empty states, so the toolbar stays usable when a
    // filter matches nothing.
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);
    m_loading = new QWidget(m_stack);
    auto* loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->addWidget(new ProgressRing(m_loading), 0, Qt::AlignCenter);
    m_stack->addWidget(m_loading);
    m_failure = new QLabel(m_stack);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_failure->setContentsMargins(16, 16, 16, 16);
    m_stack->addWidget(m_failure);

    m_column = new QWidget(m_stack);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildToolbar();
    column->addWidget(m_toolbar);
    buildSelectionRow();
    column->addWidget(m_selectionRow);
    m_shownLine = mutedLabel(QString(), m_column);
    m_shownLine->setObjectName(QStringLiteral("home-media-shown"));
    m_shownLine->setContentsMargins(16, 0, 16, 6);
    column->addWidget(m_shownLine);

    m_bodyStack = new QStackedWidget(m_column);
    column->addWidget(m_bodyStack, 1);
    m_content = new QWidget(m_bodyStack);
    auto* contentRow = new QHBoxLayout(m_content);
    contentRow->setContentsMargins(0, 0, 0, 0);
    contentRow->setSpacing(0);
    m_views = new QStackedWidget(m_content);
    m_list = new HomeMediaFileView(this, false, m_views);
    m_views->addWidget(m_list);
    m_galleryBox = new QWidget(m_views);
    auto* galleryRow = new QHBoxLayout(m_galleryBox);
    galleryRow->setContentsMargins(0, 0, 0, 0);
    galleryRow->setSpacing(0);
    m_gallery = new HomeMediaFileView(this, true, m_galleryBox);
    m_rail = new HomeMediaJumpRail(m_galleryBox);
    galleryRow->addWidget(m_gallery, 1);
    galleryRow->addWidget(m_rail);
    // The rail sends a section index, which must refer to the same section list the gallery was
    // last given. refresh() keeps them together, as the jump entries and the sections are rebuilt
    // in the same step of recompute().
    connect(m_rail, &HomeMediaJumpRail::jumpTo, m_gallery,
            [this](int section) { m_gallery->scrollToSection(section, true); });
    m_views->addWidget(m_galleryBox);
    contentRow->addWidget(m_views, 1);
    m_detailsBox = new QWidget(m_content);
    auto* detailsRow = new QHBoxLayout(m_detailsBox);
    detailsRow->setContentsMargins(0, 0, 0, 0);
    detailsRow->setSpacing(0);
    auto* divider = new QFrame(m_detailsBox);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedWidth(1);
    detailsRow->addWidget(divider);
    m_details = new HomeMediaDetailsPanel(this, m_detailsBox);
    detailsRow->addWidget(m_details);
    contentRow->addWidget(m_detailsBox);
    m_bodyStack->addWidget(m_content);
    m_emptyText = new QLabel(m_bodyStack);
    m_emptyText->setObjectName(QStringLiteral("home-media-empty"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    QFont ef = m_emptyText->font();
    ef.setPointSizeF(13);
    m_emptyText->setFont(ef);
    m_bodyStack->addWidget(m_emptyText);
    // The button is optional and stays null when there is no way to open the library settings. It
    // is made without a parent and handed to the empty view below.
    KitButton* manage = nullptr;
    if (m_links.openLibrarySettings) {
        manage = new KitButton(QStringLiteral("Manage library folders"), KitButton::Kind::Accent);
        // The callable is copied into the lambda, so the click handler does not reach back into
        // m_links.
        std::function<void()> open = m_links.openLibrarySettings;
        connect(manage, &QPushButton::clicked, this, [open] { open(); });
    }
    m_homeVideosEmpty = new EmptyStateView(
        QStringLiteral("copy"), QStringLiteral("No home videos yet"),
        QStringLiteral("Videos PEL could not match to a show or movie, and everything in a folder you mark as Home "
                       "media. Nothing is here until a search misses or a Home media folder is added."),
        manage, m_bodyStack);
    m_homeVideosEmpty->setObjectName(QStringLiteral("home-videos-empty"));
    m_bodyStack->addWidget(m_homeVideosEmpty);
    m_stack->addWidget(m_column);
    m_stack->setCurrentWidget(m_loading);

    // The watch starts last because its loaded signal leads to setRows() and refresh(), which
    // touch nearly all the widgets built above. Both signals are connected before start(), so the
    // first result cannot be missed. Without a database the page stays on the loading ring until
    // setRows() is called from elsewhere.
    if (m_links.database) {
        m_watch = std::make_unique<db::WatchedRows<db::LibraryMediaItem>>(*m_links.database);
        connect(&m_watch->watch(), &db::TableWatch::loaded, this, [this] { setRows(m_watch->rows()); });
        connect(&m_watch->watch(), &db::TableWatch::loadFailed, this,
                [this](const QString& error) { showLoadFailure(error); });
        m_watch->start();
    }
}

// The explicit delete matters because the base class would otherwise destroy the child widgets
// after this class's own members are gone, while the views were built with a pointer to this page.
HomeMediaPage::~HomeMediaPage()
{
    // The views give their pictures back to the thumbnails, which go after them.
    delete m_stack;
}

// Grouping, view and folds are read from the settings per kind, so switching tabs brings back what
// was chosen for that kind. Folds are kept per grouping as well. Sort and search, by contrast, are
// members of the page and carry over from kind to kind.
HomeMediaGroup HomeMediaPage::grouping() const
{
    return m_settings->grouping(m_kind);
}

bool HomeMediaPage::gallery() const
{
    return m_settings->gallery(m_kind);
}

QSet<QString> HomeMediaPage::folded() const
{
    return m_settings->folded(m_kind, grouping());
}

QWidget* HomeMediaPage::body() const
{
    return m_bodyStack->currentWidget();
}

void HomeMediaPage::buildToolbar()
{
    m_toolbar = new QWidget(m_column);
    m_toolbar->setObjectName(QStringLiteral("home-media-toolbar"));
    auto* flow = new FlowLayout(m_toolbar, 8);
    flow->setContentsMargins(16, 12, 16, 8);
    auto* title = new QLabel(QStringLiteral("Home media"), m_toolbar);
    QFont tf = title->font();
    tf.setPointSizeF(16);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    flow->addWidget(title);
    // The tabs are stored by kind so that refresh() can update their counts and mark the current
    // one. The text set here has no count yet; it is replaced on the first refresh.
    for (const QString& kind : homeMediaKinds()) {
        auto* tab = new KitButton(homeMediaKindLabel(kind), KitButton::Kind::Standard, m_toolbar);
        tab->setObjectName(QStringLiteral("home-kind-") + kind);
        connect(tab, &QPushButton::clicked, this, [this, kind] { chooseKind(kind); });
        m_kindTabs.insert(kind, tab);
        flow->addWidget(tab);
    }
    m_missing = new KitButton(QString(), KitButton::Kind::Standard, m_toolbar);
    m_missing->setObjectName(QStringLiteral("home-media-missing-filter"));
    connect(m_missing, &QPushButton::clicked, this, [this] { setMissingOnly(!m_missingOnly); });
    flow->addWidget(m_missing);
    m_searchBox = new TextBox(QStringLiteral("Search name, folder, date, format..."), m_toolbar);
    m_searchBox->setObjectName(QStringLiteral("home-media-search"));
    m_searchBox->setFixedWidth(220);
    // Typing and code both end up in setSearch(). It stores the text before touching the box, so
    // the signal this connection receives in return finds nothing new and stops.
    connect(m_searchBox, &QLineEdit::textChanged, this, [this](const QString& text) { setSearch(text); });
    flow->addWidget(m_searchBox);
    m_viewButton = new KitButton(QString(), KitButton::Kind::Standard, m_toolbar);
    m_viewButton->setObjectName(QStringLiteral("home-media-view"));
    connect(m_viewButton, &QPushButton::clicked, this, [this] { toggleView(); });
    flow->addWidget(m_viewButton);
    m_groupBox = new ComboBox(m_toolbar);
    m_groupBox->setObjectName(QStringLiteral("home-media-group"));
    for (HomeMediaGroup g : homeMediaGroups())
        m_groupBox->addItem(homeMediaGroupLabel(g), int(g));
    // The activated signal is sent for a choice made by the user and not for setCurrentIndex().
    // That lets refresh() set the index without starting another change. The same holds for the
    // sort box below.
    connect(m_groupBox, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { chooseGrouping(HomeMediaGroup(m_groupBox->itemData(i).toInt())); });
    flow->addWidget(labelled(QStringLiteral("Group by"), m_groupBox, m_toolbar));
    m_collapse = new KitButton(QStringLiteral("Collapse all"), KitButton::Kind::Standard, m_toolbar);
    m_collapse->setToolTip(QStringLiteral("Fold every group to its header"));
    connect(m_collapse, &QPushButton::clicked, this, [this] { collapseAll(); });
    flow->addWidget(m_collapse);
    m_expand = new KitButton(QStringLiteral("Expand all"), KitButton::Kind::Standard, m_toolbar);
    m_expand->setToolTip(QStringLiteral("Open every group"));
    connect(m_expand, &QPushButton::clicked, this, [this] { expandAll(); });
    flow->addWidget(m_expand);
    m_sortBox = new ComboBox(m_toolbar);
    m_sortBox->setObjectName(QStringLiteral("home-media-sort"));
    for (HomeMediaSort s : homeMediaSorts())
        m_sortBox->addItem(homeMediaSortLabel(s), int(s));
    connect(m_sortBox, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { chooseSort(HomeMediaSort(m_sortBox->itemData(i).toInt())); });
    flow->addWidget(labelled(QStringLiteral("Sort"), m_sortBox, m_toolbar));
    // The size is worked out from the base of 16 each time and not from the label's current font,
    // so repeated scale changes do not multiply.
    watchUiScale(title, [title](const UiScale& s) {
        QFont f = title->font();
        f.setPointSizeF(s.fontSize(16));
        title->setFont(f);
    });
}

void HomeMediaPage::buildSelectionRow()
{
    m_selectionRow = new QWidget(m_column);
    m_selectionRow->setObjectName(QStringLiteral("home-media-selection"));
    auto* row = new QHBoxLayout(m_selectionRow);
    row->setContentsMargins(16, 0, 16, 6);
    m_selectAll = new QCheckBox(QStringLiteral("Select all"), m_selectionRow);
    m_selectAll->setTristate(true);
    m_selectAll->setToolTip(QStringLiteral("Select everything the filter and search show"));
    // Uses clicked, which setCheckState() does not send, so refreshSelectionRow() can set the box
    // without toggling the selection. By the time this runs Qt has already moved the three-state
    // box on by itself; the explicit refresh puts back the state that matches the real selection,
    // even if the selection did not change.
    connect(m_selectAll, &QCheckBox::clicked, this, [this] {
        m_selection->toggleAllInView(m_filter->pathsInView);
        refreshSelectionRow();
    });
    row->addWidget(m_selectAll);
    m_pickedCount = mutedLabel(QString(), m_selectionRow);
    row->addWidget(m_pickedCount);
    m_pickActions = new QWidget(m_selectionRow);
    // The actions wrap onto a second line in a narrow window rather than
    // squeezing their texts until they are cut.
    auto* actions = new FlowLayout(m_pickActions, 6);
    actions->setCentredLines(true);
    actions->setContentsMargins(0, 0, 0, 0);
    // Send, Convert and Organize exist only when their link was supplied. Code that touches the
    // last two later must therefore test m_convert and m_organise for null, as
    // refreshSelectionRow() does.
    if (m_links.sendToSortbay) {
        auto* send = new KitButton(QStringLiteral("Send to Sortbay"), KitButton::Kind::Standard, m_pickActions);
        send->setToolTip(QStringLiteral("Look these up and rebuild their names in one pass"));
        connect(send, &QPushButton::clicked, this, [this] {
            // The paths must be collected before the selection is cleared, since pickedInView()
            // reads the selection. After the clear it would give an empty list and nothing would
            // be sent.
            QStringList paths;
            for (const db::LibraryMediaItem& row : pickedInView())
                paths << row.filePath;
            m_selection->clear();
            sendToSortbay(paths);
        });
        actions->addWidget(send);
    }
    m_compare = new KitButton(QStringLiteral("Compare side by side"), KitButton::Kind::Standard, m_pickActions);
    m_compare->setObjectName(QStringLiteral("home-compare"));
    m_compare->setIcon(kitIcon(QStringLiteral("copy"), toQColor(KitTheme::current().palette().primaryTextColor())));
    m_compare->setToolTip(QStringLiteral("Show the two selected photos side by side"));
    connect(m_compare, &QPushButton::clicked, this, [this] { compareSelected(); });
    actions->addWidget(m_compare);
    m_compareHint = mutedLabel(QString(), m_pickActions);
    actions->addWidget(m_compareHint);
    if (m_links.photoConvert) {
        m_convert = new KitButton(QStringLiteral("Convert…"), KitButton::Kind::Standard, m_pickActions);
        m_convert->setObjectName(QStringLiteral("home-convert"));
        m_convert->setToolTip(QStringLiteral("Make copies in another format or size, or shrink the originals"));
        connect(m_convert, &QPushButton::clicked, this, [this] { convertSelected(); });
        actions->addWidget(m_convert);
    }
    if (m_links.organise) {
        m_organise = new KitButton(QStringLiteral("Organize…"), KitButton::Kind::Standard, m_pickActions);
        m_organise->setObjectName(QStringLiteral("home-organise"));
        m_organise->setToolTip(
            QStringLiteral("Move the selected files into folders by a layout you pick. Names stay as they are."));
        // The selection stays: the flow may be cancelled and tried again.
        connect(m_organise, &QPushButton::clicked, this, [this] { m_links.organise(this, pickedInView()); });
        actions->addWidget(m_organise);
    }
    auto* remove = new KitButton(QStringLiteral("Remove or delete…"), KitButton::Kind::Standard, m_pickActions);
    remove->setObjectName(QStringLiteral("home-remove-or-delete-selected"));
    remove->setToolTip(
        QStringLiteral("Remove the selected files from the library, keeping them on disk, or delete "
                       "them."));
    connect(remove, &QPushButton::clicked, this, [this] { removeOrDeleteSelected(); });
    actions->addWidget(remove);
    auto* clear = new KitButton(QStringLiteral("Clear"), KitButton::Kind::Standard, m_pickActions);
    connect(clear, &QPushButton::clicked, m_selection, &HomeMediaSelection::clear);
    actions->addWidget(clear);
    row->addWidget(m_pickActions, 1);
}

// Entry point for each new set of rows. The version number goes up so that recompute() knows its
// filter result is out of date without comparing the rows themselves. The kind counts come from
// all rows, so the tabs do not change with the search. m_loaded must be set before refresh(),
// which returns at once without it.
void HomeMediaPage::setRows(QList<db::LibraryMediaItem> rows)
{
    m_rows = std::move(rows);
    ++m_rowsVersion;
    m_counts = countHomeMediaKinds(m_rows);
    m_loaded = true;
    refresh();
}

void HomeMediaPage::showLoadFailure(const QString& error)
{
    // A failure replaces the screen only before the first successful load. If rows arrive after a
    // failure, refresh() switches the stack back to the column, so the message needs no separate
    // reset.
    if (m_loaded)
        return;  // the rows already shown stay
    m_failure->setText(QStringLiteral("Could not load the library: ") + error);
    m_stack->setCurrentWidget(m_failure);
}

// Rebuilds in two cached stages: filter and sort first, then sections and jump entries. Changing
// the search redoes both, while changing the grouping redoes just the second, and a fold change or
// an opened file redoes neither. A new choice that affects which rows are shown, or their order,
// must be added to FilterInputs, or the old result stays.
void HomeMediaPage::recompute()
{
    const FilterInputs inputs{m_rowsVersion, m_kind, m_search, m_sort, m_missingOnly};
    if (!m_filterInputs || !(*m_filterInputs == inputs)) {
        m_filter = filterAndSortHomeMedia(m_rows, m_kind, m_search, m_sort, m_missingOnly);
        m_filterInputs = inputs;
    }
    const HomeMediaGroup group = grouping();
    // The sections remember which filter result they were made from by its address. That works
    // because the old result is held until the new one has been assigned, so two successive
    // results do not share an address. The version raised here tells refresh() to lay the lines
    // out again.
    if (m_sectionsFor != m_filter.get() || m_sectionsGrouping != group) {
        m_sections = groupHomeMedia(m_filter->rows, group);
        ++m_sectionsVersion;
        m_jumps = buildJumpEntries(m_sections);
        m_sectionsFor = m_filter.get();
        m_sectionsGrouping = group;
    }
}

// Gives the opened file's row in the current result, or null when nothing is open or the filter
// hides it. m_opened keeps its id while a search hides the file, so the details return when the
// search lets it through again. The pointer refers into m_filter and must not be kept past the
// next recompute().
const db::LibraryMediaItem* HomeMediaPage::openedRow() const
{
    if (!m_opened)
        return nullptr;
    const auto it = m_filter->indexById.constFind(*m_opened);
    return it == m_filter->indexById.constEnd() ? nullptr : &m_filter->rows[*it];
}

// Brings the whole page in line with the current state, and does nothing until rows have been
// loaded. Methods that change page state set their fields first and then call this once. The
// cached stages make it cheap to call for small changes such as opening a file.
void HomeMediaPage::refresh()
{
    if (!m_loaded)
        return;
    ++m_redraws;
    recompute();
    // Must follow recompute(): the selection row compares the number picked in view with the size
    // of the current result, so both have to describe the same rows.
    m_selection->setInView(m_filter->pathsInView);
    const QSet<QString> folds = folded();
    const bool showGallery = gallery();
    const AppPalette& pal = KitTheme::current().palette();

    for (auto it = m_kindTabs.constBegin(); it != m_kindTabs.constEnd(); ++it) {
        it.value()->setText(homeMediaKindLabel(it.key()) + QStringLiteral(" (") +
                            QString::number(m_counts.rows.value(it.key())) + u')');
        it.value()->setKind(it.key() == m_kind ? KitButton::Kind::Accent : KitButton::Kind::Standard);
    }
    // The button also stays visible at a count of zero while its filter is on. Otherwise, when the
    // last missing file turned up, there would be no button left to switch the filter off.
    const int missing = m_counts.missing.value(m_kind);
    m_missing->setVisible(missing > 0 || m_missingOnly);
    m_missing->setText(QStringLiteral("Missing (") + QString::number(missing) + u')');
    m_missing->setIcon(kitIcon(QStringLiteral("warning"),
                               m_missingOnly ? toQColor(pal.primaryTextColor()) : toQColor(pal.errorForeground())));
    m_missing->setKind(m_missingOnly ? KitButton::Kind::Accent : KitButton::Kind::Standard);
    m_missing->setToolTip(m_missingOnly ? QStringLiteral("Show every file of this kind again")
                                        : QStringLiteral("Show only the files PEL could not find where they were "
                                                         "indexed"));
    m_viewButton->setText(showGallery ? QStringLiteral("List") : QStringLiteral("Gallery"));
    m_viewButton->setToolTip(showGallery ? QStringLiteral("Show as a list") : QStringLiteral("Show as a gallery"));
    // The index is set straight from the enum value, so the list that filled the box must be in
    // enum order starting at 0. The sort box has the same requirement. Reading a choice back goes
    // through the item data instead.
    m_groupBox->setCurrentIndex(int(grouping()));
    m_sortBox->setCurrentIndex(int(m_sort));
    // Sections without a title have no header to fold and are not counted. Folds are counted by
    // walking the present sections, so a stored key that matches none of them has no effect. With
    // 5 titled sections and 2 folded, both buttons work; with all 5 folded, only Expand all does.
    int titled = 0;
    int foldedTitled = 0;
    for (const HomeMediaSection& s : m_sections)
        if (!s.title.isEmpty()) {
            ++titled;
            if (folds.contains(s.key))
                ++foldedTitled;
        }
    m_collapse->setVisible(titled > 0);
    m_expand->setVisible(titled > 0);
    m_collapse->setEnabled(foldedTitled < titled);
    m_expand->setEnabled(foldedTitled > 0);

    m_shownLine->setText(describeShownHomeMedia(m_kind, int(m_filter->rows.size()), m_filter->folderCount));
    refreshSelectionRow();

    const int kindRows = m_counts.rows.value(m_kind);
    if (kindRows > 0 && !m_filter->rows.isEmpty()) {
        HomeMediaFileView* view = showGallery ? m_gallery : m_list;
        // Opening a file, picking or hovering keep the laid-out lines.
        const ShownLines shown{m_sectionsVersion, folds, showGallery};
        // Laying out is skipped when the section version, the folds and the view kind are all
        // unchanged; a repaint is then enough to show a new pick or opened file. The view kind is
        // part of the test because the list and the gallery are separate widgets, and the one
        // being switched to may hold older sections.
        if (!(m_shownLines == shown)) {
            view->setSections(m_sections, folds);
            m_shownLines = shown;
        } else {
            view->viewport()->update();
        }
        m_views->setCurrentWidget(showGallery ? m_galleryBox : static_cast<QWidget*>(m_list));
        const bool titledAny = titled > 0;
        // The rail needs somewhere to jump to, so it appears in the gallery alone, with titled
        // sections and at least two entries.
        m_rail->setVisible(showGallery && titledAny && m_jumps.size() >= 2);
        m_rail->setEntries(m_jumps);
        const db::LibraryMediaItem* opened = openedRow();
        if (opened) {
            // The panel is filled again only when a different file is opened, so picking or
            // folding leaves it undisturbed.
            if (m_details->fileId() != opened->id)
                m_details->show(*opened);
            m_detailsBox->show();
        } else {
            m_detailsBox->hide();
        }
        m_bodyStack->setCurrentWidget(m_content);
    } else if (const std::optional<QString> text = emptyBodyText(m_kind, kindRows, m_missingOnly, m_search)) {
        // Reached when the kind has no rows or the filter leaves none. A text from emptyBodyText()
        // is shown as it is; no text means the home videos empty view with its own explanation and
        // button.
        m_emptyText->setText(*text);
        m_bodyStack->setCurrentWidget(m_emptyText);
    } else {
        m_bodyStack->setCurrentWidget(m_homeVideosEmpty);
    }
    m_stack->setCurrentWidget(m_column);
    emit redrawn();
}

// Works from the current filter result and the selection without recomputing, so it can follow
// each selection change cheaply. It also runs from refresh(), since the picks in view change with
// the filter.
void HomeMediaPage::refreshSelectionRow()
{
    const int inView = m_selection->pickedInView();
    const int shown = int(m_filter->rows.size());
    m_selectAll->setEnabled(shown > 0);
    // Zero is tested first so that an empty view, 0 picked of 0 shown, reads as unchecked and not
    // as everything checked. With 3 rows shown, 2 picked gives the partial state and 3 gives
    // checked.
    m_selectAll->setCheckState(inView == 0 ? Qt::Unchecked : (inView == shown ? Qt::Checked : Qt::PartiallyChecked));
    m_pickedCount->setText(inView > 0 ? QString::number(inView) + QStringLiteral(" selected") : QString());
    m_pickActions->setVisible(inView > 0);
    const bool photos = m_kind == QLatin1String("Image");
    m_compare->setVisible(photos);
    // Comparing takes exactly two photos. The hint fills in for the disabled button: with 1 picked
    // it asks for one more, with 3 it asks for just two, and with 2 it is hidden.
    m_compare->setEnabled(inView == 2);
    if (m_organise)
        m_organise->setVisible(!photos);
    m_compareHint->setVisible(photos && inView != 2);
    m_compareHint->setText(inView > 2 ? QStringLiteral("Select just two photos to compare")
                                      : QStringLiteral("Select one more photo to compare"));
    if (m_convert) {
        // One convertible pick is enough to enable the button. convertSelected() leaves the others
        // out, so a mixed selection still works for the files it can handle.
        bool convertible = false;
        for (const db::LibraryMediaItem& row : pickedInView())
            convertible = convertible || kConvertible.contains(row.extension.toLower().remove(u'.'));
        m_convert->setVisible(photos);
        m_convert->setEnabled(convertible);
    }
}

// Changing kind closes the details and drops the missing filter, since both belonged to the files
// of the earlier kind. The search text and the sort order are kept.
void HomeMediaPage::chooseKind(const QString& kind)
{
    m_kind = kind;
    m_opened.reset();
    m_missingOnly = false;
    refresh();
}

void HomeMediaPage::setSearch(const QString& text)
{
    if (text == m_search)
        return;
    // The field is set before the box. When code calls this with "cat", the box sends textChanged,
    // the nested call finds "cat" already stored and returns, and one refresh follows. Setting the
    // box first would run the nested call in full and refresh twice.
    m_search = text;
    if (m_searchBox->text() != text)
        m_searchBox->setText(text);
    refresh();
}

void HomeMediaPage::chooseSort(HomeMediaSort sort)
{
    m_sort = sort;
    refresh();
}

void HomeMediaPage::setMissingOnly(bool on)
{
    m_missingOnly = on;
    m_opened.reset();
    refresh();
}

void HomeMediaPage::toggleView()
{
    m_settings->toggleGallery(m_kind);
}

void HomeMediaPage::chooseGrouping(HomeMediaGroup grouping)
{
    m_settings->setGrouping(m_kind, grouping);
}

// Passes the keys of the titled sections now shown as the complete fold set for this kind and
// grouping. expandAll() passes an empty set in the same way. The redraw comes from the settings'
// changed signal.
void HomeMediaPage::collapseAll()
{
    QSet<QString> keys;
    for (const HomeMediaSection& s : m_sections)
        if (!s.title.isEmpty())
            keys.insert(s.key);
    m_settings->setFolded(m_kind, grouping(), keys);
}

void HomeMediaPage::expandAll()
{
    m_settings->setFolded(m_kind, grouping(), {});
}

void HomeMediaPage::toggleFold(const QString& key)
{
    m_settings->toggleFold(m_kind, grouping(), key);
}

void HomeMediaPage::openDetails(const db::LibraryMediaItem& file)
{
    m_opened = file.id;
    refresh();
}

void HomeMediaPage::closeDetails()
{
    m_opened.reset();
    refresh();
}

// Walks the filtered rows instead of the selection, so the result is in the filter's order and
// leaves out picks that the search or kind hides. The bulk actions use this list, so they act on
// files the filter lets through. The rows are copies and stay valid if new rows arrive while an
// action waits.
QList<db::LibraryMediaItem> HomeMediaPage::pickedInView() const
{
    QList<db::LibraryMediaItem> out;
    for (const db::LibraryMediaItem& row : m_filter->rows)
        if (m_selection->contains(row.filePath))
            out << row;
    return out;
}

// The picture route is asked first, so the viewer takes whatever PEL can show. An Image without a
// route gets a notice in place of a viewer, and what remains goes to the preview if that link
// exists.
void HomeMediaPage::openItem(const db::LibraryMediaItem& file)
{
    if (pictureRouteFor(file.mediaType, file.filePath) != PictureRoute::none) {
        showPictureViewer(this, pictureSources(), {{file.filePath, file.fileName}}, {file.filePath}, 0);
        return;
    }
    if (file.mediaType == QLatin1String("Image")) {
        NoticeBar* bar = ScreenNotices(this).notice(
            NoticeSeverity::Warning, QStringLiteral("This picture format cannot be shown in PEL yet"),
            file.fileName + QStringLiteral(" is a format PEL does not decode. Open folder shows it in your own "
                                           "viewer; the name, date and size still work here."));
        Q_UNUSED(bar);
        return;
    }
    if (m_links.preview)
        m_links.preview(this, file.filePath, file.fileName);
}

// Builds the menu for one file. It deletes itself on closing, so callers show it once and do not
// keep the pointer. The actions capture the file by value, because the row it came from may be
// replaced while the menu is open.
QMenu* HomeMediaPage::fileMenu(const db::LibraryMediaItem& file)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    addSelectionCopyEntries(menu);
    const bool video = file.mediaType == QLatin1String("HomeVideo");
    if (video && m_links.preview)
        menu->addAction(QStringLiteral("Preview"), this, [this, file] { openItem(file); });
    menu->addAction(QStringLiteral("Open folder"), this, [this, file] { openFolderOf(file.filePath); });
    // Sending, fixing as a show or movie and putting back are offered for home videos alone, and
    // each needs its link. The callables are copied so that the actions do not depend on m_links
    // when they run.
    if (video) {
        if (m_links.sendToSortbay)
            menu->addAction(QStringLiteral("Send to Sortbay"), this, [this, file] { sendToSortbay({file.filePath}); });
        if (m_links.fixAsShowOrMovie) {
            const auto fix = m_links.fixAsShowOrMovie;
            QPointer<HomeMediaPage> self(this);
            menu->addAction(QStringLiteral("This is a TV show / movie…"), this, [fix, self, file] {
                if (self)
                    fix(self, {file});
            });
        }
        if (m_links.putBack) {
            const auto putBack = m_links.putBack;
            QPointer<HomeMediaPage> self(this);
            menu->addAction(QStringLiteral("Put back in TV Shows / Movies"), this,
                            [putBack, self, file] { putBack(self, {file.id}); });
        }
    }
    menu->addAction(QStringLiteral("Remove or delete…"), this, [this, file] { removeOrDeleteFile(file); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Copy path"), this, [this, file] { copyPath(file); });
    return menu;
}

// Like fileMenu(), but for all files of one section. Ids and paths are gathered now and captured
// by value, so the actions cover the files the section had when the menu opened, whatever a later
// refresh does to it.
QMenu* HomeMediaPage::folderMenu(const HomeMediaSection& section)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    addSelectionCopyEntries(menu);
    // Holds the number and the closing bracket; the labels end with the opening one. For 12 files
    // the entry reads "Send all to Sortbay (12)".
    const QString n = QString::number(section.files.size()) + u')';
    QList<qint64> ids;
    QStringList paths;
    for (const db::LibraryMediaItem& f : section.files) {
        ids << f.id;
        paths << f.filePath;
    }
    if (m_links.fixAsShowOrMovie) {
        const auto fix = m_links.fixAsShowOrMovie;
        QPointer<HomeMediaPage> self(this);
        const QList<db::LibraryMediaItem> files = section.files;
        menu->addAction(QStringLiteral("This is a TV show / movie… (") + n, this, [fix, self, files] {
            if (self)
                fix(self, files);
        });
    }
    if (m_links.putBack) {
        const auto putBack = m_links.putBack;
        QPointer<HomeMediaPage> self(this);
        menu->addAction(QStringLiteral("Put back in TV Shows / Movies (") + n, this,
                        [putBack, self, ids] { putBack(self, ids); });
    }
    // The folder is found through its first file. An empty section gives an empty path here, as
    // first() must not be called on an empty list.
    const QString first = section.files.isEmpty() ? QString() : section.files.first().filePath;
    menu->addAction(QStringLiteral("Open folder"), this, [this, first] { openFolderOf(first); });
    if (m_links.sendToSortbay)
        menu->addAction(QStringLiteral("Send all to Sortbay (") + n, this, [this, paths] { sendToSortbay(paths); });
    return menu;
}

void HomeMediaPage::showFileMenu(const db::LibraryMediaItem& file, const QPoint& globalPos)
{
    fileMenu(file)->popup(globalPos);
}

void HomeMediaPage::showFolderMenu(const HomeMediaSection& section, const QPoint& globalPos)
{
    folderMenu(section)->popup(globalPos);
}

// The path is taken by value because menu actions start this without waiting, and a reference
// could dangle once it suspends. A reveal link, when supplied, replaces the system file manager
// call. The page is tested after the wait, before the notice is put over it.
QCoro::Task<> HomeMediaPage::openFolderOf(QString path)
{
    QPointer<HomeMediaPage> self(this);
    bool opened = false;
    if (m_links.reveal) {
        opened = co_await m_links.reveal(path);
    } else {
        const RevealOptions options;
        opened = co_await revealInFileManager(path, options);
    }
    if (self && !opened)
        noteFolderNotOpened(self);
}

void HomeMediaPage::copyPath(const db::LibraryMediaItem& file)
{
    // Copies the path in the form the page shows, from homeMediaShownPath(), and not the stored
    // filePath.
    QApplication::clipboard()->setText(homeMediaShownPath(file));
    ScreenNotices(this).notice(NoticeSeverity::Success, QStringLiteral("Copied full path"));
}

void HomeMediaPage::sendToSortbay(QStringList paths)
{
    if (paths.isEmpty() || !m_links.sendToSortbay)
        return;
    // Deliberately not awaited: the send keeps its own copies of the callable and the paths and
    // goes on by itself, even if the page closes.
    sendPathsToSortbay(m_links.sendToSortbay, QPointer<HomeMediaPage>(this), std::move(paths));
}

QCoro::Task<> HomeMediaPage::removeOrDeleteFile(db::LibraryMediaItem file)
{
    if (!m_links.removeOrDelete)
        co_return;
    // The callable is copied into the coroutine, which keeps it alive through the wait even if the
    // page and its links are destroyed meanwhile. removeOrDeleteSelected() does the same.
    const auto flow = m_links.removeOrDelete;
    const QList<qint64> ids{file.id};
    co_await flow(this, ids, QStringLiteral("It leaves Home media."), file.fileName, homeMediaNoun(file.mediaType));
}

// Runs the remove flow once for all picks in view. The hint is singular or plural by their number,
// and the first file's name is passed along in both cases.
QCoro::Task<> HomeMediaPage::removeOrDeleteSelected()
{
    const QList<db::LibraryMediaItem> picks = pickedInView();
    if (picks.isEmpty() || !m_links.removeOrDelete)
        co_return;
    QPointer<HomeMediaPage> self(this);
    QList<qint64> ids;
    for (const db::LibraryMediaItem& row : picks)
        ids << row.id;
    const auto flow = m_links.removeOrDelete;
    const QString hint =
        picks.size() == 1 ? QStringLiteral("It leaves Home media.") : QStringLiteral("They leave Home media.");
    const bool done = co_await flow(this, ids, hint, picks.first().fileName, homeMediaNoun(m_kind));
    // The selection is cleared only after the flow reports that it was carried out, so cancelling
    // keeps the picks for another try. The page is tested first because it may have closed during
    // the wait.
    if (done && self)
        self->m_selection->clear();
}

// Checks the number again although the button is disabled for other counts, since the code below
// reads picks[0] and picks[1]. The picks are copies held across the wait, so a reload of the
// library cannot change them.
QCoro::Task<> HomeMediaPage::compareSelected()
{
    const QList<db::LibraryMediaItem> picks = pickedInView();
    if (picks.size() != 2)
        co_return;
    QPointer<HomeMediaPage> self(this);
    const std::optional<db::LibraryMediaItem> chosen =
        co_await showPhotoCompare(this, pictureSources(), picks[0], picks[1]);
    // No result means that neither photo is to go. Otherwise the chosen one passes through the
    // usual remove flow, which this page starts only if it still exists.
    if (!chosen || !self)
        co_return;
    co_await self->removeOrDeleteFile(*chosen);
}

// Collects the convertible picks, works out which notes apply and opens the dialog. If none of the
// picks can be converted, it returns without opening anything.
void HomeMediaPage::convertSelected()
{
    if (!m_links.photoConvert)
        return;
    QStringList paths;
    bool gif = false;
    bool alpha = false;
    for (const db::LibraryMediaItem& row : pickedInView()) {
        const QString ext = row.extension.toLower().remove(u'.');
        if (!kConvertible.contains(ext))
            continue;
        paths << row.filePath;
        gif = gif || ext == QLatin1String("gif");
        // Judged by extension alone, without opening the files, so the transparency note can
        // appear for a PNG that has no see-through areas. A GIF sets both flags and brings up both
        // notes; a selection of JPEGs brings up neither.
        alpha = alpha || ext == QLatin1String("png") || ext == QLatin1String("webp") || ext == QLatin1String("gif");
    }
    if (paths.isEmpty())
        return;
    QList<ConvertNote> notes;
    if (gif)
        notes << ConvertNote{QStringLiteral("An animated GIF converts its first frame."), false};
    if (alpha)
        notes << ConvertNote{QStringLiteral("Pictures with see-through areas get a white background as JPEG. Choose "
                                            "PNG, WebP or an icon to keep them see-through."),
                             true};
    // Not awaited, so this returns while the dialog is still open. The selection is left as it
    // was, whether or not a conversion starts.
    runConvertDialog(QPointer<HomeMediaPage>(this), m_links.photoConvert, std::move(paths), std::move(notes));
}

}  // namespace pel::home
