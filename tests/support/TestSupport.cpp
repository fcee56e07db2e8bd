// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/TestSupport.h"

#include "core/work/PoolRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>

namespace pel::test {

void drainPendingWork()
{
    // Until a round finds nothing to do: a notice or a task's answer may start
    // more work. The bound only ends a test whose work never rests.
    QEventLoop loop;
    QThreadPool* pools[] = {workPool(), QThreadPool::globalInstance(), pictureDecodePool()};
    for (int round = 0; round < 10000; ++round) {
        bool pooled = false;
        for (QThreadPool* pool : pools) {
            pooled = pooled || pool->activeThreadCount() > 0;
            pool->waitForDone(30000);
        }
        QCoreApplication::sendPostedEvents();
        if (!loop.processEvents() && !pooled)
            return;
    }
}

TempDir::TempDir() : m_dir(QDir::tempPath() + QStringLiteral("/pel-test-XXXXXX")) {}

QString TempDir::write(const QString& relative, const QByteArray& content) const
{
    const QString full = m_dir.filePath(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(content);
    return full;
}

std::optional<SecureResult> InMemorySecureStore::scriptedFailure(const QString& key)
{
    ++m_calls;
    const auto it = m_failures.constFind(key);
    if (it == m_failures.constEnd())
        return std::nullopt;
    return SecureResult::failure(*it, QStringLiteral("scripted failure"));
}

QCoro::Task<SecureResult> InMemorySecureStore::read(const QString& key)
{
    if (auto f = scriptedFailure(key))
        co_return *f;
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        co_return SecureResult::failure(SecureResult::Status::NotFound, QStringLiteral("No such entry"));
    co_return SecureResult::success(*it);
}

QCoro::Task<SecureResult> InMemorySecureStore::write(const QString& key, const QString& value)
{
    if (auto f = scriptedFailure(key))
        co_return *f;
    m_entries.insert(key, value);
    co_return SecureResult::success();
}

QCoro::Task<SecureResult> InMemorySecureStore::remove(const QString& key)
{
    if (auto f = scriptedFailure(key))
        co_return *f;
    if (!m_entries.remove(key))
        co_return SecureResult::failure(SecureResult::Status::NotFound, QStringLiteral("No such entry"));
    co_return SecureResult::success();
}

QString ffmpegPath()
{
    const QString configured = QStringLiteral(PEL_FFMPEG);
    return configured.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("ffmpeg")) : configured;
}

QString ffprobePath()
{
    const QString configured = QStringLiteral(PEL_FFPROBE);
    return configured.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("ffprobe")) : configured;
}

bool encoderAvailable(const QString& encoder)
{
    QProcess p;
    p.start(ffmpegPath(), {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")});
    if (!p.waitForFinished(15000))
        return false;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    for (const QStringView line : QStringView(out).split(u'\n')) {
        const auto words = line.trimmed().split(u' ', Qt::SkipEmptyParts);
        if (words.size() >= 2 && words[1] == encoder)
            return true;
    }
    return false;
}

namespace {

// A VobSub pair (.idx and .sub) holding one 2x2 picture cue from 0.1 s for
// about a second: FFmpeg cannot draw text into picture subtitles, so the
// bitmap track of a fixture comes from this hand-made DVD subtitle unit.
bool writeVobSub(const QString& idxPath)
{
    const QByteArray spu = QByteArray::fromHex(
        "0024"            // unit size
        "0006"            // where the first control sequence starts
        "9090"            // top and bottom field: two pixels of colour 1 each
        "0000001e"        // first sequence: at once, the next one at 30
        "033210"          // palette
        "04fff0"          // alpha
        "05000001000001"  // area 0..1 x 0..1
        "0600040005"      // where the two fields start
        "01ff"            // show
        "0064001e02ff");  // after 100 ticks: hide
    // PES header with the presentation time 0.1 s (9000 ticks), then the DVD subtitle substream 0x20.
    const QByteArray pes = QByteArray::fromHex("8180052100014651") + QByteArray::fromHex("20") + spu;
    QByteArray pack = QByteArray::fromHex("000001ba4400040004010189c3f8") + QByteArray::fromHex("000001bd");
    pack.append(char((pes.size() >> 8) & 0xff)).append(char(pes.size() & 0xff)).append(pes);
    pack.append(QByteArray(2048 - pack.size(), '\0'));
    QString subPath = idxPath;
    subPath.replace(QRegularExpression(QStringLiteral("\\.idx$")), QStringLiteral(".sub"));
    QFile sub(subPath), idx(idxPath);
    if (!sub.open(QIODevice::WriteOnly) || !idx.open(QIODevice::WriteOnly))
        return false;
    sub.write(pack);
    idx.write(
        "# VobSub index file, v7 (do not modify this line!)\nsize: 160x120\npalette: 000000, ffffff, 808080, "
        "ff0000, 000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000, "
        "000000\n\nid: en, index: 0\ntimestamp: 00:00:00:100, filepos: 000000000\n");
    return true;
}

}  // namespace

QString makeMedia(const QString& outputPath, const MediaSpec& spec, QString* lastError)
{
    QDir().mkpath(QFileInfo(outputPath).absolutePath());
    const QString secs = QString::number(spec.seconds);
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y")};
    int inputs = 0;
    if (!spec.videoCodec.isEmpty()) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("testsrc=size=%1:rate=25:duration=%2").arg(spec.size, secs);
        ++inputs;
    }
    for (int i = 0; i < spec.audioTracks; ++i) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=%1:duration=%2").arg(440 + 110 * i).arg(secs);
        ++inputs;
    }
    for (int i = 0; i < spec.subtitleCodecs.size(); ++i) {
        if (spec.subtitleCodecs[i] == QLatin1String("dvdsub")) {
            const QString idx = outputPath + QStringLiteral(".%1.idx").arg(i);
            if (!writeVobSub(idx))
                return {};
            args << QStringLiteral("-i") << idx;
            ++inputs;
            continue;
        }
        const QString cues = outputPath + QStringLiteral(".%1.srt").arg(i);
        QFile file(cues);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(QStringLiteral("1\n00:00:00,100 --> 00:00:01,000\nTrack %1\n\n").arg(i).toUtf8());
        file.close();
        args << QStringLiteral("-i") << cues;
        ++inputs;
    }
    for (int i = 0; i < inputs; ++i)
        args << QStringLiteral("-map") << QString::number(i);
    if (!spec.videoCodec.isEmpty())
        args << QStringLiteral("-c:v") << spec.videoCodec << QStringLiteral("-pix_fmt") << spec.pixelFormat;
    if (spec.audioTracks > 0)
        args << QStringLiteral("-c:a") << spec.audioCodec;
    for (int i = 0; i < spec.subtitleCodecs.size(); ++i)
        args << QStringLiteral("-c:s:%1").arg(i)
             << (spec.subtitleCodecs[i] == QLatin1String("dvdsub") ? QStringLiteral("copy") : spec.subtitleCodecs[i]);
    for (int i = 0; i < spec.audioLanguages.size() && i < spec.audioTracks; ++i)
        args << QStringLiteral("-metadata:s:a:%1").arg(i) << QStringLiteral("language=%1").arg(spec.audioLanguages[i]);
    args << spec.extraArgs << outputPath;

    QProcess p;
    p.start(ffmpegPath(), args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (lastError)
            *lastError = QString::fromUtf8(p.readAllStandardError()) + p.errorString();
        return {};
    }
    return outputPath;
}

}  // namespace pel::test
