// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/GpuLoadPoller.h"

#include "library/probe/ToolPaths.h"

#include <QPointer>

namespace pel {

// Reads encoder and decoder load from nvidia-smi at a fixed interval and hands samples to a
// callback. Both start and the timer run tick, which awaits the query, parses its text and reports
// the result. A query without a usable line sets m_disabled, after which start only stops the
// timer and returns.
std::optional<GpuLoadSample> parseGpuLoad(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    std::optional<GpuLoadSample> best;
    for (const QString& line : text->split(u'\n')) {
        const QStringList parts = line.split(u',');
        if (parts.size() < 2)
            continue;
        bool okEncoder = false, okDecoder = false;
        const int encoder = parts[0].trimmed().toInt(&okEncoder);
        const int decoder = parts[1].trimmed().toInt(&okDecoder);
        // Skips a line without two whole numbers: "37, 12" counts, "[N/A], 12" does not.
        if (!okEncoder || !okDecoder)
            continue;
        if (!best || encoder > best->encoderPercent)
            best = GpuLoadSample{encoder, decoder};
    }
    return best;
}

QCoro::Task<std::optional<QString>> queryGpuLoad(std::chrono::milliseconds limit)
{
    try {
        QStringList arguments;
        arguments << QStringLiteral("--query-gpu=utilization.encoder,utilization.decoder")
                  << QStringLiteral("--format=csv,noheader,nounits");
        const ProcessResult r = co_await runProcessInWorker(QStringLiteral("nvidia-smi"), arguments, limit, nullptr);
        if (r.exitCode != 0 || r.timedOut())
            co_return std::nullopt;
        co_return r.output;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

GpuLoadPoller::GpuLoadPoller(std::chrono::milliseconds interval, Query query, QObject* parent)
    : QObject(parent), m_interval(interval), m_query(std::move(query))
{
    if (!m_query)
        m_query = [] { return queryGpuLoad(); };
    m_timer.setInterval(m_interval);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

void GpuLoadPoller::start(Callback callback)
{
    stop();
    if (m_disabled)
        return;
    m_callback = std::move(callback);
    m_timer.start();
    // The first reading is asked for at once instead of after one interval.
    tick();
}

void GpuLoadPoller::stop()
{
    m_timer.stop();
}

QCoro::Task<> GpuLoadPoller::tick()
{
    QPointer<GpuLoadPoller> self(this);
    // A copy, so the callable outlives the poller if that is destroyed while the query is awaited;
    // self detects that case.
    const Query query = m_query;
    const std::optional<QString> text = co_await query();
    if (!self)
        co_return;
    const std::optional<GpuLoadSample> sample = parseGpuLoad(text);
    if (!sample) {
        m_disabled = true;
        stop();
        co_return;
    }
    // A reading that finishes while the timer is stopped is not delivered.
    if (m_timer.isActive() && m_callback)
        m_callback(*sample);
}

}  // namespace pel
