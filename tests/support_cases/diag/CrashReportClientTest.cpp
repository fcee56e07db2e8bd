// SPDX-License-Identifier: GPL-3.0-or-later
// The crash-report client against a fake collector on loopback, and a child
// process that dies on a fatal signal with the handlers installed.
#include "core/log/Log.h"
#include "support/diag/CrashReportClient.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>

#include <gtest/gtest.h>

using namespace pel;
using test::FakeHttpServer;

namespace {

// Checks the life of a crash report: written to an outbox folder, kept while it cannot be
// delivered, scrubbed and posted to a collector, and deleted once accepted. Most tests run in this
// process without signal handlers. The fatal signal needs a process that may die, so one test
// starts this same program again as a child, and this environment variable both tells the child to
// crash and names the folder for its report. The parent then reads what the child left behind.
constexpr const char* kOutboxVar = "PEL_TEST_CRASH_OUTBOX";

// Handlers stay out so that the test runner keeps its own signal behaviour; the reports are
// written by calling writeReport directly.
CrashReportClient::Options quietOptions(const QString& folder)
{
    CrashReportClient::Options o;
    o.outboxFolder = folder;
    o.release = QStringLiteral("0.1.0+1");
    o.installHandlers = false;
    return o;
}

QString waitingReport(const QString& folder)
{
    return QDir(folder).filePath(CrashReportClient::reportFileName());
}

}  // namespace

TEST(CrashReportClient, ThePlaceholderAddressStartsNothingAndSendsNothing)
{
    test::TempDir dir;
    CrashReportClient client(quietOptions(dir.path()));
    // Written before the start, so there is a report that could be sent if the address were
    // wrongly accepted.
    client.writeReport("SIGSEGV", "stopped in /home/ann/Films/a.mkv");
    LogCapture log;
    // Both the placeholder and an empty address must leave the client switched off.
    for (const QString& address : {QStringLiteral("https://placeholder@crash.pelorin.app/1"), QString()}) {
        CrashReportConfig config;
        config.address = QUrl(address);
        test::await(client.start(config));
        EXPECT_FALSE(client.started()) << address.toStdString();
    }
    EXPECT_TRUE(log.contains("TelemetryService: crash DSN is the placeholder — crash reporting stays OFF"));
    EXPECT_FALSE(test::await(client.send(Json::object()))) << "nothing leaves the machine";
    EXPECT_TRUE(QFile::exists(waitingReport(dir.path()))) << "the report waits";
}

TEST(CrashReportClient, AWaitingReportReachesTheCollectorScrubbedAndIsDeletedOnceTaken)
{
    test::TempDir dir;
    // The null second field means no TLS, so the collector speaks plain HTTP on loopback.
    FakeHttpServer collector(FakeHttpServer::Listen{QHostAddress(QStringLiteral("127.0.0.2")), nullptr});
    FakeHttpServer::Answer refused;
    refused.status = 503;
    // Set before the client starts, because start makes the first delivery attempt by itself and
    // must meet the refusal.
    collector.setFallback(refused);

    CrashReportClient client(quietOptions(dir.path()));
    client.writeReport("uncaught exception", "cannot read /home/ann/Films/Heat (1995).mkv");
    CrashReportConfig config;
    config.address = collector.url(QStringLiteral("/api/1/store"));
    LogCapture log;
    test::await(client.start(config));
    ASSERT_TRUE(client.started());
    EXPECT_TRUE(log.contains("TelemetryService: crash reporting initialized"));
    // The test sets just the address, so these zeros and the false are what the client uses when
    // nobody asks for tracing, breadcrumbs or sessions.
    EXPECT_EQ(client.config().tracesSampleRate, 0.0);
    EXPECT_EQ(client.config().maxBreadcrumbs, 0);
    EXPECT_FALSE(client.config().autoSessionTracking);
    ASSERT_EQ(collector.requests().size(), 1);
    EXPECT_TRUE(QFile::exists(waitingReport(dir.path()))) << "a refused report waits for the next start";

    FakeHttpServer::Answer taken;
    taken.status = 200;
    taken.body = "{}";
    collector.setFallback(taken);
    // The return value counts the reports taken by the collector. This is the second request in
    // total, after the refused one made by start.
    EXPECT_EQ(test::await(client.sendWaiting()), 1);
    ASSERT_EQ(collector.requests().size(), 2);
    EXPECT_FALSE(QFile::exists(waitingReport(dir.path())));
    const FakeHttpServer::Recorded& sent = collector.requests().last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, QStringLiteral("/api/1/store"));
    const Json event = Json::parse(sent.body.toStdString());
    EXPECT_EQ(event["server_name"], "<redacted>");
    EXPECT_EQ(event["breadcrumbs"], Json::array());
    EXPECT_EQ(event["level"], "fatal");
    EXPECT_EQ(event["release"], "0.1.0+1");
    EXPECT_EQ(event["exception"]["values"][0]["type"], "uncaught exception");
    // The file name contains a space and brackets, and the whole path still has to collapse into
    // one marker that keeps the extension.
    EXPECT_EQ(event["exception"]["values"][0]["value"], "cannot read <path.mkv>");
    EXPECT_FALSE(sent.body.contains("/home")) << sent.body.toStdString();
}

TEST(CrashReportChild, DiesOnASignal)
{
    const QByteArray folder = qgetenv(kOutboxVar);
    // In an ordinary run the variable is unset and the test skips; otherwise it would kill the
    // whole test program.
    if (folder.isEmpty())
        GTEST_SKIP() << "runs as a child process only";
    // Unlike quietOptions, this leaves installHandlers at its default, since the parent's checks
    // rely on the handlers being in place.
    CrashReportClient::Options o;
    o.outboxFolder = QString::fromUtf8(folder);
    CrashReportClient client(o);
    CrashReportConfig config;
    // An address that is not the placeholder, so that start is not switched off. The outbox is new
    // and empty, so there is no waiting report to deliver.
    config.address = QUrl(QStringLiteral("http://127.0.0.2:9/collector"));
    test::await(client.start(config));
    // Lines logged just before the crash, still on their way to standard error.
    for (int i = 0; i < 300; ++i)
        logTagged(QStringLiteral("crash-test"), QStringLiteral("line ") + QString::number(i));
    std::raise(SIGSEGV);
}

TEST(CrashReportClient, AFatalSignalLeavesOneReportForTheNextStart)
{
    test::TempDir dir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kOutboxVar), dir.path());
    // The sanitizers' own handlers would report instead of ours.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("handle_segv=0:detect_leaks=0"));
    child.setProcessEnvironment(env);
    // Runs this very executable with a filter that selects just the crashing test.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=CrashReportChild.DiesOnASignal")});
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(child.waitForFinished(60000));
    // The handler must still let the signal end the process: a normal exit here would mean the
    // crash had been swallowed.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();
    QFile report(waitingReport(dir.path()));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    // The first line of a report is the name of the signal.
    EXPECT_TRUE(report.readAll().startsWith("SIGSEGV\n"));
    EXPECT_TRUE(child.readAllStandardError().contains("[crash-test] line 298\n[crash-test] line 299\n"));
}
