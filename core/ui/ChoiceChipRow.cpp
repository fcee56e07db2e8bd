// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/ChoiceChipRow.h"

#include "core/ui/FlowLayout.h"
#include "core/ui/UiScaleScope.h"

#include <QStyle>

namespace pel {

// Turns labels and counts into a strip of chips and keeps it current. showChips compares the new
// texts with the last ones, recreates the buttons only on a difference, then updates selection and
// enabled state on whatever chips stand. A click reports just its position through m_pressed; the
// highlight moves once showChips runs again.
QString choiceChipText(const QString& label, std::optional<int> count)
{
    // Zero is still a count: "Videos" with 0 reads "Videos (0)".
    if (!count)
        return label;
    return label + QStringLiteral(" (%1)").arg(*count);
}

ChoiceChip::ChoiceChip(const QString& text, bool selected, QWidget* parent)
    : KitButton(text, KitButton::Kind::Standard, parent)
{
    setProperty("pelKind", QStringLiteral("segment"));
    setDesignFontSize(kDesignFontSize);
    setSelected(selected);
}

void ChoiceChip::setSelected(bool selected)
{
    m_selected = selected;
    setProperty("pelSelected", selected);
    // Style sheet rules that test a property are matched on polishing, so without this the chip
    // would keep its old look.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

ChoiceChipStrip::ChoiceChipStrip(QWidget* parent) : QWidget(parent)
{
    m_flow = new FlowLayout(this, int(kDesignGap));
    m_flow->setCentredLines(true);
    watchUiScale(this, [this](const UiScale& s) { m_flow->setSpacing(qRound(s.space(kDesignGap))); });
}

void ChoiceChipStrip::showChips(const QList<Chip>& chips, int selected, bool enabled)
{
    QStringList texts;
    for (const Chip& c : chips)
        texts << choiceChipText(c.label, c.count);
    if (texts != m_texts) {
        qDeleteAll(m_chips);
        m_chips.clear();
        for (int i = 0; i < texts.size(); ++i) {
            auto* chip = new ChoiceChip(texts[i], false, this);
            chip->setObjectName(QStringLiteral("chip-%1").arg(i));
            connect(chip, &QPushButton::clicked, this, [this, i] {
                if (m_enabled && m_pressed)
                    m_pressed(i);
            });
            m_flow->addWidget(chip);
            m_chips << chip;
        }
        m_texts = texts;
    }
    m_enabled = enabled;
    for (int i = 0; i < m_chips.size(); ++i) {
        // Only chips whose state changes are polished again; a `selected` of -1 matches none and
        // clears the highlight.
        if (m_chips[i]->isSelected() != (i == selected))
            m_chips[i]->setSelected(i == selected);
        m_chips[i]->setEnabled(enabled);
    }
}

}  // namespace pel
