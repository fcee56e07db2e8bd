// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings/PreferencesAccess.h"
#include "naming/engine/NamingSettings.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace pel {

// The preferences store: every setting that is not a secret, as typed
// key/value pairs in one JSON file of the application data folder. The whole
// file is read once; reads are look-ups in memory. A write changes memory at
// once (so every later read sees it) and then rewrites the file
// (`<file>.tmp`, then renamed) off the interface thread; writes that arrive
// while one is running are folded into the next one.
//
// File: {"schema": "pel-preferences", "version": 1, "values": {key: value}},
// keys sorted; a string list is an array of strings, an integer a JSON integer
// and a double a JSON real, so nothing changes kind on the way back.
class PreferencesStore final : public QObject, public PreferencesAccess {
    Q_OBJECT
public:
    static constexpr const char* kFileName = "preferences.json";
    static constexpr const char* kSchema = "pel-preferences";

    // Reads `path`; a missing file gives an empty store. A file that exists but
    // cannot be read throws PelError. A file that is not a preferences document
    // is set aside as "<path>.unreadable-<ms since epoch>" (logged), so the next
    // write cannot destroy what may still be recovered, and the store starts empty.
    static std::unique_ptr<PreferencesStore> load(const QString& path);

    // Finishes pending writes before it returns.
    ~PreferencesStore() override;

    const QString& path() const { return m_path; }

    // PreferencesAccess
    QStringList keys() const override;  // sorted

    // Removes every key (the factory reset's sweep).
    QCoro::Task<> clear();
    // Waits for every write started so far.
    QCoro::Task<> flush();

signals:
    // After the in-memory value changed (before it reaches the file).
    void changed(const QString& key);

private:
    struct WriteBatch;

    // PreferencesAccess, reached through the typed keys.
    std::optional<PreferenceValue> value(const QString& key) const override;
    // A NaN or infinite value throws PelError and changes nothing.
    QCoro::Task<> set(QString key, PreferenceValue value) override;
    QCoro::Task<> remove(QString key) override;

    PreferencesStore(QString path, QHash<QString, PreferenceValue> values);
    QFuture<QString> scheduleWrite();
    void startWrite();
    QByteArray serialize() const;
    QCoro::Task<> awaitWrite(QFuture<QString> write, QString what);

    QString m_path;
    QHash<QString, PreferenceValue> m_values;
    std::shared_ptr<WriteBatch> m_running;  // the write on the worker, if any
    std::shared_ptr<WriteBatch> m_next;     // changes waiting for the next write
    QFuture<QString> m_runningFuture;
    QPointer<QFutureWatcherBase> m_runningWatch;
};

}  // namespace pel
