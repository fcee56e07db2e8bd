// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small view states kept in the preferences store: the coach-tip state and the
// two audio-balance choices.

#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "core/types/SubtitleEnums.h"
#include "subtitles/balance/AudioBalanceEnums.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QObject>
#include <QStringList>

#include <optional>

namespace pel {

// The coach tips' progress; stored as JSON text under `coach_tips_state`.
struct CoachTipState {
    static constexpr TextPreference kPreferenceKey{"coach_tips_state"};

    int schemaVersion = 1;
    QStringList shownIds;
    std::optional<QString> lastShownAt;
    QStringList queuedIds;
    bool globallyEnabled = true;
    bool firstDismissRecorded = false;
    int shownThisRun = 0;  // counted in memory, never stored

    QString toJsonText() const;
    // A text that is not a JSON object gives the default state; an object with a
    // field of the wrong kind throws PelError.
    static CoachTipState fromJsonText(const QString& text);
    bool operator==(const CoachTipState&) const = default;
};

// Reads the state (default when absent, empty or undecodable, the last one
// logged); an older schema loses its "welcome." tips, becomes version 1 and
// is stored back at once. The shown count starts at 0.
QCoro::Task<CoachTipState> loadCoachTipState(PreferencesAccess& store);
// Stores the state; a failure is logged, never passed on.
QCoro::Task<> persistCoachTipState(PreferencesAccess& store, CoachTipState state);

// The run's coach-tip state and the tip waiting to be shown, held once for
// every screen that reads it. Loaded on first use.
class CoachTipStateHolder : public QObject {
    Q_OBJECT
public:
    explicit CoachTipStateHolder(PreferencesAccess& store, QObject* parent = nullptr);
    // Ends every wait still open (as cancelled).
    ~CoachTipStateHolder() override;
    // Finishes (with this holder) once the stored state was read; the first
    // call starts the read.
    QFuture<QObject*> ready();
    bool isLoaded() const { return m_loaded; }
    const CoachTipState& state() const { return m_state; }
    const std::optional<QString>& currentTip() const { return m_current; }
    void setCurrentTip(std::optional<QString> id);
    // Takes the new state (and drops the waiting tip when asked) at once, tells
    // the listeners, then stores it.
    QCoro::Task<> replace(CoachTipState state, bool dropCurrentTip);
signals:
    void changed();

private:
    QCoro::Task<> load();
    PreferencesAccess& m_store;
    CoachTipState m_state;
    std::optional<QString> m_current;
    bool m_loaded = false;
    bool m_loading = false;
    QList<QPromise<QObject*>*> m_waiting;
};

// The two audio-balance keys.
struct AudioBalanceSettings {
    // An AudioBalanceSensitivity key; standard when absent or unknown.
    static constexpr TextPreference sensitivity{"audio_balance_sensitivity"};
    static constexpr BoolPreference autoScan{"audio_balance_auto_scan", true};
};

// The dialogue-loudness check's sensitivity (`audio_balance_sensitivity`,
// default standard).
class AudioBalanceSensitivityNotifier : public QObject {
    Q_OBJECT
public:
    explicit AudioBalanceSensitivityNotifier(PreferencesAccess& store, QObject* parent = nullptr);
    AudioBalanceSensitivity value() const { return m_value; }
    // Nothing for the current value; else the holder changes at once, then the
    // value is stored (a failure is logged and the holder keeps the new value).
    QCoro::Task<> set(AudioBalanceSensitivity value);
signals:
    void valueChanged(pel::AudioBalanceSensitivity value);

private:
    PreferencesAccess& m_store;
    AudioBalanceSensitivity m_value = AudioBalanceSensitivity::standard;
};

// Whether newly indexed files are measured after a scan (`audio_balance_auto_scan`,
// default on).
class AudioBalanceAutoScanNotifier : public QObject {
    Q_OBJECT
public:
    explicit AudioBalanceAutoScanNotifier(PreferencesAccess& store, QObject* parent = nullptr);
    bool value() const { return m_value; }
    QCoro::Task<> set(bool on);
signals:
    void valueChanged(bool on);

private:
    PreferencesAccess& m_store;
    bool m_value = true;
};

}  // namespace pel
