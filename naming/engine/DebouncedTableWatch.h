// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>

namespace pel {

// Turns a burst of table-change notifications into freshly read values: one read
// at a time, reads spaced at least `fastWaitMs` apart while idle and `slowWaitMs`
// while a scan or background work runs. Changes that arrive during a read fold
// into one further read.
template <typename T>
class DebouncedTableWatch {
public:
    struct Options {
        std::function<QCoro::Task<T>()> read;
        std::function<void(const T&)> onValue;
        std::function<void(const QString&)> onError;
        // True while background jobs hold the gate or a library scan runs.
        std::function<bool()> busy = [] { return false; };
        std::function<qint64()> nowMs;  // monotonic clock; a steady one when unset
        int slowWaitMs = 4000;
        int fastWaitMs = 400;
    };

    explicit DebouncedTableWatch(Options options) : m_state(std::make_shared<State>(std::move(options)))
    {
        if (!m_state->options.nowMs) {
            auto clock = std::make_shared<QElapsedTimer>();
            clock->start();
            m_state->options.nowMs = [clock] { return clock->elapsed(); };
        }
        m_state->timer.setSingleShot(true);
        std::weak_ptr<State> weak = m_state;
        QObject::connect(&m_state->timer, &QTimer::timeout, [weak] {
            if (auto s = weak.lock())
                runRead(s);
        });
        runRead(m_state);
    }
    ~DebouncedTableWatch() { close(); }
    DebouncedTableWatch(const DebouncedTableWatch&) = delete;
    DebouncedTableWatch& operator=(const DebouncedTableWatch&) = delete;

    // One change notification of a watched table.
    void notifyChange() { schedule(m_state); }

    // A scan that ends while a read waits lets the shorter wait apply at once.
    void scanStateChanged(bool wasScanning, bool scanning)
    {
        if (wasScanning && !scanning && m_state->timer.isActive()) {
            m_state->timer.stop();
            schedule(m_state);
        }
    }

    // The owner is gone: nothing more is read or emitted.
    void close()
    {
        m_state->closed = true;
        m_state->timer.stop();
    }

    bool isReading() const { return m_state->reading; }
    bool isPending() const { return m_state->timer.isActive(); }

private:
    struct State {
        explicit State(Options o) : options(std::move(o)) {}
        Options options;
        QTimer timer;
        bool reading = false;
        bool dirty = false;
        bool closed = false;
        qint64 lastReadStart = -1;
    };

    static void schedule(const std::shared_ptr<State>& s)
    {
        if (s->closed || s->timer.isActive())
            return;
        if (s->reading) {
            s->dirty = true;
            return;
        }
        const int wait = s->options.busy() ? s->options.slowWaitMs : s->options.fastWaitMs;
        const qint64 since = s->lastReadStart < 0 ? wait : s->options.nowMs() - s->lastReadStart;
        s->timer.start(int(std::max<qint64>(0, wait - since)));
    }

    static QCoro::Task<void> runRead(std::shared_ptr<State> s)
    {
        s->timer.stop();
        if (s->closed)
            co_return;
        s->reading = true;
        s->dirty = false;
        s->lastReadStart = s->options.nowMs();
        bool ok = true;
        T value{};
        QString error;
        try {
            value = co_await s->options.read();
        } catch (const std::exception& e) {
            ok = false;
            error = QString::fromUtf8(e.what());
        }
        if (!s->closed) {
            if (ok) {
                if (s->options.onValue)
                    s->options.onValue(value);
            } else if (s->options.onError) {
                s->options.onError(error);
            }
        }
        s->reading = false;
        if (s->dirty && !s->closed)
            schedule(s);
    }

    std::shared_ptr<State> m_state;
};

}  // namespace pel
