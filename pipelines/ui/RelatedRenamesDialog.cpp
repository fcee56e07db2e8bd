// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/ui/RelatedRenamesDialog.h"

#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pel {

// Asks which derived files should take part when a file gets a new name, and returns the relation
// ids the user kept. The coroutine at the end builds the dialog, waits for its answer and reads
// the chosen set; no file is renamed here. The constructor lists the entries, all ticked, and each
// later toggle goes through `setChosen` to `refresh`, which words and enables the primary button
// from the set. A large cascade also requires the new name to be typed, and that field feeds the
// same `refresh`.
QString relatedRenameKindLabel(const QString& kind)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("subtitle_of"), QStringLiteral("Subtitle")},
        {QStringLiteral("transcode_of"), QStringLiteral("Transcode")},
        {QStringLiteral("nfo_for"), QStringLiteral("Metadata (NFO)")},
        {QStringLiteral("poster_for"), QStringLiteral("Poster")},
        {QStringLiteral("thumbnail_for"), QStringLiteral("Thumbnail")},
        {QStringLiteral("screenshot_for"), QStringLiteral("Screenshot")},
    };
    // A kind that is not in the table is shown as its raw key, so a new kind still gets a line.
    return labels.value(kind, kind);
}

RelatedRenamesDialog::RelatedRenamesDialog(QString newName, QList<CascadeRenamePlanItem> entries, bool large,
                                           QWidget* parent)
    : ContentDialog(QStringLiteral("Rename related files?"), parent), m_newName(std::move(newName)), m_large(large)
{
    const AppPalette& p = KitTheme::current().palette();
    const QString muted = toQColor(p.mutedTextColor()).name(QColor::HexArgb);
    auto* body = new QWidget;
    body->setMaximumHeight(480);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    const qsizetype n = entries.size();
    auto* intro =
        new QLabel(QString::number(n) + (n == 1 ? QStringLiteral(" derived file") : QStringLiteral(" derived files")) +
                   QStringLiteral(" can be renamed alongside \"") + m_newName +
                   QStringLiteral("\". Uncheck any you want to keep with their current name."));
    intro->setWordWrap(true);
    // File names can contain text that looks like markup; plain text shows it literally instead of
    // letting the label detect rich text.
    intro->setTextFormat(Qt::PlainText);
    col->addWidget(intro);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < entries.size(); ++i) {
        const CascadeRenamePlanItem& e = entries[i];
        // Matches the ticked box below. The set is keyed by relation id, so the ids must differ
        // between entries for the button's count to agree with the rows.
        m_chosen.insert(e.relationId);
        if (i > 0)
            rows->addWidget(new Divider(Qt::Horizontal));
        auto* entry = new QWidget;
        auto* line = new QHBoxLayout(entry);
        line->setContentsMargins(0, 4, 0, 4);
        auto* tick = new QCheckBox;
        tick->setObjectName(QStringLiteral("related-%1").arg(e.relationId));
        tick->setChecked(true);
        // Connected after `setChecked(true)`, so building the rows does not run `refresh` on a
        // half-filled set. The id is captured by value because `e` refers into `entries`, which
        // does not outlive the constructor.
        connect(tick, &QCheckBox::toggled, this, [this, id = e.relationId](bool on) { setChosen(id, on); });
        line->addWidget(tick, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        auto* name = new QLabel(e.rename.newFileName);
        name->setTextFormat(Qt::PlainText);
        QFont bold = name->font();
        bold.setWeight(QFont::DemiBold);
        name->setFont(bold);
        texts->addWidget(name);
        auto* path = new ElidedTextLabel(e.rename.currentPath, 1);
        path->setColor(toQColor(p.mutedTextColor()));
        texts->addWidget(path);
        // For example, kind "subtitle_of" with the kept tag "en" reads "Subtitle · en"; without a
        // tag it is just "Subtitle".
        QString kind = relatedRenameKindLabel(e.rename.relationKind);
        if (e.rename.keptTag)
            kind += QStringLiteral(" · ") + *e.rename.keptTag;
        auto* kindLine = new QLabel(kind);
        kindLine->setTextFormat(Qt::PlainText);
        kindLine->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
        QFont small = kindLine->font();
        small.setPointSizeF(small.pointSizeF() - 1);
        kindLine->setFont(small);
        texts->addWidget(kindLine);
        line->addLayout(texts, 1);
        rows->addWidget(entry);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    col->addWidget(scroll, 1);

    if (m_large) {
        auto* box = new QFrame;
        box->setObjectName(QStringLiteral("large-cascade"));
        // The object name keeps the background to this frame, while the `QLabel` rule colours both
        // labels inside it.
        box->setStyleSheet(
            QStringLiteral("#large-cascade { background: %1; border-radius: 6px; } QLabel { color: %2; }")
                .arg(toQColor(p.noticeHighlightColor()).name(QColor::HexArgb),
                     toQColor(p.warningForeground()).name(QColor::HexArgb)));
        auto* inner = new QVBoxLayout(box);
        auto* headline =
            new QLabel(QStringLiteral("Large cascade (") + QString::number(n) + QStringLiteral(" files)."));
        QFont f = headline->font();
        f.setBold(true);
        headline->setFont(f);
        inner->addWidget(headline);
        auto* ask = new QLabel(QStringLiteral("Type the new name to confirm: ") + m_newName);
        ask->setTextFormat(Qt::PlainText);
        ask->setWordWrap(true);
        inner->addWidget(ask);
        // Created only for a large cascade; otherwise `m_confirm` is not set here, and `refresh`
        // does not ask for a typed name.
        m_confirm = new QLineEdit;
        m_confirm->setPlaceholderText(m_newName);
        connect(m_confirm, &QLineEdit::textChanged, this, [this] { refresh(); });
        inner->addWidget(m_confirm);
        col->addWidget(box);
    }
    setContent(body);
    setCloseButtonText(QStringLiteral("Cancel"));
    // Sets the button's first state: a large cascade starts disabled because nothing is typed yet,
    // and an empty list stays at "Rename 0 files", disabled.
    refresh();
}

void RelatedRenamesDialog::setChosen(qint64 id, bool on)
{
    if (on)
        m_chosen.insert(id);
    else
        m_chosen.remove(id);
    refresh();
}

void RelatedRenamesDialog::refresh()
{
    const qsizetype k = m_chosen.size();
    setPrimaryButtonText(QStringLiteral("Rename ") + QString::number(k) +
                         (k == 1 ? QStringLiteral(" file") : QStringLiteral(" files")));
    // Spaces around the typed text are ignored but case counts: for "Film.mkv", " Film.mkv "
    // confirms and "film.mkv" does not.
    const bool confirmed = !m_large || (m_confirm && m_confirm->text().trimmed() == m_newName);
    setPrimaryEnabled(k > 0 && confirmed);
}

void RelatedRenamesDialog::keyPressEvent(QKeyEvent* event)
{
    // A large cascade is left only through its buttons.
    if (m_large && event->key() == Qt::Key_Escape) {
        // Handled here, so the key reaches neither the base class nor a parent widget. In a small
        // cascade Escape goes to the base class like other keys.
        event->accept();
        return;
    }
    ContentDialog::keyPressEvent(event);
}

// The name and entries are taken by value so that they live in the coroutine's frame across the
// wait. No value means the user did not confirm.
QCoro::Task<std::optional<QSet<qint64>>> confirmRelatedRenames(QWidget* parent, QString newName,
                                                               QList<CascadeRenamePlanItem> entries, bool large)
{
    ScopedDialog<RelatedRenamesDialog> dialog(new RelatedRenamesDialog(newName, entries, large, parent));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    // The dialog can be gone once the wait ends, so it is checked before it is read.
    if (answer != ContentDialog::Result::Primary || !dialog.get())
        co_return std::nullopt;
    // Copied out while the dialog still exists, as the scoped holder ends with this coroutine.
    const QSet<qint64> chosen = dialog->chosen();
    co_return chosen;
}

}  // namespace pel
