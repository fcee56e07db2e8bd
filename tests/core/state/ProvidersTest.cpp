// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/state/FutureProvider.h"
#include "core/state/PlainProvider.h"
#include "core/state/StreamProvider.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

using namespace pel;

namespace providers_test {

QCoro::Task<int> countUp(int* calls, bool fail)
{
    ++*calls;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(5);
    co_await qCoro(&timer, &QTimer::timeout);
    if (fail)
        throw std::runtime_error("load failed");
    co_return *calls;
}

// A source that pushes what the test tells it to, and notes when it stops.
struct ManualSource {
    StreamProvider<int>* sink = nullptr;
    bool* stopped = nullptr;
    ~ManualSource() { *stopped = true; }
};

}  // namespace providers_test

using namespace providers_test;

TEST(PlainProvider, ReadWithoutAValueFailsClearly)
{
    PlainProvider<int> p(QStringLiteral("databaseProvider"));
    try {
        (void)p.read();
        FAIL() << "read without a value";
    } catch (const ProviderNotReady& e) {
        EXPECT_TRUE(e.toString().startsWith(QStringLiteral("databaseProvider has no value")));
    }
    p.install(7);
    EXPECT_EQ(p.read(), 7);
}

TEST(FutureProvider, ComputesOnceKeepsTheValueOrErrorUntilInvalidated)
{
    int calls = 0;
    bool fail = true;
    std::function<QCoro::Task<int>()> compute = [&] { return countUp(&calls, fail); };
    FutureProvider<int> p(QStringLiteral("stats"), compute);
    EXPECT_EQ(calls, 0) << "nothing runs before the first read";

    EXPECT_THROW(test::await(p.read()), std::runtime_error);
    fail = false;
    EXPECT_THROW(test::await(p.read()), std::runtime_error) << "the failure is held";
    EXPECT_EQ(calls, 1);

    int invalidated = 0;
    QObject::connect(&p, &FutureProviderBase::invalidated, [&] { ++invalidated; });
    p.invalidate();
    EXPECT_EQ(invalidated, 1);
    // Two reads while it computes share one computation.
    auto a = p.read();
    auto b = p.read();
    EXPECT_EQ(test::await(std::move(a)), 2);
    EXPECT_EQ(test::await(std::move(b)), 2);
    EXPECT_EQ(test::await(p.read()), 2);
    EXPECT_EQ(calls, 2);
}

// A renewal that finishes at once invalidates the entry while its own
// computation is still being started; the reader that started it is still
// answered by it, and the next read computes again.
TEST(FutureProvider, AComputationThatInvalidatesItsEntryAtOnceStillAnswersItsReader)
{
    FutureProvider<int>* self = nullptr;
    int calls = 0;
    std::function<QCoro::Task<int>()> compute = [&]() -> QCoro::Task<int> {
        const int call = ++calls;
        if (call == 1)
            self->invalidate();
        co_return call * 10;
    };
    FutureProvider<int> p(QStringLiteral("stats"), compute);
    self = &p;
    EXPECT_EQ(test::await(p.read()), 10);
    EXPECT_FALSE(p.holdsValue());
    EXPECT_EQ(test::await(p.read()), 20);
    EXPECT_EQ(calls, 2);
}

TEST(StreamProvider, DeliversValuesAndErrorsUntilDisposed)
{
    bool stopped = false;
    ManualSource* source = nullptr;
    StreamProvider<int>::Start start = [&](StreamProvider<int>& sink) {
        auto owned = std::make_shared<ManualSource>();
        owned->sink = &sink;
        owned->stopped = &stopped;
        source = owned.get();
        return std::shared_ptr<void>(owned);
    };
    StreamProvider<int> p(QStringLiteral("rows"), start);
    EXPECT_EQ(source, nullptr) << "the source starts when first listened to";
    QList<int> seen;
    QStringList errors;
    QObject::connect(&p, &StreamProviderBase::valueChanged, [&] { seen << *p.value(); });
    QObject::connect(&p, &StreamProviderBase::errorReported, [&](const QString& e) { errors << e; });

    auto first = p.first();
    ASSERT_NE(source, nullptr);
    source->sink->fail(QStringLiteral("disk gone"));
    EXPECT_THROW(test::await(std::move(first)), ProviderLoadFailed);
    source->sink->push(1);
    source->sink->push(2);
    EXPECT_EQ(test::await(p.first()), 2);
    EXPECT_EQ(seen, (QList<int>{1, 2}));
    EXPECT_EQ(errors, QStringList{"disk gone"});
    EXPECT_FALSE(p.lastError());

    p.dispose();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(p.value());
    EXPECT_THROW(test::await(p.first()), ProviderNotReady);
}
