// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/AppNotice.h"

#include "core/types/PelError.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"

#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPromise>
#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>

namespace pel {

// Shows error notices over a page and lets a coroutine wait until one is gone. postAppNotice
// builds the bar's content from an optional detail and an optional error text, which goes into a
// CopyableErrorText and is drawn there by an ElidedTextLabel. That label breaks its text in
// layoutLines, which both sizing and painting call, so the reserved height matches what is drawn.
// showAppNotice posts the bar and then waits in untilNoticeRemoved, which ends on removal or
// deletion.
ElidedTextLabel::ElidedTextLabel(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent), m_text(text), m_maxLines(maxLines)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedTextLabel::setColor(const QColor& c)
{
    m_color = c;
    update();
}

QStringList ElidedTextLabel::layoutLines(int width) const
{
    QStringList lines;
    // Nothing can be wrapped before the widget has a width, so the text comes back as one unbroken
    // entry.
    if (width <= 0)
        return {m_text};
    const QFontMetricsF fm(font());
    const QStringList paragraphs = m_text.split(QLatin1Char('\n'));
    for (int p = 0; p < paragraphs.size(); ++p) {
        QTextLayout layout(paragraphs[p], font());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            const QString part = paragraphs[p].mid(line.textStart(), line.textLength());
            // With a limit of 3 this is taken once two lines are stored. A limit of 0 skips it,
            // and the painter's clip then cuts what does not fit.
            if (m_maxLines > 0 && lines.size() == m_maxLines - 1) {
                // Last allowed line: the rest of the text, elided.
                QString rest = paragraphs[p].mid(line.textStart());
                // Later paragraphs join with spaces because this line cannot break again. The
                // ellipsis therefore also appears when only a following paragraph is left out.
                for (int q = p + 1; q < paragraphs.size(); ++q)
                    rest += QLatin1Char(' ') + paragraphs[q];
                lines << fm.elidedText(rest, Qt::ElideRight, width);
                layout.endLayout();
                return lines;
            }
            QString trimmed = part;
            // A wrapped line keeps the space it broke at, which does not belong in the shown text.
            while (trimmed.endsWith(QLatin1Char(' ')))
                trimmed.chop(1);
            lines << trimmed;
        }
        layout.endLayout();
        if (paragraphs[p].isEmpty())
            lines << QString();
    }
    return lines;
}

QStringList ElidedTextLabel::shownLines() const
{
    return layoutLines(width());
}

int ElidedTextLabel::heightForWidth(int width) const
{
    // Rounded up so the last line is not cut: three lines at 17.25 need 51.75 and get 52.
    return qCeil(layoutLines(width).size() * QFontMetricsF(font()).lineSpacing());
}

QSize ElidedTextLabel::sizeHint() const
{
    const QFontMetricsF fm(font());
    // Asks for the unwrapped width plus a spare pixel, up to 480. A text 200.4 wide asks for 202;
    // one 900 wide asks for 480 and the height it has when wrapped there.
    const int w = qMin(qCeil(fm.horizontalAdvance(m_text)) + 1, 480);
    return {w, heightForWidth(w)};
}

QSize ElidedTextLabel::minimumSizeHint() const
{
    return {40, qCeil(QFontMetricsF(font()).lineSpacing())};
}

void ElidedTextLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setClipRect(rect());
    // Until setColor has given a valid colour, the palette's text colour is used.
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    const QFontMetricsF fm(font());
    // drawText places text by its baseline, so the first line starts one ascent below the top.
    double y = fm.ascent();
    for (const QString& line : layoutLines(width())) {
        painter.drawText(QPointF(0, y), line);
        y += fm.lineSpacing();
    }
}

ColorF CopyableErrorText::errorTextColor(bool dark)
{
    return ColorF::fromHex(dark ? QStringLiteral("#FCA5A5") : QStringLiteral("#991B1B"));
}

CopyableErrorText::CopyableErrorText(const QString& text, double size, int maxLines, QWidget* parent) : QWidget(parent)
{
    m_label = new ElidedTextLabel(text, maxLines, this);
    QFont f = m_label->font();
    f.setPointSizeF(size);
    m_label->setFont(f);
    m_copy = new IconButton(QStringLiteral("copy"), QStringLiteral("Copy error"), this);
    m_copy->setTint(IconButton::Tint::Muted);
    // The icon follows the text size: 11 gives 12.
    m_copy->setFixedIconSize(qRound(size + 1));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_label, 1);
    row->addWidget(m_copy, 0, Qt::AlignTop);
    connect(m_copy, &QToolButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(m_label->text());
        // The copy is already done here; a hidden text only goes without the confirmation.
        if (!isVisible())
            return;
        if (NoticeOverlay* overlay = NoticeOverlay::of(this))
            overlay->showBar(new NoticeBar(NoticeSeverity::Success, QStringLiteral("Error copied")));
    });
    // The colour depends on the dark setting, so it is set again on each theme change; the call
    // below sets the first one.
    connect(&KitTheme::current(), &KitTheme::changed, this, &CopyableErrorText::restyle);
    restyle();
}

void CopyableErrorText::restyle()
{
    m_label->setColor(toQColor(errorTextColor(KitTheme::current().isDark())));
}

IconButton* dismissAction(std::function<void()> close, QWidget* parent)
{
    auto* b = new IconButton(QStringLiteral("dismiss"), QStringLiteral("Dismiss"), parent);
    // The button's handler owns the callback, so it lives as long as the button. An empty callback
    // makes the click do nothing.
    QObject::connect(b, &QToolButton::clicked, b, [close = std::move(close)] {
        if (close)
            close();
    });
    return b;
}

NoticeBar* postAppNotice(QWidget* context, const QString& title, const std::optional<QString>& detail,
                         const std::optional<QString>& errorText, int durationMs)
{
    // Overlays are made on a screen's first notice: an error must not be lost
    // because none was shown before it.
    NoticeOverlay* overlay = context ? ScreenNotices(context).overlay() : nullptr;
    if (!overlay)
        return nullptr;
    // An error text of nothing but white space counts as none, so it adds no empty row with a copy
    // button.
    const QString error = errorText ? errorText->trimmed() : QString();
    QWidget* content = nullptr;
    // With neither detail nor error the content stays null and the bar carries the title alone.
    if (detail || !error.isEmpty()) {
        content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        if (detail) {
            auto* d = new QLabel(*detail);
            d->setTextFormat(Qt::PlainText);
            d->setWordWrap(true);
            column->addWidget(d);
        }
        if (detail && !error.isEmpty())
            column->addSpacing(4);
        if (!error.isEmpty())
            column->addWidget(new CopyableErrorText(error, 11, 3));
    }
    // The long layout is asked for only when both the detail and the error are present.
    const bool longLayout = detail.has_value() && !error.isEmpty();
    auto* bar = new NoticeBar(NoticeSeverity::Error, title, content, nullptr, longLayout);
    overlay->showBar(bar, durationMs);
    return bar;
}

NoticeBar* postAppNotice(QWidget* context, const QString& title, const std::optional<QString>& detail,
                         const std::exception& error, int durationMs)
{
    return postAppNotice(context, title, detail, errorText(error), durationMs);
}

QCoro::Task<> showAppNotice(QWidget* context, const QString& title, std::optional<QString> detail,
                            std::optional<QString> errorText, int durationMs)
{
    // The title is a reference and may be gone once the coroutine suspends, so it is used only
    // before the first co_await. The QPointer turns null if the bar is deleted.
    const QPointer<NoticeBar> bar = postAppNotice(context, title, detail, errorText, durationMs);
    co_await untilNoticeRemoved(bar);
}

QCoro::Task<> untilNoticeRemoved(QPointer<NoticeBar> bar)
{
    if (!bar)
        co_return;
    // Not a signal wait on the bar: that resumes through a call queued on the
    // bar itself, which its deferred deletion right after `removed` can drop,
    // and this would then never end.
    auto gone = std::make_shared<QPromise<void>>();
    // The promise is shared because the handlers below outlive this scope while the coroutine is
    // suspended.
    gone->start();
    const QFuture<void> ended = gone->future();
    const std::function<void()> finish = [gone] {
        // A bar that reports its removal and is then deleted calls this twice; the second call
        // finds the future finished and does nothing.
        if (!gone->future().isFinished())
            gone->finish();
    };
    QObject::connect(bar.data(), &NoticeBar::removed, finish);
    // Covers a bar deleted without having emitted removed, for example along with its parent.
    QObject::connect(bar.data(), &QObject::destroyed, finish);
    co_await ended;
}

}  // namespace pel
