// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/settings/ui/LibraryRootsPage.h"

#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "database/access/TableWatch.h"
#include "library/storage/StorageProbe.h"
#include "library/vestibra/LibraryRootTexts.h"
#include "library/vestibra/VtbController.h"
#include "views/roots/ui/LibraryRootAdding.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pel {

namespace {

// Builds the Library settings page and keeps its list of roots in step with the database. A table
// watch delivers rows to setRoots, and rebuild recreates the list from m_roots and m_removing.
// Adding and removing are coroutines that wait for dialogs and the controller, so they check that
// the page still exists before touching it again. Adding does not edit the list itself: new rows
// arrive through the watch. Removing marks the root in m_removing while it runs, which swaps that
// row's button for a progress ring.
QLabel* rootsPageLabel(const QString& text, double points, TextTone tone, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    styleLabel(label, points, tone);
    return label;
}

}  // namespace

// Lays out the static sections first, then shows the loading ring and starts the watch. Several
// links are optional, and each is tested before it is called.
LibraryRootsPage::LibraryRootsPage(LibraryRootsPageLinks links, WatchfoldersDialogMaker makeWatchfoldersDialog,
                                   QWidget* parent)
    : QWidget(parent), m_links(std::move(links)), m_makeWatchfoldersDialog(std::move(makeWatchfoldersDialog))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->addWidget(new SettingsPageHeader(QStringLiteral("Library"),
                                             QStringLiteral("Roots that PEL scans, plus auto-import watchfolders."),
                                             QStringLiteral("folder"), content));

    auto* roots = new SettingsSection(QStringLiteral("Library roots"), content);
    roots->addWidget(rootsPageLabel(
        QStringLiteral("Each root is a folder PEL treats as a managed library. PEL only renames, moves or deletes "
                       "files inside one of these roots. Adding a root starts its scan straight away; the banner "
                       "below shows its progress. To change what a root holds (TV shows, Movies, Home media or "
                       "Mixed), use Vestibra → Library roots (the folder-list icon at the top right). Files and "
                       "shows you removed with \"Remove and ignore\" are listed under Scan exclusions on that page, "
                       "each saying whether it is a file or a folder and when it was added; take one off the list "
                       "and the next scan brings it back."),
        10.5, TextTone::Secondary, roots));
    // Holds only the replaceable part of the section. clearList empties this widget's layout, so
    // the intro text, the add button and the banner stay in place when the rows change.
    m_list = new QWidget(roots);
    m_list->setObjectName(QStringLiteral("rootsList"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    roots->addWidget(m_list);
    m_add = new KitButton(QStringLiteral("Add library root"), KitButton::Kind::Accent, roots);
    m_add->setObjectName(QStringLiteral("addLibraryRootButton"));
    // The returned task is not kept: the coroutine goes on by itself after the click handler
    // returns, which is why it guards against the page's destruction.
    connect(m_add, &QPushButton::clicked, this, [this] { addLibraryRootFromSettings(); });
    roots->body()->addWidget(m_add, 0, Qt::AlignLeft);
    // "The banner below shows its progress": the scans the add starts.
    if (m_links.indexingBanner)
        if (QWidget* banner = m_links.indexingBanner(12, roots))
            roots->addWidget(banner);
    column->addWidget(roots);
    if (m_links.viewSections)
        for (QWidget* section : m_links.viewSections())
            column->addWidget(section);

    auto* watch = new SettingsSection(QStringLiteral("Watchfolders"), content);
    watch->addWidget(rootsPageLabel(
        QStringLiteral("Watchfolders auto-import files dropped into a configured directory. Each watchfolder has its "
                       "own naming preset, target library, and post-import destination. The full editor lives in "
                       "Vestibra — this button opens it as a dialog so you don't have to navigate away from "
                       "Settings."),
        10.5, TextTone::Secondary, watch));
    auto* manage = new KitButton(QStringLiteral("Manage watchfolders"), KitButton::Kind::Standard, watch);
    manage->setObjectName(QStringLiteral("manageWatchfoldersButton"));
    connect(manage, &QPushButton::clicked, this, [this] { openWatchfolders(); });
    watch->body()->addWidget(manage, 0, Qt::AlignLeft);
    column->addWidget(watch);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // Comes before the watch is started, so the ring cannot replace rows or an error that have
    // already arrived.
    showLoading();
    if (m_links.controller) {
        m_watched = std::make_unique<db::WatchedRows<db::LibraryRoot>>(m_links.controller->database());
        connect(&m_watched->watch(), &db::TableWatch::loaded, this, [this] { setRoots(m_watched->rows()); });
        connect(&m_watched->watch(), &db::TableWatch::loadFailed, this,
                [this](const QString& error) { showFailure(error); });
        // Started only after both signals are connected, so neither a quick result nor a quick
        // failure can be missed.
        m_watched->start();
    }
}

// Defined here, where the included TableWatch.h is available, because destroying a unique_ptr
// needs the complete type it points to.
LibraryRootsPage::~LibraryRootsPage() = default;

// Cuts the ISO text after the minutes and swaps the T for a space: local time 2024-03-05T14:07:09
// becomes "last scan: 2024-03-05 14:07". A missing or invalid date reads "never scanned".
QString LibraryRootsPage::scanLine(const std::optional<QDateTime>& lastScan)
{
    if (!lastScan || !lastScan->isValid())
        return QStringLiteral("never scanned");
    return QStringLiteral("last scan: ") +
           lastScan->toLocalTime().toString(Qt::ISODate).left(16).replace(QLatin1Char('T'), QLatin1Char(' '));
}

void LibraryRootsPage::clearList()
{
    // takeAt passes ownership of the layout item to the caller, and deleting the item does not
    // delete its widget, so both are released here. deleteLater waits for the event loop, which
    // keeps a widget alive while one of its own signals is still being handled.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The map points at the widgets just scheduled for deletion, so it must be emptied together
    // with the layout.
    m_rows.clear();
}

void LibraryRootsPage::showLoading()
{
    clearList();
    auto* ring = new ProgressRing(m_list);
    ring->setObjectName(QStringLiteral("rootsLoading"));
    m_listLayout->addWidget(ring, 0, Qt::AlignLeft);
}

// Replaces only what is displayed. m_roots keeps the last rows that loaded, and the next
// successful load puts a list back.
void LibraryRootsPage::showFailure(const QString& error)
{
    clearList();
    auto* label =
        rootsPageLabel(QStringLiteral("Could not load your library folders: ") + error, 10.5, TextTone::Error, m_list);
    label->setObjectName(QStringLiteral("rootsFailure"));
    m_listLayout->addWidget(label);
}

void LibraryRootsPage::setRoots(QList<db::LibraryRoot> roots)
{
    m_roots = std::move(roots);
    rebuild();
}

// Also called without new rows, whenever m_removing changes, so it must work from the stored
// m_roots alone.
void LibraryRootsPage::rebuild()
{
    clearList();
    if (m_roots.isEmpty()) {
        auto* empty = new EmptyStateView(QStringLiteral("folder"), QStringLiteral("No library roots configured yet."),
                                         QStringLiteral("Pick a type and folder below to start scanning your media "
                                                        "into Vestibra."),
                                         nullptr, m_list);
        empty->setObjectName(QStringLiteral("rootsEmpty"));
        m_listLayout->addWidget(empty);
        return;
    }
    for (const db::LibraryRoot& root : std::as_const(m_roots)) {
        QWidget* row = buildRootRow(root);
        m_listLayout->addWidget(row);
        m_rows.insert(root.id, row);
    }
}

// Builds one row from the root's current data and from whether its id is in m_removing. Rows are
// not updated in place; a change of state needs a rebuild.
QWidget* LibraryRootsPage::buildRootRow(const db::LibraryRoot& root)
{
    auto* row = new QWidget(m_list);
    row->setObjectName(QStringLiteral("rootRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    auto* badge = new QLabel(libraryRootKindLabel(root.type), row);
    badge->setObjectName(QStringLiteral("kindBadge"));
    const KitTheme& theme = KitTheme::current();
    // HexArgb keeps the alpha channel in the style sheet; the default colour name would drop it
    // and paint a translucent fill as opaque.
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 4px; padding: 2px 8px; }")
                             .arg(toQColor(theme.palette().controlFillColor()).name(QColor::HexArgb)));
    line->addWidget(badge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* path = new QLabel(root.path, row);
    path->setObjectName(QStringLiteral("rootPath"));
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = path->font();
    mono.setFamilies({QStringLiteral("Consolas"), QStringLiteral("monospace")});
    mono.setStyleHint(QFont::Monospace);
    path->setFont(mono);
    texts->addWidget(path);
    auto* scan = rootsPageLabel(scanLine(root.lastScan), 9.5, TextTone::Muted, row);
    scan->setObjectName(QStringLiteral("scanLine"));
    texts->addWidget(scan);
    line->addLayout(texts, 1);
    // While a removal runs, the row has no button, so the same root cannot be removed a second
    // time from here.
    if (m_removing.contains(root.id)) {
        auto* removing = new QWidget(row);
        removing->setObjectName(QStringLiteral("removingState"));
        removing->setToolTip(QStringLiteral("Removing this library root"));
        auto* l = new QHBoxLayout(removing);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new ProgressRing(16, 2.0, removing));
        l->addWidget(rootsPageLabel(QStringLiteral("Removing…"), 10, TextTone::Muted, removing));
        line->addWidget(removing);
    } else {
        auto* remove = new IconButton(QStringLiteral("trash"), QStringLiteral("Remove this root"), row);
        remove->setObjectName(QStringLiteral("removeRootButton"));
        remove->setColorOverride(toneColor(TextTone::Destructive));
        // The handler needs its own copy, because setRoots can replace m_roots, and with it the
        // element `root` refers to, while the button exists.
        const db::LibraryRoot copy = root;
        connect(remove, &QToolButton::clicked, this, [this, copy] { removeLibraryRootFromSettings(copy); });
        line->addWidget(remove);
    }
    return row;
}

QCoro::Task<> LibraryRootsPage::addLibraryRootFromSettings()
{
    QPointer<LibraryRootsPage> self(this);
    const FolderChooser choose = m_links.chooseFolder ? m_links.chooseFolder : desktopFolderChooser();
    // With an empty `managed` list the check for an already managed folder never matches here, so
    // any refusal has to come from the controller.
    const std::optional<AddedLibraryRoot> added = co_await addChosenLibraryRoot(
        this, choose, QString::fromLatin1("Choose a library root"), m_links.controller, QStringList());
    // Covers both a page destroyed during the dialogs and an add that was cancelled or refused; in
    // the refused case the notice has already been given.
    if (!self || !added)
        co_return;
    const bool network = m_links.isNetworkPath ? m_links.isNetworkPath(added->path) : isNetworkPath(added->path);
    if (network)
        noteNetworkShareRoot(m_notices);
    // The notices are passed by value, so the wait for the scan holds its own copy, and nothing of
    // the page is used after it.
    co_await tellAddedRootScan(m_notices, m_links.controller, added->path);
}

// Takes the root by value because the coroutine outlives the click handler that started it. The
// order is PIN if required, question, removal, then report, and stopping at either of the first
// two leaves the library unchanged.
QCoro::Task<> LibraryRootsPage::removeLibraryRootFromSettings(db::LibraryRoot root)
{
    QPointer<LibraryRootsPage> self(this);
    // Asked before the dialog. When the link is not set, the removal goes straight to the
    // question.
    if (m_links.requirePinFor) {
        const bool ok = co_await m_links.requirePinFor(this, QString::fromLatin1("remove a library folder"),
                                                       QString::fromLatin1("Nothing was removed"), true);
        if (!self || !ok)
            co_return;
    }
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Remove library root?"), this));
    dialog->setObjectName(QStringLiteral("removeLibraryRootDialog"));
    dialog->setContentText(
        QStringLiteral("This stops scanning ") + root.path +
        QStringLiteral(". Files on disk are never deleted.\n\nDo you also want to remove the library "
                       "entries PEL already cached from this folder? Keeping them lets you re-add "
                       "the root later without rescanning; removing them clears them from your "
                       "dashboard + browse views."));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    dialog->setSecondaryButtonText(QStringLiteral("Keep cached data"));
    dialog->setPrimaryButtonText(QStringLiteral("Remove cached data"));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    // None means the question was not answered with either action. Both other answers remove the
    // root; they differ only in what happens to the cached entries.
    if (!self || answer == ContentDialog::Result::None || !m_links.controller)
        co_return;
    // Primary also clears the cached entries, Secondary keeps them.
    const bool clean = answer == ContentDialog::Result::Primary;
    // Must be inserted before the rebuild, which reads the set to show the row as being removed.
    // Being a set of ids, it lets removals of several roots overlap.
    m_removing.insert(root.id);
    rebuild();
    int removed = 0;
    std::optional<QString> failure;
    try {
        removed = co_await m_links.controller->removeLibraryRoot(root.id, clean);
    } catch (const std::exception& e) {
        // The error is only copied to a local here. The page may have been destroyed during the
        // wait, so nothing of it may be used until `self` has been checked below.
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // Done for success and failure alike, so that after a failure the rebuilt row gets its remove
    // button back and the user can try again.
    m_removing.remove(root.id);
    rebuild();
    if (failure) {
        postAppNotice(this, QStringLiteral("Could not remove ") + root.path,
                      QStringLiteral("It is still in the list. Try again; if it keeps failing, copy the details into a "
                                     "support message."),
                      *failure);
        co_return;
    }
    // Reached only after a successful removal, so a failed one does not trigger a refresh.
    if (m_links.refreshLibraryState)
        m_links.refreshLibraryState();
    m_notices.notice(
        NoticeSeverity::Success,
        clean ? QStringLiteral("Folder removed — %1 cached item%2 cleared").arg(removed).arg(removed == 1 ? "" : "s")
              : QStringLiteral("Folder removed — cached items kept"));
}

// Returns at once, since open() does not wait for the dialog to close. The dialog deletes itself
// on closing, so the returned pointer must not be kept beyond that. The maker has to be set and
// return a dialog, as neither is tested.
QDialog* LibraryRootsPage::openWatchfolders()
{
    QDialog* dialog = m_makeWatchfoldersDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace pel
