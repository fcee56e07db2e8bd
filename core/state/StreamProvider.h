// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/state/ProviderErrors.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

// The signals of a stream provider; values live in StreamProvider<T>.
class StreamProviderBase : public QObject {
    Q_OBJECT
public:
    explicit StreamProviderBase(QString name, QObject* parent = nullptr);

    const QString& name() const { return m_name; }
    bool isListening() const { return m_listening; }
    bool isDisposed() const { return m_disposed; }
    // The error of the last load when it failed after the last value.
    const std::optional<QString>& lastError() const { return m_lastError; }

signals:
    // One per new value.
    void valueChanged();
    // A load failed; the stream stays open and later values still come.
    void errorReported(const QString& error);
    void disposed();
    // After each value, error or the disposal: what waiters listen to.
    void settled();

protected:
    bool accepting() const { return m_listening && !m_disposed; }
    void markListening() { m_listening = true; }
    void markDisposed();
    void noteValue();
    void noteError(const QString& error);

private:
    QString m_name;
    bool m_listening = false;
    bool m_disposed = false;
    std::optional<QString> m_lastError;
};

// A value that arrives over time (a row list that follows its table). The
// source starts when the provider is first listened to and stops when the
// provider is disposed; after that nothing more is delivered.
template <class T>
class StreamProvider final : public StreamProviderBase {
public:
    // Starts delivering into the provider (push / fail) and returns the
    // source's owner: releasing it stops the source.
    using Start = std::function<std::shared_ptr<void>(StreamProvider<T>&)>;

    StreamProvider(QString name, Start start, QObject* parent = nullptr)
        : StreamProviderBase(std::move(name), parent), m_start(std::move(start))
    {}
    ~StreamProvider() override { dispose(); }

    // Starts the source on the first call.
    void listen()
    {
        if (isListening() || isDisposed())
            return;
        markListening();
        m_source = m_start(*this);
    }
    void dispose()
    {
        if (isDisposed())
            return;
        markDisposed();
        m_source.reset();
        m_value.reset();
        emit disposed();
        emit settled();
    }

    const std::optional<T>& value() const { return m_value; }

    // The current value, else the next one (listening first). An error before
    // the first value, or the disposal, fails the wait.
    QCoro::Task<T> first()
    {
        listen();
        QPointer<StreamProviderBase> self(this);
        while (!m_value) {
            if (!self || isDisposed())
                throw ProviderNotReady(name() + QStringLiteral(" was disposed"));
            if (lastError())
                throw ProviderLoadFailed(*lastError());
            co_await qCoro(this, &StreamProviderBase::settled);
        }
        T value = *m_value;
        co_return value;
    }

    void push(T value)
    {
        if (!accepting())
            return;
        m_value = std::move(value);
        noteValue();
    }
    void fail(const QString& error)
    {
        if (accepting())
            noteError(error);
    }

private:
    Start m_start;
    std::shared_ptr<void> m_source;
    std::optional<T> m_value;
};

}  // namespace pel
