// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Measuring the whole library's dialogue balance: the files without a current
// report, one to four at a time (the count chosen by measured throughput on
// large runs), as one job of the background gate. One state per application,
// published at most about three times a second while the status holds.

#include "core/types/SubtitleEnums.h"
#include "subtitles/balance/AudioBalanceEnums.h"
#include "database/access/AppDatabase.h"
#include "subtitles/balance/AudioBalance.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

class BackgroundJobGate;

struct AudioBalanceFailure {
    QString path;
    QString reason;
    friend bool operator==(const AudioBalanceFailure&, const AudioBalanceFailure&) = default;
};

struct AudioBalanceBatchState {
    AudioBalanceBatchStatus status = AudioBalanceBatchStatus::idle;
    int done = 0;  // failed ones included
    int total = 0;
    int flagged = 0;
    int failed = 0;
    QList<AudioBalanceFailure> failures;  // the first 20
    std::optional<QString> currentPath;
    std::optional<QDateTime> startedAt;
    std::optional<QDateTime> finishedAt;
};

// Measures one file; none when it has no readable audio, throws on a failure.
using AudioBalanceMeasure =
    std::function<QCoro::Task<std::optional<AudioBalanceMeasurement>>(QString path, AudioBalanceThresholds)>;

struct AudioBalanceRun {
    AudioBalanceReportRows* store = nullptr;
    AudioBalanceThresholds thresholds;
    std::shared_ptr<bool> stop = std::make_shared<bool>(false);
    std::function<void(const AudioBalanceBatchState&)> update;
    AudioBalanceBatchState latest;
    void publish(AudioBalanceBatchState state);
    void finish();
};

class AudioBalanceBatchService {
public:
    // `clockMs`: a monotonic clock for the calibration (tests move their own).
    AudioBalanceBatchService(db::AppDatabase& database, AudioBalanceMeasure measure, BackgroundJobGate* gate,
                             std::function<qint64()> clockMs = {});

    db::AppDatabase& database() { return m_db; }
    // Episodes, then films: present files, each path once.
    QCoro::Task<QStringList> candidatePaths();
    static QStringList unmeasuredPaths(const QStringList& paths, const QHash<QString, db::AudioBalanceReport>& reports);
    // Blocking (reads the files' status): also the changed ones.
    static QStringList stalePaths(const QStringList& paths, const QHash<QString, db::AudioBalanceReport>& reports);
    QCoro::Task<> run(QStringList paths, std::shared_ptr<AudioBalanceRun> run);
    QCoro::Task<> runWorkers(QStringList slice, int workers, std::shared_ptr<AudioBalanceRun> run);
    QCoro::Task<> processFile(QString path, std::shared_ptr<AudioBalanceRun> run);

private:
    QCoro::Task<> workerLoop(std::shared_ptr<QStringList> slice, std::shared_ptr<int> next,
                             std::shared_ptr<AudioBalanceRun> run);
    db::AppDatabase& m_db;
    AudioBalanceMeasure m_measure;
    BackgroundJobGate* m_gate;
    std::function<qint64()> m_clockMs;
};

class AudioBalanceBatchController : public QObject {
    Q_OBJECT
public:
    // `sensitivity` is read at each start; `smartPurge` (may be empty) asks
    // for the early recheck of missing files after a run where half failed.
    AudioBalanceBatchController(AudioBalanceBatchService& service, BackgroundJobGate& gate,
                                std::function<AudioBalanceSensitivity()> sensitivity,
                                std::function<void()> smartPurge = {}, QObject* parent = nullptr);
    ~AudioBalanceBatchController() override;

    const AudioBalanceBatchState& state() const { return m_state; }
    bool underWay() const { return m_stop != nullptr; }
    QCoro::Task<> start(bool onlyUnmeasured = false, std::optional<QStringList> underFolders = std::nullopt);
    void stop();
    // Puts the initial idle state back (after library rows were removed).
    void resetToIdle();

signals:
    void stateChanged();

private:
    void receive(const AudioBalanceBatchState& update);
    void publishNow(AudioBalanceBatchState state);
    AudioBalanceBatchService& m_service;
    BackgroundJobGate& m_gate;
    std::function<AudioBalanceSensitivity()> m_sensitivity;
    std::function<void()> m_smartPurge;
    AudioBalanceBatchState m_state;
    std::shared_ptr<bool> m_stop;
    std::optional<AudioBalanceBatchState> m_pending;
    QTimer m_publishTimer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
