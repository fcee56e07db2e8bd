// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the kill tests and their child share: the subtitle texts written, and
// a run whose audio and engine are made up (one line per engine call).

#include "core/secure/SecureStore.h"
#include "subtitles/generation/SubtitleGenService.h"

#include <QHash>
#include <QString>

namespace pel::outputtest {

// The n-th text: large enough that writing it takes several system calls,
// and ending in a line that tells it is whole.
inline QString subtitleText(int n)
{
    QString text;
    for (int i = 1; i <= 4000; ++i)
        text += QStringLiteral("%1\n00:00:%2,000 --> 00:00:%2,900\nText %3 line %1\n\n")
                    .arg(i)
                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                    .arg(n);
    return text + QStringLiteral("4001\n00:59:00,000 --> 00:59:01,000\nEND %1\n\n").arg(n);
}

// 25 minutes with a silence near each planned cut: four super-chunks.
class MadeUpAudio final : public GenerationAudio {
public:
    QCoro::Task<qint64> durationMs(QString) override { co_return 25 * 60 * 1000; }
    std::optional<QString> lastProbeError() const override { return std::nullopt; }
    bool probeAvailable() const override { return true; }
    QCoro::Task<QList<Silence>> silences(QString, QPointer<CancelSignal>) override
    {
        co_return QList<Silence>{{410000, 412000}, {830000, 832000}, {1250000, 1252000}};
    }
    QCoro::Task<QList<float>> samples(QString, SubChunk chunk) override
    {
        co_return QList<float>(int((chunk.endMs - chunk.startMs) * 16), 0.1f);
    }
};

// Each call's line names the super-chunk it heard (from the samples' start).
class CountingEngine final : public GenerationEngine {
public:
    CountingEngine(int* calls, QString speaker) : m_calls(calls), m_speaker(std::move(speaker)) {}
    QCoro::Task<std::optional<LoadOutlook>> loadOutlook(ModelProfile) override { co_return std::nullopt; }
    QCoro::Task<> load(ModelProfile, QString) override { co_return; }
    QCoro::Task<QList<TranscriptSegment>> transcribe(QList<float> samples, TranscriptionParams) override
    {
        const int call = (*m_calls)++;
        TranscriptSegment s;
        s.startMs = 1000;
        s.endMs = std::min<qint64>(4000, samples.size() / 16);
        s.text = m_speaker + QStringLiteral(" says line number %1.").arg(call);
        s.confidence = 0.9;
        co_return QList<TranscriptSegment>{s};
    }

private:
    int* m_calls;
    QString m_speaker;
};

class KeyringInMemory final : public SecureStore {
public:
    QHash<QString, QString> entries;
    QCoro::Task<SecureResult> read(const QString& key) override
    {
        if (!entries.contains(key))
            co_return SecureResult::failure(SecureResult::Status::NotFound, QStringLiteral("No such entry"));
        co_return SecureResult::success(entries.value(key));
    }
    QCoro::Task<SecureResult> write(const QString& key, const QString& value) override
    {
        entries.insert(key, value);
        co_return SecureResult::success();
    }
    QCoro::Task<SecureResult> remove(const QString& key) override
    {
        entries.remove(key);
        co_return SecureResult::success();
    }
};

inline SubtitleGenJobSettings runSettings()
{
    SubtitleGenJobSettings s;
    s.modelProfileId = QStringLiteral("whisper-test");
    s.transcribe.language = QStringLiteral("en");
    return s;
}

inline ModelProfile runProfile()
{
    ModelProfile p;
    p.profileId = QStringLiteral("whisper-test");
    p.displayName = QStringLiteral("Whisper Test");
    p.modelFamily = QStringLiteral("whisper");
    return p;
}

}  // namespace pel::outputtest
