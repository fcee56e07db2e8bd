// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// While one conversion runs, reads how busy the graphics card's video encoder
// and decoder are. Turns itself off for good after the first failed reading
// (no NVIDIA card or tool). Interface thread.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace pel {

struct GpuLoadSample {
    int encoderPercent = 0;
    int decoderPercent = 0;
    friend bool operator==(const GpuLoadSample&, const GpuLoadSample&) = default;
};

// One line per card, "encoder, decoder"; the busiest encoder wins (the first on ties).
std::optional<GpuLoadSample> parseGpuLoad(const std::optional<QString>& text);
// nvidia-smi's answer, or nothing on any failure or past the limit.
QCoro::Task<std::optional<QString>> queryGpuLoad(std::chrono::milliseconds limit = std::chrono::seconds(3));

class GpuLoadPoller : public QObject {
    Q_OBJECT
public:
    using Query = std::function<QCoro::Task<std::optional<QString>>()>;
    using Callback = std::function<void(const GpuLoadSample&)>;

    explicit GpuLoadPoller(std::chrono::milliseconds interval = std::chrono::seconds(4), Query query = {},
                           QObject* parent = nullptr);

    void start(Callback callback);
    void stop();
    QCoro::Task<> tick();

    bool isPolling() const { return m_timer.isActive(); }
    bool isDisabled() const { return m_disabled; }

private:
    std::chrono::milliseconds m_interval;
    Query m_query;
    Callback m_callback;
    QTimer m_timer;
    bool m_disabled = false;
};

}  // namespace pel
