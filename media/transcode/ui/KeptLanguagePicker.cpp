// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ui/KeptLanguagePicker.h"

#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "media/tracks/TrackKeepRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pel {

// Shows kept language codes as a row of chips followed by a box for adding one, where the code at
// position zero is the default. The three list functions work out the edited lists. The chips and
// the box capture the list as it stood when the picker was built, so a click computes the next
// list from that copy and passes it to onChanged through a queued call. Nothing here updates the
// chips afterwards: an edit becomes visible once a picker is built with the new list.
QStringList keptLanguagesAdding(const QStringList& kept, const QString& code)
{
    QStringList out = kept;
    out << code;
    return out;
}

// Kept en, de, fr with code de gives de, en, fr: the others hold their order. A code that was not
// in the list is put in front all the same, and repeats of it collapse into one.
QStringList keptLanguagesMakingFirst(const QStringList& kept, const QString& code)
{
    QStringList out{code};
    for (const QString& c : kept)
        if (c != code)
            out << c;
    return out;
}

// Drops every entry equal to the code, by exact, case-sensitive comparison. An absent code gives
// back an equal list, and removing the last one gives an empty list.
QStringList keptLanguagesRemoving(const QStringList& kept, const QString& code)
{
    QStringList out;
    for (const QString& c : kept)
        if (c != code)
            out << c;
    return out;
}

KeptLanguageChip::KeptLanguageChip(const QString& code, bool first, std::function<void()> makeFirst,
                                   std::function<void()> stopKeeping, QWidget* parent)
    : QFrame(parent), m_code(code)
{
    setObjectName(QStringLiteral("kept-language-%1").arg(code));
    const AppPalette& pal = KitTheme::current().palette();
    const QColor border = toQColor(first ? pal.accentBorderColor() : pal.borderColor());
    QColor fill = toQColor(first ? pal.accentColor() : pal.controlFillColor());
    if (first)
        fill.setAlphaF(0.18);
    // The selector on the object name keeps border and fill on the chip itself; a bare rule would
    // also reach the labels and buttons inside it. HexArgb is needed for the fill, as the plain
    // colour name would lose the alpha set above.
    setStyleSheet(QStringLiteral("#%1 { border: 1px solid %2; border-radius: 6px; background: %3; }")
                      .arg(objectName(), border.name(), fill.name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 4, 2);
    row->setSpacing(4);
    const QString label = languageNameForCode(code);
    row->addWidget(new QLabel(label, this));
    if (first) {
        auto* marker = new QLabel(QStringLiteral("default"), this);
        QFont small = marker->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        marker->setFont(small);
        marker->setStyleSheet(QStringLiteral("color: %1;").arg(toQColor(pal.secondaryTextColor()).name()));
        row->addWidget(marker);
    } else {
        auto* up = new IconButton(QStringLiteral("chevron-left"), QStringLiteral("Make this the first choice"), this);
        up->setObjectName(QStringLiteral("make-first"));
        connect(up, &QToolButton::clicked, this, [makeFirst] { makeFirst(); });
        row->addWidget(up);
    }
    auto* drop = new IconButton(QStringLiteral("dismiss"), QStringLiteral("Stop keeping ") + label, this);
    drop->setObjectName(QStringLiteral("stop-keeping"));
    connect(drop, &QToolButton::clicked, this, [stopKeeping] { stopKeeping(); });
    row->addWidget(drop);
}

KeptLanguagePicker::KeptLanguagePicker(const QString& title, const QString& help, const QString& kindWord,
                                       const QStringList& kept, const QStringList& options,
                                       std::function<void(QStringList)> onChanged, QWidget* parent)
    : QGroupBox(title, parent)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(6);
    auto* chipsHost = new QWidget(this);
    auto* flow = new FlowLayout(chipsHost, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    // Each edit runs after the click that caused it has returned: the owner
    // rebuilds the picker, which deletes the chip that was pressed.
    auto later = [this, onChanged](QStringList next) {
        // With the picker as context object, a queued edit is discarded if the picker is destroyed
        // before the event loop reaches it.
        QMetaObject::invokeMethod(
            this, [onChanged, next] { onChanged(next); }, Qt::QueuedConnection);
    };
    for (int i = 0; i < kept.size(); ++i) {
        const QString code = kept[i];
        flow->addWidget(new KeptLanguageChip(
            code, i == 0, [later, kept, code] { later(keptLanguagesMakingFirst(kept, code)); },
            [later, kept, code] { later(keptLanguagesRemoving(kept, code)); }, chipsHost));
    }
    m_add = new ComboBox(chipsHost);
    m_add->setObjectName(QStringLiteral("add-language"));
    m_add->setPlaceholderText(kept.isEmpty() ? QStringLiteral("Choose a language") : QStringLiteral("Add a language"));
    for (const QString& code : options) {
        // keptLanguagesAdding appends without looking for duplicates, so leaving kept codes out of
        // the box is what prevents a language from being listed twice.
        if (kept.contains(code))
            continue;
        const QString name = languageNameForCode(code);
        const QString lower = code.trimmed().toLower();
        // A name equal to the upper-cased code adds nothing, so such an entry shows the code
        // alone: "xyz" named "XYZ" appears as "XYZ" and not "XYZ (xyz)". The item data holds the
        // code exactly as offered, untrimmed.
        const bool known = name != code.trimmed().toUpper();
        m_add->addItem(known ? QStringLiteral("%1 (%2)").arg(name, lower) : code.trimmed().toUpper(), code);
    }
    // The placeholder text is visible only while no item is current.
    m_add->setCurrentIndex(-1);
    m_add->setEnabled(m_add->count() > 0);
    connect(m_add, qOverload<int>(&QComboBox::activated), this, [this, kept, later](int index) {
        if (index < 0)
            return;
        later(keptLanguagesAdding(kept, m_add->itemData(index).toString()));
    });
    flow->addWidget(m_add);
    // The flow's height follows its width, which a group box does not ask for.
    chipsHost->setMinimumHeight(m_add->sizeHint().height() + 6);
    column->addWidget(chipsHost);

    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    QFont small = m_note->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    m_note->setFont(small);
    if (kept.isEmpty()) {
        m_note->setText(QStringLiteral("No languages kept: every %1 track would be dropped.").arg(kindWord));
        m_note->setStyleSheet(
            QStringLiteral("color: %1;").arg(toQColor(KitTheme::current().palette().warningForeground()).name()));
    } else {
        m_note->setText(help);
    }
    column->addWidget(m_note);
}

QList<KeptLanguageChip*> KeptLanguagePicker::chips() const
{
    // The search is recursive, which it has to be: the chips are children of the inner host widget
    // and not of the picker.
    return findChildren<KeptLanguageChip*>();
}

}  // namespace pel
