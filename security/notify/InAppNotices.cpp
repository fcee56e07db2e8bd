// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/notify/InAppNotices.h"

#include "core/settings/PreferencesAccess.h"
#include "security/notify/NotificationText.h"

#include <QTimer>

#include <map>

namespace pel::security {

namespace in_app_notices {

std::optional<QString> textOf(const Json& details, const char* key)
{
    if (!details.is_object())
        return std::nullopt;
    const auto it = details.find(key);
    if (it == details.end() || it->is_null())
        return std::nullopt;
    return detailValueText(*it);
}

std::optional<QString> lastSegment(const Json& details, const char* key)
{
    const std::optional<QString> text = textOf(details, key);
    if (!text || text->isEmpty())
        return std::nullopt;
    const qsizetype cut = std::max(text->lastIndexOf(u'/'), text->lastIndexOf(u'\\'));
    const QString segment = text->mid(cut + 1);
    // A path ending in a separator has no name to show.
    if (segment.isEmpty())
        return std::nullopt;
    return segment;
}

std::optional<qint64> integerOf(const Json& details, const char* key)
{
    if (!details.is_object())
        return std::nullopt;
    const auto it = details.find(key);
    if (it == details.end() || !it->is_number_integer())
        return std::nullopt;
    return jsonInteger(*it);
}

QString plural(qint64 n, const QString& noun)
{
    return QString::number(n) + u' ' + noun + (n == 1 ? QString() : QStringLiteral("s"));
}

std::optional<QString> countOf(const Json& details, const char* key)
{
    const std::optional<qint64> n = integerOf(details, key);
    if (!n)
        return std::nullopt;
    return plural(*n, QStringLiteral("file"));
}

QStringList textsOf(const Json& details, const char* key)
{
    QStringList out;
    if (!details.is_object())
        return out;
    const auto it = details.find(key);
    if (it == details.end() || !it->is_array())
        return out;
    for (const Json& item : *it)
        out << detailValueText(item);
    return out;
}

class QtNoticeTimers final : public NoticeTimers {
public:
    void start(const QString& id, std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        cancel(id);
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, id, fire = std::move(fire)] {
            // The timer goes before the callback runs, which may start another.
            std::unique_ptr<QTimer> done = std::move(m_timers[id]);
            m_timers.erase(id);
            done.release()->deleteLater();
            fire();
        });
        timer->start(delay);
        m_timers[id] = std::move(timer);
    }
    void cancel(const QString& id) override { m_timers.erase(id); }

private:
    std::map<QString, std::unique_ptr<QTimer>> m_timers;
};

}  // namespace in_app_notices

std::unique_ptr<NoticeTimers> makeQtNoticeTimers()
{
    return std::make_unique<in_app_notices::QtNoticeTimers>();
}

PreferenceKeyAt<bool> inAppNoticeSettingKey(NotificationEvent event)
{
    return kInAppNoticeSettings.at(enumName(event));
}

bool eventNoticeDefault(NotificationEvent event)
{
    return event != NotificationEvent::bingeDetected && event != NotificationEvent::storageTierThreshold;
}

QCoro::Task<bool> isInAppNoticesEnabled(PreferencesAccess& preferences)
{
    std::optional<bool> on;
    try {
        on = kInAppNoticesEnabledKey.stored(preferences);
    } catch (...) {
    }
    co_return on.value_or(true);
}

QCoro::Task<bool> isEventNoticeEnabled(PreferencesAccess& preferences, NotificationEvent event)
{
    std::optional<bool> on;
    try {
        on = inAppNoticeSettingKey(event).stored(preferences);
    } catch (...) {
    }
    co_return on.value_or(eventNoticeDefault(event));
}

InAppNoticeText storageHealthNoticeText(const Json& details)
{
    const bool back = in_app_notices::textOf(details, "state") == QStringLiteral("back");
    const QStringList folders = in_app_notices::textsOf(details, "folders");
    const QStringList reasons = in_app_notices::textsOf(details, "reasons");
    const qsizetype n = folders.size();
    QString list;
    if (n > 3)
        list = folders.mid(0, 3).join(QStringLiteral(", ")) + QStringLiteral(" and ") + QString::number(n - 3) +
               QStringLiteral(" more");
    else
        list = folders.join(QStringLiteral(", "));
    if (back) {
        if (n == 1)
            return {folders[0] + QStringLiteral(" is back"), QStringLiteral("PEL can reach it again."), false};
        return {QString::number(n) + QStringLiteral(" folders are back"), list, false};
    }
    if (n == 1) {
        std::optional<QString> body;
        if (!reasons.isEmpty())
            body = reasons[0] + u'.';
        return {QStringLiteral("Can't reach ") + folders[0], body, true};
    }
    return {QString::number(n) + QStringLiteral(" folders can't be reached"), list, true};
}

InAppNoticeText inAppNoticeText(NotificationEvent event, const Json& d)
{
    using E = NotificationEvent;
    switch (event) {
        case E::renameBatchComplete:
            return {QStringLiteral("Rename batch finished"), in_app_notices::countOf(d, "count"), false};
        case E::renameError: {
            std::optional<QString> body = in_app_notices::lastSegment(d, "file");
            if (!body)
                body = in_app_notices::textOf(d, "error");
            return {QStringLiteral("Rename failed"), body, true};
        }
        case E::enrichmentFailed:
            return {QStringLiteral("Lookup failed"), in_app_notices::lastSegment(d, "file"), true};
        case E::watchfolderStarted:
            return {QStringLiteral("Watch folder started"), in_app_notices::lastSegment(d, "folder"), false};
        case E::watchfolderComplete:
            return {QStringLiteral("Watch folder finished"), in_app_notices::countOf(d, "count"), false};
        case E::storageTierThreshold:
            return {QStringLiteral("Storage threshold reached"), in_app_notices::lastSegment(d, "tier"), false};
        case E::integrityFlagged: {
            // The integrity scan sends "flagged"; an older "count" still reads.
            std::optional<QString> body = in_app_notices::countOf(d, "flagged");
            if (!body)
                body = in_app_notices::countOf(d, "count");
            return {QStringLiteral("Integrity check flagged files"), body, true};
        }
        case E::duplicateDetected: {
            std::optional<QString> body;
            const std::optional<qint64> n = in_app_notices::integerOf(d, "newSinceLastScan");
            if (n && *n > 0)
                body = in_app_notices::plural(*n, QStringLiteral("new group")) + QStringLiteral(" of duplicates");
            return {QStringLiteral("Duplicates found"), body, false};
        }
        case E::libraryScanComplete: {
            QStringList pieces;
            if (const std::optional<qint64> n = in_app_notices::integerOf(d, "found"))
                pieces << in_app_notices::plural(*n, QStringLiteral("new item"));
            if (const std::optional<QString> root = in_app_notices::lastSegment(d, "root"))
                pieces << QStringLiteral("in ") + *root;
            QString body = pieces.join(u' ');
            // Files the scan left out wait for the user to rename them; the notice says where they are listed.
            if (const std::optional<qint64> skipped = in_app_notices::integerOf(d, "skipped"); skipped && *skipped > 0)
                body += (body.isEmpty() ? QString() : QStringLiteral("; ")) +
                        in_app_notices::plural(*skipped, QStringLiteral("file")) +
                        QStringLiteral(" left out: not valid UTF-8 names. See Cleanup → Unreadable files.");
            return {QStringLiteral("Library scan finished"), body, false};
        }
        case E::bingeDetected: return {QStringLiteral("Binge detected"), in_app_notices::lastSegment(d, "show"), false};
        case E::modelDownloadComplete:
            return {QStringLiteral("Model download finished"), in_app_notices::lastSegment(d, "model"), false};
        case E::subtitleGenerationComplete:
            return {QStringLiteral("Subtitle generation finished"), in_app_notices::lastSegment(d, "file"), false};
        case E::transcodeComplete: {
            const bool surgery = in_app_notices::textOf(d, "kind") == QStringLiteral("trackSurgery");
            return {surgery ? QStringLiteral("Dazev Avezizi finished") : QStringLiteral("Transcode finished"),
                    in_app_notices::lastSegment(d, "file"), false};
        }
        case E::backgroundJobFinished: {
            const std::optional<QString> error = in_app_notices::textOf(d, "error");
            return {in_app_notices::textOf(d, "title").value_or(QStringLiteral("Background job finished")),
                    error ? error : in_app_notices::textOf(d, "summary").value_or(QString()), error.has_value()};
        }
        case E::storageUnreachable: return storageHealthNoticeText(d);
    }
    return {enumLabel(event), std::nullopt, false};
}

InAppNoticeCenter::InAppNoticeCenter(PreferencesAccess& preferences, std::unique_ptr<NoticeTimers> timers,
                                     QObject* parent)
    : QObject(parent), m_preferences(preferences), m_timers(timers ? std::move(timers) : makeQtNoticeTimers())
{}

InAppNoticeCenter::~InAppNoticeCenter() = default;

QCoro::Task<bool> InAppNoticeCenter::post(NotificationEvent event, QString title, std::optional<QString> body,
                                          bool isError)
{
    if (!co_await isInAppNoticesEnabled(m_preferences))
        co_return false;
    if (!co_await isEventNoticeEnabled(m_preferences, event))
        co_return false;
    InAppNotice notice{QStringLiteral("n") + QString::number(++m_counter), event, title, body, isError};
    if (m_shown.size() < kMaxShown) {
        m_shown.prepend(notice);
        if (!notice.isError)
            scheduleAutoDismiss(notice);
    } else {
        m_queued.append(notice);
    }
    emit changed();
    co_return true;
}

void InAppNoticeCenter::scheduleAutoDismiss(const InAppNotice& notice)
{
    const QString id = notice.id;
    m_timers->start(id, kAutoDismiss, [this, id] { dismiss(id); });
}

void InAppNoticeCenter::dismiss(const QString& id)
{
    m_timers->cancel(id);
    const qsizetype removed = m_shown.removeIf([&id](const InAppNotice& n) { return n.id == id; });
    if (removed == 0)
        return;
    if (!m_queued.isEmpty()) {
        const InAppNotice next = m_queued.takeFirst();
        m_shown.prepend(next);
        if (!next.isError)
            scheduleAutoDismiss(next);
    }
    emit changed();
}

void InAppNoticeCenter::pauseAutoDismiss(const QString& id)
{
    m_timers->cancel(id);
}

void InAppNoticeCenter::resumeAutoDismiss(const QString& id)
{
    for (const InAppNotice& n : std::as_const(m_shown)) {
        if (n.id == id && !n.isError) {
            scheduleAutoDismiss(n);
            return;
        }
    }
}

void InAppNoticeCenter::showFromQueue()
{
    while (m_shown.size() < kMaxShown && !m_queued.isEmpty()) {
        const InAppNotice next = m_queued.takeFirst();
        m_shown.prepend(next);
        if (!next.isError)
            scheduleAutoDismiss(next);
    }
}

void InAppNoticeCenter::removeMatching(const std::function<bool(const InAppNotice&)>& matches)
{
    qsizetype removed = 0;
    for (const InAppNotice& n : std::as_const(m_shown)) {
        if (matches(n))
            m_timers->cancel(n.id);
    }
    removed += m_shown.removeIf(matches);
    removed += m_queued.removeIf(matches);
    if (removed == 0)
        return;
    showFromQueue();
    emit changed();
}

}  // namespace pel::security
