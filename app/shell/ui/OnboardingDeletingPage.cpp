// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/OnboardingDeletingPage.h"

#include "views/setup/SetupSteps.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace pel::app {

using onboarding_screen::text;

// Builds the page with the trash switch and the day slider that depends on it. makePart() ignores
// the part number, lays everything out in one call and returns true; a second call would add a
// second set of controls to the same column. fill(), read() and refresh() use pointers that
// makePart() sets, so it has to run first. fill() and the two signal connections lead to
// refresh(), which derives the texts, the enabled state and the fading from the two controls.
bool OnboardingDeletingPage::makePart(int)
{
    QVBoxLayout* col = column();
    QLabel* title = text(setupStepHeading(SetupStep::deleting), 22, TextTone::Primary, QFont::Bold);
    title->setObjectName(QStringLiteral("setupHeading"));
    col->addWidget(title);
    col->addSpacing(12);
    col->addWidget(
        text(QStringLiteral("When you delete a file in PEL, it isn't erased right away. It moves to a hidden "
                            "\".pel-trash\" folder inside the same library folder — so the move is instant "
                            "even on network drives — and you can restore it from Track Record. After the "
                            "period below, PEL permanently removes it."),
             14, TextTone::Secondary));
    col->addSpacing(24);
    m_trash = onboarding_screen::labelledBox(
        col, QStringLiteral("Move deleted files to trash instead of deleting them immediately (recommended)"),
        QStringLiteral("setupTrash"));
    col->addSpacing(20);
    // Title, slider and day label share one parent widget so that a single opacity effect can dim
    // them together.
    m_retentionBlock = new QWidget(this);
    m_retentionBlock->setObjectName(QStringLiteral("setupRetentionBlock"));
    auto* block = new QVBoxLayout(m_retentionBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(4);
    m_retentionTitle = text(QString(), 14, TextTone::Primary, QFont::DemiBold);
    block->addWidget(m_retentionTitle);
    auto* sliderRow = new QHBoxLayout;
    m_retention = new QSlider(Qt::Horizontal, m_retentionBlock);
    m_retention->setObjectName(QStringLiteral("setupRetention"));
    // The slider starts at 0, so setting this range already moves it to 7. That happens before the
    // signal is connected, so refresh() does not run on a half-built page.
    m_retention->setRange(7, 90);
    m_retention->setSingleStep(1);
    m_retentionLabel = new QLabel(m_retentionBlock);
    m_retentionLabel->setMinimumWidth(64);
    sliderRow->addWidget(m_retention, 1);
    sliderRow->addWidget(m_retentionLabel);
    block->addLayout(sliderRow);
    // The block owns the effect once it is set, and refresh() gets it back through
    // graphicsEffect(), so no member holds it.
    auto* fade = new QGraphicsOpacityEffect(m_retentionBlock);
    m_retentionBlock->setGraphicsEffect(fade);
    col->addWidget(m_retentionBlock);
    m_trashOffHint =
        text(QStringLiteral("Turn on \"Move deleted files to trash\" above to set how long they are kept."), 12);
    m_trashOffHint->setObjectName(QStringLiteral("setupTrashOffHint"));
    col->addSpacing(4);
    col->addWidget(m_trashOffHint);
    col->addSpacing(12);
    col->addWidget(
        text(QStringLiteral("You can change this any time in Settings → Storage & Backups."), 12, TextTone::Muted));
    // Connected last, since refresh() touches the labels, the block and the hint, which must all
    // exist by then.
    connect(m_retention, &QSlider::valueChanged, this, [this] { refresh(); });
    connect(m_trash, &QAbstractButton::toggled, this, [this] { refresh(); });
    col->addStretch(1);
    return true;
}

void OnboardingDeletingPage::fill(const FirstRunChoices& c)
{
    m_trash->setChecked(c.trash);
    m_retention->setValue(clampTrashRetentionDays(c.trashRetentionDays));
    // Qt signals only real changes: with 7 days stored, the slider is already at 7 and setValue()
    // stays silent. The direct call fills in the texts in that case too.
    refresh();
}

void OnboardingDeletingPage::read(FirstRunChoices& c) const
{
    c.trash = m_trash->isChecked();
    // The days are written even with the switch off; the disabled slider keeps its position, so
    // the period survives turning the trash off and on.
    c.trashRetentionDays = m_retention->value();
}

void OnboardingDeletingPage::refresh()
{
    const int days = m_retention->value();
    m_retentionLabel->setText(QStringLiteral("%1 days").arg(days));
    m_retentionTitle->setText(QStringLiteral("Keep trashed files for %1 days").arg(days));
    const bool on = m_trash->isChecked();
    m_retention->setEnabled(on);
    // The effect dims the whole block, while only the slider is disabled. The cast gives null if
    // the block has no such effect, and the dimming is then skipped.
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(m_retentionBlock->graphicsEffect()))
        fade->setOpacity(on ? 1.0 : 0.4);
    m_trashOffHint->setVisible(!on);
}

}  // namespace pel::app
