// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/types/BackgroundJobEntry.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace pel {

#define PEL_WITH(Name, field, Type)                                 \
    BackgroundJobEntry BackgroundJobEntry::with##Name(Type v) const \
    {                                                               \
        BackgroundJobEntry c = *this;                               \
        c.field = std::move(v);                                     \
        return c;                                                   \
    }
PEL_WITH(Title, title, QString)
PEL_WITH(Step, step, QString)
PEL_WITH(Done, done, qint64)
PEL_WITH(Total, total, std::optional<qint64>)
PEL_WITH(State, state, ProcessingState)
PEL_WITH(StartedAt, startedAt, std::optional<QDateTime>)
PEL_WITH(FinishedAt, finishedAt, std::optional<QDateTime>)
PEL_WITH(Error, error, std::optional<QString>)
#undef PEL_WITH

Json BackgroundJobEntry::toJson() const
{
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["title"] = title.toStdString();
    j["step"] = step.toStdString();
    j["done"] = done;
    j["state"] = enumName(state).toStdString();
    if (total)
        j["total"] = *total;
    if (startedAt)
        j["startedAt"] = isoLocalText(*startedAt).toStdString();
    if (finishedAt)
        j["finishedAt"] = isoLocalText(*finishedAt).toStdString();
    if (error)
        j["error"] = error->toStdString();
    return j;
}

std::optional<BackgroundJobEntry> BackgroundJobEntry::fromJson(const Json& j)
{
    if (!j.is_object())
        return std::nullopt;
    const auto text = [&](const char* k) -> std::optional<QString> {
        const auto it = j.find(k);
        if (it == j.end() || !it->is_string())
            return std::nullopt;
        return pel::fromJson(*it);
    };
    const auto number = [&](const char* k) -> std::optional<qint64> {
        const auto it = j.find(k);
        if (it == j.end() || !it->is_number())
            return std::nullopt;
        if (it->is_number_float()) {
            const double v = it->get<double>();
            if (!std::isfinite(v) || v >= 9.2e18 || v <= -9.2e18)
                return std::nullopt;
            return qint64(v);
        }
        return it->get<qint64>();
    };
    const auto time = [&](const char* k) -> std::optional<QDateTime> {
        const auto t = text(k);
        return t ? parseIsoTime(*t) : std::nullopt;
    };
    BackgroundJobEntry e;
    const auto id = text("id"), title = text("title"), stateName = text("state");
    if (!id || !title || !stateName)
        return std::nullopt;
    if (j.contains("done") && !number("done"))
        return std::nullopt;
    const auto state = enumFromName<ProcessingState>(*stateName);
    if (!state)
        return std::nullopt;
    e.id = *id;
    e.title = *title;
    e.step = text("step").value_or(QString());
    e.done = number("done").value_or(0);
    e.total = number("total");
    e.state = *state;
    e.startedAt = time("startedAt");
    e.finishedAt = time("finishedAt");
    e.error = text("error");
    return e;
}

QList<BackgroundJobEntry> upsertJobEntry(const QList<BackgroundJobEntry>& current, const BackgroundJobEntry& entry)
{
    QList<BackgroundJobEntry> all;
    all.reserve(current.size() + 1);
    for (const auto& e : current)
        if (e.id != entry.id)
            all.append(e);
    all.append(entry);

    // Finished entries, newest finish first; no finish time counts as the epoch.
    // Each key is reckoned once: a local time costs a time-zone look-up (a stat
    // of /etc/localtime), and a progress update re-sorts the list.
    QList<qint64> finishKey(all.size(), 0);
    QList<qsizetype> finished;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i].isActive())
            continue;
        finished.append(i);
        if (all[i].finishedAt)
            finishKey[i] = all[i].finishedAt->toMSecsSinceEpoch();
    }
    std::stable_sort(finished.begin(), finished.end(),
                     [&](qsizetype a, qsizetype b) { return finishKey[a] > finishKey[b]; });
    QSet<qsizetype> kept(finished.begin(),
                         finished.begin() + std::min<qsizetype>(finished.size(), ProcessingCenter::kFinishedKept));

    QList<BackgroundJobEntry> out;
    out.reserve(all.size());
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all[i].isActive() || kept.contains(i))
            out.append(all[i]);
    return out;
}

void ProcessingCenter::upsert(const BackgroundJobEntry& entry)
{
    BackgroundJobEntry stored = entry;
    // The same moment kept in UTC: the panel reckons every running task's time
    // left on each rebuild, and a local time costs a time-zone look-up (a
    // stat of /etc/localtime) on every reckoning.
    if (stored.startedAt && stored.startedAt->timeSpec() != Qt::UTC)
        stored.startedAt = stored.startedAt->toUTC();
    m_entries = upsertJobEntry(m_entries, stored);
    emit changed();
    if (!entry.isActive())
        emit entryFinished(entry.id);
}

void ProcessingCenter::restoreFinished(const QList<BackgroundJobEntry>& restored)
{
    QSet<QString> live;
    for (const auto& e : m_entries)
        live.insert(e.id);
    QList<BackgroundJobEntry> merged;
    merged.reserve(restored.size() + m_entries.size());
    for (const auto& e : restored)
        if (!e.isActive() && !live.contains(e.id))
            merged.append(e);
    if (merged.isEmpty())
        return;
    merged.append(m_entries);
    m_entries = std::move(merged);
    emit changed();
}

std::optional<BackgroundJobEntry> ProcessingCenter::findById(const QString& id) const
{
    for (const auto& e : m_entries)
        if (e.id == id)
            return e;
    return std::nullopt;
}

}  // namespace pel
