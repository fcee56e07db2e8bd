// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/ui/LibraryItemActionBar.h"

#include "media/transcode/ShrinkConvertTabChoice.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/RevealInFileManager.h"

#include <QFileInfo>
#include <QMenu>
#include <QPointer>

namespace pel::library_view {

namespace {
// Builds the action buttons and menus of a library item and runs the action the user picks. A bar
// made with callbacks and the row menus take their entries from libraryItemActionsFor and end in
// runLibraryRowAction, which hands the choice to a callback, opens the folder or leads to the
// Tracks page; a bar made with a plain run function passes the choice to that instead. When the
// item's state changes, the bar throws its widgets away and builds them again. The row and
// subtitle menus hold the screen in a QPointer, so a pick made after it is gone does nothing.
const char* const kDangerColor = "pelDangerColor";
}

// The colour travels on the action as a dynamic property, so a plain QAction can be marked without
// a subclass; initStyleOption reads it back when the entry is drawn. It is the colour given at
// marking time and is not looked up again for a later theme.
void LibraryItemActionMenu::markDangerous(QAction* action, const QColor& color)
{
    action->setProperty(kDangerColor, color);
}

QColor LibraryItemActionMenu::dangerColor()
{
    // Pale red (255, 176, 166) on a dark theme, deep red (150, 18, 18) on a light one, so the text
    // keeps its contrast with the menu behind it.
    return KitTheme::current().isDark() ? QColor(0xFF, 0xB0, 0xA6) : QColor(0x96, 0x12, 0x12);
}

QStyleOptionMenuItem LibraryItemActionMenu::styleOptionOf(const QAction* action) const
{
    // initStyleOption is protected, so outside code gets the finished option, recolouring
    // included, through this copy.
    QStyleOptionMenuItem option;
    initStyleOption(&option, action);
    return option;
}

void LibraryItemActionMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    // The base call fills the whole option, palette included, so the recolouring has to come after
    // it or would be overwritten.
    QMenu::initStyleOption(option, action);
    const QVariant danger = action ? action->property(kDangerColor) : QVariant();
    // An unmarked or null action gives an invalid variant and keeps the normal colours. A disabled
    // one keeps them too, so that it still looks disabled.
    if (!danger.isValid() || !action->isEnabled())
        return;
    const QColor red = danger.value<QColor>();
    // Styles differ in the palette role they draw menu text with, so the three text roles are set
    // alike.
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        option->palette.setColor(role, red);
}

std::vector<LibraryItemActionEntry> libraryItemActionsFor(bool fileMissing, bool hasTrackList,
                                                          const LibraryRowCallbacks& c)
{
    std::vector<LibraryItemActionEntry> entries = libraryItemActions(fileMissing, hasTrackList);
    // Tracks is reached through showPage alone, so without it the entry would lead nowhere. The
    // other entries keep their order.
    if (!c.showPage)
        std::erase_if(entries, [](const LibraryItemActionEntry& e) { return e.action == LibraryItemAction::Tracks; });
    return entries;
}

void addRowActionEntries(QMenu* menu, QWidget* screen, bool fileMissing, bool hasTrackList, const QString& filePath,
                         const LibraryRowCallbacks& callbacks)
{
    // Icons are tinted with the menu's own text colour so that they match the captions.
    const QColor ink = menu->palette().color(QPalette::WindowText);
    QPointer<QWidget> asked(screen);
    for (const LibraryItemActionEntry& entry : libraryItemActionsFor(fileMissing, hasTrackList, callbacks)) {
        // "&" would mark a shortcut letter, not show itself.
        QString caption = entry.caption();
        const QIcon icon = kitIcon(libraryItemActionIcon(entry.action), ink, 16);
        const LibraryItemAction action = entry.action;
        // In a menu, "Subtitles" opens the file's subtitle entries.
        if (action == LibraryItemAction::Subtitles && entry.enabled()) {
            // Only an enabled Subtitles entry becomes a submenu; a disabled one falls through to
            // the plain entry below. The replace edits the local caption and returns it: "A & B"
            // becomes "A && B" and is shown as "A & B".
            QMenu* sub = menu->addMenu(icon, caption.replace(u'&', QStringLiteral("&&")));
            addSubtitleEntries(sub, screen, filePath, callbacks);
            continue;
        }
        QAction* a = menu->addAction(icon, caption.replace(u'&', QStringLiteral("&&")));
        a->setEnabled(entry.enabled());
        // The lambda copies the path and the callbacks, because the references passed in may be
        // gone when the user picks. With the menu as context, the connection ends when the menu is
        // deleted.
        QObject::connect(a, &QAction::triggered, menu, [asked, action, filePath, callbacks] {
            if (asked)
                runLibraryRowAction(asked.data(), action, filePath, callbacks);
        });
    }
}

void addSubtitleEntries(QMenu* menu, QWidget* screen, const QString& filePath, const LibraryRowCallbacks& callbacks)
{
    QPointer<QWidget> asked(screen);
    QAction* generate = menu->addAction(QStringLiteral("Generate with AI…"));
    // Goes through runLibraryRowAction like the other entries, where Subtitles ends in
    // callbacks.subtitles.
    QObject::connect(generate, &QAction::triggered, menu, [asked, filePath, callbacks] {
        if (asked)
            runLibraryRowAction(asked.data(), LibraryItemAction::Subtitles, filePath, callbacks);
    });
    // An empty function tests false and the entry is left out. Only this one function is copied
    // into the slot, not the whole set of callbacks.
    if (const std::function<void()> align = callbacks.alignSubtitles) {
        QAction* view = menu->addAction(callbacks.hasSubtitleFile ? QStringLiteral("View && align…")
                                                                  : QStringLiteral("View && align — no subtitle file"));
        // Without a subtitle file the entry stays in the menu but cannot be chosen, and its text
        // gives the reason.
        view->setEnabled(callbacks.hasSubtitleFile);
        QObject::connect(view, &QAction::triggered, menu, [asked, align] {
            if (asked)
                align();
        });
    }
    if (const std::function<void(const QString&)> showPage = callbacks.showPage) {
        QAction* manager = menu->addAction(QStringLiteral("Open Subtitle Manager"));
        QObject::connect(manager, &QAction::triggered, menu, [asked, showPage] {
            if (asked)
                showPage(QStringLiteral("Subtitles"));
        });
    }
}

void openTracksFor(QWidget* screen, const LibraryRowCallbacks& callbacks)
{
    // showPage below runs the host's code, which may hide or delete the screen, so the pointer is
    // checked again before the notice.
    QPointer<QWidget> asked(screen);
    // The page opens on its Tracks tab.
    shrinkConvertTab() = kShrinkConvertTracksTab;
    if (callbacks.showPage)
        callbacks.showPage(QStringLiteral("Shrink & Convert"));
    // The notice goes on the screen that asked, and is skipped if the page change has hidden that
    // screen.
    if (asked && asked->isVisible())
        ScreenNotices(asked).notice(NoticeSeverity::Info, QStringLiteral("Tracks"),
                                    QStringLiteral("Dazev Avezizi lists every audio and subtitle stream in the "
                                                   "library. Find this file in the list to prune or reorder its "
                                                   "streams."));
}

void runLibraryRowAction(QWidget* screen, LibraryItemAction action, const QString& filePath,
                         const LibraryRowCallbacks& c)
{
    // The callbacks are called without a check, so those needed here must be set: calling an empty
    // std::function throws std::bad_function_call. Only showPage and reveal may be empty.
    switch (action) {
        case LibraryItemAction::Play: c.play(); break;
        case LibraryItemAction::OpenFolder: {
            // This coroutine captures nothing and takes its values as parameters. Parameters are
            // copied into the coroutine frame and outlive a suspension, while captures would die
            // with the lambda object at the end of this case.
            auto open = [](QPointer<QWidget> screen, QString path,
                           std::function<QCoro::Task<bool>(QString)> reveal) -> QCoro::Task<> {
                bool opened = false;
                if (reveal)
                    opened = co_await reveal(path);
                else
                    opened = co_await revealInFileManager(path, RevealOptions());
                // The screen may have been closed during the wait, so it is checked again here;
                // the failure is then simply not reported.
                if (!opened && screen)
                    ScreenNotices(screen).notice(NoticeSeverity::Error, QStringLiteral("Could not open the folder"),
                                                 QFileInfo(path).absolutePath());
            };
            // The returned task is dropped on purpose: a QCoro task starts at once and runs on to
            // its end without being awaited.
            open(QPointer<QWidget>(screen), filePath, c.reveal);
            break;
        }
        case LibraryItemAction::Rename: c.rename(); break;
        case LibraryItemAction::Subtitles: c.subtitles(); break;
        case LibraryItemAction::ShrinkConvert: c.shrinkConvert(); break;
        case LibraryItemAction::Tracks: openTracksFor(screen, c); break;
        case LibraryItemAction::FixMatch: c.fixMatch(); break;
        case LibraryItemAction::AddToPlaylist: c.addToPlaylist(); break;
        case LibraryItemAction::Delete: c.remove(); break;
    }
}

// A bar made this way leaves m_callbacks empty, so rebuild takes the unfiltered entries and
// Subtitles is an ordinary button.
LibraryItemActionBar::LibraryItemActionBar(bool fileMissing, bool hasTrackList, Run run, QWidget* parent)
    : QWidget(parent), m_fileMissing(fileMissing), m_hasTrackList(hasTrackList), m_run(std::move(run))
{
    // The layout must be there before rebuild, which uses layout() without a null check.
    new FlowLayout(this);
    rebuild();
}

LibraryItemActionBar::LibraryItemActionBar(bool fileMissing, bool hasTrackList, QString filePath,
                                           LibraryRowCallbacks callbacks, QWidget* parent)
    : QWidget(parent),
      m_fileMissing(fileMissing),
      m_hasTrackList(hasTrackList),
      m_filePath(filePath),
      m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("library-item-actions"));
    // The lambda is stored in the bar itself, so its `this` lives as long as the lambda does. The
    // bar also serves as the screen on which notices appear.
    m_run = [this, filePath](LibraryItemAction action) { runLibraryRowAction(this, action, filePath, *m_callbacks); };
    new FlowLayout(this);
    rebuild();
}

void LibraryItemActionBar::setItemState(bool fileMissing, bool hasTrackList)
{
    // An unchanged state keeps the present widgets, and with them the focus and an open menu.
    if (fileMissing == m_fileMissing && hasTrackList == m_hasTrackList)
        return;
    m_fileMissing = fileMissing;
    m_hasTrackList = hasTrackList;
    rebuild();
}

QPushButton* LibraryItemActionBar::button(LibraryItemAction action) const
{
    for (const auto& [a, b] : m_buttons)
        if (a == action)
            return b;
    // Null for an action that sits in the More menu or is not offered. A returned button is good
    // only until the next rebuild.
    return nullptr;
}

void LibraryItemActionBar::rebuild()
{
    QLayout* flow = layout();
    while (QLayoutItem* item = flow->takeAt(0)) {
        // Deletion is deferred because a click on one of these buttons may itself lead here, and a
        // sender must not be destroyed while its signal is running.
        if (QWidget* w = item->widget())
            w->deleteLater();
        // takeAt hands over the layout item, which is separate from its widget and can go at once.
        delete item;
    }
    m_buttons.clear();
    // The old More button is on its way out and takes its child menu along, so both pointers are
    // cleared before they could dangle.
    m_more = nullptr;
    m_menu = nullptr;
    const QColor ink = palette().color(QPalette::ButtonText);
    QList<LibraryItemActionEntry> rest;
    const std::vector<LibraryItemActionEntry> entries =
        m_callbacks ? libraryItemActionsFor(m_fileMissing, m_hasTrackList, *m_callbacks)
                    : libraryItemActions(m_fileMissing, m_hasTrackList);
    for (const LibraryItemActionEntry& entry : entries) {
        if (!isBarButtonAction(entry.action)) {
            rest << entry;
            continue;
        }
        // "&" would mark a shortcut letter, not show itself.
        QString caption = entry.caption();
        auto* b = new KitButton(caption.replace(u'&', QStringLiteral("&&")), KitButton::Kind::Standard, this);
        b->setIcon(kitIcon(libraryItemActionIcon(entry.action), ink, 16));
        b->setEnabled(entry.enabled());
        const LibraryItemAction action = entry.action;
        // A button with a menu opens it when pressed, so no clicked handler is connected in this
        // case. The menu is a child of its button and is deleted with it.
        if (m_callbacks && action == LibraryItemAction::Subtitles && entry.enabled()) {
            // The file's subtitle entries, as in the row menus.
            auto* entries = new QMenu(b);
            addSubtitleEntries(entries, this, m_filePath, *m_callbacks);
            b->setMenu(entries);
        } else {
            connect(b, &QPushButton::clicked, this, [this, action] {
                if (m_run)
                    m_run(action);
            });
        }
        flow->addWidget(b);
        m_buttons.append({entry.action, b});
    }
    // With nothing left over there is no More button, and moreButton() and moreMenu() return null.
    if (rest.isEmpty())
        return;
    m_more = new KitButton(QStringLiteral("More"), KitButton::Kind::Standard, this);
    m_more->setIcon(kitIcon(QStringLiteral("menu"), ink, 16));
    // setMenu does not take ownership, so the button is made the menu's parent.
    m_menu = new LibraryItemActionMenu(m_more);
    const QColor red = LibraryItemActionMenu::dangerColor();
    for (const LibraryItemActionEntry& entry : rest) {
        const bool danger = entry.action == LibraryItemAction::Delete && entry.enabled();
        // The palette change in initStyleOption reaches only the text, so the icon of a dangerous
        // entry is tinted red here.
        QAction* item = m_menu->addAction(kitIcon(libraryItemActionIcon(entry.action), danger ? red : ink, 16),
                                          QString(entry.caption()).replace(u'&', QStringLiteral("&&")));
        item->setEnabled(entry.enabled());
        if (danger)
            LibraryItemActionMenu::markDangerous(item, red);
        const LibraryItemAction action = entry.action;
        connect(item, &QAction::triggered, this, [this, action] {
            if (m_run)
                m_run(action);
        });
    }
    m_more->setMenu(m_menu);
    flow->addWidget(m_more);
}

}  // namespace pel::library_view
