// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/models/ModelDownload.h"

#include "core/json/Json.h"
#include "core/notify/NotificationSink.h"
#include "core/types/Failures.h"
#include "subtitles/models/ModelFailures.h"
#include "core/settings/PreferencesAccess.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <chrono>

namespace pel {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpServer;

// Runs the model download service against a local TLS file server and checks what it leaves on
// disk, the events it emits, its audit entries and its notifications. The fixture takes the digest
// and size in each profile from the same bytes its default route serves, so a route that serves
// other bytes fails the digest check. A typical test sets up a route or a partial file, awaits a
// start, then looks at the final path and the .partial file beside it. Files, events and requests
// add up within a test, so steps that start again clear or delete what would mislead them.
QByteArray modelBytes(int size = 5000)
{
    QByteArray out(size, Qt::Uninitialized);
    // The pattern repeats every 23 bytes, so a piece joined at a wrong offset usually shows:
    // offset 0 holds 'a', offset 100 holds 'i' (100 % 23 = 8) and offset 1000 holds 'l' (1000 % 23
    // = 11).
    for (int i = 0; i < size; ++i)
        out[i] = char('a' + i % 23);
    return out;
}

QString sha(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Answers like a file host: whole file, or the asked range with 206, 416 past the end.
FakeHttpServer::Answer fileAnswer(const FakeHttpServer::Recorded& r, const QByteArray& body, bool honourRange = true)
{
    FakeHttpServer::Answer a;
    a.contentType = "application/octet-stream";
    const QByteArray range = r.header("Range");
    // With honourRange false a Range header is ignored and the whole body goes out, as some hosts
    // do.
    if (!honourRange || !range.startsWith("bytes=")) {
        a.body = body;
        return a;
    }
    // Takes the digits between "bytes=" and the dash: "bytes=1000-" gives 1000. An end after the
    // dash is ignored.
    const qint64 from = range.mid(6, range.indexOf('-') - 6).toLongLong();
    // A start equal to the size is already past the end, so a client holding all 5000 bytes that
    // asks for "bytes=5000-" gets 416.
    if (from >= body.size()) {
        a.status = 416;
        a.body = {};
        return a;
    }
    a.status = 206;
    a.body = body.mid(from);
    // The last position is inclusive, hence size - 1: a start at 1000 of 5000 gives "bytes
    // 1000-4999/5000".
    a.headers = {{"Content-Range", "bytes " + QByteArray::number(from) + "-" + QByteArray::number(body.size() - 1) +
                                       "/" + QByteArray::number(body.size())}};
    return a;
}

class RecordingSink final : public NotificationSink {
public:
    QCoro::Task<> notify(QString event, QVariantMap details) override
    {
        // Keeps one short string for each notification, such as "modelDownloadComplete:x", so that
        // a test can compare the whole list.
        events.append(event + u':' + details.value(QStringLiteral("profile_id")).toString());
        co_return;
    }
    QStringList events;
};

class ModelDownloadTest : public ::testing::Test {
protected:
    ModelDownloadTest()
        : server(FakeHttpServer::Listen{QHostAddress(QStringLiteral("127.0.0.2")), &test::sharedTestTls()})
    {
        options.rules.loopback = net::OutboundRules::Loopback::usualRefused;
        // The server's certificate comes from a test authority that the system does not know, so
        // without this the TLS handshake would fail.
        options.extraCaCertificates = {test::sharedTestTls().authority};
        // Short enough that four stalls take little more than a second, yet above the 100 ms and
        // 150 ms delays that other tests put into their answers, which must not count as stalls.
        options.stallTimeout = 300ms;
        options.progressInterval = 0ms;
        service = std::make_unique<ModelDownloadService>(dir.path(), &prefs, audit(), &sink, options, freeSpace());
        QObject::connect(service.get(), &ModelDownloadService::event,
                         [this](const ModelDownloadEvent& e) { events.append(e); });
        server.route("GET", QStringLiteral("/m/ggml-x.bin"),
                     [this](const FakeHttpServer::Recorded& r) { return fileAnswer(r, body); });
    }
    ModelAuditHook audit()
    {
        return [this](QString op, QString target, Json details) -> QCoro::Task<> {
            // Only the last part of the target is kept, because the temporary folder differs from
            // run to run.
            audits.append(op + u'|' + QFileInfo(target).fileName() + u'|' + QString::fromUtf8(dumpJson(details, -1)));
            co_return;
        };
    }
    FreeSpaceQuery freeSpace()
    {
        return [this](QString, qint64 bytes) -> QCoro::Task<FreeSpaceCheck> {
            // Reads the member at the time of the query, so a test can shrink the free space after
            // the service has been built.
            co_return FreeSpaceCheck::forRequest(bytes, available);
        };
    }
    // The path changes only the URL. Digest, size and file name stay those of the default body, so
    // different routes all aim at the same final file.
    ModelProfile profile(const QString& path = QStringLiteral("/m/ggml-x.bin"))
    {
        ModelProfile p;
        p.profileId = QStringLiteral("x");
        p.displayName = QStringLiteral("Model X");
        p.role = ModelRole::asr;
        p.modelFamily = QStringLiteral("whisper");
        p.hfRepo = QStringLiteral("r");
        p.hfCommit = QStringLiteral("c");
        p.hfFile = QStringLiteral("ggml-x.bin");
        p.downloadUrl = server.url(path).toString();
        p.sha256 = sha(body);
        p.sizeBytes = body.size();
        return p;
    }
    QString finalPath() const { return dir.filePath(QStringLiteral("ai/models/x/ggml-x.bin")); }
    QString partialPath() const { return finalPath() + QStringLiteral(".partial"); }
    QByteArray read(const QString& path) const
    {
        QFile f(path);
        // The marker text tells a missing file from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QList<ModelDownloadStatus> statuses() const
    {
        QList<ModelDownloadStatus> out;
        // Folds repeats of a status into one entry, because the number of progress events depends
        // on how the data arrives. A run of starting, downloading, downloading, done becomes
        // starting, downloading, done.
        for (const ModelDownloadEvent& e : events)
            if (out.isEmpty() || out.last() != e.status)
                out.append(e.status);
        return out;
    }
    // An empty result means that the download succeeded, so a test expecting a failure must at
    // least check that the text is not empty.
    QString failureOf(const ModelProfile& p)
    {
        try {
            test::await(service->start(p));
        } catch (const std::exception& e) {
            return errorText(e);
        }
        return {};
    }

    test::TempDir dir;
    QByteArray body = modelBytes();
    FakeHttpServer server;
    MemoryPreferences prefs;
    RecordingSink sink;
    ModelTransferOptions options;
    std::optional<qint64> available;  // unknown: fits
    // Declared after the folder, server, preferences and sink, so it is destroyed before them and
    // its pointers stay valid to the end.
    std::unique_ptr<ModelDownloadService> service;
    QList<ModelDownloadEvent> events;
    QStringList audits;
};

using S = ModelDownloadStatus;

TEST_F(ModelDownloadTest, FreshDownloadIsCheckedThenNamed)
{
    EXPECT_EQ(test::await(service->start(profile())), finalPath());
    EXPECT_EQ(read(finalPath()), body);
    EXPECT_FALSE(QFile::exists(partialPath()));
    EXPECT_EQ(statuses(), (QList<S>{S::starting, S::downloading, S::verifying, S::done}));
    EXPECT_EQ(events.last().received, body.size());
    EXPECT_EQ(events.last().expected, body.size());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].header("User-Agent"), "pel/ai-download");
    EXPECT_TRUE(server.requests()[0].header("Range").isEmpty());
    // Compares the exact text, so the order of the JSON keys and the compact form without spaces
    // count as well.
    EXPECT_EQ(audits, QStringList{QStringLiteral(R"(model_download_complete|ggml-x.bin|{"profile_id":"x","sha256":")") +
                                  sha(body) + QStringLiteral(R"(","size_bytes":5000})")});
    EXPECT_EQ(sink.events, QStringList{QStringLiteral("modelDownloadComplete:x")});

    // Present with the pinned digest: done without asking the network.
    events.clear();
    EXPECT_EQ(test::await(service->start(profile())), finalPath());
    EXPECT_EQ(server.requests().size(), 1);
    // A file that is already in place goes from starting straight to done, with no verifying event
    // in between.
    EXPECT_EQ(statuses(), (QList<S>{S::starting, S::done}));
}

TEST_F(ModelDownloadTest, ResumesFromThePartialFile)
{
    // QFile does not create missing folders, so the model's folder has to exist before the partial
    // file is opened.
    QDir().mkpath(QFileInfo(partialPath()).path());
    QFile partial(partialPath());
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write(body.left(1000));
    partial.close();
    test::await(service->start(profile()));
    // The size of the partial file is the next offset needed: 1000 bytes cover positions 0 to 999.
    // The server then sends only the rest, so the final file can match only if the first 1000
    // bytes were kept.
    EXPECT_EQ(server.requests()[0].header("Range"), "bytes=1000-");
    EXPECT_EQ(read(finalPath()), body);
}

TEST_F(ModelDownloadTest, ServerIgnoringTheRangeStartsOver)
{
    server.route("GET", QStringLiteral("/whole"),
                 [this](const FakeHttpServer::Recorded& r) { return fileAnswer(r, body, false); });
    // These 33 bytes make the client ask for "bytes=33-", but the route answers with the whole
    // file. Appending that would give 5033 bytes and a wrong digest, so the partial file has to be
    // started afresh.
    dir.write(QStringLiteral("ai/models/x/ggml-x.bin.partial"), "garbage that would spoil the file");
    test::await(service->start(profile(QStringLiteral("/whole"))));
    EXPECT_EQ(read(finalPath()), body);
}

TEST_F(ModelDownloadTest, CompletePartialIsVerifiedOn416)
{
    dir.write(QStringLiteral("ai/models/x/ggml-x.bin.partial"), body);
    EXPECT_EQ(test::await(service->start(profile())), finalPath());
    EXPECT_EQ(read(finalPath()), body);
    // The request for "bytes=5000-" gets 416. With a partial file present this leads to the digest
    // check instead of an error, and no downloading event appears.
    EXPECT_EQ(statuses(), (QList<S>{S::starting, S::verifying, S::done}));
}

TEST_F(ModelDownloadTest, ErrorStatusesKeepThePartialFile)
{
    FakeHttpServer::Answer range416;
    // With no partial file there is nothing to verify, so here the same status is a plain failure.
    range416.status = 416;
    server.enqueue("GET", QStringLiteral("/416"), range416);
    EXPECT_TRUE(
        failureOf(profile(QStringLiteral("/416"))).startsWith(QStringLiteral("HTTP 416 from https://127.0.0.2:")));

    dir.write(QStringLiteral("ai/models/x/ggml-x.bin.partial"), body.left(10));
    const QString notFound = failureOf(profile(QStringLiteral("/missing")));
    EXPECT_TRUE(notFound.startsWith(QStringLiteral("HTTP 404 from "))) << notFound.toStdString();
    // An error status says nothing against the bytes already held, so they stay for a later
    // resume.
    EXPECT_EQ(read(partialPath()), body.left(10));
    EXPECT_EQ(events.last().status, S::errored);
    EXPECT_EQ(events.last().error, notFound);
    EXPECT_FALSE(QFile::exists(finalPath()));
}

TEST_F(ModelDownloadTest, WrongBytesAreDeletedAndAudited)
{
    server.route("GET", QStringLiteral("/wrong"),
                 [](const FakeHttpServer::Recorded& r) { return fileAnswer(r, modelBytes(4999) + "Z"); });
    try {
        test::await(service->start(profile(QStringLiteral("/wrong"))));
        ADD_FAILURE();
    } catch (const ModelChecksumMismatch& e) {
        EXPECT_TRUE(e.toString().startsWith(QStringLiteral("Model x: expected sha256=") + sha(body) +
                                            QStringLiteral(", got ")));
    }
    // The partial file has to go as well: resuming from wrong bytes would fail the digest again on
    // every retry.
    EXPECT_FALSE(QFile::exists(partialPath()));
    EXPECT_FALSE(QFile::exists(finalPath()));
    EXPECT_EQ(events.last().error, QStringLiteral("sha256 mismatch — file deleted, please retry"));
    ASSERT_EQ(audits.size(), 1);
    // The target recorded for a mismatch ends in the last part of the download URL, "wrong", while
    // a completed download is recorded under its file name.
    EXPECT_TRUE(audits[0].startsWith(QStringLiteral("model_download_hash_mismatch|wrong|")));
    EXPECT_TRUE(audits[0].contains(QStringLiteral(R"("bytes_downloaded":5000)")));
    EXPECT_TRUE(sink.events.isEmpty());
}

TEST_F(ModelDownloadTest, RedirectsAreFollowedOnlyOverHttpsToAllowedHosts)
{
    FakeHttpServer::Answer hop;
    hop.status = 302;
    // A relative location is resolved against the current URL, so this hop stays on https and on
    // the same host.
    hop.headers = {{"Location", "/m/ggml-x.bin"}};
    server.enqueue("GET", QStringLiteral("/hop"), hop);
    EXPECT_EQ(test::await(service->start(profile(QStringLiteral("/hop")))), finalPath());

    // Without this the next start would find a file with the right digest and finish without
    // sending a request, so the redirect would not be tried.
    QFile::remove(finalPath());
    FakeHttpServer plain(FakeHttpServer::Listen{QHostAddress(QStringLiteral("127.0.0.2")), nullptr});
    hop.headers = {{"Location", plain.url(QStringLiteral("/m")).toEncoded()}};
    server.enqueue("GET", QStringLiteral("/down"), hop);
    EXPECT_FALSE(failureOf(profile(QStringLiteral("/down"))).isEmpty());
    // An error alone is not enough: the refused target must not have been contacted at all. The
    // loopback case below checks the same.
    EXPECT_TRUE(plain.requests().isEmpty());

    FakeHttpServer loopback(FakeHttpServer::Listen{QHostAddress(QStringLiteral("127.0.0.1")), &test::sharedTestTls()});
    hop.headers = {{"Location", loopback.url(QStringLiteral("/m")).toEncoded()}};
    server.enqueue("GET", QStringLiteral("/inside"), hop);
    EXPECT_FALSE(failureOf(profile(QStringLiteral("/inside"))).isEmpty());
    EXPECT_TRUE(loopback.requests().isEmpty());
}

TEST_F(ModelDownloadTest, AddressRule)
{
    const struct {
        const char* url;
        bool blocked;
    } cases[] = {
        {"https://huggingface.co/x", false},
        {"https://172.15.0.1/x", false},
        {"https://172.32.0.1/x", false},
        {"ftp://h/x", true},
        {"http://h/x", true},
        {"https://localhost/x", true},
        {"https://10.1.2.3/x", true},
        {"https://172.16.0.1/x", true},
        {"https://172.31.255.255/x", true},
        {"https://192.168.1.1/x", true},
        {"https://169.254.0.5/x", true},
        {"https://metadata.google.internal/", true},
        {"", true},
        {"not a url", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isModelDownloadUrlBlocked(QString::fromLatin1(c.url)), c.blocked) << c.url;
    // A missing URL counts as blocked, the same as an empty one.
    EXPECT_TRUE(isModelDownloadUrlBlocked(std::nullopt));

    ModelProfile p = profile();
    p.downloadUrl = QStringLiteral("https://10.1.2.3/m");
    EXPECT_EQ(failureOf(p),
              QStringLiteral("Blocked model download URL (must be http/https to a public host): https://10.1.2.3/m"));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ModelDownloadTest, StallsAreRetriedThreeTimesThenGivenUp)
{
    server.route("GET", QStringLiteral("/stall"), [this](const FakeHttpServer::Recorded& r) {
        FakeHttpServer::Answer a = fileAnswer(r, body);
        a.chunks = {a.body.left(100)};  // and then nothing, with the connection open
        // Announcing the full length makes the client go on waiting for more. With a length of 100
        // the answer would look complete instead of stalled.
        a.announcedLength = a.body.size();
        return a;
    });
    const QString failure = failureOf(profile(QStringLiteral("/stall")));
    EXPECT_TRUE(
        failure.startsWith(QStringLiteral("model download stalled 4 times (no data for 60s each) — giving up. "
                                          "Partial download is kept; retrying later resumes from ")))
        << failure.toStdString();
    // One first attempt and three retries.
    EXPECT_EQ(server.requests().size(), 4);
    EXPECT_EQ(server.requests()[1].header("Range"), "bytes=100-");
    // Each attempt resumes where the last one stopped and gets 100 more bytes, asking from 0, 100,
    // 200 and 300, so 400 bytes are left.
    EXPECT_EQ(read(partialPath()), body.left(400));
}

TEST_F(ModelDownloadTest, AResetMidBodyKeepsWhatArrivedAndTheNextStartResumes)
{
    server.route("GET", QStringLiteral("/cut"), [this](const FakeHttpServer::Recorded& r) {
        FakeHttpServer::Answer a = fileAnswer(r, body);
        // Sends 3000 of the announced 5000 bytes in two pieces, then resets the connection. The
        // pause between them gives the first piece time to arrive.
        a.chunks = {a.body.left(1500), a.body.mid(1500, 1500)};
        a.chunkDelay = 100ms;
        a.announcedLength = a.body.size();
        a.resetAfterChunks = true;
        return a;
    });
    const QString failure = failureOf(profile(QStringLiteral("/cut")));
    EXPECT_TRUE(failure.startsWith(QStringLiteral("HttpTransportError(connection error)"))) << failure.toStdString();
    EXPECT_EQ(events.last().status, S::errored);
    EXPECT_EQ(events.last().error, failure);
    EXPECT_FALSE(QFile::exists(finalPath()));
    // A network failure is not a stall: nothing asks for the rest (the HTTP
    // layer may resend a request that had no answer yet).
    for (const FakeHttpServer::Recorded& r : server.requests())
        EXPECT_TRUE(r.header("Range").isEmpty());
    // How much reaches the file before the reset depends on timing, and it may be nothing. The
    // test therefore asks only that whatever was kept is an exact beginning of the body.
    const QByteArray kept = QFile::exists(partialPath()) ? read(partialPath()) : QByteArray();
    ASSERT_LT(kept.size(), body.size());
    EXPECT_EQ(kept, body.left(kept.size()));

    // Drops the requests of the failed attempt, so that index 0 below is the first one of the new
    // start.
    server.clearRequests();
    EXPECT_EQ(test::await(service->start(profile())), finalPath());
    EXPECT_EQ(read(finalPath()), body);
    EXPECT_EQ(server.requests()[0].header("Range"),
              kept.isEmpty() ? QByteArray() : "bytes=" + QByteArray::number(kept.size()) + "-");
}

TEST_F(ModelDownloadTest, RefusalsBeforeAnythingStarts)
{
    ModelProfile gated = profile();
    gated.license = QStringLiteral("gemma-terms");
    EXPECT_THROW(test::await(service->start(gated)), ModelTermsRequired);
    ModelProfile unpinned = profile();
    unpinned.hfCommit.reset();
    EXPECT_EQ(failureOf(unpinned), QStringLiteral("Profile x is not ready to ship — missing pinned URL or sha256"));
    // Both refusals come before the starting event, so listeners hear nothing of them and only the
    // caller sees the exception. The disk space failure below does emit an errored event.
    EXPECT_TRUE(events.isEmpty());
    // Sets the preference directly, under the key that belongs to this licence. The same profile
    // is then accepted.
    prefs.values.insert(QStringLiteral("ai_terms_accepted_gemma-terms"), true);
    test::await(service->start(gated));

    // Less than the 5000 bytes the model needs. The finished file is removed as well, since one
    // already in place needs no download.
    available = 100;
    QFile::remove(finalPath());
    try {
        test::await(service->start(profile()));
        ADD_FAILURE();
    } catch (const DiskSpaceException& e) {
        EXPECT_TRUE(e.toString().startsWith(QStringLiteral("Not enough disk space. Needs ")));
    }
    EXPECT_EQ(events.last().status, S::errored);
}

TEST_F(ModelDownloadTest, CancelAndJoin)
{
    server.route("GET", QStringLiteral("/slow"), [this](const FakeHttpServer::Recorded& r) {
        FakeHttpServer::Answer a = fileAnswer(r, body);
        // Holds the answer back long enough for the calls below to meet a running download, but
        // stays under the stall limit of 300 ms.
        a.delay = 150ms;
        return a;
    });
    const ModelProfile p = profile(QStringLiteral("/slow"));
    auto first = service->start(p);
    // True at once, because the coroutine runs up to its first suspension inside start(), before
    // the event loop turns.
    EXPECT_TRUE(service->isActive(QStringLiteral("x")));
    // A second start for the same profile is refused and does not attach to the first. Use join()
    // to wait for a running download.
    EXPECT_EQ(failureOf(p), QStringLiteral("Download already running for x"));
    service->cancel(QStringLiteral("x"));
    // No event loop runs between these two lines, so cancel() itself emits the event. The task
    // ends later, with the exception awaited next.
    EXPECT_EQ(events.last().status, S::cancelled);
    EXPECT_THROW(test::await(std::move(first)), ModelDownloadCancelled);
    EXPECT_FALSE(service->isActive(QStringLiteral("x")));
    EXPECT_FALSE(QFile::exists(finalPath()));
    EXPECT_EQ(read(partialPath()), QByteArray("<missing>"));  // nothing was written

    // A cancelled profile can be started again once its first task has ended.
    auto second = service->start(p);
    const std::optional<QString> joined = test::await(service->join(QStringLiteral("x")));
    EXPECT_EQ(joined, finalPath());
    EXPECT_EQ(test::await(std::move(second)), finalPath());
    // With no download running, join() returns an empty optional, which tells this case apart from
    // a finished path.
    EXPECT_EQ(test::await(service->join(QStringLiteral("x"))), std::nullopt);
}

TEST(ModelDigestTest, StreamsTheFile)
{
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("f"), "abc");
    // The well-known SHA-256 test value for "abc", so the result is checked against the standard
    // and not against the same hash code.
    EXPECT_EQ(test::await(sha256OfFile(path)),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // An unreadable file must throw. Returning the digest of no data would look like a valid
    // result.
    EXPECT_ANY_THROW(test::await(sha256OfFile(dir.filePath(QStringLiteral("missing")))));
}

}  // namespace
}  // namespace pel
