// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/ui/TemplateDialogs.h"

#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitTheme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace pel {

namespace template_dialogs {

// Puts the rename, delete and originals questions on screen and turns each answer into a plain
// value. The ask functions are coroutines: they build a dialog, suspend until it is answered, then
// return the typed text or a bool and leave the change itself to the caller. Renaming adds a check
// on the way out: done() runs templateNameProblem and keeps the dialog open while the name is
// refused.
constexpr int kNameLimit = 256;

QLabel* fieldLabel(const QString& text)
{
    auto* l = new QLabel(text);
    QFont f = l->font();
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    return l;
}

}  // namespace template_dialogs

using namespace template_dialogs;

// The length is taken after trimming and in UTF-16 units, so 256 letters with spaces around them
// pass and 257 letters do not. The sentence in the second refusal spells out kNameLimit, so the
// two have to change together.
std::optional<QString> templateNameProblem(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Name cannot be empty.");
    if (trimmed.size() > kNameLimit)
        return QStringLiteral("Name is too long (max 256 characters).");
    return std::nullopt;
}

TemplateRenameDialog::TemplateRenameDialog(const QString& noun, const QString& name, const QString& description,
                                           QWidget* parent)
    : ContentDialog(QStringLiteral("Rename ") + noun, parent)
{
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(fieldLabel(QStringLiteral("Name")));
    m_name = new QLineEdit(name);
    m_name->setObjectName(QStringLiteral("template-rename-name"));
    m_name->setPlaceholderText(QStringLiteral("My pipeline"));
    col->addWidget(m_name);
    col->addSpacing(6);
    col->addWidget(fieldLabel(QStringLiteral("Description (optional)")));
    m_description = new QPlainTextEdit(description);
    m_description->setObjectName(QStringLiteral("template-rename-description"));
    m_description->setPlaceholderText(QStringLiteral("What this pipeline does"));
    // Three text lines plus 16 pixels for the frame and margins: a line spacing of 17 gives a
    // field 67 pixels high. Longer descriptions scroll.
    const int line = m_description->fontMetrics().lineSpacing();
    m_description->setFixedHeight(line * 3 + 16);
    col->addWidget(m_description);
    m_error = new QLabel;
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1;")
                               .arg(toQColor(KitTheme::current().palette().errorForeground()).name(QColor::HexArgb)));
    m_error->hide();
    col->addWidget(m_error);
    setContent(body);
    setPrimaryButtonText(QStringLiteral("Save"));
    setCloseButtonText(QStringLiteral("Cancel"));
    // Enter in the name field clicks Save, so it meets the same name check as the mouse does.
    connect(m_name, &QLineEdit::returnPressed, primaryButton(), &QPushButton::click);
}

// isHidden() asks about the label's own state. isVisible() would also be false while the dialog
// itself is not on screen, and would lose the message.
QString TemplateRenameDialog::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

QString TemplateRenameDialog::trimmedName() const
{
    return m_name->text().trimmed();
}

QString TemplateRenameDialog::trimmedDescription() const
{
    return m_description->toPlainText().trimmed();
}

// Closing by Save is held back here when the name is refused: returning without calling the base
// keeps the dialog open with the typed text intact. Cancel and other ways of closing skip the
// check, so a bad name cannot trap the user.
void TemplateRenameDialog::done(int r)
{
    if (r == QDialog::Accepted && result() == Result::Primary) {
        if (const std::optional<QString> problem = templateNameProblem(m_name->text())) {
            m_error->setText(*problem);
            m_error->show();
            return;
        }
    }
    ContentDialog::done(r);
}

// The strings are taken by value because the coroutine outlives the call expression; references to
// temporaries could dangle once it suspends.
QCoro::Task<std::optional<TemplateRenameAnswer>> askTemplateRename(QWidget* parent, QString noun, QString name,
                                                                   QString description)
{
    ScopedDialog<TemplateRenameDialog> dialog(new TemplateRenameDialog(noun, name, description, parent));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    // The dialog can be gone by the time the wait ends, so the pointer is tested before its fields
    // are read. Both that and any answer but Save give nullopt, which callers take as no change.
    if (answer != ContentDialog::Result::Primary || !dialog.get())
        co_return std::nullopt;
    co_return TemplateRenameAnswer{dialog->trimmedName(), dialog->trimmedDescription()};
}

QCoro::Task<bool> askTemplateDelete(QWidget* parent, QString noun, QString name)
{
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Delete ") + noun, parent));
    dialog->setContentText(QStringLiteral("Delete \"") + name +
                           QStringLiteral("\"? A watchfolder that uses it leaves new files where they are, and says "
                                          "so, until you choose another pipeline or action for it in Settings → "
                                          "Library → Watchfolders."));
    dialog->setPrimaryButtonText(QStringLiteral("Delete"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    co_return answer == ContentDialog::Result::Primary;
}

// trashOn picks the title, text and button together, so the wording stays consistent.
// retentionDays shows up only in the trash-on form: 30 reads "keeps it for 30 days".
QCoro::Task<bool> confirmDeleteOriginals(QWidget* parent, bool trashOn, qint64 retentionDays)
{
    ScopedDialog<ContentDialog> dialog(new ContentDialog(
        trashOn ? QStringLiteral("Send originals to the trash?") : QStringLiteral("Delete originals for good?"),
        parent));
    dialog->setContentText(
        trashOn ? QStringLiteral("After each transcode this pipeline runs, the original file goes to the PEL trash "
                                 "instead of an _originals folder. The trash keeps it for ") +
                      QString::number(retentionDays) +
                      QStringLiteral(" days. To get one back, open Cleanup → Trash, or undo its row in Track Record.")
                : QStringLiteral("After each transcode this pipeline runs, the original file is deleted for good. "
                                 "The trash is turned off in Settings → Storage & Backups, so there is no way to get "
                                 "it back. To keep originals instead, choose \"Is kept in an _originals folder\" in "
                                 "the transcode step."));
    dialog->setPrimaryButtonText(trashOn ? QStringLiteral("Send to the trash") : QStringLiteral("Delete originals"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    co_return answer == ContentDialog::Result::Primary;
}

}  // namespace pel
