// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QWidget>

#include <exception>
#include <optional>

namespace pel {

// What a finished future holds: its value (none when it has none), whether it
// was cancelled, and the failure it stores.
template <class T>
struct FutureOutcome {
    std::optional<T> value;
    bool cancelled = false;
    std::exception_ptr failure;
};

// Waits for the future without blocking the event loop and reads it once; a
// stored failure lands in the outcome instead of being thrown.
template <class T>
QCoro::Task<FutureOutcome<T>> settle(QFuture<T> future)
{
    try {
        co_await QFuture<void>(future);  // the void form reads no value
    } catch (...) {
    }
    FutureOutcome<T> outcome;
    try {
        future.waitForFinished();  // rethrows a stored failure
        outcome.cancelled = future.isCanceled();
        if (future.resultCount() > 0)
            outcome.value = future.result();
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// Shows one body at a time (a loading row, then a result or a failure),
// replacing the one before.
class BodyHost : public QWidget {
    Q_OBJECT
public:
    explicit BodyHost(QWidget* parent = nullptr);
    QWidget* body() const { return m_body; }

protected:
    void setBody(QWidget* body);

private:
    QWidget* m_body = nullptr;
};

}  // namespace pel
