// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "library/metadata/PosterArtService.h"
#include "library/metadata/PosterFileProvider.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace pel;
using pel::test::await;
using pel::test::FakeHttpServer;

namespace {

// Tests how poster pictures are found: from local files, the cache folder, saved media servers or
// direct web addresses, and which addresses are refused. A harness wires the service to a test
// database, in-memory preferences and a clock the tests can move. Its connection factory notes the
// connections made and the recording source notes the addresses asked, so tests can tell which
// path served a picture. Later tests cover the limits of the cache folder and the sharing and
// watching of files already found.
class RecordingConnection final : public MediaServerSource {
public:
    // Borrowed from the harness, which must outlive the connection; lists kept in the harness
    // survive the connections the service makes and drops.
    QStringList* asked;
    explicit RecordingConnection(QStringList* a) : asked(a) {}
    QCoro::Task<QList<ServerLibraryInfo>> getLibraries() override { co_return {}; }
    QCoro::Task<QList<ServerItemInfo>> getLibraryItems(QString) override { co_return {}; }
    QCoro::Task<std::optional<QByteArray>> downloadBytes(QString address) override
    {
        *asked << address;
        // Bytes found nowhere else in these tests, so a result equal to them must have come
        // through a saved connection.
        co_return QByteArray("server-bytes");
    }
};

// The service keeps lambdas that hold this harness's address, so a harness has to stay where it
// was built and must not be moved or copied.
struct PosterHarness {
    dbtest::StartupDatabase db;
    test::TempDir data;
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    // Read once at the start and then moved only by a test, so no time passes for the service
    // while a test runs.
    QDateTime clock = QDateTime::currentDateTimeUtc();
    QStringList asked;
    QStringList built;
    // Declared last so that it is destroyed first, while the database, folder and lists it refers
    // to still exist.
    std::unique_ptr<PosterArtService> service;

    explicit PosterHarness(std::function<bool(const QString&)> directCheck = {},
                           QHash<QString, QList<QHostAddress>> names = {})
    {
        PosterArtService::Setup s;
        // The resolver is replaced only when a test brings names. A host missing from the table
        // then resolves to an empty list.
        if (!names.isEmpty())
            s.resolve = [names](QString host) -> QCoro::Task<QList<QHostAddress>> { co_return names.value(host); };
        // The harness already owns the database. The deleter does nothing, so the shared pointer
        // only borrows it and it is not freed twice.
        s.database = std::shared_ptr<db::AppDatabase>(db.database.get(), [](db::AppDatabase*) {});
        s.preferences = preferences;
        s.secureStore = &db.store;
        s.appDataDirectory = data.path();
        // Reads the member at each call, so assigning to clock later takes effect in a running
        // service.
        s.now = [this] { return clock; };
        s.directUrlCheck = std::move(directCheck);
        service = std::make_unique<PosterArtService>(
            std::move(s), [this](const ServerConnectionSpec& spec) -> std::unique_ptr<MediaServerSource> {
                // Noted when a connection is made, not when it is used, so a test can see that
                // none was even built.
                built << spec.type + " " + spec.url + " " + spec.token;
                return std::make_unique<RecordingConnection>(&asked);
            });
    }
    void addServer(const QString& url, const std::optional<QString>& token)
    {
        db::ServerConnectionRow row;
        row.name = QStringLiteral("srv");
        row.serverType = QStringLiteral("jellyfin");
        row.url = url;
        // Without a token the row has no token key, which stands for a saved server that cannot be
        // signed in to.
        if (token) {
            row.tokenKey = QStringLiteral("tok_") + url;
            // The secret goes to the secure store and the row holds only its key. It is written
            // before the row, so a saved row does not point to a missing token.
            await(db.store.write(*row.tokenKey, *token));
        }
        await(db.database->upsertServerConnection(row));
    }
};

}  // namespace

TEST(PosterArtRules, HostRuleTable)
{
    const struct {
        const char* url;
        bool safe;
    } table[] = {
        {"https://art.example/p.jpg", true},
        {"http://8.8.8.8/p.jpg", true},
        {"http://172.32.0.1/p.jpg", true},
        {"http://10.0.0.1/p.jpg", false},
        {"http://172.20.0.1/p.jpg", false},
        {"http://169.254.169.254/latest", false},
        {"http://0.1.2.3/p.jpg", false},
        {"http://127.0.0.1/p.jpg", false},
        {"http://[fd00::1]/p.jpg", false},
        {"http://192.168.1.5/p.jpg", false},
        {"http://localhost:8080/p.jpg", false},
        {"http://metadata.google.internal/x", false},
        {"ftp://art.example/p.jpg", false},
        // Other spellings of blocked addresses are read before judging.
        {"http://2130706433/p.jpg", false},
        {"http://0x7f.1/p.jpg", false},
        {"http://[::ffff:127.0.0.1]/p.jpg", false},
        {"http://[::ffff:192.168.0.1]/p.jpg", false},
        {"http://nas.internal/p.jpg", true},
    };
    for (const auto& row : table)
        EXPECT_EQ(isSafeDirectArtUrl(row.url), row.safe) << row.url;
    EXPECT_TRUE(isHttpUrl("http://x"));
    // The scheme is compared with its case, so a capitalised one does not count.
    EXPECT_FALSE(isHttpUrl("HTTP://x"));
    // The file name is the SHA-1 of the address as 40 hex digits, checked with the well-known
    // digest of "abc". Changing it would orphan files already cached.
    EXPECT_EQ(posterCacheFileName("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(PosterArtRules, LocalPosterBesideAVideo)
{
    // A "-poster" file named after the video wins over a folder-wide picture, even when listed
    // later. Names are matched without regard to case, and the answer keeps the spelling of the
    // listing.
    EXPECT_EQ(findLocalPosterFile("Alien (1979).mkv", {"folder.JPG", "alien (1979)-poster.png"}),
              "alien (1979)-poster.png");
    // A picture with just the video's name ranks below a folder-wide cover.
    EXPECT_EQ(findLocalPosterFile("Alien (1979).mkv", {"Cover.webp", "alien (1979).jpg"}), "Cover.webp");
    EXPECT_FALSE(findLocalPosterFile("Alien (1979).mkv", {"notes.txt"}));
}

TEST(PosterArtService, LocalFilesCacheAndOfflineOrder)
{
    PosterHarness h;
    // file:// without a guard, or refused by it: nothing.
    const QString local = h.data.write("lib/poster.jpg", "local-bytes");
    EXPECT_FALSE(await(h.service->fetchArtBytes("file://" + local)));

    const QString url = QStringLiteral("https://art.example/a.jpg");
    // Built the way the service names its files, so that a copy planted here is found by the
    // look-up.
    const QString cached = h.service->cacheDirectory() + "/" + posterCacheFileName(url) + ".jpg";
    EXPECT_TRUE(cached.contains("cache/poster_art"));
    QFile f(cached);
    // Opening a file does not create missing folders, so this also shows that the cache folder
    // exists by now.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("cached-bytes");
    // Closed before the look-up so the bytes are on disk and not in the file's buffer.
    f.close();
    // The address is trimmed before it is hashed; with the spaces left in, the name would differ
    // and the copy would be missed.
    EXPECT_EQ(await(h.service->fetchArtBytes("  " + url + " ")), QByteArray("cached-bytes"));

    // Offline: only fresh cached copies.
    h.preferences->values.insert("use_online_mode", false);
    EXPECT_FALSE(await(h.service->fetchArtBytes("https://art.example/other.jpg")));
    // 151 days later the copy is stale: deleted on lookup.
    h.clock = h.clock.addDays(151);
    // The age is the gap between the moved clock and the file's real modification time, so the
    // file itself need not be touched.
    EXPECT_FALSE(await(h.service->fetchArtBytes(url)));
    EXPECT_FALSE(QFile::exists(cached));
    EXPECT_TRUE(h.service->failedUrls().isEmpty()) << "offline answers are not failures";
}

TEST(PosterArtService, SavedConnectionsCoverTheirAddressesAndTheDecisionIsKept)
{
    PosterHarness h;
    // Saved with a closing slash, which must not stop addresses below it from matching. The slash
    // is still there in the address handed to the factory.
    h.addServer("http://192.168.1.5:8096/", "secret");
    h.addServer("http://10.0.0.9:8096", std::nullopt);
    // A private address that the direct rule refuses, reached here because a saved connection
    // covers it.
    EXPECT_EQ(await(h.service->fetchArtBytes("http://192.168.1.5:8096/Items/1/Images/Primary")),
              QByteArray("server-bytes"));
    EXPECT_EQ(h.built, QStringList({"jellyfin http://192.168.1.5:8096/ secret"}));
    // Port 80960 only starts with the same characters: direct, and blocked.
    LogCapture log;
    EXPECT_FALSE(await(h.service->fetchArtBytes("http://192.168.1.5:80960/x.jpg")));
    EXPECT_TRUE(log.contains("PosterArtService: blocked unsafe direct art URL host"));
    // A saved server whose token cannot be read: neither through it nor directly.
    EXPECT_FALSE(await(h.service->fetchArtBytes("http://10.0.0.9:8096/a.jpg")));
    // A second picture is asked for because a remembered failure of a.jpg could not answer for it;
    // the refusal holds for the server as a whole.
    EXPECT_FALSE(await(h.service->fetchArtBytes("http://10.0.0.9:8096/b.jpg")));
    // Still the one connection to the first server: none was built for the server without a token.
    EXPECT_EQ(h.built.size(), 1);
    EXPECT_EQ(h.asked.size(), 1);
}

TEST(PosterArtService, DirectDownloadsCheckEveryHopAndRememberFailures)
{
    FakeHttpServer server(FakeHttpServer::Listen{QHostAddress(QStringLiteral("127.0.0.2"))});
    const QString fakeHost = server.url().host();
    // The fake is on loopback; the test lets that one host through, every other address meets the rule.
    PosterHarness h([fakeHost](const QString& url) { return QUrl(url).host() == fakeHost || isSafeDirectArtUrl(url); });
    FakeHttpServer::Answer picture;
    picture.body = "jpeg-bytes";
    picture.contentType = "image/jpeg";
    server.enqueue("GET", "/p.jpg", picture);
    EXPECT_EQ(await(h.service->fetchArtBytes(server.url("/p.jpg").toString())), QByteArray("jpeg-bytes"));

    FakeHttpServer::Answer redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", "http://[::ffff:10.0.0.1]/inner.jpg"}};
    server.enqueue("GET", "/moved.jpg", redirect);
    const QString moved = server.url("/moved.jpg").toString();
    EXPECT_FALSE(await(h.service->fetchArtBytes(moved)));
    // The failure is kept under the address the caller asked for, not under the redirect target.
    EXPECT_TRUE(h.service->failedUrls().contains(moved));

    // A successful answer without bytes is no picture and counts as a failure.
    FakeHttpServer::Answer empty;
    empty.body = "";
    server.enqueue("GET", "/empty.jpg", empty);
    const QString emptyUrl = server.url("/empty.jpg").toString();
    EXPECT_FALSE(await(h.service->fetchArtBytes(emptyUrl)));
    const qsizetype before = server.requests().size();
    EXPECT_FALSE(await(h.service->fetchArtBytes(emptyUrl)));
    EXPECT_EQ(server.requests().size(), before) << "a failed address is not tried again";

    // A picture past the size limit is refused as it arrives.
    FakeHttpServer::Answer huge;
    huge.contentType = "image/jpeg";
    // Without an announced length the size cannot be refused up front, so the limit has to be
    // applied to the bytes as they come in: 40 pieces of 1 MiB.
    huge.announceLength = false;
    static const QByteArray piece(1024 * 1024, 'j');
    for (int i = 0; i < 40; ++i)
        huge.chunks.append(piece);
    server.enqueue("GET", "/huge.jpg", huge);
    EXPECT_FALSE(await(h.service->fetchArtBytes(server.url("/huge.jpg").toString())));
}

TEST(PosterArtService, NamedHostsAreResolvedCheckedAndConnectedByAddress)
{
    FakeHttpServer server(FakeHttpServer::Listen{QHostAddress(QStringLiteral("127.0.0.2"))});
    const QString fakeHost = server.url().host();
    const QString port = QString::number(server.url().port());
    const QHostAddress fake(fakeHost);
    // Names judged by their text pass the rule; what they resolve to decides.
    PosterHarness h([fakeHost](const QString& url) { return QUrl(url).host() == fakeHost || isSafeDirectArtUrl(url); },
                    {{QStringLiteral("posters.test"), {fake}},
                     {QStringLiteral("inner.test"), {QHostAddress(QStringLiteral("10.0.0.1"))}},
                     {QStringLiteral("mixed.test"), {fake, QHostAddress(QStringLiteral("::ffff:192.168.1.4"))}}});
    FakeHttpServer::Answer picture;
    picture.body = "jpeg-bytes";
    picture.contentType = "image/jpeg";
    // A standing route, since several fetches end at this path. It would also serve a picture to a
    // request that should have been refused, so such a request would show.
    server.route("GET", "/p.jpg", [picture](const FakeHttpServer::Recorded&) { return picture; });
    FakeHttpServer::Answer redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", "http://inner.test:" + port.toLatin1() + "/p.jpg"}};
    server.enqueue("GET", "/moved.jpg", redirect);
    FakeHttpServer::Answer relative;
    relative.status = 302;
    relative.headers = {{"Location", "/p.jpg"}};
    server.enqueue("GET", "/relative.jpg", relative);

    const QString named = QStringLiteral("http://posters.test:%1/p.jpg").arg(port);
    EXPECT_EQ(await(h.service->fetchArtBytes(named)), QByteArray("jpeg-bytes"));
    ASSERT_EQ(server.requests().size(), 1);
    // The connection goes to the address that was checked, while the Host header keeps the name
    // and port that the server expects.
    EXPECT_EQ(server.requests().last().header("Host"), "posters.test:" + port.toLatin1());

    const QString viaRelative = QStringLiteral("http://posters.test:%1/relative.jpg").arg(port);
    EXPECT_EQ(await(h.service->fetchArtBytes(viaRelative)), QByteArray("jpeg-bytes"));
    // One request from the fetch before, then relative.jpg and the p.jpg it leads to.
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(server.requests().last().header("Host"), "posters.test:" + port.toLatin1())
        << "a relative redirect stays with the name";

    // The count is how many requests may reach the server. moved.jpg allows one, for its first
    // hop; the others must be refused before anything is sent.
    const struct {
        const char* url;
        qsizetype requests;
    } refused[] = {
        {"http://posters.test:%1/moved.jpg", 1},  // the redirect target resolves to a private address
        {"http://mixed.test:%1/p.jpg", 0},        // one of its addresses is private
        {"http://nowhere.test:%1/p.jpg", 0},      // no address at all
    };
    for (const auto& c : refused) {
        // Taken anew for each address, so the count covers that fetch alone.
        const qsizetype before = server.requests().size();
        EXPECT_FALSE(await(h.service->fetchArtBytes(QString::fromLatin1(c.url).arg(port)))) << c.url;
        EXPECT_EQ(server.requests().size() - before, c.requests) << c.url;
    }
}

TEST(PosterArtService, FourFetchesAtOnceAndTheLastWaiterResumesFirst)
{
    PosterHarness h;
    // One gate per job keeps it in its slot until the test opens the gate, so the test alone
    // decides when a slot becomes free.
    QList<std::shared_ptr<QPromise<void>>> gates;
    QList<int> order;
    std::vector<QCoro::Task<int>> tasks;
    for (int i = 0; i < 6; ++i) {
        auto gate = std::make_shared<QPromise<void>>();
        gate->start();
        gates << gate;
        // A coroutine made from a lambda finds its captures in the lambda object, not in its own
        // frame. This variable ends with the loop pass, so a job that has to wait needs a copy
        // that lives until it is done.
        std::function<QCoro::Task<int>()> job = [gate, i, &order]() -> QCoro::Task<int> {
            order << i;
            co_await gate->future();
            co_return i;
        };
        tasks.push_back(h.service->withFetchSlot<int>(job));
    }
    // Jobs 0 to 3 run up to their gates as soon as they are handed over. Jobs 4 and 5 wait and
    // have not yet written to order.
    EXPECT_EQ(h.service->runningFetches(), 4);
    EXPECT_EQ(order, QList<int>({0, 1, 2, 3}));
    gates[0]->finish();
    // The freed slot is handed on through the event loop, so the test keeps it turning until a
    // fifth job has started.
    dbtest::spinUntil([&] { return order.size() == 5; });
    EXPECT_EQ(order.last(), 5) << "the caller that queued last goes first";
    // Job 4 may start only after its gate is open, and then it does not wait. Finishing gate 0 a
    // second time has no effect.
    for (auto& g : gates)
        g->finish();
    for (auto& t : tasks)
        await(std::move(t));
    // Every slot has to be given back, or later fetches would wait for ever.
    EXPECT_EQ(h.service->runningFetches(), 0);
}

namespace {

void setModified(const QString& path, const QDateTime& when)
{
    QFile f(path);
    // A file time can only be set on an open file. ReadWrite keeps the contents, while WriteOnly
    // alone would cut the file to nothing.
    f.open(QIODevice::ReadWrite);
    f.setFileTime(when, QFileDevice::FileModificationTime);
}

// A file of the given size without writing its bytes.
QString sparseFile(const QString& path, qint64 size, const QDateTime& modified)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // Growing the file sets its length without sending 10 MiB through the program.
    f.resize(size);
    // Closed before the time is set, so that finishing the write cannot replace it with the
    // present.
    f.close();
    setModified(path, modified);
    return path;
}

}  // namespace

TEST(PosterArtCacheRules, RoomByAgeThenOldestFirst)
{
    test::TempDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 mib = 1024 * 1024;
    // 190 MiB in 19 files of 10 MiB, the first the oldest; one file 151 days old.
    QStringList files;
    // File i is 100 - i hours old, so p0 is the oldest at 100 hours and p18 the youngest at 82.
    // None is near the age limit, so only the need for room can remove them.
    for (int i = 0; i < 19; ++i)
        files << sparseFile(dir.filePath(QStringLiteral("p%1.jpg").arg(i)), 10 * mib, now.addSecs(-3600 * (100 - i)));
    const QString stale = sparseFile(dir.filePath(QStringLiteral("old.jpg")), 1, now.addDays(-151));
    // The expired file goes for its age whatever the room. Then p0 goes, taking 190 MiB down to
    // 180, below the 185 that may remain, and the deleting stops there.
    EXPECT_TRUE(makePosterRoom(dir.path(), 15 * mib, now));
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_FALSE(QFile::exists(files[0]));
    EXPECT_TRUE(QFile::exists(files[1])) << "at most 185 MiB remain: the oldest one went";
    // One byte more than the whole budget could not fit even in an empty folder, so the answer is
    // no.
    EXPECT_FALSE(makePosterRoom(dir.path(), PosterArtCache::kBudgetBytes + 1, now));
    EXPECT_TRUE(makePosterRoom(dir.path(), 0, now));
}

TEST(PosterArtCacheRules, StoreLimitsAndLowSpace)
{
    test::TempDir dir;
    bool room = true;
    int asks = 0;
    PosterArtCache::Setup s;
    s.folder = [&dir] { return dir.path(); };
    s.hasSpace = [&](QString, qint64) -> QCoro::Task<bool> {
        ++asks;
        co_return room;
    };
    PosterArtCache cache(s);
    // 20971520 is 20 * 1024 * 1024. The limit itself is still accepted, and one byte more, below,
    // is refused.
    const StoredPoster exact = await(cache.store(QStringLiteral("https://a/1"), QByteArray(20971520, 'p')));
    ASSERT_TRUE(exact.file);
    EXPECT_EQ(QFileInfo(*exact.file).size(), 20971520);
    EXPECT_EQ(QFileInfo(*exact.file).fileName(), posterCacheFileName(QStringLiteral("https://a/1")) + ".jpg");
    // A picture that is too large or empty gives the same plain result, with no file.
    EXPECT_EQ(await(cache.store(QStringLiteral("https://a/2"), QByteArray(20971521, 'p'))), StoredPoster());
    EXPECT_EQ(await(cache.store(QStringLiteral("https://a/3"), QByteArray())), StoredPoster());
    room = false;
    // The space check refers to room, so changing the variable changes its answer for the same
    // cache. The picture is one byte, so its size cannot be the reason for the refusal.
    const StoredPoster low = await(cache.store(QStringLiteral("https://a/4"), QByteArray("x")));
    EXPECT_FALSE(low.file);
    // Tells a caller that space is short, apart from a picture that was merely refused.
    EXPECT_TRUE(low.giveUp);
    EXPECT_TRUE(cache.lowSpaceWarned());
}

TEST(PosterArtCacheRules, ResolveLocalCachedThenDownloadedAndStored)
{
    PosterHarness h;
    test::TempDir files;
    const QString local = files.write(QStringLiteral("poster.jpg"), "local");
    // A local poster is served only below an allowed root, and the harness service has no guard.
    // That is why this test builds a second service with one.
    auto roots = std::make_shared<test::FixedAllowedRoots>(QStringList{files.path()});
    PathAccessGuard guard;
    guard.setRootsSource(roots);
    // The roots have to be loaded before the guard is asked about a path.
    syncWait(guard.loadAllowedRoots());
    h.addServer(QStringLiteral("https://media.local:8920"), QStringLiteral("tok"));
    PosterArtService::Setup s;
    s.database = std::shared_ptr<db::AppDatabase>(h.db.database.get(), [](db::AppDatabase*) {});
    s.preferences = h.preferences;
    s.secureStore = &h.db.store;
    // A borrowed pointer; the guard is declared before the service and so is destroyed after it.
    s.guard = &guard;
    s.appDataDirectory = h.data.path();
    s.hasSpace = [](QString, qint64) -> QCoro::Task<bool> { co_return true; };
    PosterArtService service(s, [&h](const ServerConnectionSpec&) -> std::unique_ptr<MediaServerSource> {
        return std::make_unique<RecordingConnection>(&h.asked);
    });

    const QString web = QStringLiteral("https://media.local:8920/Items/1/Images/Primary");
    // The local file wins although it is listed second, and the web address is not even asked for.
    EXPECT_EQ(await(service.resolvePosterFile({web, QStringLiteral("file://") + local})), local);
    EXPECT_TRUE(h.asked.isEmpty());
    const std::optional<QString> stored = await(service.resolvePosterFile({web}));
    ASSERT_TRUE(stored);
    EXPECT_EQ(h.asked.size(), 1);
    QFile f(*stored);
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), QByteArray("server-bytes"));
    // The same path comes back from the cache folder.
    EXPECT_EQ(await(service.resolvePosterFile({web})), stored);
    EXPECT_EQ(h.asked.size(), 1) << "the cached file is used";

    await(BoolPreference("use_online_mode").store(*h.preferences, false));
    // A picture not seen before, because one already cached could still be answered while offline.
    EXPECT_FALSE(await(service.resolvePosterFile({QStringLiteral("https://media.local:8920/Items/2/Images/Primary")})));
    EXPECT_EQ(h.asked.size(), 1);
    // With no candidates there is nothing to find, and that is an empty answer, not an error.
    EXPECT_FALSE(await(service.resolvePosterFile({})));
}

TEST(PosterArtCacheRules, FilmPosterFileIsSharedRememberedAndWatched)
{
    PosterHarness h;
    h.addServer(QStringLiteral("https://media.local:8920"), QStringLiteral("tok"));
    auto& service = *h.service;
    const QString web = QStringLiteral("https://media.local:8920/Items/7/Images/Primary");

    // Two asks at once share one download; spaces around the address do not matter.
    auto both = [&]() -> QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>> {
        // Both look-ups are begun before either is awaited, so the second meets the first while it
        // is still running. Awaiting each in turn would test only the remembered file.
        auto first = service.posterFileFor(web);
        auto second = service.posterFileFor(QStringLiteral("  ") + web + QStringLiteral(" "));
        std::optional<QString> a = co_await std::move(first);
        std::optional<QString> b = co_await std::move(second);
        co_return std::pair{a, b};
    };
    const auto [a, b] = await(both());
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(h.asked.size(), 1);
    // Once found, the file is remembered without a new look-up.
    EXPECT_EQ(await(service.posterFileFor(web)), a);
    EXPECT_EQ(h.asked.size(), 1);
    // Nothing here is an http or https address: an empty text, another scheme and a bare file
    // name.
    for (const char* other : {"", "ftp://media.local/poster.jpg", "poster.jpg"})
        EXPECT_FALSE(await(service.posterFileFor(QString::fromLatin1(other)))) << other;

    // Views: nothing at first, then the file arrives; a missing one is looked
    // for again when next watched.
    PosterFileProvider provider(service);
    QStringList changed;
    // Only the address is noted, so changed lists in order which posters became available.
    QObject::connect(&provider, &PosterFileProvider::posterFileChanged,
                     [&](const QString& address, const QString&) { changed << address; });
    const QString later = QStringLiteral("https://media.local:8920/Items/8/Images/Primary");
    await(BoolPreference("use_online_mode").store(*h.preferences, false));
    // An ask of its own joins the provider's look-up and ends after it.
    EXPECT_FALSE(provider.watch(later));
    EXPECT_FALSE(await(service.posterFileFor(later)));
    // A look-up that finds nothing sends no signal.
    EXPECT_TRUE(changed.isEmpty());
    await(BoolPreference("use_online_mode").store(*h.preferences, true));
    // The miss was not remembered for good: watching again while online starts a new look-up,
    // which still returns nothing at first.
    EXPECT_FALSE(provider.watch(later));
    EXPECT_TRUE(await(service.posterFileFor(later)));
    EXPECT_EQ(changed, QStringList{later});
    // From now on the file is returned directly by the call.
    EXPECT_TRUE(provider.watch(later));
    // One download for each of the two pictures; the offline attempt asked the server for nothing.
    EXPECT_EQ(h.asked.size(), 2);
    // The service's remembered file reaches a new watcher without a download.
    EXPECT_FALSE(provider.watch(web));
    EXPECT_EQ(await(service.posterFileFor(web)), a);
    // The provider keeps its own record of files. It had none for this address on the first watch
    // and has one after the look-up ended.
    EXPECT_EQ(provider.watch(web), a);
    // One signal for each address, although both were watched more than once.
    EXPECT_EQ(changed, (QStringList{later, web}));
    EXPECT_EQ(h.asked.size(), 2);
}
