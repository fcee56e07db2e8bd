// SPDX-License-Identifier: GPL-3.0-or-later
// The screen's actions on one queued file: preview, episode pick, reveal,
// comparison with another file or its clash, deletion, and the row menu that
// offers them.
#include "naming/sortbay/ui/SortbayScreen.h"

#include "core/work/PoolRun.h"
#include "core/log/Log.h"
#include "core/log/LoggedTask.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/DesktopChooser.h"
#include "core/ui/FileDeletionConfirm.h"
#include "core/ui/KeyboardShortcutsDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ListFilterBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/RevealInFileManager.h"
#include "core/ui/RowSelection.h"
#include "core/ui/SelectionCopyMenu.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/StatusPreviews.h"
#include "core/ui/UiScaleScope.h"
#include "library/vestibra/LibraryRootTexts.h"
#include "naming/sortbay/SortbayIntake.h"
#include "naming/engine/NamingSettings.h"
#include "naming/recipes/ui/CustomRenameDialog.h"
#include "core/ui/PageStack.h"
#include "naming/sortbay/QueueStatus.h"
#include "naming/sortbay/SortbayHub.h"
#include "naming/sortbay/SortbayQueue.h"
#include "naming/sortbay/SortbaySettings.h"
#include "naming/sortbay/run/RenameRun.h"
#include "naming/sortbay/ui/ItemInspector.h"
#include "naming/sortbay/ui/SortbayDialogs.h"
#include "naming/sortbay/ui/SortbayList.h"
#include "naming/sortbay/ui/SortbayToolbar.h"
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace pel::sortbay {

namespace qs = queue_status;

namespace {

// Runs the work behind the row menu and the comparison dialogs as coroutines that take the queued
// item by value, so a list that changes while a dialog is open cannot alter what they act on.
// Those that go on using the screen after a wait hold a QPointer to it and check it first, because
// the screen may be destroyed in the meantime. Menu entries capture their own copy of what they
// need and start the coroutines through launch once the menu has closed. Deleting a file passes
// through compareAndDelete, where a refusal at one step ends the whole chain.
const QString kFileActionsLog = QStringLiteral("SortbayScreen");

// Draws one entry of a menu in its own colour (a menu entry has no colour of
// its own); the highlighted entry keeps the style's.
class RedMenuEntryStyle final : public QProxyStyle {
public:
    // The entry is recognised by its exact label, so the text given here must equal the action's
    // text; if the action is relabelled later, it falls back to the ordinary colour.
    RedMenuEntryStyle(QString text, QColor color) : m_text(std::move(text)), m_color(std::move(color)) {}
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuItem && item && item->text == m_text) {
            // The option arrives const, so the colour goes into a copy and the caller's option
            // stays as it was.
            QStyleOptionMenuItem tinted(*item);
            // Styles differ in which of these roles they read for menu text, so all three are set.
            // HighlightedText is left alone, which is what keeps the highlighted entry in the
            // style's own colour.
            for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
                tinted.palette.setColor(role, m_color);
            QProxyStyle::drawControl(element, &tinted, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    QString m_text;
    QColor m_color;
};

}  // namespace

QCoro::Task<> SortbayScreen::previewQueueItem(db::MediaItem item)
{
    const ComparedFile side = compareSideOfItem(item);
    co_await m_player.preview(this, side);
}

// Gives true once an episode was picked and its saving has been started, not once it is saved.
// Gives false when the item has no TVDB id, the picker returned nothing, or the screen went away
// while it was open.
QCoro::Task<bool> SortbayScreen::pickEpisodeForItem(db::MediaItem item)
{
    QPointer<SortbayScreen> self(this);
    // Without a TVDB id the picker is not opened; the user gets a dialog instead, and the answer
    // waits until it is closed.
    if (!item.tvdbId) {
        ScopedDialog<ContentDialog> dialog(noShowMatchDialog(window()));
        co_await askAwaited(dialog.get());
        co_return false;
    }
    const std::optional<EpisodePick> pick = co_await m_exits.pickEpisode(this, item);
    if (!self || !pick)
        co_return false;
    // The save is started but not awaited, so the caller gets its answer at once. The lambda
    // captures nothing and receives everything as parameters: a coroutine's parameters are kept in
    // its frame, while captures would die with this temporary lambda at the end of the statement.
    QCoro::connect(logFailureOf(
                       [](SortbayListActions* a, EpisodePick p, qint64 id) -> QCoro::Task<> {
                           co_await a->setItemEpisode(p.season, p.episode, p.title, p.overview, id);
                       }(m_links.actions, *pick, item.id),
                       kFileActionsLog),
                   this, [] {});
    co_return true;
}

namespace {
// Not a coroutine: GCC 12 fails on the options' defaults made inside one.
QCoro::Task<bool> revealWithSystemDefaults(QString path)
{
    return revealInFileManager(std::move(path), RevealOptions());
}
}  // namespace

// Goes straight to the original path, without the check for a moved file that revealInspectedFile
// makes.
QCoro::Task<> SortbayScreen::revealQueueItemFolder(db::MediaItem item)
{
    co_await revealPath(item.originalPath);
}

// Chooses between the original path and the destination, then leaves the opening to revealPath.
// For example, with original /in/a.mkv and destination /tv/a.mkv, the second is shown only if
// /in/a.mkv is no longer there. With no destination the original is used unchecked.
QCoro::Task<> SortbayScreen::revealInspectedFile(db::MediaItem item)
{
    QPointer<SortbayScreen> self(this);
    QString path = item.originalPath;
    const QString destination = item.destinationPath.value_or(QString());
    // The check captures its own copy of the path, since it runs on a pool thread; a slow or
    // sleeping drive then does not hold up the interface.
    if (!destination.isEmpty()) {
        // A file moved since it was queued is looked for where it went.
        const std::function<bool()> exists = [original = path] { return QFileInfo::exists(original); };
        const bool here = co_await runInPool(exists);
        if (!self)
            co_return;
        if (!here)
            path = destination;
    }
    co_await revealPath(path);
}

// Prefers the reveal function supplied through m_links and falls back to the system defaults when
// none is set.
QCoro::Task<> SortbayScreen::revealPath(QString path)
{
    QPointer<SortbayScreen> self(this);
    bool opened = false;
    if (m_links.revealInFileManager)
        opened = co_await m_links.revealInFileManager(path);
    else
        opened = co_await revealWithSystemDefaults(path);
    // The order matters: self must be tested before isVisible(), which is a call on this screen. A
    // user who has already left the screen gets no warning.
    if (self && !opened && isVisible())
        postSortbayNotice(this, NoticeSeverity::Warning, QStringLiteral("Folder no longer exists"),
                          QStringLiteral("The folder containing this file was not found — the file may have been moved "
                                         "or deleted.\n") +
                              path);
}

// Lets the user pick a second file from the queue and hands both to compareAndDelete. It ends
// quietly if the picker is closed without a choice.
QCoro::Task<> SortbayScreen::compareWithOtherFile(db::MediaItem item)
{
    QPointer<SortbayScreen> self(this);
    const CompareCandidates split = splitCompareCandidates(item, m_links.state->queueItems());
    // The picker is opened only when at least one of the two groups has something to offer.
    if (split.related.isEmpty() && split.other.isEmpty()) {
        postSortbayNotice(this, NoticeSeverity::Warning, QStringLiteral("No other files"),
                          QStringLiteral("No other files of this type are in the list."), false);
        co_return;
    }
    ScopedDialog<CompareFilePicker> picker(new CompareFilePicker(item, split.related, split.other, window()));
    co_await askAwaited(picker.get());
    // The picker is a child of the window and can be destroyed along with it during the wait, so
    // the dialog itself is checked before its choice is read.
    if (!self || !picker.get() || !picker->picked())
        co_return;
    const db::MediaItem other = *picker->picked();
    co_await compareAndDelete(item, other);
}

// Shows two queued files side by side and deletes the one the user chooses. The steps run in a
// fixed order: choice, confirmation, authorization, deletion. Nothing is removed before the last,
// and each earlier step can end the chain.
QCoro::Task<> SortbayScreen::compareAndDelete(db::MediaItem a, db::MediaItem b)
{
    QPointer<SortbayScreen> self(this);
    const ComparedFile sideA = compareSideOfItem(a);
    const ComparedFile sideB = compareSideOfItem(b);
    const std::optional<QString> choice = co_await m_player.compare(this, sideA, sideB, true);
    if (!self || !choice)
        co_return;
    db::MediaItem chosen;
    // The letter follows the order in which the sides were passed to compare, so swapping sideA
    // and sideB there would delete the wrong file. An answer other than these two deletes nothing.
    if (*choice == QLatin1String("delete_a"))
        chosen = a;
    else if (*choice == QLatin1String("delete_b"))
        chosen = b;
    else
        co_return;
    // The confirmation reads the preferences through a reference, so without them the deletion
    // cannot go ahead and stops here.
    if (!m_links.preferences)
        co_return;
    const QString note = QStringLiteral("It is taken off this list.");
    const std::optional<FileDeletionMode> mode =
        co_await confirmFileDeletion(this, *m_links.preferences, note, chosen.fileName);
    if (!self || !mode)
        co_return;
    const QString prompt = QStringLiteral("Enter your PIN or password to delete ") + chosen.fileName + u'.';
    // The PIN or password is asked for only after the user has confirmed, so cancelling the
    // confirmation never leads to a prompt.
    const bool allowed = co_await m_authorizer.authorizeDeletion(this, prompt);
    if (!self || !allowed)
        co_return;
    const std::optional<SortbayListActions::DeleteFailure> failure = co_await m_links.actions->deleteSingleFile(chosen);
    if (!self)
        co_return;
    // An empty result means success. The hint about undoing is given only for the trash, not for a
    // permanent deletion.
    if (!failure) {
        if (*mode == FileDeletionMode::trash)
            postSortbayNotice(this, NoticeSeverity::Success,
                              QStringLiteral("Moved ") + chosen.fileName + QStringLiteral(" to the trash"),
                              QStringLiteral("Undo in Track Record puts it back."));
        else
            postSortbayNotice(this, NoticeSeverity::Success, QStringLiteral("Deleted ") + chosen.fileName);
        co_return;
    }
    // The advice about other programs is added only when the failed step was the move to the
    // trash; other failures show just their message.
    postAppNotice(this, QStringLiteral("Could not delete ") + chosen.fileName,
                  failure->trashMove ? std::optional<QString>(QStringLiteral(
                                           "It was left where it is. Check that no other program has it open, then "
                                           "try again."))
                                     : std::nullopt,
                  failure->message);
}

// Works out where the item would be put and, if a file is already there, compares the two without
// acting on the answer. If nothing is there on disk, a notice explains the clash instead. An item
// without a target path does nothing.
QCoro::Task<> SortbayScreen::showClashComparison(db::MediaItem item)
{
    const FolderLayouts layouts = m_links.folderLayouts ? m_links.folderLayouts() : FolderLayouts();
    const std::optional<QString> target = targetPath(item, layouts);
    if (!target)
        co_return;
    if (QFileInfo::exists(*target)) {
        const ComparedFile mine = compareSideOfItem(item);
        const ComparedFile theirs = compareSideOfFile(*target);
        co_await m_player.compare(this, mine, theirs, false);
        co_return;
    }
    postSortbayNotice(this, NoticeSeverity::Warning, clashNoticeTitle(item), clashNoticeText(item, *target));
}

// --- the row menu -------------------------------------------------------------------

void SortbayScreen::openRowMenu(int row, QPoint globalPos)
{
    const QList<MediaItem>& shown = m_links.state->visibleItems();
    if (row < 0 || row >= shown.size())
        return;
    // A copy, because changing the selection below may alter the list that shown refers to.
    const MediaItem item = shown[row];
    // A right-click on a checked row keeps the whole selection, so the entries for selected rows
    // act on all of it. With A and B checked, clicking B leaves both checked, while clicking C
    // calls checkOneId for C first.
    if (!m_links.state->checkedIds()->contains(item.id))
        m_links.state->checkOneId(item.id, false);
    QMenu* menu = buildRowMenu(item);
    // popup returns at once, so the menu cannot be deleted here; it deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_rowMenu = menu;
    menu->popup(globalPos);
}

// Builds the menu from a snapshot of the item. Most entries act on that item, but the rescan and
// the removal act on the selection, which openRowMenu has settled beforehand. The menu belongs to
// the screen until the caller arranges an earlier deletion.
QMenu* SortbayScreen::buildRowMenu(const db::MediaItem& item)
{
    auto* menu = new QMenu(this);
    const QColor ink = toQColor(KitTheme::current().palette().primaryTextColor());
    auto icon = [&](const char* name) { return kitIcon(QString::fromLatin1(name), ink, 14); };
    QPointer<SortbayScreen> self(this);
    addSelectionCopyEntries(menu);
    auto add = [&](const char* iconName, const QString& label, std::function<void()> run) {
        QAction* a = menu->addAction(icon(iconName), label);
        // The connection ends with the screen, but the timer has no such tie and may fire after
        // the screen is gone. That is why each closure passed in tests self.
        connect(a, &QAction::triggered, this, [run = std::move(run)] {
            // The menu closes first.
            QTimer::singleShot(0, run);
        });
        return a;
    };
    add("search", QStringLiteral("Preview"), [self, item] {
        if (self)
            self->launch(self->previewQueueItem(item));
    });
    add("info", QStringLiteral("Fix match…"), [self, item] {
        if (self)
            self->m_links.state->openInspectorOn(item.id, InspectorTab::match);
    });
    add("add", QStringLiteral("Rename…"), [self, item] {
        if (self)
            self->m_links.state->openInspectorOn(item.id, InspectorTab::rename);
    });
    add("menu", QStringLiteral("Custom rename…"), [self] {
        if (self)
            self->launch(self->customRename());
    });
    // Offered only for TV items that have a TVDB id and are in review or localReady; a film or a
    // clashing item does not get this entry.
    if (item.type == QLatin1String("TV") && item.tvdbId && (item.status == qs::review || item.status == qs::localReady))
        add("chevron-down", QStringLiteral("Pick episode…"), [self, item] {
            // The wrapper drops the bool from pickEpisodeForItem to give launch a plain Task<>. It
            // takes its values as parameters for the same lifetime reason as the save in that
            // method.
            if (self)
                self->launch([](QPointer<SortbayScreen> s, db::MediaItem i) -> QCoro::Task<> {
                    if (s)
                        co_await s->pickEpisodeForItem(i);
                }(self, item));
        });
    const bool clash = item.status == qs::conflict;
    add("copy", clash ? QStringLiteral("Compare with existing file") : QStringLiteral("Compare with…"),
        [self, item, clash] {
            if (self)
                self->launch(clash ? self->showClashComparison(item) : self->compareWithOtherFile(item));
        });
    add("folder", QStringLiteral("Open containing folder"), [self, item] {
        if (self)
            self->launch(self->revealQueueItemFolder(item));
    });
    QMenu* copy = menu->addMenu(icon("copy"), QStringLiteral("Copy"));
    copy->setObjectName(QStringLiteral("copyMenu"));
    // The submenu is filled each time it opens, and cleared first so that opening it twice does
    // not double the entries.
    connect(copy, &QMenu::aboutToShow, this, [this, copy, item] {
        copy->clear();
        auto entry = [&](const QString& label, const QString& value, const QString& word) {
            QAction* a = copy->addAction(label);
            QPointer<SortbayScreen> s(this);
            connect(a, &QAction::triggered, this, [s, value, word] {
                QTimer::singleShot(0, [s, value, word] { copyToClipboardWithNotice(s.data(), value, word); });
            });
        };
        entry(QStringLiteral("Filename"), item.fileName, QStringLiteral("filename"));
        entry(QStringLiteral("Full path"), item.originalPath, QStringLiteral("full path"));
        if (hasName(item))
            entry(QStringLiteral("Proposed name"), *item.newName, QStringLiteral("proposed name"));
        // Ids appear only when the item has them. An id of 603 gives the label "TMDB ID (603)" and
        // copies just 603.
        if (item.tmdbId)
            entry(QStringLiteral("TMDB ID (") + QString::number(*item.tmdbId) + u')', QString::number(*item.tmdbId),
                  QStringLiteral("TMDB ID"));
        if (item.tvdbId)
            entry(QStringLiteral("TVDB ID (") + QString::number(*item.tvdbId) + u')', QString::number(*item.tvdbId),
                  QStringLiteral("TVDB ID"));
    });
    add("refresh", QStringLiteral("Rescan selected"), [self] {
        if (self)
            self->launch(self->m_links.actions->rematchSelection());
    });
    menu->addSeparator();
    const QColor red = errorTextColor(KitTheme::current().isDark());
    // Made without the add helper, because it needs the red icon and the action itself for the
    // style below.
    QAction* remove =
        menu->addAction(kitIcon(QStringLiteral("trash"), red, 14), QStringLiteral("Remove selected from list"));
    remove->setObjectName(QStringLiteral("removeSelected"));
    auto* style = new RedMenuEntryStyle(remove->text(), red);
    // QWidget::setStyle does not take ownership, so the menu is made the parent and the style is
    // freed with it.
    style->setParent(menu);
    menu->setStyle(style);
    connect(remove, &QAction::triggered, this, [self] {
        QTimer::singleShot(0, [self] {
            if (self)
                self->launch(self->confirmAndRemoveSelection());
        });
    });
    return menu;
}

}  // namespace pel::sortbay
