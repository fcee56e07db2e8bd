// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The notices a user closed, remembered under one preferences key so they
// stay closed: the newest 20 ids, each 1 to 80 characters.

#include <QObject>
#include <QString>
#include <QStringList>

namespace pel {

class PreferencesAccess;

inline constexpr const char* kDismissedAnnouncementsKey = "pel_dismissed_announcements";
inline constexpr const char* kDismissedStatusNoticesKey = "pel_status_dismissed_notices";

class DismissedNoticeList : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxIds = 20;
    static constexpr int kMaxIdLength = 80;

    // Reads the stored ids at once.
    DismissedNoticeList(PreferencesAccess& preferences, QString key, QObject* parent = nullptr);

    bool isDismissed(const QString& id) const { return m_ids.contains(id); }
    // Oldest first.
    const QStringList& ids() const { return m_ids; }
    // Remembers the id; a failed write is only logged, the id stays closed
    // until the program ends.
    void dismiss(const QString& id);

signals:
    void changed();

private:
    PreferencesAccess& m_preferences;
    QString m_key;
    QStringList m_ids;
};

}  // namespace pel
