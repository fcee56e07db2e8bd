// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ViewStateSettings.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/types/Enum.h"
#include "core/types/PelError.h"

#include <QPointer>

#include <utility>

namespace pel {

namespace view_state {

// A missing key gives an empty list, but a key that is present with null throws, because null is
// not an array. flagOr is more lenient and treats null as missing.
QStringList idList(const Json& object, const char* key)
{
    if (!object.contains(key))
        return {};
    const Json& v = object[key];
    if (!v.is_array())
        throw PelError(QStringLiteral("%1 is not a list").arg(QString::fromLatin1(key)));
    QStringList ids;
    for (const Json& item : v) {
        // One wrong item rejects the whole list: ["a", 3] throws instead of giving back "a" alone.
        if (!item.is_string())
            throw PelError(QStringLiteral("%1 holds a non-text id").arg(QString::fromLatin1(key)));
        ids.append(fromJson(item));
    }
    return ids;
}

// A missing key and a null both take the fallback. Any other kind throws, so 0 or the text "true"
// is never read as a flag.
bool flagOr(const Json& object, const char* key, bool fallback)
{
    if (!object.contains(key) || object[key].is_null())
        return fallback;
    if (!object[key].is_boolean())
        throw PelError(QStringLiteral("%1 is not a boolean").arg(QString::fromLatin1(key)));
    return object[key].get<bool>();
}

}  // namespace view_state

QString CoachTipState::toJsonText() const
{
    Json j = Json::object();
    j["schemaVersion"] = schemaVersion;
    j["shownIds"] = shownIds;
    // An unset time is written as null rather than left out, and fromJsonText reads that null back
    // as unset.
    j["lastShownAt"] = lastShownAt ? Json(*lastShownAt) : Json(nullptr);
    j["queuedIds"] = queuedIds;
    j["globallyEnabled"] = globallyEnabled;
    j["firstDismissRecorded"] = firstDismissRecorded;
    return QString::fromUtf8(dumpJson(j, -1));
}

CoachTipState CoachTipState::fromJsonText(const QString& text)
{
    const std::optional<Json> parsed = parseJson(text.toUtf8());
    CoachTipState state;
    if (!parsed || !parsed->is_object())
        return state;
    const Json& o = *parsed;
    // Without a version the state keeps its default of 1, so loadCoachTipState does not migrate
    // such a text.
    if (o.contains("schemaVersion") && !o["schemaVersion"].is_null()) {
        if (!o["schemaVersion"].is_number_integer())
            throw PelError(QStringLiteral("schemaVersion is not an integer"));
        state.schemaVersion = o["schemaVersion"].get<int>();
    }
    state.shownIds = view_state::idList(o, "shownIds");
    state.queuedIds = view_state::idList(o, "queuedIds");
    // Only the kind is checked here: any text is kept as the time without being parsed, while a
    // number throws.
    if (o.contains("lastShownAt") && !o["lastShownAt"].is_null()) {
        if (!o["lastShownAt"].is_string())
            throw PelError(QStringLiteral("lastShownAt is not a time"));
        state.lastShownAt = fromJson(o["lastShownAt"]);
    }
    state.globallyEnabled = view_state::flagOr(o, "globallyEnabled", true);
    state.firstDismissRecorded = view_state::flagOr(o, "firstDismissRecorded", false);
    return state;
}

QCoro::Task<CoachTipState> loadCoachTipState(PreferencesAccess& store)
{
    CoachTipState state;
    // A missing preference becomes an empty text, so both cases skip decoding and keep the
    // defaults without a log line.
    const QString text = CoachTipState::kPreferenceKey.stored(store).value_or(QString());
    if (!text.isEmpty()) {
        try {
            state = CoachTipState::fromJsonText(text);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("CoachTipController"), QStringLiteral("failed to decode state (") + errorText(e) +
                                                              QStringLiteral("); resetting to defaults"));
            // One field of the wrong kind costs the whole state, including the ids that were read
            // correctly before it.
            state = CoachTipState();
        }
    }
    // Every number other than 1 is migrated. With version 0 and shown ids "welcome.a" and "b",
    // only "b" stays; the queued ids are not touched.
    if (state.schemaVersion != 1) {
        state.shownIds.removeIf([](const QString& id) { return id.startsWith(QStringLiteral("welcome.")); });
        // Set before the store, so the saved text carries version 1 and the next load does not
        // filter the ids again.
        state.schemaVersion = 1;
        co_await persistCoachTipState(store, state);
    }
    state.shownThisRun = 0;
    co_return state;
}

// The state is taken by value, so the coroutine owns its copy while the store is awaited and the
// caller may change or drop its own.
QCoro::Task<> persistCoachTipState(PreferencesAccess& store, CoachTipState state)
{
    try {
        co_await CoachTipState::kPreferenceKey.store(store, state.toJsonText());
    } catch (const std::exception& e) {
        logLine(QStringLiteral("CoachTipController"),
                QStringLiteral("failed to persist state (") + errorText(e) + QStringLiteral(")"));
    }
}

CoachTipStateHolder::CoachTipStateHolder(PreferencesAccess& store, QObject* parent) : QObject(parent), m_store(store) {}

CoachTipStateHolder::~CoachTipStateHolder()
{
    // Each wait finishes without a result, so no waiter is handed a pointer to a holder that is
    // being destroyed. The promises in m_waiting belong to this object and must be deleted here if
    // load() has not done so.
    for (QPromise<QObject*>* promise : std::exchange(m_waiting, {})) {
        promise->finish();
        delete promise;
    }
}

QFuture<QObject*> CoachTipStateHolder::ready()
{
    // Once loaded, the answer is a future that is already finished. The local promise may go out
    // of scope because the future shares its result.
    if (m_loaded) {
        QPromise<QObject*> done;
        done.start();
        done.addResult(this);
        done.finish();
        return done.future();
    }
    auto* promise = new QPromise<QObject*>();
    promise->start();
    // Taken first: a read that finishes at once ends and frees the promise.
    QFuture<QObject*> future = promise->future();
    m_waiting.append(promise);
    // Only the first caller starts the read. Three calls before it ends give three promises but
    // one load(), which answers them all.
    if (!m_loading) {
        m_loading = true;
        load();
    }
    return future;
}

QCoro::Task<> CoachTipStateHolder::load()
{
    QPointer<CoachTipStateHolder> self(this);
    CoachTipState state = co_await loadCoachTipState(m_store);
    // The holder may be deleted during the read. Its destructor has then already ended the waits,
    // so nothing here may touch a member.
    if (!self)
        co_return;
    // The state and both flags are set before any promise finishes, because a waiter that resumes
    // may read state() or call ready() again.
    m_state = std::move(state);
    m_loaded = true;
    m_loading = false;
    // The list is emptied first, so code that runs from a finishing promise never meets one that
    // is about to be deleted here.
    const QList<QPromise<QObject*>*> waiting = std::exchange(m_waiting, {});
    for (QPromise<QObject*>* promise : waiting) {
        promise->addResult(this);
        promise->finish();
        delete promise;
    }
    emit changed();
}

// There is no comparison with the current tip, so listeners are told even when the same id is set
// again.
void CoachTipStateHolder::setCurrentTip(std::optional<QString> id)
{
    m_current = std::move(id);
    emit changed();
}

QCoro::Task<> CoachTipStateHolder::replace(CoachTipState state, bool dropCurrentTip)
{
    // Copied, not moved, because the same state is still needed for the store at the end.
    m_state = state;
    if (dropCurrentTip)
        m_current.reset();
    emit changed();
    co_await persistCoachTipState(m_store, std::move(state));
}

AudioBalanceSensitivityNotifier::AudioBalanceSensitivityNotifier(PreferencesAccess& store, QObject* parent)
    : QObject(parent), m_store(store)
{
    // Two things can be missing: the stored text, or a value that matches it. In both cases
    // m_value keeps its initial value, and an unknown text stays in the store until set() replaces
    // it.
    if (const auto stored = AudioBalanceSettings::sensitivity.stored(m_store))
        if (const auto value = enumFromKey<AudioBalanceSensitivity>(*stored))
            m_value = *value;
}

QCoro::Task<> AudioBalanceSensitivityNotifier::set(AudioBalanceSensitivity value)
{
    if (value == m_value)
        co_return;
    // Changed before the await, so a second call with the same value returns at once even while
    // the first store is still running.
    m_value = value;
    emit valueChanged(value);
    try {
        co_await AudioBalanceSettings::sensitivity.store(m_store, enumKey(value));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("AudioBalanceSensitivityNotifier"), QStringLiteral("persist failed: ") + errorText(e));
    }
}

AudioBalanceAutoScanNotifier::AudioBalanceAutoScanNotifier(PreferencesAccess& store, QObject* parent)
    : QObject(parent), m_store(store)
{
    m_value = AudioBalanceSettings::autoScan.read(m_store);
}

// Memory and signal come first, then the store. If the store fails, the choice holds for this run,
// and the next start reads whatever was stored before.
QCoro::Task<> AudioBalanceAutoScanNotifier::set(bool on)
{
    if (on == m_value)
        co_return;
    m_value = on;
    emit valueChanged(on);
    try {
        co_await AudioBalanceSettings::autoScan.store(m_store, on);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("AudioBalanceAutoScanNotifier"), QStringLiteral("persist failed: ") + errorText(e));
    }
}

}  // namespace pel
