// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/PreferencesStore.h"

#include "core/fs/FileOperations.h"
#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/work/PoolRun.h"
#include "core/types/PelError.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace pel {

namespace prefs_store {

// Loads typed preferences from a JSON file, serves them from memory and writes every change back
// as a whole file. A change updates m_values first, then scheduleWrite puts it in a batch, and the
// caller awaits that batch's future. At most one write runs on the pool, tracked by m_running,
// while later changes gather in m_next. The finished signal of the watcher starts the next batch
// and then releases those who waited for the last one. Only path and bytes go to the pool thread;
// the members stay with the store's own thread.
const QString kSource = QStringLiteral("PreferencesStore");

// Gives nullopt for null, for an object and for a list with any item that is not a string; one bad
// item drops the whole list.
std::optional<PreferenceValue> fromStored(const Json& v)
{
    if (v.is_boolean())
        return PreferenceValue(v.get<bool>());
    if (v.is_number_integer())
        return PreferenceValue(qint64(v.get<std::int64_t>()));
    if (v.is_number_float())
        return PreferenceValue(v.get<double>());
    if (v.is_string())
        return PreferenceValue(fromJson(v));
    if (v.is_array()) {
        QStringList list;
        for (const Json& item : v) {
            if (!item.is_string())
                return std::nullopt;
            list.append(fromJson(item));
        }
        return PreferenceValue(list);
    }
    return std::nullopt;
}

Json toStored(const PreferenceValue& value)
{
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            // qint64 and std::int64_t can be different types of the same width, so the cast picks
            // the integer type the JSON side uses.
            if constexpr (std::is_same_v<T, qint64>)
                return Json(std::int64_t(v));
            else
                return Json(v);
        },
        value);
}

// What a load found; built on any thread, turned into the store on the caller's.
struct Loaded {
    QString path;
    QHash<QString, PreferenceValue> values;
    QString error;  // set when the file could not be read
};

// A missing or set-aside file gives empty values. A file that exists but cannot be opened, read or
// set aside throws, so the store never starts empty over data it failed to reach.
Loaded readFile(const QString& path)
{
    Loaded loaded;
    loaded.path = path;
    // A write killed before its rename left its temporary; the store is read
    // once, before anything writes it, so none of them is still in use.
    if (const int stale = removeStaleWriteTemporaries(path); stale > 0)
        logLine(kSource, QStringLiteral("stale temporaries of %1 removed: %2").arg(path).arg(stale));
    QFile file(path);
    if (!file.exists())
        return loaded;
    if (!file.open(QIODevice::ReadOnly))
        throw PelError(QStringLiteral("PreferencesStore: cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll does not report a failure itself. Without this check a read cut short would look
    // like a damaged file and be moved away.
    if (file.error() != QFileDevice::NoError)
        throw PelError(QStringLiteral("PreferencesStore: cannot read %1: %2").arg(path, file.errorString()));
    // Closed before the rename below, which an open handle can block on Windows.
    file.close();

    QString parseError;
    const std::optional<Json> doc = parseJson(bytes, &parseError);
    const bool fits = doc && doc->is_object() && doc->contains("values") && (*doc)["values"].is_object();
    if (!fits) {
        // Keep the damaged file: the next write would otherwise replace it.
        const QString aside =
            path + QStringLiteral(".unreadable-") + QString::number(QDateTime::currentMSecsSinceEpoch());
        const bool moved = renameNoReplace(path, aside).ok();
        logLine(kSource,
                QStringLiteral("%1 is not a preferences file (%2); %3, starting with defaults")
                    .arg(path, parseError.isEmpty() ? QStringLiteral("unexpected shape") : parseError,
                         moved ? QStringLiteral("kept as ") + aside : QStringLiteral("could not set it aside")));
        // Starting empty here would let the next write replace the only copy.
        if (!moved)
            throw PelError(QStringLiteral("PreferencesStore: %1 is damaged and could not be set aside").arg(path));
        return loaded;
    }
    for (const auto& [key, v] : (*doc)["values"].items()) {
        const QString name = fromJsonString(key);
        // A dropped value is also missing from the next write, because the file is rebuilt from
        // memory.
        if (auto value = fromStored(v))
            loaded.values.insert(name, std::move(*value));
        else
            logLine(kSource, QStringLiteral("dropped %1: not a stored kind of value").arg(name));
    }
    return loaded;
}

// Gives an empty string on success and the error text otherwise. It touches no store member, so it
// can run on a pool thread.
QString writeBytes(const QString& path, const QByteArray& bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create ") + folder;
    const FsResult r = writeFileAtomically(path, bytes);
    return r.ok() ? QString() : r.message();
}

}  // namespace prefs_store

// One file write and everyone waiting for it: all changes folded into the batch share the future
// and get the same result. A batch destroyed without finish cancels its future, which awaitWrite
// then sees as having no result.
struct PreferencesStore::WriteBatch {
    QPromise<QString> promise;
    QFuture<QString> future;
    WriteBatch()
    {
        promise.start();
        future = promise.future();
    }
    void finish(const QString& error)
    {
        promise.addResult(error);
        promise.finish();
    }
};

PreferencesStore::PreferencesStore(QString path, QHash<QString, PreferenceValue> values)
    : m_path(std::move(path)), m_values(std::move(values))
{}

// Settles the running write first and then writes m_next on this thread, so the newer contents
// reach the file last.
PreferencesStore::~PreferencesStore()
{
    // What the watcher would have done is settled here instead.
    delete m_runningWatch;
    if (m_running) {
        m_runningFuture.waitForFinished();
        const QString error = m_runningFuture.resultCount() > 0 ? m_runningFuture.result() : QString();
        m_running->finish(error);
        m_running.reset();
    }
    if (m_next) {
        const QString error = prefs_store::writeBytes(m_path, serialize());
        if (!error.isEmpty())
            logLine(prefs_store::kSource, QStringLiteral("could not write %1: %2").arg(m_path, error));
        m_next->finish(error);
        m_next.reset();
    }
}

std::unique_ptr<PreferencesStore> PreferencesStore::load(const QString& path)
{
    prefs_store::Loaded loaded = prefs_store::readFile(path);
    return std::unique_ptr<PreferencesStore>(new PreferencesStore(path, std::move(loaded.values)));
}

std::optional<PreferenceValue> PreferencesStore::value(const QString& key) const
{
    return preferenceIn(m_values, key);
}

QStringList PreferencesStore::keys() const
{
    return sortedPreferenceKeys(m_values);
}

QCoro::Task<> PreferencesStore::set(QString key, PreferenceValue value)
{
    // JSON has no NaN or infinity. The check comes before the insert, so a refused value leaves
    // memory, file and listeners untouched.
    if (const double* d = std::get_if<double>(&value); d && !std::isfinite(*d))
        throw PelError(QStringLiteral("PreferencesStore: %1 must be a finite number").arg(key));
    m_values.insert(key, std::move(value));
    // The value must already be in m_values, since an idle store serializes right here. Taking the
    // future before the signal ties this call to its own batch, even if a listener sets something
    // else.
    QFuture<QString> write = scheduleWrite();
    emit changed(key);
    co_await awaitWrite(std::move(write), key);
}

QCoro::Task<> PreferencesStore::remove(QString key)
{
    if (!m_values.remove(key)) {
        co_await flush();  // nothing changed; still ordered after earlier writes
        co_return;
    }
    QFuture<QString> write = scheduleWrite();
    emit changed(key);
    co_await awaitWrite(std::move(write), key);
}

QCoro::Task<> PreferencesStore::clear()
{
    // The names are taken before the clear, as the signals need them; listeners then see a store
    // that is already empty.
    const QStringList removed = keys();
    m_values.clear();
    QFuture<QString> write = scheduleWrite();
    for (const QString& key : removed)
        emit changed(key);
    co_await awaitWrite(std::move(write), QStringLiteral("every key"));
}

QCoro::Task<> PreferencesStore::flush()
{
    // The waiting batch is written after the running one and holds the full contents, so waiting
    // for it covers both.
    if (m_next)
        co_await awaitWrite(m_next->future, QStringLiteral("pending changes"));
    else if (m_running)
        co_await awaitWrite(m_running->future, QStringLiteral("pending changes"));
}

// The first change starts a write at once. If two more arrive while it runs, they share m_next, so
// three changes cost two file writes.
QFuture<QString> PreferencesStore::scheduleWrite()
{
    if (!m_next)
        m_next = std::make_shared<WriteBatch>();
    // Taken before startWrite, which moves m_next away.
    QFuture<QString> future = m_next->future;
    if (!m_running)
        startWrite();
    return future;
}

// Needs a batch in m_next and none in m_running.
void PreferencesStore::startWrite()
{
    m_running = std::move(m_next);
    m_next.reset();
    // The snapshot is made on this thread, so the worker never reads m_values while it changes.
    const QByteArray bytes = serialize();
    const QString path = m_path;
    m_runningFuture = QtConcurrent::run(workPool(), [path, bytes] { return prefs_store::writeBytes(path, bytes); });
    // A watcher, not a continuation with this object as context: the pool
    // thread would reach for the context after a store that went meanwhile.
    // The watcher leaves the future under its lock when it goes.
    auto* watch = new QFutureWatcher<QString>(this);
    m_runningWatch = watch;
    connect(watch, &QFutureWatcherBase::finished, this, [this, watch] {
        const QString error = watch->future().resultCount() > 0 ? watch->result() : QString();
        // Deleted after its own signal; the next write has a watcher of its own.
        m_runningWatch = nullptr;
        watch->deleteLater();
        if (!error.isEmpty())
            logLine(prefs_store::kSource, QStringLiteral("could not write %1: %2").arg(m_path, error));
        // m_running has to be free before startWrite fills it again, so the finished batch is kept
        // aside and its waiters are released last.
        std::shared_ptr<WriteBatch> done = std::move(m_running);
        m_running.reset();
        if (m_next)
            startWrite();
        if (done)
            done->finish(error);
    });
    // Set after the connect, so that a write which ends at once cannot finish unnoticed.
    watch->setFuture(m_runningFuture);
}

// Writes the full contents each time, so the changes of a failed write go out again with the next
// one.
QByteArray PreferencesStore::serialize() const
{
    Json values = Json::object();
    for (const QString& key : keys())
        values[toJsonString(key)] = prefs_store::toStored(m_values.value(key));
    Json doc = Json::object();
    doc["schema"] = kSchema;
    doc["version"] = 1;
    doc["values"] = std::move(values);
    return dumpJson(doc);
}

// Throws when the write failed, but the change stays in memory.
QCoro::Task<> PreferencesStore::awaitWrite(QFuture<QString> write, QString what)
{
    co_await qCoro(write).waitForFinished();
    const QString error = write.resultCount() > 0 ? write.result() : QStringLiteral("the write was abandoned");
    if (!error.isEmpty())
        throw PelError(QStringLiteral("PreferencesStore: could not store %1: %2").arg(what, error));
}

}  // namespace pel
