// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/NoticeBar.h"

#include "core/ui/AppNotice.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/UiScaleScope.h"
#include "core/work/PreciseDeadline.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace pel {

namespace notice_detail {
constexpr const char* kOverlayProperty = "pelNoticeOverlay";
}

NoticeBar::NoticeBar(NoticeSeverity severity, const QString& title, QWidget* content, QWidget* action, bool longLayout,
                     QWidget* parent)
    : QWidget(parent), m_severity(severity), m_long(longLayout), m_content(content), m_action(action)
{
    setAttribute(Qt::WA_StyledBackground, false);
    m_icon = new QLabel(this);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_close = new IconButton(QStringLiteral("dismiss"), tr("Close"), this);
    connect(m_close, &QToolButton::clicked, this, &NoticeBar::closeRequested);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(10);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    QBoxLayout* body =
        longLayout ? static_cast<QBoxLayout*>(new QVBoxLayout) : static_cast<QBoxLayout*>(new QHBoxLayout);
    body->setSpacing(longLayout ? 4 : 10);
    // A title alone takes the whole width: as a word-wrapped label beside a
    // stretch it would be given only its narrow preferred width.
    body->addWidget(m_title, content ? 0 : 1, longLayout ? Qt::Alignment() : Qt::AlignTop);
    if (content)
        body->addWidget(content, 1);
    row->addLayout(body, 1);
    if (action)
        row->addWidget(action, 0, Qt::AlignTop);
    row->addWidget(m_close, 0, Qt::AlignTop);

    connect(&KitTheme::current(), &KitTheme::changed, this, &NoticeBar::restyle);
    restyle();
    watchUiScale(this, [this](const UiScale& s) {
        QFont f = font();
        f.setPointSizeF(s.fontSize(10));
        setScaledFont(this, f);
        QFont t = m_title->font();
        t.setPointSizeF(s.fontSize(10));
        t.setBold(true);
        setScaledFont(m_title, t);
        // Plain texts of the content follow the bar's size; the error text keeps its own.
        for (QLabel* label : findChildren<QLabel*>()) {
            if (label == m_title || label == m_icon)
                continue;
            bool insideErrorText = false;
            for (QWidget* p = label->parentWidget(); p && p != this; p = p->parentWidget())
                insideErrorText = insideErrorText || qobject_cast<CopyableErrorText*>(p);
            if (!insideErrorText)
                setScaledFont(label, f);
        }
    });
}

NoticeBar::NoticeBar(NoticeSeverity severity, const QString& title, const QString& text, QWidget* action,
                     bool longLayout, QWidget* parent)
    : NoticeBar(
          severity, title,
          [&]() -> QWidget* {
              if (text.isEmpty())
                  return nullptr;
              auto* l = new QLabel(text);
              l->setTextFormat(Qt::PlainText);
              l->setWordWrap(true);
              return l;
          }(),
          action, longLayout, parent)
{}

QString NoticeBar::title() const
{
    return m_title->text();
}

void NoticeBar::setTitle(const QString& title)
{
    m_title->setText(title);
}

void NoticeBar::setClosable(bool closable)
{
    m_close->setVisible(closable);
}

ColorF NoticeBar::fillColor(NoticeSeverity severity)
{
    const AppPalette& p = KitTheme::current().palette();
    switch (severity) {
        case NoticeSeverity::Info: return p.infoTintColor();
        case NoticeSeverity::Success: return p.successBackground();
        case NoticeSeverity::Warning: return p.noticeHighlightColor();
        case NoticeSeverity::Error: return p.errorBackground();
    }
    return p.infoTintColor();
}

ColorF NoticeBar::inkColor(NoticeSeverity severity)
{
    const AppPalette& p = KitTheme::current().palette();
    switch (severity) {
        case NoticeSeverity::Info: return p.infoInkColor();
        case NoticeSeverity::Success: return p.successForeground();
        case NoticeSeverity::Warning: return p.warningForeground();
        case NoticeSeverity::Error: return p.errorForeground();
    }
    return p.infoInkColor();
}

QString NoticeBar::iconName(NoticeSeverity severity)
{
    switch (severity) {
        case NoticeSeverity::Info: return QStringLiteral("info");
        case NoticeSeverity::Success: return QStringLiteral("success");
        case NoticeSeverity::Warning: return QStringLiteral("warning");
        case NoticeSeverity::Error: return QStringLiteral("error");
    }
    return QStringLiteral("info");
}

void NoticeBar::restyle()
{
    const QColor ink = toQColor(inkColor(m_severity));
    m_icon->setPixmap(kitIconPixmap(iconName(m_severity), ink, 18, devicePixelRatioF()));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, ink);
    pal.setColor(QPalette::Text, ink);
    setPalette(pal);
    m_title->setPalette(pal);
    if (auto* label = qobject_cast<QLabel*>(m_content.data()))
        label->setPalette(pal);
    // Icon actions (close, dismiss) take the ink so they read on the fill.
    for (IconButton* b : findChildren<IconButton*>()) {
        if (b->parent() && qobject_cast<CopyableErrorText*>(b->parent()))
            continue;
        b->setColorOverride(ink);
    }
    update();
}

void NoticeBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(toQColor(KitTheme::current().palette().borderColor()), 1));
    painter.setBrush(toQColor(fillColor(m_severity)));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

NoticeOverlay::NoticeOverlay(QWidget* host) : QWidget(host)
{
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(8);
    host->installEventFilter(this);
    host->setProperty(notice_detail::kOverlayProperty, QVariant::fromValue<QObject*>(this));
    hide();
}

NoticeOverlay* NoticeOverlay::install(QWidget* host)
{
    if (auto* existing =
            qobject_cast<NoticeOverlay*>(host->property(notice_detail::kOverlayProperty).value<QObject*>()))
        return existing;
    return new NoticeOverlay(host);
}

NoticeOverlay* NoticeOverlay::of(const QWidget* context)
{
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* o = qobject_cast<NoticeOverlay*>(w->property(notice_detail::kOverlayProperty).value<QObject*>()))
            return o;
    }
    return nullptr;
}

QList<NoticeBar*> NoticeOverlay::bars() const
{
    QList<NoticeBar*> out;
    for (int i = 0; i < m_stack->count(); ++i)
        if (auto* bar = qobject_cast<NoticeBar*>(m_stack->itemAt(i)->widget()); bar && !bar->m_removed)
            out << bar;
    return out;
}

void NoticeOverlay::showBar(NoticeBar* bar, int durationMs)
{
    bar->setParent(this);
    m_stack->addWidget(bar);
    bar->show();
    connect(bar, &NoticeBar::closeRequested, this, [this, bar] { removeBar(bar); });
    // The stated display time is a floor: a coarse timer could end it early.
    auto* shownFor = new PreciseDeadline(bar);
    connect(shownFor, &PreciseDeadline::expired, this, [this, bar] { removeBar(bar); });
    shownFor->start(std::chrono::milliseconds(durationMs));
    show();
    raise();
    relayout();
}

void NoticeOverlay::removeBar(NoticeBar* bar)
{
    if (!bar || bar->m_removed)
        return;
    bar->m_removed = true;
    emit bar->removed();
    m_stack->removeWidget(bar);
    bar->hide();
    bar->deleteLater();
    if (bars().isEmpty())
        hide();
    relayout();
}

bool NoticeOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
        relayout();
    return false;
}

void NoticeOverlay::relayout()
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    const UiScale s = uiScaleOf(host);
    const int margin = qRound(s.space(16));
    const int width = qMin(host->width() - 2 * margin, qRound(s.dimension(720)));
    const int height =
        m_stack->hasHeightForWidth() ? m_stack->totalHeightForWidth(width) : m_stack->sizeHint().height();
    setGeometry((host->width() - width) / 2, margin, qMax(width, 0), height);
    raise();
}

NoticeOverlay* ScreenNotices::overlay() const
{
    if (!m_screen)
        return nullptr;
    if (m_host == Host::Own)
        return NoticeOverlay::install(m_screen);
    if (NoticeOverlay* nearest = NoticeOverlay::of(m_screen))
        return nearest;
    return NoticeOverlay::install(m_host == Host::Window ? m_screen->window() : m_screen.data());
}

NoticeBar* ScreenNotices::notice(NoticeSeverity severity, const QString& title, const QString& text,
                                 int durationMs) const
{
    auto* bar = new NoticeBar(severity, title, text);
    bar->setClosable(true);
    return show(bar, durationMs);
}

NoticeBar* ScreenNotices::show(NoticeBar* bar, int durationMs) const
{
    NoticeOverlay* shownIn = overlay();
    if (!shownIn) {
        delete bar;
        return nullptr;
    }
    shownIn->showBar(bar, durationMs);
    return bar;
}

}  // namespace pel
