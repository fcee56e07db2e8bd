// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace pel::test {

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
        args << QStringLiteral("-c:s:%1").arg(i) << spec.subtitleCodecs[i];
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
