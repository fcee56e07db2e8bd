// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Lanes bound how many heavy steps ("transcode", "subtitle_generate") work at
// once across every pipeline run: a step takes a slot of its kind's lane, or
// waits its turn first come first served. Everything runs on the interface
// thread, so nothing here takes a lock.

#include "core/settings/PreferenceKey.h"
#include "core/types/Failures.h"
#include "core/work/CancelSignal.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace pel {

// A step stopped while it waited for its lane's slot.
class LaneWaitCancelled : public Cancelled {
public:
    explicit LaneWaitCancelled(QString stepKind);
    QString stepKind;
};

class PreferencesAccess;

// One per run; the executor cancels it to stop the run.
using RunCancelToken = CancelSignal;

class PipelineLanes;

class LaneSlot {
public:
    LaneSlot(PipelineLanes* lanes, QString kind, QString label)
        : m_lanes(lanes), m_kind(std::move(kind)), m_label(std::move(label))
    {}
    // Gives the slot back; a second call does nothing.
    void release();
    bool released() const { return m_released; }
    const QString& kind() const { return m_kind; }
    const QString& label() const { return m_label; }

private:
    friend class PipelineLanes;
    QPointer<PipelineLanes> m_lanes;
    QString m_kind;
    QString m_label;
    bool m_released = false;
};

// True for the two heavy kinds.
bool needsLane(const QString& kind);
// 4 for "transcode", 2 for "subtitle_generate", 1 for anything else.
int laneLimitBound(const QString& kind);

class PipelineLanes : public QObject {
    Q_OBJECT
public:
    struct Waiter {
        QString label;
        QPointer<RunCancelToken> token;
        std::function<void(int)> onWaiting;
        QPromise<std::shared_ptr<LaneSlot>> promise;
        QMetaObject::Connection cancelConnection;
        bool completed = false;
    };
    struct Lane {
        int limit = 1;
        QList<std::shared_ptr<LaneSlot>> running;
        QList<std::shared_ptr<Waiter>> waiting;
    };

    explicit PipelineLanes(QObject* parent = nullptr);
    ~PipelineLanes() override;

    // Throws std::invalid_argument ("kind: has no lane") for other kinds.
    const Lane& laneFor(const QString& kind) const;
    int limitOf(const QString& kind) const { return laneFor(kind).limit; }
    int filesAtOnce() const { return m_filesAtOnce; }
    QStringList laneKinds() const;
    QStringList runningLabels(const QString& kind) const;
    QStringList waitingLabels(const QString& kind) const;

    // A slot, or LaneWaitCancelled (core/types/Failures.h) when the token is or becomes cancelled
    // before the step may start. `onWaiting` hears the 0-based place in line
    // whenever it changes.
    QCoro::Task<std::shared_ptr<LaneSlot>> acquire(QString kind, RunCancelToken* token, QString label,
                                                   std::function<void(int)> onWaiting = {});

    // Kept between 1 and the kind's bound; raising starts waiters at once,
    // lowering never stops a running step.
    void setLaneLimit(const QString& kind, int n);
    // Kept between 1 and 8.
    void setFilesAtOnce(int n);
    // Listeners hear nothing more.
    void dispose() { m_disposed = true; }

signals:
    void changed();

private:
    friend class LaneSlot;
    Lane& lane(const QString& kind);
    void releaseSlot(LaneSlot* slot);
    void wake(const QString& kind);
    void tellPositions(Lane& lane);
    void cancelWaiter(const QString& kind, Waiter* waiter);
    void complete(Waiter& waiter, std::shared_ptr<LaneSlot> slot);
    void notify();

    std::map<QString, Lane> m_lanes;
    int m_filesAtOnce = 3;
    bool m_disposed = false;
};

// The three limits in the preferences store, read and written kept in range.
class PipelineLaneLimits {
public:
    explicit PipelineLaneLimits(PreferencesAccess& preferences) : m_preferences(preferences) {}

    static constexpr IntPreference filesAtOnceKey{"workflow_concurrency_cap"};
    static constexpr IntPreference transcodesAtOnceKey{"workflow_transcodes_at_once"};
    static constexpr IntPreference subtitleGenerationsAtOnceKey{"workflow_subtitle_generations_at_once"};

    int filesAtOnce() const;
    int transcodesAtOnce() const;
    int subtitleGenerationsAtOnce() const;
    QCoro::Task<> setFilesAtOnce(int n);
    QCoro::Task<> setTranscodesAtOnce(int n);
    QCoro::Task<> setSubtitleGenerationsAtOnce(int n);

private:
    PreferencesAccess& m_preferences;
};

// The one lanes object of the application: defaults first, then the saved
// limits; every change of the transcode lane's limit is handed to
// `applyTranscodeLimit` (the conversion queue's number of parallel jobs, 1-4).
std::unique_ptr<PipelineLanes> createPipelineLanes(PreferencesAccess* preferences,
                                                   std::function<void(int)> applyTranscodeLimit,
                                                   QObject* parent = nullptr);

}  // namespace pel
