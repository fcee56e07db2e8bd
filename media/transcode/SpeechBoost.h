// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The audio balance review page's fixes: Speech Boost copies queued straight
// into the transcode queue's table and adopted by the queue, and files taken
// out of the review list or brought back. The page supplies its questions,
// busy marks and notices; these are the steps and the texts.

#include "core/types/NoticeSeverity.h"
#include "media/encoding/AudioTune.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pel {

class TranscodeQueueService;
namespace db {
class AppDatabase;
}

// Film.mkv -> Film.speech_boost.mkv in the same folder.
QString speechBoostCopyPath(const QString& sourcePath);

class SpeechBoostQueue {
public:
    // One queued Speech Boost row for the file; gives its id. Throws on database errors.
    static QCoro::Task<qint64> addRow(db::AppDatabase& database, QString path, QString presetKey, QString name);
};

struct SpeechBoostNotice {
    NoticeSeverity severity = NoticeSeverity::Success;
    QString title;
    QString text;
    // Shown this long; none: the page's usual time.
    std::optional<int> durationMs;
    QString actionText;
    std::function<void()> action;
};

struct SpeechBoostPageLinks {
    db::AppDatabase* database = nullptr;
    TranscodeQueueService* queue = nullptr;
    // "Fix N files?" answered with "Queue them".
    std::function<QCoro::Task<bool>(int count)> confirmMany;
    std::function<void(QStringList paths, bool busy)> markBusy;
    std::function<void(QStringList paths)> clearSelection;
    // Whether the page is still there.
    std::function<bool()> shown;
    std::function<void(SpeechBoostNotice)> notice;
};

QCoro::Task<> runSpeechBoost(SpeechBoostPageLinks links, QStringList paths,
                             std::optional<AudioTuneSettings> settings = std::nullopt);
QCoro::Task<> setAudioBalanceIgnored(SpeechBoostPageLinks links, QStringList paths, bool ignored);

}  // namespace pel
