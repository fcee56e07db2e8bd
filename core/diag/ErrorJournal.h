// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The short list of recent errors kept for support requests: the newest 50
// entries as a JSON list in the preference `pel_error_journal_v1`. Messages
// lose the query strings and user info of the addresses they quote, their
// control characters and their file paths.

#include "core/json/Json.h"
#include "core/settings/PreferenceKey.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace pel {

class PreferencesAccess;

class ErrorJournal {
public:
    static constexpr TextPreference kSettingKey{"pel_error_journal_v1"};
    static constexpr int kMaxEntries = 50;

    explicit ErrorJournal(std::shared_ptr<PreferencesAccess> preferences, std::function<QDateTime()> nowUtc = {});

    // Entry: "ts", "source", "code" and "incident" when not empty, "message",
    // "where" when not empty. Its own failures are ignored.
    void append(const QString& message, const QString& source, const QString& code = {}, const QString& incident = {},
                const QString& where = {});

    // The stored entries, oldest first; anything unreadable reads as none.
    static QList<Json> read(const PreferencesAccess* preferences);

private:
    std::shared_ptr<PreferencesAccess> m_preferences;
    std::function<QDateTime()> m_now;
};

// A message as the journal keeps it: no controls or invisible marks, file
// paths as "<path>", at most 300 characters.
QString journalMessageScrub(const QString& message);

// The first three of the program's own source locations in a stack trace
// ("jobs/backup/X.cpp:12 < ..."), innermost first; none when it names none.
std::optional<QString> formatStackWhere(const std::optional<QString>& trace);

// "connection", "insecure", "serverError" or "unexpected".
QString errorKindName(const std::exception_ptr& error);

// A failed user action: "<what>: <error>", source "action", the error's kind
// as the code and where it was raised. Does nothing without a journal.
void recordActionError(ErrorJournal* journal, const QString& what, const std::exception_ptr& error,
                       const std::optional<QString>& trace = std::nullopt);

}  // namespace pel
