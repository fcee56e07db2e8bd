// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/model/PipelineLanes.h"

#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"

#include <QCoro/QCoroFuture>

namespace pel {

namespace {

const QString kTranscode = QStringLiteral("transcode");
const QString kSubtitles = QStringLiteral("subtitle_generate");

int readClamped(const PreferencesAccess& p, IntPreference key, int fallback, int high)
{
    const std::optional<qint64> v = key.stored(p);
    return int(std::clamp<qint64>(v.value_or(fallback), 1, high));
}

}  // namespace

bool needsLane(const QString& kind)
{
    return kind == kTranscode || kind == kSubtitles;
}

int laneLimitBound(const QString& kind)
{
    if (kind == kTranscode)
        return 4;
    if (kind == kSubtitles)
        return 2;
    return 1;
}

void LaneSlot::release()
{
    if (m_released)
        return;
    m_released = true;
    if (m_lanes)
        m_lanes->releaseSlot(this);
}

PipelineLanes::PipelineLanes(QObject* parent) : QObject(parent)
{
    m_lanes[kTranscode] = Lane();
    m_lanes[kSubtitles] = Lane();
}

PipelineLanes::~PipelineLanes()
{
    // A waiter still in line when the application ends hears that it was
    // cancelled instead of waiting for ever.
    for (auto& [kind, lane] : m_lanes)
        for (const auto& w : lane.waiting) {
            QObject::disconnect(w->cancelConnection);
            if (!w->completed) {
                w->completed = true;
                w->promise.addResult(nullptr);
                w->promise.finish();
            }
        }
}

const PipelineLanes::Lane& PipelineLanes::laneFor(const QString& kind) const
{
    const auto it = m_lanes.find(kind);
    if (it == m_lanes.end())
        throw std::invalid_argument("kind: has no lane");
    return it->second;
}

PipelineLanes::Lane& PipelineLanes::lane(const QString& kind)
{
    return const_cast<Lane&>(laneFor(kind));
}

QStringList PipelineLanes::laneKinds() const
{
    return {kTranscode, kSubtitles};
}

QStringList PipelineLanes::runningLabels(const QString& kind) const
{
    QStringList out;
    for (const auto& s : laneFor(kind).running)
        out << s->label();
    return out;
}

QStringList PipelineLanes::waitingLabels(const QString& kind) const
{
    QStringList out;
    for (const auto& w : laneFor(kind).waiting)
        out << w->label;
    return out;
}

void PipelineLanes::notify()
{
    if (!m_disposed)
        emit changed();
}

void PipelineLanes::tellPositions(Lane& l)
{
    // A copy: a callback may cancel its own run and so change the line.
    const QList<std::shared_ptr<Waiter>> line = l.waiting;
    for (int i = 0; i < line.size(); ++i) {
        if (!line[i]->onWaiting)
            continue;
        try {
            line[i]->onWaiting(i);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("PipelineLanes"),
                    QStringLiteral("a waiting callback threw: ") + QString::fromUtf8(e.what()));
        } catch (...) {
            logLine(QStringLiteral("PipelineLanes"), QStringLiteral("a waiting callback threw: unknown error"));
        }
    }
}

void PipelineLanes::complete(Waiter& w, std::shared_ptr<LaneSlot> slot)
{
    if (w.completed)
        throw std::logic_error("Future already completed");
    w.completed = true;
    QObject::disconnect(w.cancelConnection);
    w.promise.addResult(std::move(slot));
    w.promise.finish();
}

void PipelineLanes::wake(const QString& kind)
{
    Lane& l = lane(kind);
    bool moved = false;
    while (!l.waiting.isEmpty() && l.running.size() < l.limit) {
        const std::shared_ptr<Waiter> w = l.waiting.takeFirst();
        moved = true;
        if (w->token && w->token->isCancelled()) {
            if (!w->completed)
                complete(*w, nullptr);
            continue;
        }
        auto slot = std::make_shared<LaneSlot>(this, kind, w->label);
        l.running << slot;
        complete(*w, slot);
    }
    if (moved)
        tellPositions(l);
}

void PipelineLanes::releaseSlot(LaneSlot* slot)
{
    const auto it = m_lanes.find(slot->kind());
    if (it == m_lanes.end())
        return;
    it->second.running.removeIf([slot](const std::shared_ptr<LaneSlot>& s) { return s.get() == slot; });
    wake(slot->kind());
    notify();
}

void PipelineLanes::cancelWaiter(const QString& kind, Waiter* waiter)
{
    Lane& l = lane(kind);
    qsizetype i = 0;
    while (i < l.waiting.size() && l.waiting[i].get() != waiter)
        ++i;
    if (i == l.waiting.size())
        return;
    const std::shared_ptr<Waiter> w = l.waiting.takeAt(i);
    if (!w->completed)
        complete(*w, nullptr);
    tellPositions(l);
    notify();
}

QCoro::Task<std::shared_ptr<LaneSlot>> PipelineLanes::acquire(QString kind, RunCancelToken* token, QString label,
                                                              std::function<void(int)> onWaiting)
{
    Lane& l = lane(kind);
    if (token && token->isCancelled())
        throw LaneWaitCancelled(kind);
    if (l.waiting.isEmpty() && l.running.size() < l.limit) {
        auto slot = std::make_shared<LaneSlot>(this, kind, label);
        l.running << slot;
        notify();
        co_return slot;
    }

    auto waiter = std::make_shared<Waiter>();
    waiter->label = label;
    waiter->token = token;
    waiter->onWaiting = std::move(onWaiting);
    waiter->promise.start();
    QFuture<std::shared_ptr<LaneSlot>> future = waiter->promise.future();
    l.waiting << waiter;
    tellPositions(l);
    if (token) {
        Waiter* raw = waiter.get();
        waiter->cancelConnection =
            connect(token, &CancelSignal::cancelled, this, [this, kind, raw] { cancelWaiter(kind, raw); });
    }
    notify();
    waiter.reset();

    std::shared_ptr<LaneSlot> slot = co_await future;
    if (!slot)
        throw LaneWaitCancelled(kind);
    if (token && token->isCancelled()) {
        slot->release();
        throw LaneWaitCancelled(kind);
    }
    co_return slot;
}

void PipelineLanes::setLaneLimit(const QString& kind, int n)
{
    Lane& l = lane(kind);
    const int next = std::clamp(n, 1, laneLimitBound(kind));
    if (next == l.limit)
        return;
    l.limit = next;
    wake(kind);
    notify();
}

void PipelineLanes::setFilesAtOnce(int n)
{
    const int next = std::clamp(n, 1, 8);
    if (next == m_filesAtOnce)
        return;
    m_filesAtOnce = next;
    notify();
}

int PipelineLaneLimits::filesAtOnce() const
{
    return readClamped(m_preferences, filesAtOnceKey, 3, 8);
}

int PipelineLaneLimits::transcodesAtOnce() const
{
    return readClamped(m_preferences, transcodesAtOnceKey, 1, 4);
}

int PipelineLaneLimits::subtitleGenerationsAtOnce() const
{
    return readClamped(m_preferences, subtitleGenerationsAtOnceKey, 1, 2);
}

QCoro::Task<> PipelineLaneLimits::setFilesAtOnce(int n)
{
    const qint64 value = std::clamp(n, 1, 8);
    co_await filesAtOnceKey.store(m_preferences, value);
}

QCoro::Task<> PipelineLaneLimits::setTranscodesAtOnce(int n)
{
    const qint64 value = std::clamp(n, 1, 4);
    co_await transcodesAtOnceKey.store(m_preferences, value);
}

QCoro::Task<> PipelineLaneLimits::setSubtitleGenerationsAtOnce(int n)
{
    const qint64 value = std::clamp(n, 1, 2);
    co_await subtitleGenerationsAtOnceKey.store(m_preferences, value);
}

std::unique_ptr<PipelineLanes> createPipelineLanes(PreferencesAccess* preferences,
                                                   std::function<void(int)> applyTranscodeLimit, QObject* parent)
{
    auto lanes = std::make_unique<PipelineLanes>(parent);
    PipelineLanes* raw = lanes.get();
    auto apply = [raw, applyTranscodeLimit = std::move(applyTranscodeLimit), last = 0]() mutable {
        const int n = std::clamp(raw->limitOf(kTranscode), 1, 4);
        if (n == last || !applyTranscodeLimit)
            return;
        last = n;
        applyTranscodeLimit(n);
    };
    apply();
    QObject::connect(raw, &PipelineLanes::changed, raw, apply);
    try {
        if (!preferences)
            throw std::runtime_error("no preferences store");
        const PipelineLaneLimits limits(*preferences);
        raw->setFilesAtOnce(limits.filesAtOnce());
        raw->setLaneLimit(kTranscode, limits.transcodesAtOnce());
        raw->setLaneLimit(kSubtitles, limits.subtitleGenerationsAtOnce());
    } catch (const std::exception& e) {
        logLine(QStringLiteral("pipelineLanesProvider"),
                QStringLiteral("could not read saved limits: ") + QString::fromUtf8(e.what()));
    }
    return lanes;
}

namespace {
QString laneStopText(const QString& kind)
{
    QString slot = QStringLiteral("a free slot");
    if (kind == QLatin1String("transcode"))
        slot = QStringLiteral("a transcode slot");
    else if (kind == QLatin1String("subtitle_generate"))
        slot = QStringLiteral("a subtitle generation slot");
    return QLatin1String("Stopped while waiting for ") + slot + QLatin1Char('.');
}
}  // namespace

LaneWaitCancelled::LaneWaitCancelled(QString kind) : Cancelled(laneStopText(kind)), stepKind(std::move(kind)) {}

}  // namespace pel
