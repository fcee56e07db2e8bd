// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/ui/WorkStatusIndicator.h"

#include "core/theme/UiScale.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/UiScaleScope.h"
#include "core/work/BackgroundJobGate.h"
#include "jobs/processing/ProcessingTasks.h"
#include "jobs/ui/ProcessingPanel.h"

#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace pel {

namespace {

// Draws a tool button that tells whether background work is processing, paused or idle, with a
// badge counting the running tasks, and toggles the processing panel on a click. Task changes
// reach refresh through a short timer, gate changes reach it directly, and refresh takes the
// count, status and tooltip anew. Measuring and painting both take their sizes from partsFor, so
// the two must be changed together.
QString iconOf(WorkStatus status)
{
    switch (status) {
        case WorkStatus::processing: return QStringLiteral("refresh");
        case WorkStatus::paused: return QStringLiteral("warning");
        case WorkStatus::idle: break;
    }
    return QStringLiteral("check");
}

// Scaled sizes for one layout pass; a badgeWidth of 0 means no badge is measured or drawn.
struct Parts {
    QFont label, badge;
    int icon = 16, pad = 8, gap = 6, badgeWidth = 0, badgeHeight = 0;
};

Parts partsFor(const QWidget* w, int running)
{
    const UiScale s = uiScaleOf(w);
    Parts p;
    p.label = w->font();
    p.label.setPointSizeF(s.fontSize(9.5));
    p.badge = w->font();
    p.badge.setPointSizeF(s.fontSize(8));
    p.badge.setBold(true);
    p.icon = int(s.iconSize(14));
    p.pad = int(s.space(8));
    p.gap = int(s.space(6));
    if (running > 0) {
        const QFontMetrics bm(p.badge);
        p.badgeHeight = bm.height() + int(s.space(2));
        // Never narrower than it is high, so one digit does not give a thin sliver. With a height
        // of 16 and 10 of padding, a digit 5 wide gives max(16, 15) = 16, and two digits 10 wide
        // give 20.
        p.badgeWidth = std::max(p.badgeHeight, bm.horizontalAdvance(QString::number(running)) + int(s.space(10)));
    }
    return p;
}

}  // namespace

WorkStatusIndicator::WorkStatusIndicator(ProcessingPanelModel::Sources sources, QWidget* parent)
    : QToolButton(parent), m_sources(std::move(sources))
{
    setObjectName(QStringLiteral("workStatusIndicator"));
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
    // Progress reports come in bursts; counting the tasks once per interval is enough.
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(ProcessingPanelModel::kCoalesce);
    connect(&m_coalesce, &QTimer::timeout, this, &WorkStatusIndicator::refresh);
    if (m_sources.tasks)
        connect(m_sources.tasks, &ProcessingTasks::changed, this, [this] {
            // A running timer is not restarted, so a steady stream of reports cannot keep putting
            // the refresh off.
            if (!m_coalesce.isActive())
                m_coalesce.start();
        });
    // Pausing and resuming skip the timer and show at once.
    if (m_sources.gate)
        connect(m_sources.gate, &BackgroundJobGate::changes, this, &WorkStatusIndicator::refresh);
    connect(this, &QToolButton::clicked, this, &WorkStatusIndicator::openPanel);
    connect(&KitTheme::current(), &KitTheme::changed, this, qOverload<>(&QWidget::update));
    watchUiScale(this, [this](const UiScale&) { updateGeometry(); });
    refresh();
}

void WorkStatusIndicator::refresh()
{
    // The count is taken now, so a refresh still waiting on the timer would only repeat it.
    m_coalesce.stop();
    const int running = m_sources.tasks ? m_sources.tasks->runningTaskCount() : 0;
    const WorkStatus status = workStatusOf(running, m_sources.gate && m_sources.gate->paused());
    setToolTip(workStatusToolTip(status, running));
    // The layout is asked for a new size only when the label or badge may have changed; the
    // repaint below happens either way.
    if (status != m_status || running != m_running) {
        m_status = status;
        m_running = running;
        updateGeometry();
    }
    update();
}

void WorkStatusIndicator::openPanel()
{
    // A click while the panel is open closes it instead of opening a second one.
    if (m_panel) {
        m_panel->close();
        return;
    }
    m_panel = openProcessingFlyout(this, m_sources);
}

QSize WorkStatusIndicator::sizeHint() const
{
    const Parts p = partsFor(this, m_running);
    const QFontMetrics lm(p.label);
    // With padding 8, icon 14, gap 6 and a label 40 wide this is 8 + 14 + 6 + 40 + 8 = 76; a badge
    // 16 wide adds 6 + 16 and makes 98.
    int width = p.pad + p.icon + p.gap + lm.horizontalAdvance(label()) + p.pad;
    if (p.badgeWidth > 0)
        width += p.gap + p.badgeWidth;
    return {width, std::max(lm.height(), p.icon) + 2 * int(uiScaleOf(this).space(6))};
}

void WorkStatusIndicator::paintEvent(QPaintEvent*)
{
    QStylePainter sp(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Text and icon are emptied so that the style draws only the button's frame and hover state;
    // the content is painted by hand below.
    option.text.clear();
    option.icon = QIcon();
    sp.drawComplexControl(QStyle::CC_ToolButton, option);

    const AppPalette& palette = KitTheme::current().palette();
    const Parts p = partsFor(this, m_running);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor text = toQColor(palette.primaryTextColor());
    const QColor accent = toQColor(palette.accentColor());
    int x = p.pad;
    const QColor iconColour = m_status == WorkStatus::idle ? toQColor(palette.mutedTextColor()) : accent;
    painter.drawPixmap(QRect(x, (height() - p.icon) / 2, p.icon, p.icon),
                       kitIconPixmap(iconOf(m_status), iconColour, p.icon, devicePixelRatioF()));
    x += p.icon + p.gap;
    painter.setFont(p.label);
    painter.setPen(text);
    const int labelWidth = QFontMetrics(p.label).horizontalAdvance(label());
    // The extra pixel keeps rounding from clipping the last letter; x moves on by the measured
    // width alone, as in sizeHint.
    painter.drawText(QRect(x, 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label());
    x += labelWidth + p.gap;
    if (p.badgeWidth > 0) {
        const QRectF badge(x, (height() - p.badgeHeight) / 2.0, p.badgeWidth, p.badgeHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawRoundedRect(badge, p.badgeHeight / 2.5, p.badgeHeight / 2.5);
        painter.setFont(p.badge);
        // The digits take their colour from the accent behind them, so they stay readable when the
        // theme changes it.
        painter.setPen(toQColor(contrastingTextColor(palette.accentColor())));
        painter.drawText(badge, Qt::AlignCenter, QString::number(m_running));
    }
}

}  // namespace pel
