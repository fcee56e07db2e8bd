// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/browser/ui/TmdbMappingPage.h"

#include "views/browser/ui/CleanupPage.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/UiScaleScope.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace pel {

// Swaps the page between a label, a progress ring and the finished report view. The constructor
// prepares the text style, then either stops at a fixed label or shows the ring and starts a
// coroutine that waits for the report. Body changes go through the private setBody, which keeps
// m_state in step with the widget on show.
QString TmdbMappingPage::failureText()
{
    return QStringLiteral("Could not read the library just now. Open this page again.");
}

TmdbMappingPage::TmdbMappingPage(TmdbReportSource source, QWidget* parent)
    : BodyHost(parent), m_source(std::move(source))
{
    m_style.color = toQColor(KitTheme::current().palette().mutedTextColor());
    // A scale change updates both the page font and m_style; the view gets m_style once, when it
    // is built.
    watchUiScale(this, [this](const UiScale& s) {
        m_style.pointSize = s.fontSize(12);
        QFont f = font();
        f.setPointSizeF(m_style.pointSize);
        setFont(f);
    });
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, m_style.color);
    setPalette(pal);

    if (!m_source.isSet()) {
        auto* empty = new QLabel(CleanupPage::emptyStateText());
        empty->setAlignment(Qt::AlignCenter);
        setBody(empty, State::Unavailable);
        return;
    }
    auto* holder = new QWidget;
    auto* center = new QVBoxLayout(holder);
    center->addWidget(new ProgressRing, 0, Qt::AlignCenter);
    setBody(holder, State::Computing);
    showWhenComputed(m_source.compute());
}

void TmdbMappingPage::setBody(QWidget* body, State state)
{
    m_state = state;
    BodyHost::setBody(body);
}

QCoro::Task<> TmdbMappingPage::showWhenComputed(QFuture<QVariant> report)
{
    // The page can be deleted during the wait, so the guard is tested before a member is touched
    // again.
    QPointer<TmdbMappingPage> self(this);
    const FutureOutcome<QVariant> outcome = co_await settle(report);
    if (!self)
        co_return;
    // The sentence stands for every failure; the error is not shown.
    if (!outcome.value || outcome.cancelled || outcome.failure) {
        auto* sentence = new QLabel(failureText());
        sentence->setAlignment(Qt::AlignCenter);
        sentence->setWordWrap(true);
        setBody(sentence, State::Failed);
        co_return;
    }
    // The value is dereferenced here because the test above has ruled out an empty result.
    setBody(m_source.view(*outcome.value, m_style), State::Shown);
}

}  // namespace pel
