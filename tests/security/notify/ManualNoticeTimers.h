// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "security/notify/InAppNotices.h"

#include <map>

namespace pel::security_test {

// Timers that run only when a test says so.
class ManualNoticeTimers final : public security::NoticeTimers {
public:
    struct Running {
        std::chrono::milliseconds delay;
        std::function<void()> fire;
    };
    explicit ManualNoticeTimers(std::map<QString, Running>* out) : m_running(out) {}
    void start(const QString& id, std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        (*m_running)[id] = Running{delay, std::move(fire)};
        ++starts;
    }
    void cancel(const QString& id) override { m_running->erase(id); }
    int starts = 0;

private:
    std::map<QString, Running>* m_running;
};

// Holds the running timers of one center; fire() runs one as if its time ran out.
struct TimerBoard {
    std::map<QString, ManualNoticeTimers::Running> running;
    std::unique_ptr<security::NoticeTimers> make() { return std::make_unique<ManualNoticeTimers>(&running); }
    bool isRunning(const QString& id) const { return running.count(id) > 0; }
    void fire(const QString& id)
    {
        auto it = running.find(id);
        if (it == running.end())
            return;
        auto fn = it->second.fire;
        running.erase(it);
        fn();
    }
};

}  // namespace pel::security_test
