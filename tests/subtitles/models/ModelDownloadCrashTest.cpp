// SPDX-License-Identifier: GPL-3.0-or-later
// A model download killed (SIGKILL) at any moment: afterwards no file under a
// final name ever fails its digest, and the next start resumes from the
// partial file. The download runs in a child process of this program, which
// serves the bytes itself and kills itself at a named point, or is killed by
// this process at a random moment.
#include "core/types/Failures.h"
#include "subtitles/models/ModelFailures.h"
#include "core/settings/PreferencesAccess.h"
#include "subtitles/models/ModelDownload.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace pel {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpServer;

constexpr char kDirVar[] = "PEL_MODEL_CRASH_DIR";
constexpr char kServeVar[] = "PEL_MODEL_CRASH_SERVE";  // "good" or "wrong"
constexpr char kKillVar[] = "PEL_MODEL_CRASH_AT";      // an event point, or "outside"
constexpr int kChunk = 4096;
constexpr int kChunks = 64;

QByteArray goodBytes()
{
    QByteArray out(kChunk * kChunks, Qt::Uninitialized);
    for (int i = 0; i < out.size(); ++i)
        out[i] = char((i * 7 + i / 251) & 0xff);
    return out;
}

// Same length, wrong from the first byte on, so no prefix of it is a good prefix.
QByteArray wrongBytes()
{
    QByteArray out = goodBytes();
    out[0] = char(out[0] ^ 0x5a);
    return out;
}

ModelProfile crashProfile(const QUrl& url)
{
    ModelProfile p;
    p.profileId = QStringLiteral("crash");
    p.displayName = QStringLiteral("Crash model");
    p.role = ModelRole::asr;
    p.modelFamily = QStringLiteral("whisper");
    p.hfRepo = QStringLiteral("r");
    p.hfCommit = QStringLiteral("c");
    p.hfFile = QStringLiteral("ggml-crash.bin");
    p.downloadUrl = url.toString();
    p.sha256 = QString::fromLatin1(QCryptographicHash::hash(goodBytes(), QCryptographicHash::Sha256).toHex());
    p.sizeBytes = goodBytes().size();
    return p;
}

ModelTransferOptions transferOptions()
{
    ModelTransferOptions options;
    options.rules.loopback = net::OutboundRules::Loopback::usualRefused;
    options.extraCaCertificates = {test::sharedTestTls().authority};
    options.progressInterval = 0ms;
    return options;
}

// Answers a range from `bytes` like a file host, the body in slow pieces.
FakeHttpServer::Answer slowFileAnswer(const FakeHttpServer::Recorded& r, const QByteArray& bytes)
{
    FakeHttpServer::Answer a;
    a.contentType = "application/octet-stream";
    qint64 from = 0;
    const QByteArray range = r.header("Range");
    if (range.startsWith("bytes=")) {
        from = range.mid(6, range.indexOf('-') - 6).toLongLong();
        if (from >= bytes.size()) {
            a.status = 416;
            return a;
        }
        a.status = 206;
        a.headers = {{"Content-Range", "bytes " + QByteArray::number(from) + "-" +
                                           QByteArray::number(bytes.size() - 1) + "/" +
                                           QByteArray::number(bytes.size())}};
    }
    for (qint64 at = from; at < bytes.size(); at += kChunk)
        a.chunks.append(bytes.mid(at, kChunk));
    a.chunkDelay = 4ms;
    return a;
}

TEST(ModelDownloadCrash, Child)
{
    const QByteArray dir = qgetenv(kDirVar);
    if (dir.isEmpty())
        GTEST_SKIP() << "runs as a child process only";
    const QString killAt = QString::fromUtf8(qgetenv(kKillVar));
    const QByteArray served = qgetenv(kServeVar) == "wrong" ? wrongBytes() : goodBytes();

    FakeHttpServer server(FakeHttpServer::Listen{QHostAddress(QStringLiteral("127.0.0.2")), &test::sharedTestTls()});
    server.route("GET", QStringLiteral("/m"),
                 [&served](const FakeHttpServer::Recorded& r) { return slowFileAnswer(r, served); });
    MemoryPreferences prefs;
    ModelDownloadService service(QString::fromUtf8(dir), &prefs, {}, nullptr, transferOptions());
    QObject::connect(&service, &ModelDownloadService::event, [&](const ModelDownloadEvent& e) {
        const bool halfWay = e.status == ModelDownloadStatus::downloading && e.received >= served.size() / 2;
        if ((killAt == QLatin1String("half") && halfWay) ||
            (killAt == QLatin1String("verifying") && e.status == ModelDownloadStatus::verifying) ||
            (killAt == QLatin1String("done") && e.status == ModelDownloadStatus::done))
            ::kill(::getpid(), SIGKILL);
    });
    std::printf("started\n");
    std::fflush(stdout);
    try {
        test::await(service.start(crashProfile(server.url(QStringLiteral("/m")))));
    } catch (const std::exception&) {
        // A wrong download fails its digest; the parent checks what is left.
    }
    if (killAt != QLatin1String("outside"))
        FAIL() << "the download went past " << killAt.toStdString();
    // Killed from outside: wait for it.
    QThread::sleep(60);  // pacing: the parent kills the child in this time
}

struct CrashCase {
    const char* serve;
    const char* killAt;
};

// Runs the child to its death; false when it ended any other way.
bool runChildToDeath(const QString& dir, const CrashCase& c, int outsideDelayMs)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kDirVar), dir);
    env.insert(QString::fromLatin1(kServeVar), QString::fromLatin1(c.serve));
    env.insert(QString::fromLatin1(kKillVar), QString::fromLatin1(c.killAt));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ModelDownloadCrash.Child")});
    if (!child.waitForStarted(30000))
        return false;
    if (outsideDelayMs >= 0) {
        QByteArray out;
        while (!out.contains("started") && child.waitForReadyRead(30000))
            out += child.readAllStandardOutput();
        // The moment itself is the point: any moment must leave a sound state.
        QThread::msleep(outsideDelayMs);  // pacing: the moment of the kill
        child.kill();
    }
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return false;
    }
    const bool killed = child.exitStatus() == QProcess::CrashExit;
    if (!killed)
        ADD_FAILURE() << child.readAllStandardOutput().toStdString();
    return killed;
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ModelDownloadCrash, KilledAtAnyMomentLeavesNoUncheckedFinalFileAndResumes)
{
    QList<std::pair<CrashCase, int>> runs = {
        {{"good", "half"}, -1},
        {{"good", "verifying"}, -1},
        {{"good", "done"}, -1},
        {{"wrong", "verifying"}, -1},
    };
    for (int i = 0; i < 3; ++i)
        runs.append({{"good", "outside"}, int(QRandomGenerator::global()->bounded(400))});
    for (int i = 0; i < 2; ++i)
        runs.append({{"wrong", "outside"}, int(QRandomGenerator::global()->bounded(400))});

    const QByteArray good = goodBytes();
    for (const auto& [c, delay] : runs) {
        SCOPED_TRACE(std::string(c.serve) + " killed at " + c.killAt + " " + std::to_string(delay) + " ms");
        test::TempDir dir;
        ASSERT_TRUE(runChildToDeath(dir.path(), c, delay));

        const QString finalPath = dir.filePath(QStringLiteral("ai/models/crash/ggml-crash.bin"));
        const QString partialPath = finalPath + QStringLiteral(".partial");
        const bool wrong = QByteArrayView(c.serve) == "wrong";
        const QByteArray served = wrong ? wrongBytes() : good;
        // A final file is always a checked one; a partial file is what arrived, in order.
        if (QFile::exists(finalPath)) {
            EXPECT_EQ(contents(finalPath), good);
        }
        EXPECT_FALSE(wrong && QFile::exists(finalPath));
        const QByteArray partial = contents(partialPath);
        EXPECT_EQ(partial, served.left(partial.size()));
        if (QByteArrayView(c.killAt) == "half") {
            EXPECT_FALSE(QFile::exists(finalPath));
        }
        if (QByteArrayView(c.killAt) == "verifying") {
            EXPECT_EQ(partial.size(), served.size());
        }
        if (QByteArrayView(c.killAt) == "done") {
            EXPECT_TRUE(QFile::exists(finalPath));
        }

        // The next start, against a host with the right bytes.
        FakeHttpServer server(
            FakeHttpServer::Listen{QHostAddress(QStringLiteral("127.0.0.2")), &test::sharedTestTls()});
        server.route("GET", QStringLiteral("/m"),
                     [&good](const FakeHttpServer::Recorded& r) { return slowFileAnswer(r, good); });
        MemoryPreferences prefs;
        ModelDownloadService service(dir.path(), &prefs, {}, nullptr, transferOptions());
        const ModelProfile profile = crashProfile(server.url(QStringLiteral("/m")));
        const bool hadFinal = QFile::exists(finalPath);
        bool mismatched = false;
        try {
            EXPECT_EQ(test::await(service.start(profile)), finalPath);
        } catch (const ModelChecksumMismatch&) {
            mismatched = true;  // the wrong bytes kept were found out and deleted
            EXPECT_TRUE(wrong && !partial.isEmpty());
            EXPECT_FALSE(QFile::exists(finalPath));
            EXPECT_FALSE(QFile::exists(partialPath));
            EXPECT_EQ(test::await(service.start(profile)), finalPath);
        }
        EXPECT_EQ(contents(finalPath), good);
        EXPECT_FALSE(QFile::exists(partialPath));
        if (hadFinal) {
            EXPECT_TRUE(server.requests().isEmpty());
        } else if (!partial.isEmpty()) {
            ASSERT_FALSE(server.requests().isEmpty());
            EXPECT_EQ(server.requests()[0].header("Range"), "bytes=" + QByteArray::number(partial.size()) + "-");
        }
        if (wrong && !partial.isEmpty()) {
            EXPECT_TRUE(mismatched);
        }
    }
}

}  // namespace
}  // namespace pel
