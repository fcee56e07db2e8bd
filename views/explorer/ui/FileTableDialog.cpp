// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/explorer/ui/FileTableDialog.h"

#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/UiScaleScope.h"
#include "core/work/PoolRun.h"
#include "views/library/ui/ItemDetailsPane.h"

#include <QHBoxLayout>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace pel::views {

namespace {

// Shows a fixed list of episode and film files in a dialog with a search box, a folder tree, a
// sortable table and a details pane. Sorting, searching and choosing a folder each copy the table
// model's FileTableView, change it and hand it back through setView; refresh then brings the tree,
// the buttons and the count in line. The model keeps its entries in one list and shows them
// through a list of indices that FileTableIndex works out for a view. A large table starts without
// that index: a pool job builds it, adopt installs it, and until then setView only stores the
// view.
struct FileTableColumn {
    const char* header;
    const char* key;
    int width;
};
// The position here is the column number that data and fileTableColumnWidth test by hand, so a
// moved or added column must be changed there too. The key is what a header click stores as the
// view's sort key and what headerData compares to place the arrow.
constexpr FileTableColumn kFileTableColumns[] = {
    {"Name", "name", 170},  {"Show", "showName", 110}, {"S/E", "seasonEp", 50}, {"Res", "resolution", 50},
    {"Codec", "codec", 55}, {"Size", "size", 55},      {"Date", "date", 70}};
constexpr int kFileTableColumnCount = int(std::size(kFileTableColumns));

// Asks the current theme at each call, so a repaint picks up a changed theme.
QColor tableThemeColour(ColorF (AppPalette::*role)() const)
{
    return toQColor((KitTheme::current().palette().*role)());
}

// A folder row: indented by depth, a chevron where it has sub-folders, its
// icon, its name (bold when chosen) and its count.
class FolderTreeRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index) const override
    {
        // The expanded and selected state is on FolderTreeModel itself, not behind roles, so with
        // a different model, a proxy included, the row stays blank.
        const auto* model = qobject_cast<const FolderTreeModel*>(index.model());
        if (!model)
            return;
        const FolderTreeRow& r = model->row(index.row());
        const QString& chosen = model->selected();
        const bool selected = chosen == r.path;
        // The added slash keeps the match to whole folder names. With "/tv/Show/S1" chosen, the
        // rows "/tv" and "/tv/Show" take the accent colour, but "/tv/Sh" does not.
        const bool onPath = selected || chosen.startsWith(r.path + QLatin1Char('/'));
        p->save();
        if (selected) {
            QColor tint = tableThemeColour(&AppPalette::accentColor);
            tint.setAlphaF(0.12);
            p->fillRect(o.rect, tint);
        }
        const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        const QColor muted = tableThemeColour(&AppPalette::mutedTextColor);
        const QColor ink =
            onPath ? tableThemeColour(&AppPalette::accentColor) : tableThemeColour(&AppPalette::primaryTextColor);
        // Each level indents by 14 pixels. At depth 2 in a row that starts at 0, the chevron is at
        // 34, the icon at 48 and the label at 68.
        int x = o.rect.left() + 6 + r.depth * 14;
        const int cy = o.rect.center().y();
        if (r.hasChildren)
            p->drawPixmap(QRect(x, cy - 5, 10, 10),
                          kitIconPixmap(model->isExpanded(r.path) ? QStringLiteral("chevron-down")
                                                                  : QStringLiteral("chevron-right"),
                                        muted, 10, dpr));
        // The chevron's place is skipped even when none is drawn, so that icons of one depth line
        // up.
        x += 14;
        p->drawPixmap(QRect(x, cy - 7, 14, 14), kitIconPixmap(folderTreeRowIcon(r), ink, 14, dpr));
        x += 20;
        const QString count = QString::number(r.count);
        const QFontMetrics fm(o.font);
        // The 8 spare pixels are split by the drawing below: 4 stay free at the right edge and 4
        // separate the count from the label.
        const int countWidth = fm.horizontalAdvance(count) + 8;
        QFont label = o.font;
        label.setBold(selected);
        p->setFont(label);
        p->setPen(ink);
        // What is left between icon and count. With the right edge at 219, a countWidth of 22 and
        // x at 68, the label gets 129 pixels and is elided beyond that, measured in its own font
        // because bold runs wider.
        const int room = o.rect.right() - countWidth - x;
        p->drawText(QRect(x, o.rect.top(), room, o.rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(label).elidedText(r.label, Qt::ElideRight, room));
        p->setFont(o.font);
        p->setPen(muted);
        p->drawText(QRect(o.rect.right() - countWidth, o.rect.top(), countWidth - 4, o.rect.height()),
                    Qt::AlignVCenter | Qt::AlignRight, count);
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex&) const override
    {
        return {200, QFontMetrics(o.font).height() + 10};
    }
};

}  // namespace

QString folderTreeRowIcon(const FolderTreeRow& row)
{
    return row.hasChildren ? QStringLiteral("folder") : QStringLiteral("file");
}

// Gives 0 for a column outside the table. For column 2, a sample text 45 pixels wide gives 57,
// which beats the listed 50; one of 36 gives 48, so 50 stays.
int fileTableColumnWidth(int column, const QFontMetrics& metrics)
{
    if (column < 0 || column >= kFileTableColumnCount)
        return 0;
    // A season and episode are never cut: at larger fonts the column grows
    // to hold the widest one with the cell's own margins.
    if (column == 2)
        return std::max(kFileTableColumns[column].width, metrics.horizontalAdvance(QStringLiteral("S00E00")) + 12);
    return kFileTableColumns[column].width;
}

// Named, not anonymous: coroutine frames hold it.
namespace file_table_detail {

// What the pool builds for a large table, for the view asked at the start.
struct FileTableBuild {
    QList<FileTableEntry> entries;
    // Null when the job stopped early; the receiver tests this before it adopts anything.
    std::unique_ptr<FileTableIndex> index;
    // Indices into entries, so the two must be handed over together.
    QList<int> shown;
};

}  // namespace file_table_detail
using file_table_detail::FileTableBuild;

// Builds everything before returning when there are at most kBuildAtOnce files: 12000 episodes and
// 8000 films still qualify, one more file goes to the pool.
FileTableModel::FileTableModel(const QList<db::LibraryEpisode>& episodes, const QList<db::LibraryMovie>& films,
                               QObject* parent)
    : QAbstractTableModel(parent), m_fileCount(int(episodes.size() + films.size()))
{
    if (m_fileCount <= kBuildAtOnce) {
        QList<FileTableEntry> entries = fileTableEntries(episodes, films);
        auto index = std::make_unique<FileTableIndex>(entries);
        QList<int> shown = index->visible(m_view);
        // This emits loaded while the model is still being constructed, before an owner can
        // connect to it. An owner must therefore check isLoaded or refresh itself once after
        // construction.
        adopt(std::move(entries), std::move(index), std::move(shown), m_view);
        return;
    }
    // The opening order is by name: its first screenful is what a user sees
    // while the pool builds the rest.
    m_entries = firstFileTableEntriesByName(episodes, films, kOpeningRows);
    // The opening entries are already in order, so row i is entry i. The list is still needed,
    // because rowCount and entryAt go through m_shown.
    for (int i = 0; i < int(m_entries.size()); ++i)
        m_shown << i;
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine frame, while captures would stay in the lambda object, which is gone when the
    // constructor returns.
    auto run = [](QPointer<FileTableModel> self, QList<db::LibraryEpisode> episodes, QList<db::LibraryMovie> films,
                  std::shared_ptr<std::atomic<bool>> abandoned, FileTableView view) -> QCoro::Task<> {
        // The job runs on another thread and so holds its own copies and never touches the model.
        // The stop flag is shared, which lets it outlive the model.
        std::function<std::shared_ptr<FileTableBuild>()> job = [episodes, films, abandoned, view] {
            // The build owns a unique_ptr and cannot be copied; a shared pointer to it can be
            // passed around freely.
            auto out = std::make_shared<FileTableBuild>();
            out->entries = fileTableEntries(episodes, films);
            // The flag is looked at between the costly steps, so a closed table costs at most the
            // step under way.
            if (*abandoned)
                return out;
            out->index = std::make_unique<FileTableIndex>(out->entries);
            if (*abandoned)
                return out;
            out->shown = out->index->visible(view);
            return out;
        };
        std::shared_ptr<FileTableBuild> built;
        try {
            built = co_await runInPool(std::move(job));
        } catch (const std::exception&) {
        }
        // The model may have been destroyed during the wait, built is null after an exception, and
        // the index is null after an early stop. In each case the rows stay untouched.
        if (!self || !built || !built->index)
            co_return;
        self->adopt(std::move(built->entries), std::move(built->index), std::move(built->shown), view);
    };
    // The task is not kept: its result comes back through adopt and the loaded signal. QCoro
    // starts a task at once, so the job is already on its way when the constructor ends.
    run(QPointer<FileTableModel>(this), episodes, films, m_abandoned, m_view);
}

// Tells a running job to stop at its next check. The coroutine finds its QPointer cleared when it
// resumes.
FileTableModel::~FileTableModel()
{
    *m_abandoned = true;
}

// Swaps entries, index and rows inside one reset, because the row indices mean something only for
// the entries they were made from. The signal comes after the reset, when listeners can already
// read the new rows.
void FileTableModel::adopt(QList<FileTableEntry> entries, std::unique_ptr<FileTableIndex> index, QList<int> shown,
                           const FileTableView& builtFor)
{
    beginResetModel();
    m_entries = std::move(entries);
    m_index = std::move(index);
    // A view chosen while the table loaded is the one shown.
    const bool sameView = builtFor.sortKey == m_view.sortKey && builtFor.ascending == m_view.ascending &&
                          builtFor.selectedFolder == m_view.selectedFolder && builtFor.query == m_view.query;
    // If the user clicked the Size header during loading, the list made for the earlier sort key
    // is dropped and the rows are worked out again here.
    m_shown = sameView ? std::move(shown) : m_index->visible(m_view);
    endResetModel();
    emit loaded();
}

void FileTableModel::setView(const FileTableView& view)
{
    // Without an index the opening rows cannot be sorted or filtered, so only the header changes,
    // to move the arrow. adopt applies the stored view later.
    if (!m_index) {
        m_view = view;
        emit headerDataChanged(Qt::Horizontal, 0, kFileTableColumnCount - 1);
        return;
    }
    // A new view can change both the number and the order of rows, hence a full reset, which also
    // clears the table's selection.
    beginResetModel();
    m_view = view;
    m_shown = m_index->visible(m_view);
    endResetModel();
    emit headerDataChanged(Qt::Horizontal, 0, kFileTableColumnCount - 1);
}

QList<FolderTreeRow> FileTableModel::folderTree(const QString& query)
{
    return m_index ? m_index->folderTree(query) : QList<FolderTreeRow>();
}

int FileTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int FileTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kFileTableColumnCount;
}

QVariant FileTableModel::data(const QModelIndex& index, int role) const
{
    // entryAt subscripts two lists without a check of its own, so an index that is out of range or
    // from another model has to be turned away here.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FileTableEntry& e = entryAt(index.row());
    // The first two columns repeat their text as a tooltip, so a name cut off by the table can
    // still be read.
    if (role == Qt::DisplayRole || (role == Qt::ToolTipRole && index.column() <= 1)) {
        switch (index.column()) {
            case 0: return e.name;
            case 1: return e.showName;
            case 2: return e.seasonEpisode;
            case 3: return e.resolution;
            case 4: return e.codec;
            case 5: return formatTableFileSize(e.size);
            case 6: return fileTableDateText(e.addedAt);
        }
    }
    if (role == Qt::ForegroundRole) {
        if (index.column() == 1)
            return tableThemeColour(&AppPalette::secondaryTextColor);
        if (index.column() >= 5)
            return tableThemeColour(&AppPalette::mutedTextColor);
        return tableThemeColour(&AppPalette::primaryTextColor);
    }
    return {};
}

QVariant FileTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kFileTableColumnCount)
        return {};
    if (role == Qt::DisplayRole) {
        QString label = QString::fromLatin1(kFileTableColumns[section].header);
        // The arrow comes from the stored view, not from the rows, so it is right even while a
        // large table loads.
        if (m_view.sortKey == QLatin1String(kFileTableColumns[section].key))
            label += m_view.ascending ? QStringLiteral(" ▲") : QStringLiteral(" ▼");
        return label;
    }
    if (role == Qt::FontRole) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return {};
}

// Rows, open folders and selection change in one reset because the delegate reads all three to
// paint a single row.
void FolderTreeModel::setRows(QList<FolderTreeRow> rows, QSet<QString> expanded, QString selected)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_expanded = std::move(expanded);
    m_selected = std::move(selected);
    endResetModel();
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FolderTreeRow& r = m_rows[index.row()];
    switch (role) {
        case Qt::DisplayRole: return r.label;
        // The label can be elided in the narrow column; the tooltip gives the whole path.
        case Qt::ToolTipRole: return r.path;
        case FolderPathRole: return r.path;
        case FolderDepthRole: return r.depth;
        case FolderCountRole: return r.count;
        case FolderHasChildrenRole: return r.hasChildren;
        default: return {};
    }
}

FileTableDialog::FileTableDialog(const QString& title, const QList<db::LibraryEpisode>& episodes,
                                 const QList<db::LibraryMovie>& films, QWidget* parent)
    : QDialog(parent), m_model(new FileTableModel(episodes, films, this)), m_folders(new FolderTreeModel(this))
{
    setObjectName(QStringLiteral("file-table"));
    setWindowTitle(title);
    setMaximumSize(1050, 700);
    auto* outer = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.2);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    outer->addWidget(heading);
    auto* body = new QHBoxLayout;

    auto* folderColumn = new QVBoxLayout;
    m_all = new QPushButton(kitIcon(QStringLiteral("folder"), tableThemeColour(&AppPalette::accentColor)),
                            QStringLiteral("All folders"), this);
    m_all->setFlat(true);
    m_all->setStyleSheet(QStringLiteral("text-align: left;"));
    connect(m_all, &QPushButton::clicked, this, [this] { clearFolder(); });
    folderColumn->addWidget(m_all);
    m_folderList = new QListView(this);
    m_folderList->setObjectName(QStringLiteral("file-table-folders"));
    m_folderList->setModel(m_folders);
    // A view does not own its delegate, so the list is made its parent to have it deleted.
    m_folderList->setItemDelegate(new FolderTreeRowDelegate(m_folderList));
    m_folderList->setFrameShape(QFrame::NoFrame);
    connect(m_folderList, &QListView::clicked, this, [this](const QModelIndex& index) { chooseFolder(index.row()); });
    folderColumn->addWidget(m_folderList, 1);
    auto* folderHolder = new QWidget(this);
    folderHolder->setFixedWidth(220);
    folderHolder->setLayout(folderColumn);
    folderColumn->setContentsMargins(0, 0, 0, 0);
    body->addWidget(folderHolder);

    auto* main = new QVBoxLayout;
    auto* bar = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("file-table-search"));
    m_search->setPlaceholderText(QStringLiteral("Search files..."));
    m_search->setFixedWidth(240);
    // textEdited fires for typing but not for setText, so the text that setQuery writes into the
    // box does not come back here.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { setQuery(text); });
    bar->addWidget(m_search);
    bar->addStretch(1);
    m_clear = new KitButton(QStringLiteral("Clear filter"), KitButton::Kind::Standard, this);
    connect(m_clear, &QPushButton::clicked, this, [this] { clearFolder(); });
    bar->addWidget(m_clear);
    // The bar keeps its height when "Clear filter" comes and goes, so the
    // table does not jump under the pointer.
    m_search->setMinimumHeight(int(uiScaleOf(this).dimension(KitButton::kDesignHeight)));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("file-table-count"));
    bar->addWidget(m_count);
    main->addLayout(bar);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("file-table-rows"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->setAlternatingRowColors(true);
    m_table->setShowGrid(false);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    for (int c = 0; c < kFileTableColumnCount; ++c)
        m_table->setColumnWidth(c, fileTableColumnWidth(c, m_table->fontMetrics()));
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionsClickable(true);
    // The table's own sorting stays off. A click goes to sortBy, which changes the model's view
    // and leaves the ordering to the index.
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { sortBy(QString::fromLatin1(kFileTableColumns[section].key)); });
    main->addWidget(m_table, 1);
    body->addLayout(main, 1);
    m_details = new ItemDetailsPane(this);
    // Narrower in a small window, so that the dialog still fits one.
    m_details->setMinimumWidth(240);
    m_details->setMaximumWidth(340);
    m_details->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_details->hide();
    body->addWidget(m_details);
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex& index) { showDetails(index.row()); });
    outer->addLayout(body, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* close = new KitButton(QStringLiteral("Close"), KitButton::Kind::Standard, this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    actions->addWidget(close);
    outer->addLayout(actions);
    resize(1050, 700);
    // A small table is loaded already and its signal has passed, so this call fills the tree. For
    // a large one it shows the total, and the connection below does the rest.
    refresh(true);
    connect(m_model, &FileTableModel::loaded, this, [this] {
        // Without a value this differs from any query, so refresh builds the tree even when the
        // search is unchanged.
        m_treeQuery.reset();
        refresh(true);
    });
}

void FileTableDialog::showDetails(int row)
{
    // Also protects entryAt, which does not check its row.
    if (row < 0 || row >= m_model->rowCount())
        return;
    const FileTableEntry& e = m_model->entryAt(row);
    ItemDetails d;
    // The callback is kept beyond this call, so it holds a guarded pointer instead of a plain one.
    QPointer<ItemDetailsPane> pane(m_details);
    d.back = [pane] {
        if (pane)
            pane->hide();
    };
    d.backLabel = QStringLiteral("Back to the files");
    d.title = e.name;
    // An episode with a number reads like "Show · S01E02"; without one, or for a film, the show
    // name stands alone.
    if (!e.showName.isEmpty())
        d.note = e.isEpisode && !e.seasonEpisode.isEmpty() ? e.showName + QStringLiteral(" · ") + e.seasonEpisode
                                                           : e.showName;
    QStringList summary;
    // Empty parts are left out before joining, so a missing codec does not leave two separators in
    // a row.
    for (const QString& part : {e.resolution, e.codec, formatTableFileSize(e.size)})
        if (!part.isEmpty())
            summary << part;
    d.summary = summary.join(QStringLiteral(" · "));
    d.posterIcon = e.isEpisode ? QStringLiteral("home") : QStringLiteral("folder");
    d.posterWidth = 90;
    if (!e.resolution.isEmpty())
        d.facts.append({QStringLiteral("Resolution"), e.resolution});
    if (!e.codec.isEmpty())
        d.facts.append({QStringLiteral("Video codec"), e.codec});
    if (e.size > 0)
        d.facts.append({QStringLiteral("Size"), formatTableFileSize(e.size)});
    if (e.addedAt)
        d.facts.append({QStringLiteral("Added"), fileTableDateText(e.addedAt)});
    d.filePath = e.path;
    d.tracks = TrackInventory::decode(e.tracksJson);
    m_details->setDetails(std::move(d));
    m_details->show();
    // Escape then closes the pane, not the whole dialog.
    m_details->setFocus(Qt::OtherFocusReason);
}

// The same key flips the direction and a new key starts ascending: Size, Size, Name gives
// ascending, descending, ascending. Order does not affect the folder tree, so it is not rebuilt.
void FileTableDialog::sortBy(const QString& key)
{
    FileTableView v = m_model->view();
    if (v.sortKey == key) {
        v.ascending = !v.ascending;
    } else {
        v.sortKey = key;
        v.ascending = true;
    }
    m_model->setView(v);
    refresh(false);
}

void FileTableDialog::chooseFolder(int listedRow)
{
    if (listedRow < 0 || listedRow >= m_folders->rowCount())
        return;
    // A copy, because refresh replaces the model's rows and a reference into them would dangle.
    const FolderTreeRow r = m_folders->row(listedRow);
    FileTableView v = m_model->view();
    v.selectedFolder = r.path;
    // remove returns true when the folder was open, which closes it; otherwise the insert opens
    // it. A second click thus folds the row while it stays selected.
    if (r.hasChildren && !m_expanded.remove(r.path))
        m_expanded.insert(r.path);
    m_model->setView(v);
    refresh(false);
}

// Leaves m_expanded alone, so the tree keeps its open folders.
void FileTableDialog::clearFolder()
{
    FileTableView v = m_model->view();
    v.selectedFolder.clear();
    m_model->setView(v);
    refresh(false);
}

void FileTableDialog::setQuery(const QString& query)
{
    FileTableView v = m_model->view();
    v.query = query;
    m_model->setView(v);
    // When the call comes from typing the texts are equal, and skipping setText keeps the cursor
    // where it is.
    if (m_search->text() != query)
        m_search->setText(query);
    refresh(true);
}

// Brings the widgets around the table in line with the model's view; call it after setView. Pass
// true where the search may have changed, since the tree depends on it.
void FileTableDialog::refresh(bool rebuildTree)
{
    const FileTableView& v = m_model->view();
    // The tree over all entries is rebuilt only for a new search. Before the index exists
    // folderTree gives nothing, and remembering the query then would block the real build later.
    if (rebuildTree && m_treeQuery != v.query && m_model->isLoaded()) {
        m_tree = m_model->folderTree(v.query);
        m_treeQuery = v.query;
    }
    // Runs on every call, because opening or closing a folder changes which rows of the same tree
    // are listed.
    m_folders->setRows(listedFolderRows(m_tree, m_expanded), m_expanded, v.selectedFolder);
    QFont allFont = m_all->font();
    allFont.setBold(v.selectedFolder.isEmpty());
    m_all->setFont(allFont);
    m_all->setStyleSheet(
        v.selectedFolder.isEmpty()
            ? QStringLiteral("text-align: left; color: %1;").arg(tableThemeColour(&AppPalette::accentColor).name())
            : QStringLiteral("text-align: left;"));
    m_clear->setVisible(!v.selectedFolder.isEmpty());
    // While a large table loads, every file is still on its way to the rows.
    m_count->setText(QStringLiteral("%1 files").arg(m_model->isLoaded() ? m_model->rowCount() : m_model->fileCount()));
}

}  // namespace pel::views
