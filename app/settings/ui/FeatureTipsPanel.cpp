// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ui/FeatureTipsPanel.h"

#include "app/settings/ViewStateSettings.h"
#include "app/settings/ui/SettingsBlocks.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace pel {

// Shows and edits the stored state of the feature tips: a switch for all tips, a line with the
// number dismissed and a button that clears that record. toggle and reset are coroutines that copy
// the holder's state, change the copy and await replace with it; the holder's changed signal runs
// sync, which sets the widgets from the state. A null holder is allowed: the switch then stands on
// but disabled, and the count is 0.
QString dismissedTipsText(int count)
{
    if (count <= 0)
        return QStringLiteral("No tips dismissed yet.");
    return QString::number(count) + QStringLiteral(" tip") + (count == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(" dismissed and won't re-appear.");
}

FeatureTipsPanel::FeatureTipsPanel(CoachTipStateHolder* tips, QWidget* parent) : QWidget(parent), m_tips(tips)
{
    setObjectName(QStringLiteral("featureTipsPanel"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Show feature tips"), this);
    styleLabel(title, 12, TextTone::Primary, QFont::DemiBold);
    texts->addWidget(title);
    texts->addWidget(settingsNote(QStringLiteral("Surface a one-time hint the first time you open a major feature. "
                                                 "Caps at one tip per session."),
                                  TextTone::Secondary, this));
    top->addLayout(texts, 1);
    m_switch = new ToggleSwitch(QString(), this);
    // The task that toggle returns is dropped here; a QCoro task starts at once and runs on
    // without its handle. clicked is not sent by setChecked, so sync can set the switch without
    // starting another write.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) { toggle(on); });
    top->addWidget(m_switch, 0, Qt::AlignTop);
    col->addLayout(top);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    m_count = new QLabel(this);
    m_count->setWordWrap(true);
    styleLabel(m_count, 11, TextTone::Secondary);
    bottom->addWidget(m_count, 1);
    m_reset = new KitButton(QStringLiteral("Reset shown tips"), KitButton::Kind::Standard, this);
    connect(m_reset, &QPushButton::clicked, this, [this] { reset(); });
    bottom->addWidget(m_reset, 0, Qt::AlignVCenter);
    col->addLayout(bottom);

    if (m_tips)
        connect(m_tips, &CoachTipStateHolder::changed, this, &FeatureTipsPanel::sync);
    sync();
}

void FeatureTipsPanel::sync()
{
    const int count = m_tips ? int(m_tips->state().shownIds.size()) : 0;
    m_switch->setChecked(m_tips ? m_tips->state().globallyEnabled : true);
    m_switch->setEnabled(m_tips);
    m_count->setText(dismissedTipsText(count));
    m_reset->setText(m_resetting ? QStringLiteral("Resetting\u2026") : QStringLiteral("Reset shown tips"));
    // Off when there is nothing to clear, and also during a reset so that a second one cannot be
    // started from the button.
    m_reset->setEnabled(count > 0 && !m_resetting);
}

QCoro::Task<> FeatureTipsPanel::toggle(bool enabled)
{
    if (!m_tips || enabled == m_tips->state().globallyEnabled)
        co_return;
    // Works on a copy of the whole state, so the record of shown tips survives a change of the
    // switch.
    CoachTipState next = m_tips->state();
    next.globallyEnabled = enabled;
    co_await m_tips->replace(next, !enabled);
}

QCoro::Task<> FeatureTipsPanel::reset()
{
    // The panel can be destroyed while the dialog is open or the write runs, so self is tested
    // after each co_await before a member is touched.
    QPointer<FeatureTipsPanel> self(this);
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Reset shown tips?"), window()));
    dialog->setContentText(
        QStringLiteral("Every feature tip will re-appear the next time you open its target screen. "
                       "Useful after a major update adds new tips or if you want a fresh tour."));
    dialog->setPrimaryButtonText(QStringLiteral("Reset"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    dialog->setMaximumWidth(368);
    const ContentDialog::Result r = co_await askAwaited(dialog.get());
    if (r != ContentDialog::Result::Primary || !self || !m_tips)
        co_return;
    QPointer<CoachTipStateHolder> tips(m_tips);
    m_resetting = true;
    sync();
    CoachTipState next = tips->state();
    // globallyEnabled is left as it was: a reset does not turn the tips back on.
    next.shownIds.clear();
    next.queuedIds.clear();
    next.firstDismissRecorded = false;
    next.lastShownAt.reset();
    co_await tips->replace(next, true);
    if (!self)
        co_return;
    // Cleared before sync, or the button would keep its "Resetting…" text.
    m_resetting = false;
    sync();
}

}  // namespace pel
