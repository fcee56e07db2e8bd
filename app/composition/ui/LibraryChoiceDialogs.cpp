// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/ui/LibraryChoiceDialogs.h"

#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/UiScaleScope.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace pel::app {

namespace {

// A playlist's name over its item count.
class PlaylistChoiceDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Two text lines plus 16 pixels, the room paint needs for its 8-pixel inset above and below: a
    // font 15 pixels high gives 2 * 15 + 16 = 46. The width of 0 asks for no room of its own, so a
    // long name does not widen the list and paint elides it instead. This height and the inset in
    // paint have to change together.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(0, option.fontMetrics.height() * 2 + 16);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The option arrives const, and initStyleOption fills in the item's text, hence the copy.
        // With the text cleared the style draws just the row's background and its selected or
        // hovered look, and the two lines are then drawn over it by hand; left in, the name would
        // show twice.
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
        const QRect inner = option.rect.adjusted(10, 8, -10, -8);
        const int line = option.fontMetrics.height();
        painter->save();
        // Bold text runs wider than the view's own font, so the name is elided with the bold
        // font's metrics. Measured with the plain ones, a long name could be clipped at the edge
        // without its ellipsis.
        QFont title = option.font;
        title.setBold(true);
        painter->setFont(title);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(QRect(inner.left(), inner.top(), inner.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(title).elidedText(index.data().toString(), Qt::ElideRight, inner.width()));
        painter->setFont(option.font);
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        // The second line starts one font height below the first and takes its text from UserRole,
        // which askPlaylistChoice sets on its rows; without that the line stays blank.
        painter->drawText(QRect(inner.left(), inner.top() + line, inner.width(), line),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::UserRole).toString());
        painter->restore();
    }
};

// A list dialog: a chosen row enables the primary button and a click on a row
// presses it. The row, or none when cancelled or gone; the dialog is let go.
QCoro::Task<std::optional<int>> askChosenRow(QPointer<ContentDialog> dialog, QListWidget* list, QString primary)
{
    dialog->setPrimaryButtonText(primary);
    // A new list has no current row, so there is nothing to confirm yet. currentRowChanged passes
    // -1 when no row is current, which disables the button again.
    dialog->setPrimaryEnabled(false);
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    QObject::connect(list, &QListWidget::currentRowChanged, dialog.data(),
                     [d = dialog.data()](int row) { d->setPrimaryEnabled(row >= 0); });
    // The press has already made the row current by the time itemClicked arrives, so the button is
    // enabled and click() works as if the user had pressed it. Moving through the list with the
    // keyboard changes the current row without answering the dialog.
    QObject::connect(list, &QListWidget::itemClicked, dialog.data(),
                     [d = dialog.data()] { d->primaryButton()->click(); });
    // The dialog can be destroyed during this wait, for instance together with its parent screen.
    // The QPointer is then null, and the list must not be touched either, since it lives inside
    // the dialog.
    const ContentDialog::Result answer = co_await askAwaited(dialog.data());
    if (!dialog)
        co_return std::nullopt;
    std::optional<int> row;
    // A highlighted row counts only with the primary answer; cancelling gives none even when a row
    // is current. The row is read before the dialog is let go, because the list goes with it.
    if (answer == ContentDialog::Result::Primary && list->currentRow() >= 0)
        row = list->currentRow();
    dialog->deleteLater();
    co_return row;
}

}  // namespace

// The parameters are taken by value so that they stay valid in the coroutine while the dialog is
// open. With no playlists the list is empty, the primary button stays disabled and cancelling is
// the way out.
QCoro::Task<std::optional<db::PlaylistRow>> askPlaylistChoice(QWidget* screen, QList<db::PlaylistRow> playlists)
{
    QPointer<ContentDialog> dialog(new ContentDialog(QStringLiteral("Add to playlist"), screen));
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("playlist-choices"));
    // A view does not own its delegate, so the list is made its parent and deletes it.
    list->setItemDelegate(new PlaylistChoiceDelegate(list));
    list->setFrameShape(QFrame::NoFrame);
    list->setMinimumWidth(300);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const db::PlaylistRow& p : std::as_const(playlists)) {
        // Giving the list as parent appends the item, so row numbers follow the order of the
        // playlists and the chosen row can index them afterwards.
        auto* item = new QListWidgetItem(p.name, list);
        item->setData(Qt::UserRole, QString::number(p.itemCount) + QStringLiteral(" items"));
    }
    dialog->setContent(list);
    const QString add = QStringLiteral("Add");
    const std::optional<int> row = co_await askChosenRow(dialog, list, add);
    std::optional<db::PlaylistRow> chosen;
    if (row)
        chosen = playlists.value(*row);
    co_return chosen;
}

QCoro::Task<std::optional<QString>> askMoveTargetShow(QWidget* screen, QStringList names)
{
    QPointer<ContentDialog> dialog(new ContentDialog(QStringLiteral("Move to another show"), screen));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* filter = new QLineEdit(body);
    filter->setObjectName(QStringLiteral("move-show-filter"));
    filter->setPlaceholderText(QStringLiteral("Filter shows…"));
    column->addWidget(filter);
    auto* list = new QListWidget(body);
    list->setObjectName(QStringLiteral("move-show-list"));
    list->setSpacing(3);
    list->setMinimumSize(360, 240);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setTextElideMode(Qt::ElideRight);
    list->addItems(names);
    column->addWidget(list, 1);
    // Rows that do not match are hidden, not removed, so row i remains names[i] whatever the
    // filter says. Both sides are lowered first: typing "OFF" keeps "The Office" in view. An empty
    // filter is contained in every name and shows them all again.
    QObject::connect(filter, &QLineEdit::textChanged, list, [list](const QString& text) {
        const QString needle = text.toLower();
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setHidden(!list->item(i)->text().toLower().contains(needle));
    });
    dialog->setContent(body);
    const QString move = QStringLiteral("Move");
    const std::optional<int> row = co_await askChosenRow(dialog, list, move);
    std::optional<QString> chosen;
    if (row)
        chosen = names.value(*row);
    co_return chosen;
}

QCoro::Task<std::optional<NameChoice>> askChosenName(QWidget* screen, NameAsk ask)
{
    // Any kind other than "show" gets the film wording.
    const bool show = ask.kind == QLatin1String("show");
    QPointer<ContentDialog> dialog(
        new ContentDialog(show ? QStringLiteral("Name this show") : QStringLiteral("Name this film"), screen));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* lead = new QLabel(QStringLiteral("The library, Organize and renames use the name you choose. Nothing on "
                                           "disk changes now."),
                            body);
    lead->setWordWrap(true);
    column->addWidget(lead);
    auto* typed = new QLineEdit(ask.typed, body);
    typed->setObjectName(QStringLiteral("name-override-typed"));
    typed->setPlaceholderText(QStringLiteral("Type a name"));
    column->addWidget(typed);
    if (!ask.service.isEmpty()) {
        auto* service = new QLabel(QStringLiteral("The service calls it “") + ask.service + QStringLiteral("”."), body);
        service->setWordWrap(true);
        column->addWidget(service);
    }
    if (!ask.error.isEmpty()) {
        auto* error = new CopyableErrorText(ask.error, 11, 0, body);
        error->setObjectName(QStringLiteral("name-override-error"));
        column->addWidget(error);
    }
    dialog->setContent(body);
    dialog->setPrimaryButtonText(QStringLiteral("Use this name"));
    // Going back to the service's name is offered only when a name was chosen before; otherwise
    // there is nothing to clear.
    if (ask.hasChoice)
        dialog->setSecondaryButtonText(QStringLiteral("Use the service's name"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result answer = co_await askAwaited(dialog.data());
    // Stays empty when the dialog was cancelled or destroyed. The pointer is tested before the
    // answer because the text box belongs to the dialog. The typed text is passed on as it stands,
    // even when empty, so judging it is left to the caller; the secondary answer carries an empty
    // name with clear set.
    std::optional<NameChoice> choice;
    if (dialog && answer == ContentDialog::Result::Primary)
        choice = NameChoice{typed->text(), QStringLiteral("typed"), false};
    else if (dialog && answer == ContentDialog::Result::Secondary)
        choice = NameChoice{QString(), QStringLiteral("typed"), true};
    if (dialog)
        dialog->deleteLater();
    co_return choice;
}

QCoro::Task<std::optional<QString>> askMergeKeptName(QWidget* screen, QStringList names, QStringList shownNames)
{
    // Without names there is nothing to keep, so it answers none without opening a dialog.
    if (names.isEmpty())
        co_return std::nullopt;
    const double scale = screen ? uiScaleOf(screen).scale : 1.0;
    QPointer<ContentDialog> dialog(new ContentDialog(QStringLiteral("Merge into one show"), screen));
    dialog->setMaximumWidth(int(480 * scale));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(QStringLiteral("Which name should they all use?"), body));
    // Many shows scroll inside the list instead of growing the dialog.
    auto* choices = new QWidget;
    auto* choiceColumn = new QVBoxLayout(choices);
    choiceColumn->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(body);
    // value(i) gives an empty string past the end of the shown names, so one test covers both a
    // short list and an empty entry. With names {a, b} and shown names {A}, the buttons read "A"
    // and "b".
    for (int i = 0; i < names.size(); ++i) {
        // Each show as the tab shows it; the stored key is what is kept.
        const QString shown = shownNames.value(i).isEmpty() ? names[i] : shownNames.value(i);
        auto* choice = new QRadioButton(shown, choices);
        choice->setObjectName(QStringLiteral("merge-name-") + QString::number(i));
        // The first show is preselected, so the group has a checked button from the start and
        // "Merge" has a key to answer with.
        choice->setChecked(i == 0);
        // The id is the position in names, which lets the answer be the stored key even where two
        // shows have the same shown text.
        group->addButton(choice, i);
        choiceColumn->addWidget(choice);
    }
    auto* list = new QScrollArea(body);
    list->setObjectName(QStringLiteral("merge-name-list"));
    list->setFrameShape(QFrame::NoFrame);
    list->setWidgetResizable(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setWidget(choices);
    // Measured once all the buttons are in the layout. At scale 1.0, buttons needing 120 pixels
    // get exactly 120, while 600 are held to 280 and scroll; at scale 1.5 the limit is 420.
    const int listHeight = std::min(choices->sizeHint().height(), int(280 * scale));
    list->setFixedHeight(listHeight);
    column->addWidget(list);
    auto* note = new QLabel(QStringLiteral("No files move. The episodes take the kept show's name, and its match "
                                           "when it has one. Undo it from Track Record with \"Separate the shows "
                                           "again…\"."),
                            body);
    note->setWordWrap(true);
    styleLabel(note, 10, TextTone::Secondary);
    column->addWidget(note);
    dialog->setContent(body);
    dialog->setPrimaryButtonText(QStringLiteral("Merge"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result answer = co_await askAwaited(dialog.data());
    std::optional<QString> kept;
    if (dialog && answer == ContentDialog::Result::Primary)
        kept = names.value(group->checkedId());
    if (dialog)
        dialog->deleteLater();
    co_return kept;
}

}  // namespace pel::app
