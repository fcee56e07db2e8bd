// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings/PreferenceKey.h"
#include "core/settings/SetupSettings.h"

// Where the app lock keeps its values: secure store keys, then preference keys.

namespace pel::security::keys {

inline constexpr const char* pinHash = "app_pin_hash";
inline constexpr const char* pinSalt = "app_pin_salt";
inline constexpr const char* passwordHash = "app_password_hash";
inline constexpr const char* passwordSalt = "app_password_salt";
inline constexpr const char* batchFailures = "pin_lock_failures";
inline constexpr const char* cooldownBatches = "pin_lock_cooldown_batches";
inline constexpr const char* cooldownEndMs = "pin_lock_cooldown_end_ms";
inline constexpr const char* totalFailures = "pin_total_failures";
inline constexpr const char* lockoutBaseSeconds = "pin_lockout_base_seconds";
inline constexpr const char* eraseAfter = "pin_erase_after";
inline constexpr const char* requirePinForDelete = "require_pin_for_delete";
inline constexpr const char* requirePinForAdmin = "require_pin_for_admin";

inline constexpr BoolPreference pinLockEnabled{"pin_lock_enabled"};
inline constexpr BoolPreference passwordLockEnabled{"password_lock_enabled"};
inline constexpr IntPreference pinLength{"pin_length"};
inline constexpr IntPreference sessionTimeoutMinutes{"pin_session_timeout_minutes"};
inline constexpr BoolPreference lockOnMinimize{"lock_on_minimize"};
inline constexpr IntPreference lockOnMinimizeDelaySeconds{"lock_on_minimize_delay_seconds"};
inline constexpr BoolPreference biometricLockEnabled{"biometric_lock_enabled"};
inline constexpr const char* erasedAfterWrongAttempts = SetupSettings::erasedAfterWrongAttempts.spelling();

}  // namespace pel::security::keys
