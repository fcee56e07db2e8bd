// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"

#include <QFile>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using pel::LogCapture;

TEST(Log, LineShapes)
{
    LogCapture capture;
    pel::logLine(QStringLiteral("TranscodeQueueService"), QStringLiteral("restored 3 jobs"));
    pel::logTagged(QStringLiteral("db-migrate"), QStringLiteral("step 12"));
    EXPECT_EQ(capture.lines(), (QStringList{QStringLiteral("TranscodeQueueService: restored 3 jobs"),
                                            QStringLiteral("[db-migrate] step 12")}));
}

TEST(Log, CaptureEndsWithItsScope)
{
    auto* capture = new LogCapture;
    pel::logLine(QStringLiteral("A"), QStringLiteral("one"));
    delete capture;
    LogCapture later;
    pel::logLine(QStringLiteral("A"), QStringLiteral("two"));
    EXPECT_EQ(later.lines(), QStringList{QStringLiteral("A: two")});
}

struct SecretCase {
    const char* message;
    const char* secret;  // must not appear in the logged line
    const char* kept;    // must still appear
};

// Messages as the program's services build them; whatever the shape, the
// secret part never reaches a log line.
TEST(Log, NoSecretPassesThrough)
{
    const SecretCase cases[] = {
        {"request failed: http://10.0.0.2:32400/library/sections?X-Plex-Token=plexTok3n&a=1", "plexTok3n",
         "10.0.0.2:32400/library/sections"},
        {"GET https://user:hunter2pass@dav.example.org/backups/ failed", "hunter2pass", "dav.example.org/backups/"},
        {"GET https://abcdeftoken@host.example/x", "abcdeftoken", "host.example/x"},
        {"headers: Authorization: Bearer eyJhbGciOi.payload.sig, Accept: */*", "eyJhbGciOi", "Accept: */*"},
        {"X-Emby-Token: embyS3cret", "embyS3cret", "X-Emby-Token"},
        {"body {\"username\":\"ann\",\"password\":\"pa\\\"ss word\"}", "ss word", "\"username\":\"ann\""},
        {"{\"api_key\": \"k-123456\"}", "k-123456", "api_key"},
        {"smtp login user=ann&password=topsecret1 refused", "topsecret1", "user=ann"},
        {"signed url ?X-Amz-Signature=deadbeef99&X-Amz-Credential=AKIAXYZ/2024", "deadbeef99", "signed url"},
        {"signed url ?X-Amz-Signature=deadbeef99&X-Amz-Credential=AKIAXYZ/2024", "AKIAXYZ", "signed url"},
        {"webhook https://hooks.example/notify?access_token=tok987&room=5", "tok987", "room=5"},
    };
    for (const SecretCase& c : cases) {
        LogCapture capture;
        pel::logLine(QStringLiteral("HttpClient"), QString::fromUtf8(c.message));
        ASSERT_EQ(capture.lines().size(), 1);
        const QString line = capture.lines().first();
        EXPECT_FALSE(line.contains(QString::fromUtf8(c.secret))) << line.toStdString();
        EXPECT_TRUE(line.contains(QString::fromUtf8(c.kept))) << line.toStdString();
        EXPECT_TRUE(line.startsWith(QStringLiteral("HttpClient: "))) << line.toStdString();
        EXPECT_EQ(pel::maskSecrets(QString::fromUtf8(c.message)), line.mid(12));
    }
}

TEST(Log, RegisteredSecretsAreMaskedInAnyShape)
{
    const QString key = QStringLiteral("9f8e7d6c5b4a");
    pel::registerLogSecret(key);
    {
        LogCapture capture;
        pel::logLine(QStringLiteral("BackupService"), QStringLiteral("key was ") + key + QStringLiteral("!"));
        pel::logTagged(QStringLiteral("x"), QStringLiteral("(") + key + key + QStringLiteral(")"));
        EXPECT_EQ(capture.lines(),
                  (QStringList{QStringLiteral("BackupService: key was ***!"), QStringLiteral("[x] (******)")}));
    }
    pel::forgetLogSecret(key);
    LogCapture capture;
    pel::logLine(QStringLiteral("A"), key);
    EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("A: ") + key});

    // Too short to mask without mangling ordinary text.
    pel::registerLogSecret(QStringLiteral("an"));
    EXPECT_EQ(pel::maskSecrets(QStringLiteral("and")), QStringLiteral("and"));
    pel::forgetLogSecret(QStringLiteral("an"));
}

// Where registered values meet or overlap, no character of either shows;
// values that merely follow each other stay separate masks.
TEST(Log, RegisteredValuesThatOverlapAreMaskedWhole)
{
    const QStringList values{QStringLiteral("abcd1234"), QStringLiteral("1234wxyz"), QStringLiteral("abcd")};
    for (const QString& v : values)
        pel::registerLogSecret(v);
    struct Case {
        const char* text;
        const char* masked;
    };
    const Case cases[] = {
        {"abcd1234wxyz", "***"},  // two values sharing "1234"
        {"xabcd1234y", "x***y"},  // a value inside a longer one
        {"abcdabcd", "******"},   // back to back
        {"abcd", "***"},          // the whole text
        {"ab abcd12 1234wxy", "ab ***12 1234wxy"},
        {"nothing here", "nothing here"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pel::maskSecrets(QString::fromUtf8(c.text)), QString::fromUtf8(c.masked)) << c.text;
    for (const QString& v : values)
        pel::forgetLogSecret(v);
    EXPECT_EQ(pel::maskSecrets(QStringLiteral("abcd1234")), QStringLiteral("abcd1234"));
}

// The case-insensitive patterns also match names spelled with letters that
// fold to ASCII (the long s, the Kelvin sign); the quick pre-check must not
// let those through.
TEST(Log, NamesWithFoldingLettersAreStillMasked)
{
    const QString longS = QString(QChar(0x017F));
    const QString kelvin = QString(QChar(0x212A));
    EXPECT_EQ(pel::maskSecrets(QStringLiteral("pa") + longS + QStringLiteral("sword=topsecret9")),
              QStringLiteral("pa") + longS + QStringLiteral("sword=***"));
    EXPECT_EQ(pel::maskSecrets(QStringLiteral("x-api-") + kelvin + QStringLiteral("ey: k123456")),
              QStringLiteral("x-api-") + kelvin + QStringLiteral("ey: ***"));
    EXPECT_EQ(pel::maskSecrets(QStringLiteral("Coo") + kelvin + QStringLiteral("ie: sid=77")),
              QStringLiteral("Coo") + kelvin + QStringLiteral("ie: ***"));
}

TEST(Log, OrdinaryTextIsLeftAlone)
{
    const char* plain[] = {"Scanned 120 files in /media/films (3 new)", "mapping=/srv/media -> /mnt/media",
                           "author=Ann Smith", "http://192.168.1.4:8096/Items?Recursive=true"};
    for (const char* p : plain)
        EXPECT_EQ(pel::maskSecrets(QString::fromUtf8(p)), QString::fromUtf8(p)) << p;
}

TEST(Log, SafeUrlDropsWhereSecretsTravel)
{
    EXPECT_EQ(pel::logSafeUrl(QUrl(QStringLiteral("https://ann:pw@srv.example:8443/a/b?token=x#frag"))),
              QStringLiteral("https://srv.example:8443/a/b"));
    EXPECT_EQ(pel::logSafeUrl(QUrl()), QStringLiteral("<invalid address>"));
}

// Standard error pointed at a file while it lives; what was written is read back.
class StderrToFile {
public:
    StderrToFile()
    {
        pel::flushLog();  // earlier lines go where they were headed
        EXPECT_TRUE(m_file.open());
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrToFile() { restore(); }
    void restore()
    {
        if (m_saved < 0)
            return;
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QStringList lines()
    {
        QFile read(m_file.fileName());
        EXPECT_TRUE(read.open(QIODevice::ReadOnly));
        return QString::fromUtf8(read.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

QStringList tagged(const QStringList& lines, const QString& tag)
{
    QStringList out;
    for (const QString& line : lines)
        if (line.startsWith(QLatin1Char('[') + tag + QLatin1Char(']')))
            out.append(line);
    return out;
}

// Lines from the interface thread go out through the log's writer, lines from
// other threads directly; either way standard error gets each line once, masked,
// in the order the listeners saw them.
TEST(Log, StandardErrorGetsEveryLineInListenerOrder)
{
    const QString tag = QStringLiteral("order-test");
    const QString secret = QStringLiteral("s3cretValue");
    pel::registerLogSecret(secret);
    LogCapture capture;
    StderrToFile stderrFile;
    auto logSome = [&tag, &secret](const QString& who) {
        for (int i = 0; i < 400; ++i)
            pel::logTagged(tag, who + QStringLiteral(" line ") + QString::number(i) +
                                    (i % 50 == 0 ? QStringLiteral(" key ") + secret : QString()));
    };
    std::vector<std::thread> workers;
    for (const char* who : {"worker-a", "worker-b"})
        workers.emplace_back(logSome, QString::fromLatin1(who));
    logSome(QStringLiteral("interface"));
    for (std::thread& w : workers)
        w.join();
    pel::flushLog();
    stderrFile.restore();
    pel::forgetLogSecret(secret);

    const QStringList written = tagged(stderrFile.lines(), tag);
    EXPECT_EQ(written.size(), 1200);
    EXPECT_EQ(written, tagged(capture.lines(), tag));
    EXPECT_FALSE(written.join(QLatin1Char('\n')).contains(secret));
    EXPECT_TRUE(written.contains(QStringLiteral("[order-test] interface line 399")));
}

// Standard error that nobody reads (a full pipe) holds the log's writer, never
// the interface thread; once it is read again, every line comes out.
TEST(Log, FullStandardErrorNeverHoldsTheInterfaceThread)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const QByteArray filler(4096, '.');
    while (::write(fds[1], filler.constData(), size_t(filler.size())) > 0) {
    }
    ::fcntl(fds[1], F_SETFL, 0);
    pel::flushLog();
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(fds[1], STDERR_FILENO);

    std::mutex mutex;
    std::condition_variable changed;
    bool returned = false;
    bool returnedInTime = false;
    QByteArray drained;
    std::thread reader([&] {
        {
            std::unique_lock<std::mutex> lock(mutex);
            returnedInTime = changed.wait_for(lock, std::chrono::seconds(10), [&] { return returned; });
        }
        char buffer[65536];
        while (!drained.contains("[full-test] line 49\n")) {
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            drained.append(buffer, n);
        }
    });
    for (int i = 0; i < 50; ++i)
        pel::logTagged(QStringLiteral("full-test"), QStringLiteral("line ") + QString::number(i));
    {
        const std::lock_guard<std::mutex> lock(mutex);
        returned = true;
    }
    changed.notify_one();
    pel::flushLog();
    reader.join();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(fds[0]);
    ::close(fds[1]);

    EXPECT_TRUE(returnedInTime);
    EXPECT_TRUE(drained.contains("[full-test] line 0\n[full-test] line 1\n"));
    EXPECT_TRUE(drained.contains("[full-test] line 48\n[full-test] line 49\n"));
}

// Standard error that is never read holds at most a few MiB of lines: the
// oldest go, one line counts them, and the newest still come out once it is
// read again. Every line still reaches the listeners.
TEST(Log, StandardErrorThatIsNeverReadKeepsTheNewestLinesAndCountsTheRest)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const QByteArray filler(4096, '.');
    qsizetype filled = 0;
    for (ssize_t n; (n = ::write(fds[1], filler.constData(), size_t(filler.size()))) > 0;)
        filled += n;
    ::fcntl(fds[1], F_SETFL, 0);
    pel::flushLog();
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(fds[1], STDERR_FILENO);

    // About 16 MiB of lines, four times what may wait.
    constexpr int kLines = 160000;
    const QString tag = QStringLiteral("cap-test");
    const QString padding(80, u'x');
    LogCapture capture;
    for (int i = 0; i < kLines; ++i)
        pel::logTagged(tag, QString::number(i) + u' ' + padding);
    QByteArray drained;
    std::thread reader([&] {
        const QByteArray last = "[cap-test] " + QByteArray::number(kLines - 1) + ' ';
        char buffer[65536];
        while (!drained.contains(last)) {
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            drained.append(buffer, n);
        }
    });
    pel::flushLog();
    reader.join();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(fds[0]);
    ::close(fds[1]);

    EXPECT_EQ(tagged(capture.lines(), tag).size(), kLines);
    drained.remove(0, filled);
    EXPECT_LT(drained.size(), 5 * 1024 * 1024);
    qint64 dropped = 0;
    int dropLines = 0;
    QList<int> kept;
    for (const QByteArray& line : drained.split('\n')) {
        if (line.startsWith("[log] ") && line.endsWith(" lines dropped")) {
            ++dropLines;
            dropped += line.mid(6, line.size() - 6 - 14).toLongLong();
        } else if (line.startsWith("[cap-test] ")) {
            kept.append(line.mid(11, line.indexOf(' ', 11) - 11).toInt());
        }
    }
    EXPECT_EQ(dropLines, 1);
    EXPECT_GT(dropped, kLines / 2);
    // Each line either came out, whole and in order, or was counted.
    EXPECT_EQ(dropped + kept.size(), kLines);
    EXPECT_EQ(std::adjacent_find(kept.cbegin(), kept.cend(), std::greater_equal<>()), kept.cend());
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(kept.last(), kLines - 1);
}

// The ways the program ends without returning from main: each keeps the lines
// the interface thread logged just before.
TEST(Log, LinesLoggedJustBeforeTheEndAreWritten)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct EndCase {
        const char* name;
        int code;
        std::function<void()> end;
    };
    const EndCase cases[] = {
        {"exit", 0, [] { std::exit(0); }},
        {"flush then _exit", 3,
         [] {
             pel::flushLog();
             ::_exit(3);
         }},
        {"crash handler then _exit", 4,
         [] {
             pel::flushLogAfterCrash();
             ::_exit(4);
         }},
    };
    for (const EndCase& c : cases) {
        EXPECT_EXIT(
            {
                for (int i = 0; i < 300; ++i)
                    pel::logTagged(QStringLiteral("end-test"), QStringLiteral("line ") + QString::number(i));
                c.end();
            },
            testing::ExitedWithCode(c.code), "line 298\n\\[end-test\\] line 299\n")
            << c.name;
    }
}

}  // namespace
