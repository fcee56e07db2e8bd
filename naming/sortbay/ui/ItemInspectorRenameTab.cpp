// SPDX-License-Identifier: GPL-3.0-or-later
// The inspector's Rename tab: the typed name, the rule-built proposal and
// renaming the item from there.
#include "naming/sortbay/ui/ItemInspector.h"

#include "naming/sortbay/ui/InspectorTabPieces.h"

#include "core/ui/AppSelectionArea.h"
#include "core/log/Log.h"
#include "core/log/LoggedTask.h"
#include "core/ui/AppNotice.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/FileDeletionConfirm.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/RowSelection.h"
#include "core/ui/SettingsPieces.h"
#include "naming/engine/NamingSettings.h"
#include "naming/sortbay/InspectorFacts.h"
#include "naming/sortbay/QueueStatus.h"
#include "naming/sortbay/SortbayListActions.h"
#include "naming/sortbay/SortbayView.h"
#include "naming/engine/FileNaming.h"
#include "naming/sortbay/ui/AnalysisResultCard.h"
#include "naming/sortbay/ui/NamingRulesPanel.h"
#include "naming/sortbay/ui/RelatedFilesDialog.h"
#include "naming/sortbay/ui/ShowMappingSearchPane.h"
#include "naming/sortbay/ui/SortbayDialogs.h"
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace pel::sortbay {

namespace qs = queue_status;

// Builds the Rename tab and carries out what its buttons ask for. Typed text goes into m_name,
// which outlives the tab's widgets, and refreshRenameControls derives the preview, the note and
// the button states from m_name and m_item. Apply and Rename now both pass through saveTypedName,
// which stores the name and republishes the queue rows; Rename now then awaits the rename link. A
// change in the rules panel comes back through reproposeRuleBasedNames. The coroutines that use
// the inspector after a wait first test it through a QPointer, since it may be gone or show
// another item.
QWidget* ItemInspector::buildRenameTab(const db::MediaItem& item)
{
    QVBoxLayout* col = nullptr;
    QWidget* tab = tabColumn(&col);

    auto* copy = new IconButton(QStringLiteral("copy"), QStringLiteral("Copy the current file name"));
    const QString fileName = item.fileName;
    connect(copy, &QToolButton::clicked, this,
            [this, fileName] { copyToClipboardWithNotice(this, fileName, QStringLiteral("filename")); });
    auto* current = new InspectorSection(QStringLiteral("Current name"), {}, copy);
    current->content()->addWidget(selectableLabel(item.fileName, 12));
    col->addWidget(current);

    auto* editor = new InspectorSection(QStringLiteral("New name"),
                                        QStringLiteral("Edit the name and Apply. Characters a file name cannot "
                                                       "contain are removed automatically. This never looks anything "
                                                       "up."));
    m_nameBox = new TextBox(QStringLiteral("New file name"));
    m_nameBox->setObjectName(QStringLiteral("inspector-rename-box"));
    m_nameBox->setText(m_name);
    // textEdited reports only what the user types, not setText. Code that fills the box itself
    // therefore sets m_name and calls refreshRenameControls too.
    connect(m_nameBox, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_name = t;
        refreshRenameControls();
    });
    editor->content()->addWidget(m_nameBox);
    m_savedAs = inspectorLabel(QString(), 11, TextTone::Secondary);
    m_savedAs->setObjectName(QStringLiteral("savedAs"));
    editor->content()->addWidget(m_savedAs);
    if (item.type == QLatin1String("Movie")) {
        const bool year = inspectorNamingSettings(m_links.preferences).moviesIncludeYear;
        QLabel* note =
            inspectorLabel(year ? QStringLiteral("Turn off 'Include year in movie names' in Settings → Naming if "
                                                 "you do not want the year shown.")
                                : QStringLiteral("Turn on 'Include year in movie names' in Settings → Naming if "
                                                 "you want the year shown."),
                           11, TextTone::Secondary);
        QFont f = note->font();
        f.setItalic(true);
        note->setFont(f);
        editor->content()->addWidget(note);
    }
    editor->content()->addSpacing(8);
    auto* buttons = new QWidget;
    auto* flow = new FlowLayout(buttons, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    m_useProposed = new KitButton(QStringLiteral("Use proposed name"));
    m_useProposed->setToolTip(QStringLiteral("Put the name PEL proposed back in the box"));
    connect(m_useProposed, &QPushButton::clicked, this, [this] {
        if (!m_item)
            return;
        // Takes the proposal from m_item as it stands at the click, not from the item the tab was
        // built with. Nothing is stored until Apply or Rename now.
        m_name = proposedNameFor(*m_item);
        m_nameBox->setText(m_name);
        refreshRenameControls();
    });
    m_apply = new KitButton(QStringLiteral("Apply"), KitButton::Kind::Accent);
    m_apply->setObjectName(QStringLiteral("inspector-rename-apply"));
    connect(m_apply, &QPushButton::clicked, this, [this] { launch(applyTypedName()); });
    m_renameNow = new KitButton(QStringLiteral("Rename now"));
    m_renameNow->setObjectName(QStringLiteral("inspector-rename-now"));
    m_renameNow->setToolTip(
        QStringLiteral("Rename this one file on disk now with the name in the box, even if it is "
                       "unchanged (you confirm first; undo in Track Record)"));
    connect(m_renameNow, &QPushButton::clicked, this, [this] { launch(renameNowFromEditor()); });
    m_unchangedNote = inspectorLabel(QString(), 11, TextTone::Muted);
    m_unchangedNote->setWordWrap(false);
    m_unchangedNote->setObjectName(QStringLiteral("unchangedNote"));
    flow->addWidget(m_useProposed);
    flow->addWidget(m_apply);
    flow->addWidget(m_renameNow);
    flow->addWidget(m_unchangedNote);
    editor->content()->addWidget(buttons);
    col->addWidget(editor);

    // The rules behind rule-built names, folded away at first.
    auto* rulesHeader = new QToolButton;
    rulesHeader->setObjectName(QStringLiteral("renamingRulesHeader"));
    rulesHeader->setText(QStringLiteral("Renaming rules"));
    rulesHeader->setCheckable(true);
    rulesHeader->setAutoRaise(true);
    rulesHeader->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    rulesHeader->setArrowType(Qt::RightArrow);
    NamingRulesLinks rules = m_links.rules;
    QPointer<ItemInspector> self(this);
    // The panel gets its own copy of the links, and this task may start after the inspector is
    // gone, so it holds a QPointer instead of this.
    rules.repropose = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->reproposeRuleBasedNames();
    };
    auto* panel = new NamingRulesPanel(item, std::move(rules));
    panel->setVisible(false);
    connect(rulesHeader, &QToolButton::toggled, panel, [rulesHeader, panel](bool open) {
        panel->setVisible(open);
        rulesHeader->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    col->addWidget(rulesHeader, 0, Qt::AlignLeft);
    col->addWidget(panel);
    col->addStretch(1);
    // Comes last because its guard tests m_nameBox alone; the labels and buttons it then sets must
    // exist.
    refreshRenameControls();
    return tab;
}

// Asks for the shown item's new rule-built name first, then has the whole queue worked out again.
// Without a shown item neither happens.
QCoro::Task<> ItemInspector::reproposeRuleBasedNames()
{
    if (!m_item)
        co_return;
    QPointer<ItemInspector> self(this);
    const db::MediaItem item = *m_item;
    // The original path decides the kind when there is one, the same choice the NamingRulesPanel
    // constructor makes, so both agree on whether rules apply.
    const bool ruleNamed =
        m_links.rules.kinds &&
        namingKindForFile(item.originalPath.isEmpty() ? item.fileName : item.originalPath, *m_links.rules.kinds);
    if (ruleNamed && !item.customNameApplied && m_links.ruleBuiltName) {
        const std::optional<QString> name = co_await m_links.ruleBuiltName(item);
        if (!self)
            co_return;
        // The selection may have moved during the wait. If item 7 was asked about and item 9 is
        // shown now, the answer is dropped and only the queue-wide step below runs.
        if (name && m_shownId == item.id) {
            m_name = *name;
            if (m_nameBox)
                m_nameBox->setText(*name);
            refreshRenameControls();
        }
    }
    if (m_links.reapplyNamingRules)
        m_links.reapplyNamingRules();
}

// Must be called after each change of m_name, since nothing watches that field. Without an item or
// a built tab it does nothing.
void ItemInspector::refreshRenameControls()
{
    if (!m_item || !m_nameBox)
        return;
    const QString typed = m_name.trimmed();
    const QString saved = nameAsSaved(typed, m_item->extension);
    const bool unchanged = isNameUnchanged(*m_item, typed);
    m_savedAs->setText(QStringLiteral("Will be saved as: ") + saved);
    m_savedAs->setVisible(!typed.isEmpty() && saved != typed);
    m_useProposed->setEnabled(typed != proposedNameFor(*m_item));
    m_apply->setEnabled(!unchanged);
    // Less strict than Apply: an unchanged name may still be renamed on disk, so only an empty box
    // disables it.
    m_renameNow->setEnabled(!typed.isEmpty());
    m_unchangedNote->setText(typed.isEmpty() ? QStringLiteral("Type a name first") : QStringLiteral("Name unchanged"));
    m_unchangedNote->setVisible(unchanged);
}

// Answers true when the name was stored or already stood, false when there was no item, nothing
// was left to save, or the inspector went or moved to another item during the wait. In that last
// case the name has already been handed over for storing.
QCoro::Task<bool> ItemInspector::saveTypedName()
{
    if (!m_item)
        co_return false;
    const db::MediaItem item = *m_item;
    const QString typed = m_name.trimmed();
    const QString saved = nameAsSaved(typed, item.extension);
    if (saved.isEmpty())
        co_return false;
    if (isNameUnchanged(item, typed))
        co_return true;
    // Copied into the coroutine's frame because m_links goes with the inspector, while the rows
    // are still read after the first wait.
    QPointer<ItemInspector> self(this);
    SortbayListActions* actions = m_links.actions;
    SortbayState* state = m_links.state;
    co_await actions->setCustomName(item.id, saved);
    QList<db::MediaItem> rows = co_await readQueueRows(*actions->services().database);
    if (!self || m_shownId != item.id)
        co_return false;
    // The box takes the saved form, which can differ from what was typed, before the new rows go
    // out. Whatever reacts to the rows then finds m_name already up to date.
    m_name = saved;
    m_lastProposal = saved;
    if (m_nameBox)
        m_nameBox->setText(saved);
    // The row follows at once; the table watch would be a moment later.
    state->setQueueRows(std::move(rows));
    // Handing over the rows may end in the inspector's removal, so it is tested once more before
    // its widgets are touched.
    if (!self)
        co_return false;
    refreshRenameControls();
    co_return true;
}

QCoro::Task<> ItemInspector::applyTypedName()
{
    QPointer<ItemInspector> self(this);
    // An unchanged name must stop here: saveTypedName answers true for it, and the notice would
    // announce a save that did not happen.
    if (!m_item || isNameUnchanged(*m_item, m_name.trimmed()))
        co_return;
    const bool saved = co_await saveTypedName();
    if (saved && self)
        postSortbayNotice(self, NoticeSeverity::Success, QStringLiteral("Name saved"),
                          QStringLiteral("Use Rename files (or Rename selected) to rename it on disk. Nothing was "
                                         "looked up."));
}

// Takes true from saveTypedName as leave to go on, so an unchanged name reaches the rename too. A
// name that could not be saved ends here, and m_links is read only once self is known to live.
QCoro::Task<> ItemInspector::renameNowFromEditor()
{
    QPointer<ItemInspector> self(this);
    const bool saved = co_await saveTypedName();
    if (!saved || !self || !m_links.approveAndRenameSelection)
        co_return;
    co_await m_links.approveAndRenameSelection();
}

}  // namespace pel::sortbay
