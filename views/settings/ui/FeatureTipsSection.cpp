// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/settings/ui/FeatureTipsSection.h"

#include "core/types/PelError.h"
#include "core/ui/AppNotice.h"
#include "views/browser/ui/CleanupPage.h"
#include "core/ui/ProgressRing.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QUnhandledException>
#include <QVBoxLayout>

#include <exception>

namespace pel {

// Shows the feature-tips panel once its controller has loaded, with a loading row or an error text
// in its place until then or on failure. The constructor picks the first body, showWhenLoaded
// waits for the future, and showOutcome turns the result into the final body. Each body goes
// through the two-argument setBody, which keeps m_state in step with what is shown.
FeatureTipsSection::FeatureTipsSection(CoachTipSource source, QWidget* parent)
    : BodyHost(parent), m_source(std::move(source))
{
    if (!m_source.isSet()) {
        setBody(new QLabel(CleanupPage::emptyStateText()), State::Unavailable);
        return;
    }
    const QFuture<QObject*> future = m_source.controller();
    if (future.isFinished()) {
        // A loaded controller shows its panel at once, without a loading row.
        showWhenLoaded(future);
        return;
    }
    // Fixed sizes: this row does not follow the interface scale.
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 8, 0, 8);
    h->setSpacing(8);
    h->addWidget(new ProgressRing(16, 2));
    auto* text = new QLabel(loadingText());
    QFont f = text->font();
    f.setPointSizeF(12);
    text->setFont(f);
    h->addWidget(text);
    h->addStretch(1);
    setBody(row, State::Loading);
    // The loading row must already be in place: if the future finishes in the meantime, the
    // outcome can be shown during this call, and a later setBody would cover it.
    showWhenLoaded(future);
}

void FeatureTipsSection::setBody(QWidget* body, State state)
{
    m_state = state;
    BodyHost::setBody(body);
}

QCoro::Task<> FeatureTipsSection::showWhenLoaded(QFuture<QObject*> controller)
{
    // The section may be destroyed while the controller loads; the late outcome is then dropped.
    QPointer<FeatureTipsSection> self(this);
    const FutureOutcome<QObject*> outcome = co_await settle(controller);
    if (self)
        showOutcome(outcome);
}

void FeatureTipsSection::showOutcome(const FutureOutcome<QObject*>& outcome)
{
    QString error;
    // Null covers both a missing value and a null controller. The branches below tell failure and
    // cancellation apart, and what remains becomes "no controller".
    QObject* controller = outcome.value.value_or(nullptr);
    if (outcome.failure) {
        // An exception_ptr cannot be inspected directly, so it is rethrown here to select the
        // handler by type.
        try {
            std::rethrow_exception(outcome.failure);
        } catch (const QUnhandledException& e) {
            // Work run through QtConcurrent wraps what it threw; show the original text.
            error = e.exception() ? errorText(e.exception()) : QStringLiteral("unknown error");
        } catch (...) {
            error = errorText(std::current_exception());
        }
    } else if (!outcome.value) {
        error = QStringLiteral("cancelled");
    }
    if (!controller && error.isEmpty())
        error = QStringLiteral("no controller");
    if (!error.isEmpty()) {
        setBody(new CopyableErrorText(failurePrefix() + error, 12, 0), State::Failed);
        return;
    }
    setBody(m_source.panel(controller), State::Shown);
}

}  // namespace pel
