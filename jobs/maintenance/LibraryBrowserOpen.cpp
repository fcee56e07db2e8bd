// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/maintenance/LibraryBrowserOpen.h"

#include "core/log/Log.h"
#include "core/work/BackgroundJobGate.h"

#include <QTimer>

namespace pel {

namespace browser_open_detail {

const QString kDefaultLabel = QStringLiteral("background job");

template <class T>
std::function<QCoro::Task<>()> droppingResult(std::function<QCoro::Task<T>()> pass)
{
    return [pass]() -> QCoro::Task<> { co_await pass(); };
}

QCoro::Task<> runPass(BackgroundJobGate* gate, QString label, std::function<QCoro::Task<>()> pass,
                      std::function<void(const QString&, const QString&)> uncaught)
{
    QString error;
    try {
        co_await gate->run<void>(std::move(pass), label);
        co_return;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    uncaught(label, error);
}

QCoro::Task<> refreshOnce(std::function<QCoro::Task<>()> refresh)
{
    try {
        co_await refresh();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("MediaServerHealth"), QStringLiteral("refresh failed: ") + QString::fromUtf8(e.what()));
    }
}

bool stillShown(const BrowserPresence& browser)
{
    return browser.stillShown && browser.stillShown();
}

void tell(const BrowserPresence& browser, CleanupNoticeKind kind, int count)
{
    if (browser.notice)
        browser.notice(kind, count);
}

}  // namespace browser_open_detail

void CleanupFailures::add(const QString& fileName, const QString& error)
{
    m_lines << fileName + QStringLiteral(": ") + error;
}

QCoro::Task<> runOpenTimeCleanup(OpenTimeCleanupSteps steps, BrowserPresence browser)
{
    using browser_open_detail::stillShown;
    using browser_open_detail::tell;

    const int originals = co_await steps.removeExpiredOriginals();
    if (originals > 0 && stillShown(browser)) {
        if (steps.auditExpiredOriginals)
            co_await steps.auditExpiredOriginals(originals);
        // The audit may take a while; the browser may have gone meanwhile.
        if (stillShown(browser))
            tell(browser, CleanupNoticeKind::ExpiredOriginals, originals);
    }
    const std::pair<std::function<QCoro::Task<int>()>*, CleanupNoticeKind> rest[] = {
        {&steps.removeSubtitleBackups, CleanupNoticeKind::SubtitleBackups},
        {&steps.trashOrphanSubtitles, CleanupNoticeKind::OrphanSubtitles},
        {&steps.trashOtherLanguageSubtitles, CleanupNoticeKind::OtherLanguageSubtitles},
    };
    for (const auto& [step, kind] : rest) {
        const int count = co_await (*step)();
        if (count > 0 && stillShown(browser))
            tell(browser, kind, count);
    }
}

const QStringList& libraryBrowserOpenLabels()
{
    static const QStringList labels{
        QStringLiteral("Scheduled purge"),        QStringLiteral("Stats snapshot"),
        QStringLiteral("Integrity scan"),         QStringLiteral("Duplicate-path cleanup"),
        QStringLiteral("Episode title backfill"), QStringLiteral("File date backfill"),
        QStringLiteral("File hash backfill"),     browser_open_detail::kDefaultLabel,
        browser_open_detail::kDefaultLabel,
    };
    return labels;
}

LibraryBrowserOpen::LibraryBrowserOpen(LibraryBrowserOpenServices services, BrowserPresence browser, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_browser(std::move(browser))
{}

bool LibraryBrowserOpen::shown() const
{
    return m_browser.stillShown && m_browser.stillShown();
}

void LibraryBrowserOpen::onLibraryBrowserOpened()
{
    if (!shown())
        return;
    if (m_services.offerCoachTips)
        m_services.offerCoachTips();
    if (!m_health) {
        m_health = new QTimer(this);
        m_health->setInterval(m_services.healthInterval);
        connect(m_health, &QTimer::timeout, this, [this] {
            if (shown())
                refreshHealth();
        });
        m_health->start();
    }
    QTimer::singleShot(m_services.startDelay, this, [this] {
        if (!shown() || m_started)
            return;
        refreshHealth();
        startPasses();
    });
}

void LibraryBrowserOpen::refreshHealth()
{
    browser_open_detail::refreshOnce(m_services.refreshServerHealth);
}

void LibraryBrowserOpen::hand(const QString& label, std::function<QCoro::Task<>()> pass)
{
    browser_open_detail::runPass(&m_services.gate, label, std::move(pass), m_services.uncaughtError);
}

void LibraryBrowserOpen::startPasses()
{
    m_started = true;
    const QStringList& labels = libraryBrowserOpenLabels();
    const LibraryBrowserOpenServices& s = m_services;
    hand(labels[0], s.scheduledPurge);
    hand(labels[1], s.statsSnapshot);
    hand(labels[2], s.integrityScan);
    hand(labels[3], browser_open_detail::droppingResult(s.dedupePaths));
    hand(labels[4], browser_open_detail::droppingResult(s.titleBackfill));
    hand(labels[5], browser_open_detail::droppingResult(s.dateBackfill));
    hand(labels[6], browser_open_detail::droppingResult(s.hashBackfill));
    hand(labels[7], browser_open_detail::droppingResult(s.autoSmartPurge));
    // The clean-up outlives this object when the browser closes first: it
    // takes its own copies and asks the browser, not this object, if shown.
    OpenTimeCleanupSteps cleanup = s.cleanup;
    BrowserPresence browser = m_browser;
    hand(labels[8], [cleanup, browser]() -> QCoro::Task<> { co_await runOpenTimeCleanup(cleanup, browser); });
}

}  // namespace pel
