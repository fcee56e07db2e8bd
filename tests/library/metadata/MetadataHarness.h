// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/diag/ErrorJournal.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/Jitter.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/metadata/MetadataToken.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FakeMetadataService.h"
#include "tests/support/TestSupport.h"

#include <QTimeZone>

namespace pel::metatest {

using namespace std::chrono_literals;

// The client against the fake service on a real SQLCipher file, with a clock
// that only the client's waits move.
struct Harness {
    dbtest::StartupDatabase db;
    test::FakeMetadataService service;
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    test::InMemorySecureStore store;
    std::shared_ptr<SecureStoreMetadataToken> token = std::make_shared<SecureStoreMetadataToken>(store, "tvdb_token");
    ErrorJournal journal{preferences, [this] { return clock; }};
    double random = 0.5;
    Jitter jitter{[this] { return random; }};
    QDateTime clock = QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());
    QList<std::chrono::milliseconds> sleeps;
    std::unique_ptr<MetadataProxyClient> client;

    explicit Harness(std::chrono::milliseconds requestLimit = 15s)
    {
        service.setClock([this] { return clock; });
        MetadataProxyClient::Setup setup;
        setup.database = std::shared_ptr<db::AppDatabase>(db.database.get(), [](db::AppDatabase*) {});
        setup.preferences = preferences;
        setup.token = token;
        setup.endpoint = service.endpoint();
        setup.journal = &journal;
        setup.jitter = &jitter;
        setup.now = [this] { return clock; };
        setup.sleep = [this](std::chrono::milliseconds d) -> QCoro::Task<> {
            sleeps << d;
            clock = clock.addMSecs(d.count());
            co_return;
        };
        setup.requestLimit = requestLimit;
        client = std::make_unique<MetadataProxyClient>(std::move(setup));
    }

    void setToken(const QString& t) { pel::test::await(store.write(QStringLiteral("tvdb_token"), t)); }
    void advance(std::chrono::seconds s) { clock = clock.addSecs(s.count()); }

    Json call(const QString& action = QStringLiteral("search_series"), Json params = Json::object())
    {
        return test::await(client->request(action, std::move(params)));
    }
    QString journalText() const { return ErrorJournal::kSettingKey.stored(*preferences).value_or(QString()); }
};

inline Json episodes(std::initializer_list<int> numbers)
{
    Json list = Json::array();
    for (int n : numbers) {
        Json e = Json::object();
        e["number"] = n;
        e["name"] = "Ep " + std::to_string(n);
        e["aired"] = "2020-01-0" + std::to_string(n % 10);
        e["id"] = 1000 + n;
        e["runtime"] = 42;
        list.push_back(e);
    }
    return list;
}

}  // namespace pel::metatest
