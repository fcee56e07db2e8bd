// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/track_record/ui/RemoveOrDeleteDialog.h"

#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

namespace pel {

namespace remove_dialog {

// Builds the one dialog that offers removal from the library or deletion of the files, and turns
// the button pressed into an answer. The constructor lays out the texts for the request and keeps
// the removal button's label in step with the tick box. confirmDeleteFiles shows the dialog, waits
// for it to close and reads answer(), which is none unless one of the two action buttons closed
// it.
QLabel* wrapped(const QString& text, QWidget* parent, bool caption = false, bool heading = false)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text keeps a title or file name that contains markup characters from being rendered as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    if (heading)
        font.setWeight(QFont::DemiBold);
    if (caption) {
        font.setPointSizeF(font.pointSizeF() * 0.9);
        label->setForegroundRole(QPalette::PlaceholderText);
    }
    label->setFont(font);
    return label;
}

}  // namespace remove_dialog

// The base class is constructed before the members, so m_texts can't supply the title yet and the
// texts are worked out a second time for it.
RemoveOrDeleteDialog::RemoveOrDeleteDialog(const RemoveOrDeleteRequest& request, QWidget* parent)
    : ContentDialog(removeOrDeleteTexts(request).title, parent),
      m_texts(removeOrDeleteTexts(request)),
      m_trashOn(request.trashOn)
{
    using remove_dialog::wrapped;
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!m_texts.quotedName.isEmpty())
        layout->addWidget(wrapped(m_texts.quotedName, content));
    layout->addSpacing(4);
    layout->addWidget(wrapped(m_texts.removeHeading, content, false, true));
    layout->addWidget(wrapped(m_texts.removeText, content, true));
    m_keepOut = new QCheckBox(m_texts.keepOutLabel, content);
    layout->addWidget(m_keepOut);
    layout->addWidget(wrapped(m_texts.keepOutCaption, content, true));
    layout->addSpacing(8);
    layout->addWidget(wrapped(m_texts.deleteHeading, content, false, true));
    layout->addWidget(wrapped(m_texts.deleteText, content, true));
    setContent(content);
    setCloseButtonText(QStringLiteral("Cancel"));
    setSecondaryButtonText(m_texts.removeButton);
    setPrimaryButtonText(m_texts.deleteButton);
    setMaximumWidth(520);
    // Only the label changes; the button stays the secondary one, and answer() reads the box
    // itself when the dialog has closed.
    connect(m_keepOut, &QCheckBox::toggled, this, [this](bool ticked) {
        setSecondaryButtonText(ticked ? m_texts.removeIgnoreButton : m_texts.removeButton);
    });
}

std::optional<RemoveOrDeleteAnswer> RemoveOrDeleteDialog::answer() const
{
    switch (result()) {
        // The tick box counts for removal only. A deletion answers keepOutOfScans as false even if
        // the box was ticked, and both answers carry the trash setting the dialog was opened with.
        case Result::Secondary:
            return RemoveOrDeleteAnswer{LibraryItemChoice::removeFromLibrary, m_keepOut->isChecked(), m_trashOn};
        case Result::Primary: return RemoveOrDeleteAnswer{LibraryItemChoice::deleteFile, false, m_trashOn};
        case Result::None: break;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<RemoveOrDeleteAnswer>> confirmDeleteFiles(QWidget* parent, RemoveOrDeleteRequest request)
{
    ScopedDialog<RemoveOrDeleteDialog> dialog(new RemoveOrDeleteDialog(request, parent));
    co_await askAwaited(dialog.get());
    // Taken down with its window (the app lock engaging, say): no answer.
    if (!dialog.get())
        co_return std::nullopt;
    // Read while the scoped dialog still exists, since the answer comes from its result and its
    // tick box.
    const std::optional<RemoveOrDeleteAnswer> answer = dialog->answer();
    co_return answer;
}

}  // namespace pel
