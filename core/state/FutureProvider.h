// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/state/ProviderErrors.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace pel {

class FutureProviderBase : public QObject {
    Q_OBJECT
public:
    explicit FutureProviderBase(QString name, QObject* parent = nullptr);
    const QString& name() const { return m_name; }

signals:
    // The held value (or error) was dropped; the next read computes again.
    void invalidated();

private:
    QString m_name;
};

// A value computed on its first read and kept, a failure included, until it
// is invalidated. Reads made while it is computed share that computation.
template <class T>
class FutureProvider final : public FutureProviderBase {
public:
    using Compute = std::function<QCoro::Task<T>()>;

    FutureProvider(QString name, Compute compute, QObject* parent = nullptr)
        : FutureProviderBase(std::move(name), parent), m_compute(std::move(compute))
    {}

    QCoro::Task<T> read()
    {
        // The computation may invalidate this entry before start() returns
        // (a background renewal that finished at once), so the reader keeps
        // the future it started rather than looking at the entry again.
        QFuture<Outcome> future = m_current ? *m_current : start();
        Outcome outcome = co_await future;
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        T value = *outcome.value;
        co_return value;
    }

    // A computation under way still completes its own readers; its result is
    // not kept.
    void invalidate()
    {
        if (!m_current)
            return;
        m_current.reset();
        emit invalidated();
    }

    bool holdsValue() const { return m_current && m_current->isFinished(); }
    int computeCount() const { return m_computes; }

private:
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };

    QFuture<Outcome> start()
    {
        ++m_computes;
        auto promise = std::make_shared<QPromise<Outcome>>();
        promise->start();
        QFuture<Outcome> future = promise->future();
        m_current = future;
        Compute compute = m_compute;
        run(std::move(promise), std::move(compute));
        return future;
    }

    // Touches nothing of the provider, so it may outlive it.
    static QCoro::Task<> run(std::shared_ptr<QPromise<Outcome>> promise, Compute compute)
    {
        Outcome outcome;
        try {
            T value = co_await compute();
            outcome.value.emplace(std::move(value));
        } catch (...) {
            outcome.error = std::current_exception();
        }
        promise->addResult(std::move(outcome));
        promise->finish();
    }

    Compute m_compute;
    std::optional<QFuture<Outcome>> m_current;
    int m_computes = 0;
};

}  // namespace pel
