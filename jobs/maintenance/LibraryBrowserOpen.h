// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The upkeep started when the library browser opens: the media-server health
// check, repeated while the browser is shown, and the browser's passes handed
// to the background job gate in a fixed order, each under its label. Nothing
// waits for the passes; a failure ends as an uncaught background error.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <functional>

class QTimer;

namespace pel {

class BackgroundJobGate;

enum class CleanupNoticeKind { ExpiredOriginals, SubtitleBackups, OrphanSubtitles, OtherLanguageSubtitles };

// The steps of the clean-up run when the browser opens, each giving the
// number of files it removed; all four are required.
struct OpenTimeCleanupSteps {
    std::function<QCoro::Task<int>()> removeExpiredOriginals;
    std::function<QCoro::Task<int>()> removeSubtitleBackups;
    std::function<QCoro::Task<int>()> trashOrphanSubtitles;
    std::function<QCoro::Task<int>()> trashOtherLanguageSubtitles;
    // The audit entry "auto_cleanup" with the count and the reason
    // "retention_policy"; none: not recorded.
    std::function<QCoro::Task<>(int count)> auditExpiredOriginals;
};

// The browser as the clean-up sees it.
struct BrowserPresence {
    std::function<bool()> stillShown;
    std::function<void(CleanupNoticeKind kind, int count)> notice;  // none: no notices
};

// Runs the steps in turn; each count above zero, while the browser is still
// shown, gets its notice (the expired originals their audit entry first).
QCoro::Task<> runOpenTimeCleanup(OpenTimeCleanupSteps steps, BrowserPresence browser);

// Per-file failures of the clean-up, one line each: "<file name>: <error>".
class CleanupFailures {
public:
    void add(const QString& fileName, const QString& error);
    const QStringList& lines() const { return m_lines; }
    bool isEmpty() const { return m_lines.isEmpty(); }

private:
    QStringList m_lines;
};

// What the browser's opening starts; every pass is required.
struct LibraryBrowserOpenServices {
    // The gate every pass is handed to.
    explicit LibraryBrowserOpenServices(BackgroundJobGate& passGate) : gate(passGate) {}

    BackgroundJobGate& gate;
    std::function<void()> offerCoachTips;  // the "libraryOpened" tips; none: no tips
    std::function<QCoro::Task<>()> refreshServerHealth;
    std::function<QCoro::Task<>()> scheduledPurge;
    std::function<QCoro::Task<>()> statsSnapshot;
    std::function<QCoro::Task<>()> integrityScan;
    std::function<QCoro::Task<int>()> dedupePaths;
    std::function<QCoro::Task<int>()> titleBackfill;
    std::function<QCoro::Task<int>()> dateBackfill;
    std::function<QCoro::Task<int>()> hashBackfill;
    std::function<QCoro::Task<bool>()> autoSmartPurge;
    OpenTimeCleanupSteps cleanup;
    // Where a pass's failure ends up.
    std::function<void(const QString& label, const QString& error)> uncaughtError;
    std::chrono::milliseconds startDelay{800};
    std::chrono::milliseconds healthInterval{std::chrono::minutes(5)};
};

// The gate labels of the passes, in the order they are handed to the gate.
const QStringList& libraryBrowserOpenLabels();

// One per opened browser, owned by it: its timers go with it.
class LibraryBrowserOpen : public QObject {
    Q_OBJECT
public:
    LibraryBrowserOpen(LibraryBrowserOpenServices services, BrowserPresence browser, QObject* parent = nullptr);

    // After the browser's first frame: the tips and the health timer at once,
    // the health check and the passes after the start delay, each only while
    // the browser is still shown.
    void onLibraryBrowserOpened();
    bool passesStarted() const { return m_started; }

private:
    bool shown() const;
    void startPasses();
    void refreshHealth();
    void hand(const QString& label, std::function<QCoro::Task<>()> pass);

    LibraryBrowserOpenServices m_services;
    BrowserPresence m_browser;
    QTimer* m_health = nullptr;
    bool m_started = false;
};

}  // namespace pel
