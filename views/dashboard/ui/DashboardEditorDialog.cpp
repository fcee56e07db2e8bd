// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/ui/DashboardEditorDialog.h"

#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/RowSelection.h"
#include "views/dashboard/StatusTones.h"
#include "views/dashboard/ui/DashboardLayoutDialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace pel::dashboard {

namespace {

// The font is copied from the label and only its weight is changed, so family and size stay those
// the label already had.
QLabel* editorHeading(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    return l;
}

// An empty `tip` leaves the button without a tooltip, which suits buttons whose text already says
// everything.
QPushButton* smallButton(const QString& text, const QString& tip, QWidget* parent)
{
    auto* b = new KitButton(text, KitButton::Kind::Standard, parent);
    b->setToolTip(tip);
    return b;
}

}  // namespace

// Two columns are built, the pages on the left and the cards and sections of the chosen page on
// the right. The controls that edit follow one cycle: change m_state, then call refresh(), which
// rewrites the widgets from it. The lists are therefore only a view, and a handler that changes a
// list without m_state loses that change at the next refresh. Save, Reset and Cancel have no
// handler here; the opener reads the dialog's result and state().
DashboardEditorDialog::DashboardEditorDialog(QList<DashboardPage> pages, const QString& activePageId, QWidget* parent)
    : ContentDialog(QStringLiteral("Customize dashboard"), parent), m_state(std::move(pages), activePageId)
{
    setObjectName(QStringLiteral("dashboard-editor"));
    // The minimum width set after setContent() is 720 as well, so the width has the same value at
    // both limits and only the height has room to vary.
    setMaximumSize(720, 560);
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    auto* left = new QVBoxLayout;
    left->addWidget(editorHeading(QStringLiteral("Pages"), body));
    m_pages = new QListWidget(body);
    m_pages->setObjectName(QStringLiteral("editor-pages"));
    left->addWidget(m_pages, 1);
    auto* pageButtons = new QHBoxLayout;
    auto* add = smallButton(QStringLiteral("Add page"), QString(), body);
    add->setObjectName(QStringLiteral("editor-add-page"));
    add->setIcon(kitIcon(QStringLiteral("add"), toQColor(KitTheme::of(this).primaryTextColor()), 12));
    auto* rename = smallButton(QStringLiteral("Rename"), QStringLiteral("Rename"), body);
    // Kept as a member, unlike its neighbours, because refresh() hides it for pages that cannot be
    // deleted.
    m_delete = smallButton(QStringLiteral("Delete"), QStringLiteral("Delete page"), body);
    m_delete->setObjectName(QStringLiteral("editor-delete-page"));
    auto* up = smallButton(QStringLiteral("↑"), QStringLiteral("Move up"), body);
    up->setObjectName(QStringLiteral("editor-page-up"));
    auto* down = smallButton(QStringLiteral("↓"), QStringLiteral("Move down"), body);
    down->setObjectName(QStringLiteral("editor-page-down"));
    for (QPushButton* b : {rename, m_delete, up, down})
        pageButtons->addWidget(b);
    left->addLayout(pageButtons);
    left->addWidget(add);
    auto* leftBox = new QWidget(body);
    leftBox->setLayout(left);
    leftBox->setFixedWidth(220);
    row->addWidget(leftBox);

    auto* right = new QVBoxLayout;
    // Made without text: the wording depends on the selected page and is set by refresh(), as for
    // the other empty labels below.
    m_cardsHeading = editorHeading(QString(), body);
    right->addWidget(m_cardsHeading);
    auto* hint = new QLabel(QStringLiteral("Drag to reorder. Tap × to remove. Add more from the list below."), body);
    hint->setWordWrap(true);
    right->addWidget(hint);
    m_cards = new QListWidget(body);
    m_cards->setObjectName(QStringLiteral("editor-cards"));
    // InternalMove confines a drag to this list, so dragging can reorder cards but not bring in or
    // take out any. The model reports the finished drag through rowsMoved, which is connected
    // below.
    m_cards->setDragDropMode(QAbstractItemView::InternalMove);
    m_cards->setDefaultDropAction(Qt::MoveAction);
    // The stretch of 3 here and 2 on the available sections shares spare height about three to
    // two: of 250 spare pixels the cards get some 150 and the sections 100.
    right->addWidget(m_cards, 3);
    m_noCards = new QLabel(QStringLiteral("No cards yet — add one below."), body);
    m_noCards->setAlignment(Qt::AlignCenter);
    right->addWidget(m_noCards);
    auto* removeCard = smallButton(QStringLiteral("× Remove"), QStringLiteral("Remove"), body);
    removeCard->setObjectName(QStringLiteral("editor-remove-card"));
    right->addWidget(removeCard, 0, Qt::AlignRight);
    auto* customRow = new QHBoxLayout;
    m_customLabel = new QLabel(body);
    customRow->addWidget(m_customLabel, 1);
    m_addCard = smallButton(QStringLiteral("Add card…"), QString(), body);
    m_addCard->setObjectName(QStringLiteral("editor-add-card"));
    customRow->addWidget(m_addCard);
    right->addLayout(customRow);
    right->addWidget(new Divider(Qt::Horizontal, body));
    m_sectionsHeading = editorHeading(QString(), body);
    right->addWidget(m_sectionsHeading);
    m_sections = new QListWidget(body);
    m_sections->setObjectName(QStringLiteral("editor-sections"));
    right->addWidget(m_sections, 2);
    m_addSection = smallButton(QStringLiteral("+ Add"), QString(), body);
    m_addSection->setObjectName(QStringLiteral("editor-add-section"));
    right->addWidget(m_addSection, 0, Qt::AlignRight);
    row->addLayout(right, 1);
    auto* outer = new QWidget;
    auto* outerCol = new QVBoxLayout(outer);
    outerCol->setContentsMargins(0, 0, 0, 0);
    outerCol->addWidget(body, 1);
    auto* exchange = new QHBoxLayout;
    auto* importButton = smallButton(QStringLiteral("Import…"), QString(), outer);
    importButton->setObjectName(QStringLiteral("editor-import"));
    auto* exportButton = smallButton(QStringLiteral("Export…"), QString(), outer);
    exportButton->setObjectName(QStringLiteral("editor-export"));
    exchange->addWidget(importButton);
    exchange->addWidget(exportButton);
    exchange->addStretch();
    outerCol->addLayout(exchange);
    // Within the dialog's 720 less its margins; wider, the cards panel was cut off at the right.
    body->setMinimumSize(640, 420);
    setContent(outer);
    setMinimumWidth(720);  // after the content, which sets the dialog's own minimum
    setPrimaryButtonText(QStringLiteral("Save"));
    setSecondaryButtonText(QStringLiteral("Reset to defaults"));
    setCloseButtonText(QStringLiteral("Cancel"));

    connect(m_pages, &QListWidget::currentRowChanged, this, [this](int row) {
        // refresh() clears and refills this list, which also changes the current row. Without the
        // m_filling check those changes would select pages and call refresh() again from inside
        // itself. A row of -1 means that no row is current.
        if (m_filling || row < 0 || row >= m_state.pages().size())
            return;
        m_state.select(m_state.pages()[row].id);
        refresh();
    });
    connect(add, &QPushButton::clicked, this, [this] {
        m_state.addPage();
        refresh();
    });
    connect(rename, &QPushButton::clicked, this, [this] { renamePage(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { deletePage(); });
    connect(up, &QPushButton::clicked, this, [this] {
        m_state.moveCurrent(-1);
        refresh();
    });
    connect(down, &QPushButton::clicked, this, [this] {
        m_state.moveCurrent(1);
        refresh();
    });
    // Qt gives the destination as the row to insert before, counted while the moved row is still
    // in place. Dragging the first of three cards to the end arrives as start 0 and to 3, not 2,
    // and moveCard() receives the numbers in that form.
    connect(m_cards->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int, const QModelIndex&, int to) {
                if (m_filling)
                    return;
                m_state.moveCard(start, to);
                // The view is still finishing the drop when this signal arrives, and refresh()
                // deletes every item of the list, so the redraw waits for the event loop. With
                // `this` as the context, Qt discards the waiting call if the dialog is destroyed
                // first.
                QMetaObject::invokeMethod(
                    this, [this] { refresh(); }, Qt::QueuedConnection);
            });
    connect(removeCard, &QPushButton::clicked, this, [this] {
        QListWidgetItem* item = m_cards->currentItem();
        if (!item)
            return;
        // The card is found by the id stored in the item, since the visible text carries a drag
        // mark and need not be unique.
        m_state.removeCard(item->data(Qt::UserRole).toString());
        refresh();
    });
    connect(m_addSection, &QPushButton::clicked, this, [this] { addChosenSection(); });
    connect(m_addCard, &QPushButton::clicked, this, [this] { addCustomCard(); });
    connect(importButton, &QPushButton::clicked, this, [this] { importLayout(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportLayout(); });
    // A double click also reaches the placeholder row shown when nothing is left to add;
    // addChosenSection() turns it away by its empty id.
    connect(m_sections, &QListWidget::itemDoubleClicked, this, [this] { addChosenSection(); });
    // The first fill: until this runs, the lists and the headings made without text are blank.
    refresh();
}

// With no row chosen the first one is taken. As refresh() rebuilds the list and drops the choice,
// pressing the button repeatedly places the sections from the top down.
void DashboardEditorDialog::addChosenSection()
{
    QListWidgetItem* item = m_sections->currentItem();
    if (!item && m_sections->count() > 0)
        item = m_sections->item(0);
    if (!item)
        return;
    // The id is copied out of the item before refresh(), which deletes the item along with the
    // rest of the list.
    const QString id = item->data(Qt::UserRole).toString();
    // The "Every registered section" row stores no id, so it ends here instead of being added as a
    // section.
    if (id.isEmpty())
        return;
    const QString title = dashboardSectionTitle(id);
    const DashboardEditorState::SectionAdd added = m_state.addSection(id);
    refresh();
    ScreenNotices notices(this, ScreenNotices::Host::Own);
    // The notice depends on the outcome m_state reported, while the redraw has already happened
    // for all outcomes. One that is neither of these two passes without a notice.
    if (added == DashboardEditorState::SectionAdd::Added)
        notices.notice(NoticeSeverity::Success, QStringLiteral("Added “%1”").arg(title),
                       QStringLiteral("Click \"Save\" to keep it. Cancel reverts."));
    else if (added == DashboardEditorState::SectionAdd::AlreadyThere)
        notices.notice(NoticeSeverity::Warning, QStringLiteral("Already on this page"),
                       QStringLiteral("\"%1\" is already showing on \"%2\". Pick a different page or remove the "
                                      "duplicate from the middle column.")
                           .arg(title, m_state.current().name));
}

// The coroutine is suspended while the card dialog is open and resumes when it is answered. The
// new card is read from the dialog afterwards and goes into the working copy only, so Cancel in
// the editor still drops it.
QCoro::Task<> DashboardEditorDialog::addCustomCard()
{
    if (!m_state.hasSelection())
        co_return;
    // The editor can be destroyed during the wait, and `this` would then dangle. The QPointer
    // turns null in that case, so it has to be tested before m_state or a widget is touched.
    QPointer<DashboardEditorDialog> self(this);
    ScopedDialog<AddCardDialog> ask(new AddCardDialog(this));
    m_openDialog = ask.get();
    const ContentDialog::Result r = co_await askAwaited(ask.get());
    if (r != ContentDialog::Result::Primary || !self || !ask.get())
        co_return;
    m_state.addCard(ask->card());
    refresh();
}

// Exports the working copy, so edits not yet saved are part of the text. Nothing in m_state
// changes, hence no refresh() at the end.
QCoro::Task<> DashboardEditorDialog::exportLayout()
{
    QPointer<DashboardEditorDialog> self(this);
    // Taken before the wait, while the editor surely exists. The copy notice belongs to the window
    // behind the editor, and is given only if that window is still there and visible.
    QPointer<QWidget> dashboard(parentWidget());
    ScopedDialog<LayoutExportDialog> ask(new LayoutExportDialog(m_state.current(), m_state.pages(), this));
    m_openDialog = ask.get();
    const ContentDialog::Result r = co_await askAwaited(ask.get());
    if (r != ContentDialog::Result::Primary || !ask.get())
        co_return;
    // The text is taken from the preview, so what lands on the clipboard is what the user saw, in
    // the chosen scope.
    const QString text = ask->previewText();
    if (dashboard && dashboard->isVisible())
        copyToClipboardWithNotice(dashboard, text, QStringLiteral("dashboard layout"));
}

QCoro::Task<> DashboardEditorDialog::importLayout()
{
    QPointer<DashboardEditorDialog> self(this);
    ScopedDialog<LayoutImportDialog> ask(new LayoutImportDialog(this));
    m_openDialog = ask.get();
    co_await askAwaited(ask.get());
    // The answer of the dialog is not kept; whether it holds pages decides instead. A cancelled
    // import and a layout with an empty page list both leave the working copy as it was.
    if (!self || !ask.get() || ask->pages().isEmpty())
        co_return;
    m_state.importPages(ask->pages());
    refresh();
}

QCoro::Task<> DashboardEditorDialog::renamePage()
{
    QPointer<DashboardEditorDialog> self(this);
    ScopedDialog<ContentDialog> ask(new ContentDialog(QStringLiteral("Rename page"), this));
    auto* box = new TextBox(QStringLiteral("Page name"));
    // The box starts with the present name, so a small correction needs no retyping.
    box->setText(m_state.current().name);
    ask->setContent(box);
    ask->setCloseButtonText(QStringLiteral("Cancel"));
    ask->setPrimaryButtonText(QStringLiteral("Rename"));
    const ContentDialog::Result r = co_await askAwaited(ask.get());
    if (r != ContentDialog::Result::Primary || !self || !ask.get())
        co_return;
    // `box` was handed to `ask` as its content, so it is read only after the check that `ask`
    // still exists.
    m_state.renameCurrent(box->text());
    refresh();
}

// The Delete button is hidden for built-in pages, but this method is public, so it checks for
// itself before asking. The page goes only after the question is answered with the primary button.
QCoro::Task<> DashboardEditorDialog::deletePage()
{
    if (m_state.current().builtIn || !m_state.hasSelection())
        co_return;
    QPointer<DashboardEditorDialog> self(this);
    ScopedDialog<ContentDialog> ask(new ContentDialog(QStringLiteral("Delete this page?"), this));
    ask->setContentText(m_state.deleteQuestion());
    ask->setCloseButtonText(QStringLiteral("Cancel"));
    ask->setPrimaryButtonText(QStringLiteral("Delete page"));
    const ContentDialog::Result r = co_await askAwaited(ask.get());
    if (r != ContentDialog::Result::Primary || !self)
        co_return;
    m_state.deleteCurrent();
    refresh();
}

// Rebuilds everything instead of patching single rows, so any change to m_state can be followed by
// the same call. Items are deleted and made anew: no QListWidgetItem pointer may be kept across
// it.
void DashboardEditorDialog::refresh()
{
    // Stays set until the last line, so that the handlers for page selection and card moves ignore
    // what the refill itself triggers. An early return added in between would leave both handlers
    // dead.
    m_filling = true;
    const DashboardPage current = m_state.current();
    const AppPalette& pal = KitTheme::of(this);
    m_pages->clear();
    // Rows must follow the order of pages(), because the selection handler uses the row number as
    // an index into that list.
    for (const DashboardPage& p : m_state.pages()) {
        auto* item = new QListWidgetItem(p.name, m_pages);
        item->setData(Qt::UserRole, p.id);
        if (p.builtIn) {
            item->setIcon(kitIcon(QStringLiteral("settings"), toQColor(pal.mutedTextColor()), 12));
            item->setToolTip(QStringLiteral("Built-in page — cannot delete"));
        }
        if (p.id == current.id) {
            QFont f = item->font();
            f.setWeight(QFont::DemiBold);
            item->setFont(f);
            // This makes the row current and emits currentRowChanged, which m_filling keeps from
            // being taken for a click.
            m_pages->setCurrentItem(item);
        }
    }
    m_delete->setVisible(m_state.hasSelection() && !current.builtIn);
    m_cardsHeading->setText(m_state.hasSelection() ? QStringLiteral("Cards on \"%1\"").arg(current.name)
                                                   : QStringLiteral("Cards"));
    m_cards->clear();
    for (const DashboardCard& c : current.cards) {
        auto* item = new QListWidgetItem(QStringLiteral("≡  ") + dashboardCardTitle(c), m_cards);
        item->setData(Qt::UserRole, c.id);
        item->setToolTip(QStringLiteral("Drag to reorder"));
    }
    // The list and the "No cards yet" label are shown in turn, never together, so one takes the
    // place of the other.
    m_cards->setVisible(!current.cards.isEmpty());
    m_noCards->setVisible(current.cards.isEmpty());
    m_customLabel->setText(m_state.hasSelection() ? QStringLiteral("Add a custom card to this page")
                                                  : QStringLiteral("Custom cards"));
    m_addCard->setEnabled(m_state.hasSelection());
    const QList<DashboardSectionInfo> available = m_state.availableSections();
    m_sectionsHeading->setText(available.isEmpty() ? QStringLiteral("All sections placed")
                                                   : QStringLiteral("Available sections"));
    m_sections->clear();
    for (const DashboardSectionInfo& s : available) {
        auto* item = new QListWidgetItem(s.title, m_sections);
        item->setData(Qt::UserRole, s.id);
    }
    // Passing the list to the constructor appends the item and gives the list ownership. No id is
    // stored on it, which is how addChosenSection() tells it from a real section.
    if (available.isEmpty())
        new QListWidgetItem(QStringLiteral("Every registered section is on this page."), m_sections);
    // The placeholder makes the list's own count 1 when nothing is left, so the test uses
    // `available` and not the row count.
    m_addSection->setEnabled(m_state.hasSelection() && !available.isEmpty());
    m_filling = false;
}

}  // namespace pel::dashboard
