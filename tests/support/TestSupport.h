// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/secure/SecureStore.h"
#include "core/work/PoolRun.h"
#include "tests/support/GTestWaits.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <optional>

namespace pel::test {

// Sanitized builds run several times slower: time limits in tests are
// multiplied by this, so they still catch a quadratic slide but not the
// instrumentation.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kTimeLimitFactor = 4;
#else
inline constexpr int kTimeLimitFactor = 1;
#endif

// A fresh folder removed after the test, with helpers to lay files out in it.
class TempDir {
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& relative) const { return m_dir.filePath(relative); }
    // Writes a file (creating its folders) and returns its absolute path.
    QString write(const QString& relative, const QByteArray& content = {}) const;

private:
    QTemporaryDir m_dir;
};

// Runs a coroutine to its end on the current thread's event loop and returns
// its value or rethrows its failure (QCoro::waitFor never returns on a throw).
template <typename T>
T await(QCoro::Task<T>&& task)
{
    return syncWait(std::move(task));
}

// Lets the work already under way finish, without waiting on time: what
// the system has queued for this thread (such as a file watch's notices),
// the global thread pool's tasks and the calls they post back. Tests call it
// before checking that nothing more happens.
void drainPendingWork();

// Secure store kept in memory; its failures can be scripted per key.
class InMemorySecureStore final : public SecureStore {
public:
    QCoro::Task<SecureResult> read(const QString& key) override;
    QCoro::Task<SecureResult> write(const QString& key, const QString& value) override;
    QCoro::Task<SecureResult> remove(const QString& key) override;

    // Every call on this key answers with this status from now on.
    void failWith(const QString& key, SecureResult::Status status) { m_failures.insert(key, status); }
    void clearFailures() { m_failures.clear(); }
    const QHash<QString, QString>& entries() const { return m_entries; }
    int calls() const { return m_calls; }

private:
    std::optional<SecureResult> scriptedFailure(const QString& key);
    QHash<QString, QString> m_entries;
    QHash<QString, SecureResult::Status> m_failures;
    int m_calls = 0;
};

// Small media files made at test time with the real ffmpeg (no binary fixtures
// in the repository). Returns the output path, or an empty string when ffmpeg
// failed; the error is in lastError().
struct MediaSpec {
    double seconds = 2.0;
    QString videoCodec = QStringLiteral("libx264");  // empty: no video stream
    QString size = QStringLiteral("320x240");
    int audioTracks = 1;         // sine tones
    QStringList audioLanguages;  // one per track, may be shorter
    QString audioCodec = QStringLiteral("aac");
    QString pixelFormat = QStringLiteral("yuv420p");
    // One subtitle track per entry: a text track encoded with that codec
    // ("subrip", "ass", "mov_text") from a small cue file written beside the
    // output, or "dvdsub", a picture track (standing in for disc subtitles).
    QStringList subtitleCodecs;
    QStringList extraArgs;  // before the output path
};
QString makeMedia(const QString& outputPath, const MediaSpec& spec = {}, QString* lastError = nullptr);
QString ffmpegPath();
QString ffprobePath();
bool encoderAvailable(const QString& encoder);

}  // namespace pel::test
