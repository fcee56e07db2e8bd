// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/FeatureTipsSection.h"

#include "core/types/PelError.h"
#include "core/ui/AppNotice.h"
#include "core/ui/CleanupPage.h"
#include "core/ui/ProgressRing.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QUnhandledException>
#include <QVBoxLayout>

#include <exception>

namespace pel {

FeatureTipsSection::FeatureTipsSection(CoachTipSource source, QWidget* parent)
    : QWidget(parent), m_source(std::move(source))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!m_source.isSet()) {
        setBody(new QLabel(CleanupPage::emptyStateText()), State::Unavailable);
        return;
    }
    const QFuture<QObject*> future = m_source.controller();
    if (future.isFinished()) {
        m_watcher.setFuture(future);
        finished();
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
    connect(&m_watcher, &QFutureWatcher<QObject*>::finished, this, &FeatureTipsSection::finished);
    m_watcher.setFuture(future);
}

void FeatureTipsSection::setBody(QWidget* body, State state)
{
    if (m_body) {
        layout()->removeWidget(m_body);
        m_body->deleteLater();
    }
    m_body = body;
    m_state = state;
    body->setParent(this);
    layout()->addWidget(body);
    body->show();
}

void FeatureTipsSection::finished()
{
    const QFuture<QObject*> future = m_watcher.future();
    QString error;
    QObject* controller = nullptr;
    try {
        QFuture<QObject*> f = future;
        f.waitForFinished();  // rethrows a stored failure
        if (f.resultCount() > 0)
            controller = f.result();
        else
            error = QStringLiteral("cancelled");
    } catch (const QUnhandledException& e) {
        // Work run through QtConcurrent wraps what it threw; show the original text.
        error = e.exception() ? errorText(e.exception()) : QStringLiteral("unknown error");
    } catch (...) {
        error = errorText(std::current_exception());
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
