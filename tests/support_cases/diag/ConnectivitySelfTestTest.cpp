// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/diag/ConnectivitySelfTest.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace pel;

namespace {

// Checks the connectivity self-test, which runs a probe per media server and then an online
// lookup, and turns the outcomes into rows for display. The probes are fakes that answer with a
// fixed result or throw, so no network is involved. Expected rows are compared as whole lists,
// which pins their number, order, status and wording. A probe can also note its name in a shared
// list, and that is how the sequence of the runs is observed.
SelfTestProbe answering(bool reachable, QStringList* order = nullptr, QString name = {})
{
    // The captures live in the lambda object and not in the coroutine's own frame, so a probe must
    // stay alive until its task has finished. The order pointer is copied as a pointer, so the
    // list must outlive the run too.
    return [=]() -> QCoro::Task<bool> {
        if (order)
            order->append(name);
        co_return reachable;
    };
}

SelfTestProbe throwing()
{
    return []() -> QCoro::Task<bool> {
        throw std::runtime_error("connection reset");
        // Never reached, but the co_return is what makes this lambda a coroutine. Without it the
        // exception would leave the call itself instead of appearing when the task is awaited.
        co_return true;
    };
}

// A server and the lookup fail with different advice, and the same text is used whether the probe
// answered false or threw.
const QString kServerFailed = QStringLiteral("Could not connect — check the URL / token");
const QString kLookupFailed = QStringLiteral("Lookup failed — online features may not work right now");

TEST(ConnectivitySelfTest, ReportsEachCheckInOrderWithItsOwnOutcome)
{
    const SelfTestRow noServers{QStringLiteral("Media servers"), SelfTestStatus::skipped,
                                QStringLiteral("None configured")};
    const SelfTestRow offline{QStringLiteral("Online lookup"), SelfTestStatus::skipped,
                              QStringLiteral("Offline mode is on")};
    const SelfTestRow lookupOk{QStringLiteral("Online lookup"), SelfTestStatus::ok, QStringLiteral("Reachable")};
    const SelfTestRow lookupFailed{QStringLiteral("Online lookup"), SelfTestStatus::failed, kLookupFailed};
    struct Case {
        const char* name;
        SelfTestChecks checks;
        QList<SelfTestRow> rows;
    };
    // In the second case the lookup would throw if it ran, so a skipped row proves it was not
    // started. Lookups given without a label still appear as Online lookup. The last case has an
    // empty probe, which counts as a failure, and shows that servers are checked even when the
    // online flag is false.
    const Case cases[] = {
        {"nothing saved, offline", SelfTestChecks{{}, std::nullopt, false}, {noServers, offline}},
        {"offline keeps a lookup from running",
         SelfTestChecks{{}, SelfTestCheck{QStringLiteral("Online lookup"), throwing()}, false},
         {noServers, offline}},
        {"servers then the lookup",
         SelfTestChecks{{{QStringLiteral("Plex: Den"), answering(true)},
                         {QStringLiteral("Jellyfin: Attic"), answering(false)},
                         {QStringLiteral("Emby: Loft"), throwing()}},
                        SelfTestCheck{QStringLiteral("Online lookup"), answering(true)},
                        true},
         {{QStringLiteral("Plex: Den"), SelfTestStatus::ok, QStringLiteral("Reachable")},
          {QStringLiteral("Jellyfin: Attic"), SelfTestStatus::failed, kServerFailed},
          {QStringLiteral("Emby: Loft"), SelfTestStatus::failed, kServerFailed},
          lookupOk}},
        {"a lookup that finds nothing",
         SelfTestChecks{{}, SelfTestCheck{{}, answering(false)}, true},
         {noServers, lookupFailed}},
        {"a lookup that throws", SelfTestChecks{{}, SelfTestCheck{{}, throwing()}, true}, {noServers, lookupFailed}},
        {"a probe that is missing",
         SelfTestChecks{{{QStringLiteral("tautulli: Stats"), {}}}, std::nullopt, false},
         {{QStringLiteral("tautulli: Stats"), SelfTestStatus::failed, kServerFailed}, offline}},
    };
    for (const Case& c : cases) {
        // Adds the name of the case to a failure message, since the comparison below is the same
        // line for every row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::await(runSelfTestChecks(c.checks)), c.rows);
    }
}

// The row order alone would not show whether the checks overlap in a different order, so the
// probes themselves record when they run.
TEST(ConnectivitySelfTest, RunsTheChecksOneAfterAnother)
{
    QStringList order;
    SelfTestChecks checks;
    checks.servers = {{QStringLiteral("a"), answering(true, &order, QStringLiteral("a"))},
                      {QStringLiteral("b"), answering(true, &order, QStringLiteral("b"))}};
    checks.lookup = SelfTestCheck{QStringLiteral("Online lookup"), answering(true, &order, QStringLiteral("lookup"))};
    test::await(runSelfTestChecks(checks));
    EXPECT_EQ(order, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("lookup")}));
}

TEST(ConnectivitySelfTest, NamesServersByTheirExactType)
{
    // The three known types get their proper spelling. Others are kept exactly as given, so
    // tautulli stays in lower case and an empty type leaves just the colon and the name.
    const std::pair<const char*, const char*> cases[] = {
        {"plex", "Plex: Den"}, {"jellyfin", "Jellyfin: Den"}, {"emby", "Emby: Den"},
        {"Plex", "Plex: Den"}, {"tautulli", "tautulli: Den"}, {"", ": Den"},
    };
    for (const auto& [type, label] : cases)
        EXPECT_EQ(selfTestServerLabel(QString::fromUtf8(type), QStringLiteral("Den")), QString::fromUtf8(label))
            << type;
    // This row stands for the self-test as a whole failing to run, and carries the reason in its
    // text.
    EXPECT_EQ(selfTestFailureRow(QStringLiteral("database locked")),
              (SelfTestRow{QStringLiteral("Self-test"), SelfTestStatus::failed,
                           QStringLiteral("Could not run: database locked")}));
}

}  // namespace
