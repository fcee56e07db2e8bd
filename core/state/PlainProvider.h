// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/state/ProviderErrors.h"

#include <QString>

#include <optional>

namespace pel {

// A value that start-up puts in place once (the root scope's override);
// reading it before then is a programming error with a clear message.
// Installed on the interface thread before the first reader runs.
template <class T>
class PlainProvider {
public:
    explicit PlainProvider(QString name) : m_name(std::move(name)) {}

    void install(T value) { m_value = std::move(value); }
    void uninstall() { m_value.reset(); }
    bool hasValue() const { return m_value.has_value(); }
    const QString& name() const { return m_name; }

    const T& read() const
    {
        if (!m_value)
            throw ProviderNotReady(m_name +
                                   QStringLiteral(" has no value: start-up installs it before the first view"));
        return *m_value;
    }

private:
    QString m_name;
    std::optional<T> m_value;
};

}  // namespace pel
