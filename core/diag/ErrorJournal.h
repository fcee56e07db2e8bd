// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The short list of recent errors kept for support requests: the newest 50
// entries as a JSON list in the preference `pel_error_journal_v1`. Messages
// lose the query strings and user info of the addresses they quote.

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace pel {

class PreferencesAccess;

class ErrorJournal {
public:
    static inline const QString kSettingKey = QStringLiteral("pel_error_journal_v1");
    static constexpr int kMaxEntries = 50;

    explicit ErrorJournal(std::shared_ptr<PreferencesAccess> preferences, std::function<QDateTime()> nowUtc = {});

    // Entry: "ts", "source", "code" and "incident" when not empty, "message",
    // "where" when not empty. Its own failures are ignored.
    void append(const QString& message, const QString& source, const QString& code = {}, const QString& incident = {},
                const QString& where = {});

private:
    std::shared_ptr<PreferencesAccess> m_preferences;
    std::function<QDateTime()> m_now;
};

}  // namespace pel
