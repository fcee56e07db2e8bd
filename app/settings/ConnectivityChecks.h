// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The probes of the connectivity self-test over the program's own services:
// the saved media-server connections and the metadata lookup.

#include "support/diag/ConnectivitySelfTest.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace pel {

class MetadataProxyClient;
class SecureStore;

namespace db {
class AppDatabase;
struct ServerConnectionRow;
}  // namespace db

// False without a token or for a type with no client; otherwise the
// client's own connection test, with the row's certificate settings.
QCoro::Task<bool> probeMediaServer(db::ServerConnectionRow connection, SecureStore* secureStore);
// True when a series search for "world" finds anything.
QCoro::Task<bool> probeOnlineLookup(MetadataProxyClient* client);

struct SelfTestSources {
    std::shared_ptr<db::AppDatabase> database;
    SecureStore* secureStore = nullptr;
    std::function<bool()> onlineMode;
    // Throws when there is none (the database is not open yet).
    std::function<MetadataProxyClient*()> metadataClient;
};

// Throws when the saved connections cannot be read.
QCoro::Task<SelfTestChecks> buildSelfTestChecks(SelfTestSources sources);

}  // namespace pel
