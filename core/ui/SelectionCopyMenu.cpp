// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/SelectionCopyMenu.h"

#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

namespace pel {

namespace {

// Gives one widget's selected text. A null or hidden widget, another kind of widget and an empty
// selection all give nullopt, so callers need no separate test for an empty string.
std::optional<QString> selectionOf(const QWidget* w)
{
    if (!w || !w->isVisible())
        return std::nullopt;
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->textInteractionFlags() & Qt::TextSelectableByMouse)
            text = label->selectedText();
    } else if (const auto* line = qobject_cast<const QLineEdit*>(w)) {
        // A hidden entry's text never leaves it.
        if (line->echoMode() == QLineEdit::Normal)
            text = line->selectedText();
    } else if (const auto* edit = qobject_cast<const QTextEdit*>(w)) {
        text = edit->textCursor().selectedText();
    } else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) {
        text = plain->textCursor().selectedText();
    }
    // Text boxes mark their line ends with the paragraph separator.
    text.replace(QChar::ParagraphSeparator, u'\n');
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

}  // namespace

// Asks the focused widget first because several widgets can hold a selection at once. Without a
// focused selection the result is the first match in allWidgets(), whose order Qt does not define.
std::optional<QString> selectedTextOnScreen()
{
    if (std::optional<QString> focused = selectionOf(QApplication::focusWidget()))
        return focused;
    for (QWidget* w : QApplication::allWidgets())
        if (std::optional<QString> text = selectionOf(w))
            return text;
    return std::nullopt;
}

bool addSelectionCopyEntries(QMenu* menu)
{
    // Read while the menu is being built, so the entry copies this text even if the selection
    // changes or is lost while the menu is open.
    const std::optional<QString> text = selectedTextOnScreen();
    if (!menu || !text)
        return false;
    const QColor ink = toQColor(KitTheme::current().palette().primaryTextColor());
    QAction* copy = menu->addAction(kitIcon(QStringLiteral("copy"), ink, 14), QStringLiteral("Copy selected text"));
    copy->setObjectName(QStringLiteral("copySelectedText"));
    // The text is captured by value in both lambdas. The timer has no context object, so the copy
    // still runs if the menu and its action are deleted before the event loop comes round.
    QObject::connect(copy, &QAction::triggered, menu, [value = *text] {
        // The menu closes first.
        QTimer::singleShot(0, [value] {
            if (QClipboard* clipboard = QGuiApplication::clipboard())
                clipboard->setText(value);
        });
    });
    menu->addSeparator();
    return true;
}

}  // namespace pel
