// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/organise/ui/FolderMapView.h"

#include "core/theme/ColorF.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pel {

namespace {

// Draws the library's folders as foldable rows under their root folders, with counts of name
// issues and damaged files. A refresh reads the model and then the damaged files through the
// callbacks in m_sources, stores each result and redraws after each. Clicks and the issues switch
// only change m_state. Every path ends in rebuild, which discards all rows and makes them anew
// from the stored model, error, damaged files and state, so a row widget holds no state worth
// keeping.
QString orgPlural(int n, const QString& word)
{
    return QString::number(n) + u' ' + word + (n == 1 ? QString() : QStringLiteral("s"));
}

// A row that reacts to a click anywhere on it.
class orgClickRow : public QWidget {
public:
    // An empty onClick makes a plain row: it keeps the normal cursor and ignores clicks.
    orgClickRow(std::function<void()> onClick, QWidget* parent) : QWidget(parent), m_click(std::move(onClick))
    {
        setAttribute(Qt::WA_Hover);
        if (m_click)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The callback may rebuild the list and detach this very row, so nothing of the row is
        // used after the call.
        if (m_click && e->button() == Qt::LeftButton)
            m_click();
    }

private:
    std::function<void()> m_click;
};

// The parent must not be null, as the plain badge takes its colour from the parent's palette. The
// colour is written into the style sheet as text, so it stays as it was when the badge was made
// until the next rebuild.
QLabel* orgBadge(const QString& text, bool warning, QWidget* parent)
{
    auto* b = new QLabel(text, parent);
    const QString ink = warning ? toQColor(NoticeBar::inkColor(NoticeSeverity::Warning)).name()
                                : parent->palette().color(QPalette::Highlight).name();
    b->setStyleSheet(
        QStringLiteral("QLabel { border: 1px solid %1; color: %1; border-radius: 8px; padding: 0 6px; }").arg(ink));
    return b;
}

}  // namespace

FolderMapView::FolderMapView(FolderMapSources sources, QWidget* parent) : QWidget(parent), m_sources(std::move(sources))
{
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    m_header = new QLabel(QStringLiteral("Reading the library…"), this);
    m_header->setObjectName(QStringLiteral("folder-map-header"));
    m_issuesOnly = new ToggleSwitch(QStringLiteral("Only folders with issues"), this);
    m_issuesOnly->setObjectName(QStringLiteral("folder-map-issues-only"));
    m_issuesOnly->setCheckable(true);
    m_issuesOnly->setChecked(true);
    // Connected after setChecked(true) on purpose: the slot ends in rebuild, which needs m_infoBar
    // and m_rows, and neither exists yet. The row filter therefore starts from
    // FolderMapViewState's own value, not from this switch.
    connect(m_issuesOnly, &QAbstractButton::toggled, this, [this](bool on) { setIssuesOnly(on); });
    auto* refreshButton = new KitButton(QStringLiteral("Refresh"), KitButton::Kind::Standard, this);
    connect(refreshButton, &QPushButton::clicked, this, [this] { refresh(); });
    top->addWidget(m_header, 1);
    top->addWidget(m_issuesOnly);
    top->addWidget(refreshButton);
    outer->addLayout(top);

    auto* open = new KitButton(QStringLiteral("Open Naming"), KitButton::Kind::Standard, this);
    connect(open, &QPushButton::clicked, this, [this] {
        if (m_sources.selectTab)
            m_sources.selectTab(1);
    });
    m_infoBar = new NoticeBar(NoticeSeverity::Info, QStringLiteral("Names have not been checked yet"),
                              QStringLiteral("Name issues appear here after the naming check. It runs after a scan; "
                                             "Naming can run it now."),
                              open, false, this);
    m_infoBar->setObjectName(QStringLiteral("folder-map-not-checked"));
    outer->addWidget(m_infoBar);

    auto* scroll = new QScrollArea(this);
    // The body follows the width of the viewport, so the labels with an Ignored width are cut to
    // fit instead of making the list scroll sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    m_rows = new QVBoxLayout(body);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    // Draws the progress ring first, as neither a model nor an error is held yet. Both calls can
    // emit rebuilt before the constructor returns, when no caller can be connected to it.
    rebuild();
    refresh();
}

void FolderMapView::refresh()
{
    // Each run carries its own number, and a newer refresh makes older runs stale. If run 4 is
    // still reading when run 5 starts, run 4 finds 5 in m_generation after its wait and ends
    // without touching the view.
    const int generation = ++m_generation;
    // The lambda captures nothing and gets the view as a parameter: parameters live in the
    // coroutine's frame, while captures would live in a closure that is gone once refresh returns.
    auto run = [](QPointer<FolderMapView> self, int generation) -> QCoro::Task<> {
        std::optional<FolderMapModel> model;
        std::optional<QString> error;
        try {
            if (self->m_sources.model)
                model = co_await self->m_sources.model();
            else
                model = FolderMapModel{};
        } catch (const std::exception& e) {
            // The local model stays empty on a failure, so the last one read is kept in m_model.
            error = QString::fromUtf8(e.what());
        }
        // The view may have been destroyed during the wait, so the pointer is tested before the
        // generation is read through it. The same test follows the second wait.
        if (!self || self->m_generation != generation)
            co_return;
        if (model)
            self->m_model = std::move(model);
        // Assigned on success too, which clears the error of an earlier failed run.
        self->m_error = error;
        self->rebuild();
        // Read second, so that the folders appear without waiting for it. A failure here is
        // dropped and leaves the list empty; the detail rows then still give the number of damaged
        // files from the model.
        QList<DamagedFile> damaged;
        try {
            if (self->m_sources.damaged)
                damaged = co_await self->m_sources.damaged();
        } catch (...) {
        }
        if (!self || self->m_generation != generation)
            co_return;
        self->m_damaged = damaged;
        self->rebuild();
    };
    run(QPointer<FolderMapView>(this), generation);
}

// Serves both the switch and the "Show every folder" button. When called from code with a new
// value, setChecked emits toggled and enters this method once more; that inner call finds the
// switch already in place, so the recursion stops there and the list is merely rebuilt twice.
void FolderMapView::setIssuesOnly(bool on)
{
    m_state.issuesOnly = on;
    if (m_issuesOnly->isChecked() != on)
        m_issuesOnly->setChecked(on);
    rebuild();
}

void FolderMapView::toggleRoot(int groupIndex)
{
    // remove tells whether the index was there: a first click on root 2 finds nothing and inserts
    // it, folding the root; the second removes it and opens the root again.
    if (!m_state.collapsedRoots.remove(groupIndex))
        m_state.collapsedRoots.insert(groupIndex);
    rebuild();
}

void FolderMapView::toggleFolder(const QString& path)
{
    // Works like toggleRoot, but the set holds the folders that are open, so a folder starts
    // closed. As m_state is not reset by a refresh, an open folder stays open under the same path.
    if (!m_state.expandedFolders.remove(path))
        m_state.expandedFolders.insert(path);
    rebuild();
}

QString FolderMapView::headerText() const
{
    return m_header->text();
}

// Must run on a fully built view, after m_rows and m_infoBar are set. It may be called from a
// click on one of the rows it removes.
void FolderMapView::rebuild()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A row may be the one whose click asked for this: it goes later.
            w->hide();
            // Detaching takes the old row out of the view's children at once, so a lookup by
            // object name cannot find it beside its successor.
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt passes the item to the caller, and the item does not own its widget, so the two
        // are released separately. The stretch at the end has no widget.
        delete item;
    }
    // Without a reportHeld callback the bar stays hidden, since nothing can tell whether the names
    // were checked.
    m_infoBar->setVisible(m_sources.reportHeld && !m_sources.reportHeld());
    // The sums run over the whole model, not the rows shown, so folding or filtering leaves the
    // header alone. One name issue and no damage read "1 name issue · 0 damaged files". Until a
    // model is held, the header keeps its starting text.
    if (m_model) {
        int issues = 0;
        int damaged = 0;
        for (const auto& g : m_model->groups)
            for (const auto& f : g.folders) {
                issues += f.nameIssueCount;
                damaged += f.damagedCount;
            }
        m_header->setText(orgPlural(issues, QStringLiteral("name issue")) + QStringLiteral(" · ") +
                          orgPlural(damaged, QStringLiteral("damaged file")));
    }
    // The order of these cases matters: an error hides the rows even if an older model is still
    // held, and a missing model without an error means that the first read is still running.
    if (m_error) {
        m_rows->addWidget(new QLabel(QStringLiteral("Could not read the library: ") + *m_error, this));
    } else if (!m_model) {
        m_rows->addWidget(new ProgressRing(this), 0, Qt::AlignHCenter);
    } else if (m_model->groups.isEmpty()) {
        auto* empty = new EmptyStateView(QStringLiteral("folder"), QStringLiteral("No library files yet"),
                                         QStringLiteral("Folders appear here once a library scan has added files."),
                                         nullptr, this);
        empty->setObjectName(QStringLiteral("folder-map-empty"));
        m_rows->addWidget(empty);
    } else {
        const QList<FolderMapRow> rows = buildFolderMapRows(*m_model, m_state);
        // The model has groups, but the current state leaves no row to show. The button turns the
        // filter off through setIssuesOnly, which also moves the switch.
        if (rows.isEmpty()) {
            auto* all = new KitButton(QStringLiteral("Show every folder"), KitButton::Kind::Standard, this);
            all->setObjectName(QStringLiteral("folder-map-show-all"));
            connect(all, &QPushButton::clicked, this, [this] { setIssuesOnly(false); });
            auto* empty = new EmptyStateView(
                QStringLiteral("folder"), QStringLiteral("No folder has a name issue or a damaged file"),
                QStringLiteral("Every folder is listed when \"Only folders with issues\" is off."), all, this);
            empty->setObjectName(QStringLiteral("folder-map-no-issues"));
            m_rows->addWidget(empty);
        }
        for (const FolderMapRow& row : rows) {
            // The last branch takes the detail row for granted: a further alternative in
            // FolderMapRow would make std::get throw std::bad_variant_access until it has a branch
            // here.
            if (const auto* r = std::get_if<FolderMapRootRow>(&row))
                m_rows->addWidget(rootRow(*r));
            else if (const auto* f = std::get_if<FolderMapFolderRow>(&row))
                m_rows->addWidget(folderRow(f->folder));
            else
                m_rows->addWidget(detailRow(std::get<FolderMapDetailRow>(row).folder));
        }
    }
    // Keeps a short list at the top of the scroll area.
    m_rows->addStretch(1);
    // Sent once the rows are in place. A refresh can send it twice, after the model and after the
    // damaged files.
    emit rebuilt();
}

QWidget* FolderMapView::rootRow(const FolderMapRootRow& row)
{
    // Copied for the click, as the row itself belongs to a list that ends with rebuild.
    const int index = row.groupIndex;
    auto* w = new orgClickRow([this, index] { toggleRoot(index); }, this);
    w->setObjectName(QStringLiteral("folder-map-root-") + QString::number(index));
    auto* l = new QHBoxLayout(w);
    l->addWidget(new QLabel(m_state.collapsedRoots.contains(index) ? QStringLiteral("▸") : QStringLiteral("▾"), w));
    auto* title = new QLabel(row.group.root.value_or(QStringLiteral("Outside your library folders")), w);
    QFont f = title->font();
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    l->addWidget(title);
    l->addWidget(new QLabel(orgPlural(row.visibleFolders, QStringLiteral("folder")), w));
    int issues = 0;
    int damaged = 0;
    // The badges count every folder of the group, while the label before them counts the visible
    // ones: folders with 3 and 2 name issues give "5 names" even when the root is folded.
    for (const auto& folder : row.group.folders) {
        issues += folder.nameIssueCount;
        damaged += folder.damagedCount;
    }
    if (issues > 0)
        l->addWidget(orgBadge(QString::number(issues) + QStringLiteral(" names"), false, w));
    if (damaged > 0)
        l->addWidget(orgBadge(QString::number(damaged) + QStringLiteral(" damaged"), true, w));
    l->addStretch(1);
    return w;
}

QWidget* FolderMapView::folderRow(const FolderMapFolder& folder)
{
    const QString path = folder.path;
    // Only a folder with issues has details to open, so the others get an empty callback and no
    // triangle.
    auto* w = new orgClickRow(
        folder.hasIssues() ? std::function<void()>([this, path] { toggleFolder(path); }) : std::function<void()>(),
        this);
    w->setObjectName(QStringLiteral("folder-map-folder-") + path);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(24, 2, 8, 2);
    if (folder.hasIssues())
        l->addWidget(new QLabel(m_state.expandedFolders.contains(path) ? QStringLiteral("▾") : QStringLiteral("▸"), w));
    auto* title =
        new QLabel(folder.relativePath.isEmpty() ? QStringLiteral("(top of this folder)") : folder.relativePath, w);
    title->setToolTip(path);
    title->setMinimumWidth(40);
    // An Ignored width lets a long path shrink with the window, down to the 40 pixels set above;
    // the tooltip still gives the full path.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->addWidget(title, 1);
    l->addWidget(new QLabel(orgPlural(folder.fileCount, QStringLiteral("file")), w));
    if (folder.nameIssueCount > 0) {
        auto* names = new KitButton(QString::number(folder.nameIssueCount) + QStringLiteral(" names"),
                                    KitButton::Kind::Standard, w);
        names->setObjectName(QStringLiteral("folder-map-names-") + path);
        names->setToolTip(QStringLiteral("Open these in Naming"));
        connect(names, &QPushButton::clicked, this, [this] {
            if (m_sources.selectTab)
                m_sources.selectTab(1);
        });
        l->addWidget(names);
    }
    if (folder.damagedCount > 0) {
        auto* damaged = new KitButton(QString::number(folder.damagedCount) + QStringLiteral(" damaged"),
                                      KitButton::Kind::Standard, w);
        damaged->setObjectName(QStringLiteral("folder-map-damaged-") + path);
        damaged->setToolTip(QStringLiteral("Open these in File integrity"));
        connect(damaged, &QPushButton::clicked, this, [this] {
            if (m_sources.selectTab)
                m_sources.selectTab(2);
        });
        l->addWidget(damaged);
    }
    auto* organise = new KitButton(QStringLiteral("Organize…"), KitButton::Kind::Standard, w);
    organise->setObjectName(QStringLiteral("folder-map-organize-") + path);
    organise->setToolTip(
        QStringLiteral("Move these files into folders by show, genre or year. Every move is shown "
                       "before anything happens."));
    organise->setEnabled(folder.fileCount >= 1);
    // Without a way to organise, the button would promise what it cannot do.
    organise->setVisible(bool(m_sources.organiseFolder));
    connect(organise, &QPushButton::clicked, this, [this, path] {
        if (!m_sources.organiseFolder)
            return;
        auto run = [](QPointer<FolderMapView> self, QString path) -> QCoro::Task<> {
            // A copy, so that the function outlives the view if that is closed while the task
            // runs.
            const auto organise = self->m_sources.organiseFolder;
            co_await organise(self.data(), path);
            // The task reports no result, so the library is read again whether or not a file was
            // moved.
            if (self)
                self->refresh();
        };
        run(QPointer<FolderMapView>(this), path);
    });
    l->addWidget(organise);
    return w;
}

QWidget* FolderMapView::detailRow(const FolderMapFolder& folder)
{
    auto* w = new QWidget(this);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(56, 0, 8, 4);
    // Both sides of the comparisons below go through canonicalFolderKey; a raw path must not be
    // compared with a key.
    const QString key = canonicalFolderKey(folder.path);
    auto line = [w, l](const QString& text, bool warning) {
        auto* label = new QLabel(text, w);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        if (warning) {
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, toQColor(NoticeBar::inkColor(NoticeSeverity::Warning)));
            label->setPalette(p);
        }
        l->addWidget(label);
    };
    int names = 0;
    int more = 0;
    if (m_sources.nameIssues)
        for (const auto& d : m_sources.nameIssues()) {
            if (canonicalFolderKey(parentFolderOf(d.filePath)) != key)
                continue;
            // Counts every match but prints 20: with 23 issues the last three only raise `more`,
            // giving "and 3 more in Naming".
            if (names++ < 20)
                line(d.currentFileName + QStringLiteral("  →  ") + d.expectedFileName, false);
            else
                ++more;
        }
    if (more > 0)
        line(QStringLiteral("and ") + QString::number(more) + QStringLiteral(" more in Naming"), false);
    int shown = 0;
    for (const auto& d : m_damaged) {
        // Past 20 lines the rest is skipped without counting, because the remainder comes from the
        // model's own count below.
        if (canonicalFolderKey(parentFolderOf(d.filePath)) != key || shown >= 20)
            continue;
        ++shown;
        // A blank detail falls back to the status, so the line has more than the file name to say.
        line(d.fileName + QStringLiteral(": ") +
                 (d.integrityDetail.trimmed().isEmpty() ? d.integrityStatus : d.integrityDetail.trimmed()),
             true);
    }
    // With damagedCount 25 and 20 lines shown, this says 5 more. If the list of damaged files is
    // empty, it says all 25.
    if (folder.damagedCount > shown)
        line(QStringLiteral("and ") + QString::number(folder.damagedCount - shown) +
                 QStringLiteral(" more in File integrity"),
             true);
    return w;
}

}  // namespace pel
