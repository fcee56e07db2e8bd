// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The small notices in the corner of the main window: the text of each event,
// the switches that silence them, and the one list the overlay shows (at most
// three, newest on top, the rest queued in order; a notice closes itself after
// five seconds unless it reports an error, and hovering holds its timer).

#include "core/json/Json.h"
#include "core/settings/PreferenceKey.h"
#include "core/types/PipelineEnums.h"
#include "security/notify/NotificationEnums.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pel {
class PreferencesAccess;
}

namespace pel::security {

struct InAppNotice {
    QString id;  // "n1", "n2", ... never reused within a run
    NotificationEvent event = NotificationEvent::renameBatchComplete;
    QString title;
    std::optional<QString> body;
    bool isError = false;
    bool operator==(const InAppNotice&) const = default;
};

struct InAppNoticeText {
    QString title;
    std::optional<QString> body;
    bool isError = false;
    bool operator==(const InAppNoticeText&) const = default;
};

inline constexpr BoolPreference kInAppNoticesEnabledKey{"in_app_notices_enabled"};
// Whether each event shows an in-app notice, by the event's name.
inline constexpr BoolPreferences kInAppNoticeSettings{"in_app_notice_"};
PreferenceKeyAt<bool> inAppNoticeSettingKey(NotificationEvent event);
bool eventNoticeDefault(NotificationEvent event);
// The switches with their defaults; an unreadable value counts as the default.
QCoro::Task<bool> isInAppNoticesEnabled(PreferencesAccess& preferences);
QCoro::Task<bool> isEventNoticeEnabled(PreferencesAccess& preferences, NotificationEvent event);

InAppNoticeText inAppNoticeText(NotificationEvent event, const Json& details);
InAppNoticeText storageHealthNoticeText(const Json& details);

// One-shot timers by notice id; tests give their own to run time by hand.
class NoticeTimers {
public:
    virtual ~NoticeTimers() = default;
    // Replaces a running timer of the same id.
    virtual void start(const QString& id, std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void cancel(const QString& id) = 0;
};
// Precise QTimers on the interface thread.
std::unique_ptr<NoticeTimers> makeQtNoticeTimers();

class InAppNoticeCenter : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxShown = 3;
    static constexpr std::chrono::milliseconds kAutoDismiss{5000};

    explicit InAppNoticeCenter(PreferencesAccess& preferences, std::unique_ptr<NoticeTimers> timers = {},
                               QObject* parent = nullptr);
    ~InAppNoticeCenter() override;

    // True when shown or queued, false when a switch silenced it.
    QCoro::Task<bool> post(NotificationEvent event, QString title, std::optional<QString> body, bool isError);
    void dismiss(const QString& id);
    void scheduleAutoDismiss(const InAppNotice& notice);
    void pauseAutoDismiss(const QString& id);
    void resumeAutoDismiss(const QString& id);
    // Removes every shown or queued notice that matches, refills the shown
    // list from the queue and tells the listeners once (when anything went).
    void removeMatching(const std::function<bool(const InAppNotice&)>& matches);

    const QList<InAppNotice>& shown() const { return m_shown; }
    const QList<InAppNotice>& queued() const { return m_queued; }

signals:
    void changed();

private:
    void showFromQueue();
    PreferencesAccess& m_preferences;
    std::unique_ptr<NoticeTimers> m_timers;
    QList<InAppNotice> m_shown;
    QList<InAppNotice> m_queued;
    qint64 m_counter = 0;
};

}  // namespace pel::security
