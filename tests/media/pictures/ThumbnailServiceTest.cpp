// SPDX-License-Identifier: GPL-3.0-or-later
// Picture thumbnails: keys, sizes, formats, failures, pruning, the free-space
// gate (also over a fake df), and the tile-load scheduling.
#include "media/pictures/ThumbnailService.h"
#include "tests/media/pictures/PhotoTestSupport.h"

#include <QCryptographicHash>
#include <QImageReader>
#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/time.h>

using namespace pel;
using namespace pel::phototest;

namespace {

struct Thumbs {
    explicit Thumbs(std::function<QCoro::Task<bool>(QString)> space = {})
    {
        ThumbnailService::Setup s;
        const QString data = dir.filePath(QStringLiteral("data"));
        s.appDataDirectory = [data] { return std::optional<QString>(data); };
        s.now = [this] { return now; };
        s.hasSpace = space ? space : [this](QString) -> QCoro::Task<bool> {
            ++spaceAsks;
            co_return room;
        };
        service = std::make_unique<ThumbnailService>(s);
    }
    QString folder() const { return dir.filePath(QStringLiteral("data/cache/picture_thumbs")); }
    QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    QString picture(const QString& name, const QImage& image, const char* format = nullptr)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    QString keyOf(const QString& path) const
    {
        const QFileInfo info(path);
        return ThumbnailService::thumbnailKey(path, info.lastModified().toMSecsSinceEpoch(), info.size());
    }

    test::TempDir dir;
    QDateTime now = QDateTime(QDate(2026, 5, 1), QTime(12, 0));
    bool room = true;
    int spaceAsks = 0;
    std::unique_ptr<ThumbnailService> service;
};

void setTimes(const QString& path, const QDateTime& accessed, const QDateTime& modified)
{
    timeval times[2];
    times[0].tv_sec = accessed.toSecsSinceEpoch();
    times[0].tv_usec = 0;
    times[1].tv_sec = modified.toSecsSinceEpoch();
    times[1].tv_usec = 0;
    ::utimes(QFile::encodeName(path).constData(), times);
}

TEST(Thumbnails, SizesNamesAndKeys)
{
    struct Case {
        int w, h;
        QSize expected;
    } cases[] = {{6000, 4000, {720, 480}}, {400, 300, {400, 300}}, {100, 20000, {20, 4096}},
                 {0, 50, {0, 50}},         {481, 480, {481, 480}}, {4000, 3000, {640, 480}}};
    for (const Case& c : cases)
        EXPECT_EQ(thumbnailTargetSize(c.w, c.h), c.expected) << c.w << "x" << c.h;
    EXPECT_EQ(fileExtensionOf(QStringLiteral("/a/b.Photo.JPEG")), QStringLiteral(".jpeg"));
    EXPECT_EQ(fileExtensionOf(QStringLiteral("noext")), QString());
    EXPECT_FALSE(mayHaveAlpha(QStringLiteral("x.JPG")));
    EXPECT_TRUE(mayHaveAlpha(QStringLiteral("x.png")));
    EXPECT_EQ(
        ThumbnailService::thumbnailKey(QStringLiteral("/p.jpg"), 1700000000123, 42),
        QString::fromLatin1(QCryptographicHash::hash("/p.jpg|42:1700000000123|480", QCryptographicHash::Sha1).toHex()));
    EXPECT_NE(ThumbnailService::thumbnailKey(QStringLiteral("/p.jpg"), 1, 42),
              ThumbnailService::thumbnailKey(QStringLiteral("/p.jpg"), 2, 42));
}

TEST(Thumbnails, MadeOncePerVersionWithTheirFormat)
{
    Thumbs t;
    const QString jpeg = t.picture(QStringLiteral("cam.jpg"), busyImage(1200, 800), "JPEG");
    QImage opaque = busyImage(300, 200, false);
    const QString png = t.picture(QStringLiteral("opaque.png"), opaque);
    QImage almost = busyImage(300, 200, false).convertToFormat(QImage::Format_ARGB32);
    almost.setPixelColor(5, 5, QColor(1, 2, 3, 254));
    const QString see = t.picture(QStringLiteral("almost.png"), almost);
    // PNG bytes under a JPEG name still decode.
    const QString misnamed = t.dir.filePath(QStringLiteral("misnamed.jpg"));
    QFile::copy(png, misnamed);
    const QString junk = t.dir.write(QStringLiteral("junk.jpg"), QByteArray(3000, 'j'));

    for (const QString& p : {jpeg, png, see, misnamed, junk})
        test::await(t.service->makeThumbnail(p));
    const auto found = [&](const QString& p) { return ThumbnailService::findThumbnail(t.folder(), t.keyOf(p), p); };
    ASSERT_TRUE(found(jpeg));
    EXPECT_TRUE(found(jpeg)->endsWith(QStringLiteral(".jpg")));
    EXPECT_EQ(QImageReader(*found(jpeg)).size(), QSize(720, 480));
    EXPECT_TRUE(found(png)->endsWith(QStringLiteral(".jpg")));
    EXPECT_TRUE(found(see)->endsWith(QStringLiteral(".png")));
    EXPECT_TRUE(found(misnamed));
    EXPECT_FALSE(found(junk));
    EXPECT_TRUE(t.service->hasFailed(t.keyOf(junk)));
    EXPECT_EQ(t.files().size(), 4);
    // A JPEG's thumbnail is only ever looked for as .jpg.
    QFile::rename(*found(jpeg), t.folder() + u'/' + t.keyOf(jpeg) + QStringLiteral(".png"));
    EXPECT_FALSE(found(jpeg));

    // A new modification time is a new version with a thumbnail of its own.
    setTimes(png, QDateTime::currentDateTime(), QDateTime::currentDateTime().addDays(-3));
    test::await(t.service->makeThumbnail(png));
    EXPECT_EQ(t.files().size(), 5);
    EXPECT_EQ(t.service->writesSincePrune(), 5);
}

TEST(Thumbnails, PruneAndFreeSpaceGate)
{
    Thumbs t;
    QDir().mkpath(t.folder());
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    for (int i = 0; i < 20005; ++i) {
        const QString f = t.folder() + QStringLiteral("/%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        QFile file(f);
        file.open(QIODevice::WriteOnly);
        file.write("x");
        file.close();
        // Files 0-4 are the least recently read.
        setTimes(f, base.addSecs(i < 5 ? i : 10000 + i), base);
    }
    const QString young = t.dir.write(QStringLiteral("data/cache/picture_thumbs/a.part"), "x");
    const QString old = t.dir.write(QStringLiteral("data/cache/picture_thumbs/b.part"), "x");
    setTimes(young, t.now, t.now.addSecs(-9 * 60));
    setTimes(old, t.now, t.now.addSecs(-11 * 60));
    EXPECT_EQ(test::await(t.service->prune()), 6);
    EXPECT_TRUE(QFile::exists(young));
    EXPECT_FALSE(QFile::exists(old));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(QFile::exists(t.folder() + QStringLiteral("/%1.jpg").arg(i, 5, 10, QLatin1Char('0'))), i >= 5);

    // No room: nothing written, the drive asked again only after 30 s.
    Thumbs low;
    low.room = false;
    const QString a = low.picture(QStringLiteral("a.png"), busyImage(50, 50));
    const QString b = low.picture(QStringLiteral("b.png"), busyImage(60, 50));
    test::await(low.service->makeThumbnail(a));
    test::await(low.service->makeThumbnail(b));
    EXPECT_TRUE(low.files().isEmpty());
    EXPECT_EQ(low.spaceAsks, 1);
    low.room = true;
    low.now = low.now.addSecs(30);
    test::await(low.service->makeThumbnail(b));
    EXPECT_EQ(low.spaceAsks, 2);
    EXPECT_EQ(low.files().size(), 1);
}

TEST(Thumbnails, TheRealRuleReadsDf)
{
    // A df that reports a nearly full drive: the rule's reserve is not there.
    test::TempDir bin;
    transcodetest::ToolsFolder::writeScript(bin.filePath(QStringLiteral("df")),
                                            "echo 'Avail Size'; echo '1048576 1000000000'");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    ThumbnailService::Setup s;
    test::TempDir data;
    s.appDataDirectory = [&data] { return std::optional<QString>(data.path()); };
    ThumbnailService service(s);
    const QString picture = data.filePath(QStringLiteral("p.png"));
    busyImage(40, 40).save(picture);
    test::await(service.makeThumbnail(picture));
    qputenv("PATH", path);
    EXPECT_TRUE(QDir(data.filePath(QStringLiteral("cache/picture_thumbs"))).entryList(QDir::Files).isEmpty());
}

// Loads that end when the test says so.
struct Loads {
    // Every started load waits for this timer, which fires only when released.
    QTimer gate;
    int started = 0;
    int finished = 0;
    int cancelled = 0;
    int cancelCalls = 0;
    Loads()
    {
        gate.setSingleShot(true);
        gate.start(std::chrono::hours(1));
    }
    void release() { gate.start(0); }
    std::function<QCoro::Task<QImage>()> make()
    {
        return [this]() -> QCoro::Task<QImage> {
            ++started;
            co_await qCoro(gate).waitForTimeout();
            co_return QImage(2, 2, QImage::Format_RGBA8888);
        };
    }
};

void schedule(ThumbnailService* service, QString path, Loads* loads)
{
    [](ThumbnailService* s, QString p, Loads* l) -> QCoro::Task<> {
        try {
            co_await s->scheduleTileLoad(p, l->make(), [l] { ++l->cancelCalls; });
            ++l->finished;
        } catch (const PictureRenderCancelled&) {
            ++l->cancelled;
        }
    }(service, std::move(path), loads);
}

TEST(Thumbnails, TileLoadsAreScheduledByInterest)
{
    Thumbs t;
    ThumbnailService& s = *t.service;
    Loads loads;
    for (int i = 0; i < 8; ++i) {
        s.requestTile(QStringLiteral("/p%1").arg(i));
        schedule(&s, QStringLiteral("/p%1").arg(i), &loads);
    }
    schedule(&s, QStringLiteral("/hidden"), &loads);
    EXPECT_EQ(loads.started, 6);
    EXPECT_EQ(s.runningLoads(), 6);
    EXPECT_EQ(s.waitingLoads(), 3);

    // Requested twice, released once: still wanted; released again: its
    // waiting load's cancel callback runs once.
    s.requestTile(QStringLiteral("/p7"));
    s.releaseTile(QStringLiteral("/p7"));
    EXPECT_EQ(loads.cancelCalls, 0);
    s.releaseTile(QStringLiteral("/p7"));
    EXPECT_EQ(loads.cancelCalls, 1);
    s.releaseTile(QStringLiteral("/p7"));
    EXPECT_EQ(loads.cancelCalls, 1);

    // Thumbnails wait while a wanted load waits.
    const QString picture = t.picture(QStringLiteral("w.png"), busyImage(40, 40));
    s.requestTile(picture);
    s.enqueueThumbnail(picture);
    EXPECT_TRUE(t.files().isEmpty());

    loads.release();
    dbtest::spinUntil([&] { return loads.finished == 7; }, 10000);
    EXPECT_EQ(loads.finished, 7) << "p0-p6 ran; /p7 and /hidden are not wanted";
    EXPECT_EQ(s.waitingLoads(), 2);
    dbtest::spinUntil([&] { return !t.files().isEmpty() && !s.busy(); }, 10000);
    EXPECT_EQ(t.files().size(), 1);

    // Past 4000 waiting loads the unwanted ones at the front are dropped.
    s.requestTile(QStringLiteral("/many"));
    Loads blocked;
    for (int i = 0; i < 6; ++i)
        schedule(&s, QStringLiteral("/many"), &blocked);  // fill the running slots
    for (int i = 0; i < 3999; ++i)
        schedule(&s, QStringLiteral("/many"), &blocked);
    dbtest::spinUntil([&] { return loads.cancelled >= 1; });
    EXPECT_EQ(loads.cancelled, 1) << "the first unwanted load went";
    EXPECT_EQ(s.waitingLoads(), 4000);
    blocked.release();
    dbtest::spinUntil([&] { return blocked.finished == 4005; }, 20000);
    EXPECT_EQ(blocked.finished, 4005);

    // The other unwanted load still waits; it ends when the service goes.
    t.service.reset();
    dbtest::spinUntil([&] { return loads.cancelled == 2; }, 10000);
    EXPECT_EQ(loads.cancelled, 2);
}

// Whoever awaits a load the service still holds must not stay suspended when
// the service goes: its frame (and all it holds) would never be freed.
TEST(Thumbnails, LoadsStillWaitingEndAsCancelledWhenTheServiceGoes)
{
    Thumbs t;
    ThumbnailService& s = *t.service;
    Loads loads;
    for (int i = 0; i < ThumbnailService::kMaxLoads + 1; ++i) {
        s.requestTile(QStringLiteral("/w%1").arg(i));
        schedule(&s, QStringLiteral("/w%1").arg(i), &loads);
    }
    schedule(&s, QStringLiteral("/unwanted"), &loads);
    ASSERT_EQ(s.runningLoads(), ThumbnailService::kMaxLoads);
    ASSERT_EQ(s.waitingLoads(), 2) << "one wanted past the limit, one not wanted";

    t.service.reset();
    dbtest::spinUntil([&] { return loads.cancelled == 2; }, 10000);
    EXPECT_EQ(loads.cancelled, 2);
    EXPECT_EQ(loads.cancelCalls, 0) << "the tiles were not released";
    // The loads already running end as they would have.
    loads.release();
    dbtest::spinUntil([&] { return loads.finished == ThumbnailService::kMaxLoads; }, 10000);
    EXPECT_EQ(loads.finished, ThumbnailService::kMaxLoads);
    EXPECT_EQ(loads.started, ThumbnailService::kMaxLoads);
}

TEST(Thumbnails, AThumbnailUnderWayWhenTheServiceGoesWritesNothing)
{
    // The free-space check is still out when the service goes.
    QTimer gate;
    gate.setSingleShot(true);
    gate.start(3600000);
    Thumbs t([&gate](QString) -> QCoro::Task<bool> {
        co_await gate;
        co_return true;
    });
    const QString jpeg = t.picture(QStringLiteral("cam.jpg"), busyImage(1200, 800), "JPEG");
    QCoro::Task<> making = t.service->makeThumbnail(jpeg);
    ASSERT_FALSE(making.isReady());
    t.service.reset();
    gate.start(0);
    dbtest::spinUntil([&] { return making.isReady(); }, 10000);
    EXPECT_TRUE(making.isReady());
    EXPECT_TRUE(t.files().isEmpty());

    // The encode is under way on the pool when the service goes.
    bool asked = false;
    Thumbs later([&asked](QString) -> QCoro::Task<bool> {
        asked = true;
        co_return true;
    });
    const QString big = later.picture(QStringLiteral("big.png"), busyImage(2400, 1600), "PNG");
    QCoro::Task<> encoding = later.service->makeThumbnail(big);
    dbtest::spinUntil([&] { return asked; }, 10000);
    ASSERT_TRUE(asked);
    later.service.reset();
    dbtest::spinUntil([&] { return encoding.isReady(); }, 30000);
    EXPECT_TRUE(encoding.isReady());
    EXPECT_TRUE(later.files().isEmpty());
}

// A picture that left the screen before it was drawn is a stop, not a failure to show.
TEST(ThumbnailServiceTest, ARenderThatLeftTheScreenIsAStop)
{
    EXPECT_THROW(throw PictureRenderCancelled(), Cancelled);
    EXPECT_EQ(PictureRenderCancelled().toString(), "The picture left the screen before it was drawn.");
}

}  // namespace
