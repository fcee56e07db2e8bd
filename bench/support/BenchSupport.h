// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every benchmark program needs before it touches Qt or the database.

#include "core/secure/SecureStore.h"

#include <QCoreApplication>
#include <QHash>

namespace pel::bench {

// The program's one application object, made on first use (queued work and
// timers need it) unless the program made its own first.
inline QCoreApplication& application()
{
    if (QCoreApplication* made = QCoreApplication::instance())
        return *made;
    static int argc = 1;
    static char name[] = "pel_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// A keyring that always answers, from memory, so no benchmark waits on the desktop's.
class MemoryKeyStore final : public SecureStore {
public:
    QCoro::Task<SecureResult> read(const QString& key) override
    {
        if (!m_values.contains(key))
            co_return SecureResult::failure(SecureResult::Status::NotFound, QStringLiteral("none"));
        co_return SecureResult::success(m_values.value(key));
    }
    QCoro::Task<SecureResult> write(const QString& key, const QString& value) override
    {
        m_values.insert(key, value);
        co_return SecureResult::success();
    }
    QCoro::Task<SecureResult> remove(const QString& key) override
    {
        m_values.remove(key);
        co_return SecureResult::success();
    }

private:
    QHash<QString, QString> m_values;
};

}  // namespace pel::bench
