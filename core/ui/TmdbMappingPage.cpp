// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/TmdbMappingPage.h"

#include "core/ui/CleanupPage.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/UiScaleScope.h"

#include <QLabel>
#include <QVBoxLayout>

namespace pel {

// Shows a report computed in the background, swapping a single body widget as the state changes.
// The constructor puts up a progress ring and starts the computation; the watcher's finished
// signal then replaces the ring with the report's view or with this sentence. A source that is not
// set gets a centred text instead, and nothing is computed.
QString TmdbMappingPage::failureText()
{
    return QStringLiteral("Could not read the library just now. Open this page again.");
}

TmdbMappingPage::TmdbMappingPage(TmdbReportSource source, QWidget* parent)
    : QWidget(parent), m_source(std::move(source))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_style.color = toQColor(KitTheme::instance().palette().mutedTextColor());
    watchUiScale(this, [this](const UiScale& s) {
        // Kept in m_style as well as in the font, because finished() hands m_style to the view
        // much later than construction.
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
    // Connected before setFuture, so that a computation that ends at once is still noticed.
    connect(&m_watcher, &QFutureWatcher<QVariant>::finished, this, &TmdbMappingPage::finished);
    m_watcher.setFuture(m_source.compute());
}

void TmdbMappingPage::setBody(QWidget* body, State state)
{
    if (m_body) {
        layout()->removeWidget(m_body);
        m_body->deleteLater();
    }
    m_body = body;
    m_state = state;
    // The page takes ownership here, which is why the bodies are created without a parent.
    body->setParent(this);
    layout()->addWidget(body);
    body->show();
}

void TmdbMappingPage::finished()
{
    const QFuture<QVariant> future = m_watcher.future();
    QVariant report;
    bool ok = false;
    try {
        QFuture<QVariant> f = future;
        f.waitForFinished();  // rethrows a stored failure
        // A cancelled run can finish without a result, and result() must not be called then; ok
        // stays false and the failure sentence appears.
        if (f.resultCount() > 0 && !f.isCanceled()) {
            report = f.result();
            ok = true;
        }
    } catch (...) {
        ok = false;  // the sentence stands for every failure; the error is not shown
    }
    if (!ok) {
        auto* sentence = new QLabel(failureText());
        sentence->setAlignment(Qt::AlignCenter);
        sentence->setWordWrap(true);
        setBody(sentence, State::Failed);
        return;
    }
    setBody(m_source.view(report, m_style), State::Shown);
}

}  // namespace pel
