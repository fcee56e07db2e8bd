// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/guard/PathAccessGuard.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/SettingsPieces.h"
#include "naming/sortbay/SortbayListActions.h"
#include "naming/sortbay/SortbayQueue.h"
#include "naming/sortbay/ui/SortbayScreen.h"
#include "tests/naming/run/RunWorld.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/naming/sortbay/FakeMetadataLookups.h"
#include "tests/naming/sortbay/NoContentAnalysis.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest/QTest>

#include <deque>

namespace pel::sortbay_test {

using namespace pel::sortbay;
using pel::test::await;

// Lets what the screen posted run, without waiting on time.
inline void settle()
{
    test::drainPendingWork();
}

// Runs the event loop until `done` holds, for at most `ms` on a loaded machine.
template <class F>
bool settleUntil(F done, int ms = 10000)
{
    return QTest::qWaitFor(done, ms);
}

// Answers the modal dialogs the screen opens, in order, by title.
class DialogAnswers : public QObject {
public:
    enum Answer { Primary, Close };
    DialogAnswers()
    {
        connect(&m_timer, &QTimer::timeout, this, &DialogAnswers::poll);
        m_timer.start(10);
    }
    void expect(const QString& title, Answer answer, std::function<void(ContentDialog*)> look = {})
    {
        m_queue.push_back({title, answer, std::move(look)});
    }
    QStringList seen;
    bool done() const { return m_queue.empty(); }

private:
    struct Step {
        QString title;
        Answer answer;
        std::function<void(ContentDialog*)> look;
    };
    void poll()
    {
        if (m_queue.empty())
            return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<ContentDialog*>(w);
            if (!d || !d->isVisible() || d->title() != m_queue.front().title)
                continue;
            Step step = m_queue.front();
            m_queue.pop_front();
            seen.append(d->title());
            if (step.look)
                step.look(d);
            (step.answer == Primary ? d->primaryButton() : d->closeButton())->click();
            return;
        }
    }
    QTimer m_timer;
    std::deque<Step> m_queue;
};

struct RecordingPlayer final : SortbayPlayer {
    std::optional<QString> answer;
    QList<std::pair<ComparedFile, ComparedFile>> compares;
    QList<bool> offers;
    int previews = 0;
    QCoro::Task<std::optional<QString>> compare(QWidget*, ComparedFile a, ComparedFile b, bool offerDelete) override
    {
        compares.append({a, b});
        offers.append(offerDelete);
        const std::optional<QString> given = answer;  // a member returned as is would be moved out
        co_return given;
    }
    QCoro::Task<> preview(QWidget*, ComparedFile) override
    {
        ++previews;
        co_return;
    }
};

// Where the screen leads, recorded; the Pipelines panel is a stand-in page
// with its way back.
struct RecordingExits final : SortbayScreenExits {
    int trackRecordOpens = 0;
    QList<std::optional<SettingsCategory>> settingsOpens;
    std::optional<EpisodePick> episode;  // the picker's answer
    QList<qint64> pickedFor;
    void openTrackRecord() override { ++trackRecordOpens; }
    void openSettings(std::optional<SettingsCategory> category) override { settingsOpens.append(category); }
    QCoro::Task<std::optional<EpisodePick>> pickEpisode(QWidget*, db::MediaItem item) override
    {
        pickedFor.append(item.id);
        const std::optional<EpisodePick> given = episode;
        co_return given;
    }
    int pipelinesViewsMade = 0;
    QWidget* pipelinesView(std::function<void()> back) override
    {
        ++pipelinesViewsMade;
        auto* leave = new KitButton(QStringLiteral("Back to Smart renaming"));
        QObject::connect(leave, &QPushButton::clicked, leave, std::move(back));
        return new EmptyStateView(QStringLiteral("refresh"), QStringLiteral("Pipelines"),
                                  QStringLiteral("The Pipelines panel opens here."), leave);
    }
};

struct Authorizer final : DeletionAuthorizer {
    bool allow = true;
    QStringList prompts;
    QCoro::Task<bool> authorizeDeletion(QWidget*, QString prompt) override
    {
        prompts.append(prompt);
        const bool given = allow;
        co_return given;
    }
};

// The screens under test show rows as the queue left them; nothing identifies videos here.
struct FailingAnalyser final : QueueItemAnalyser {
    QCoro::Task<> analyseMediaItem(db::MediaItem&, std::function<void(const QString&)>) override
    {
        throw PelError(QStringLiteral("videos are not identified here"));
        co_return;
    }
    void rememberIdentifiedShow(const db::MediaItem&) override {}
};

struct SilentNotifications final : NotificationSink {
    QCoro::Task<> notify(QString, QVariantMap) override { co_return; }
};

// A screen over a real database and rename run in a temporary folder.
struct ScreenWorld : runtest::World {
    SortbayState state;
    PathAccessGuard guard;
    FailingAnalyser analyser;
    test::NoContentAnalysis noContent;
    test::FakeMetadataLookups lookups;
    NeverInPlace placement;
    SilentNotifications silent;
    std::unique_ptr<SortbayQueue> queue;
    runtest::TrashThatRefuses trash{prefs};
    std::unique_ptr<SortbayListActions> actions;
    RecordingPlayer player;
    Authorizer authorizer;
    RecordingExits exits;
    std::function<QWidget*(QString path)> trackList;
    VersionConflictLinks quality;
    std::function<QCoro::Task<bool>()> chosenNamesReadable;

    ScreenWorld()
    {
        guard.setRootsSource(std::make_shared<test::FixedAllowedRoots>(QStringList{library}));
        await(guard.loadAllowedRoots());
        queue = std::make_unique<SortbayQueue>(*database, guard, analyser, noContent, lookups, placement, silent);
        SortbayActionServices s;
        s.database = database.get();
        s.state = &state;
        s.audit = &audit;
        s.guard = &guard;
        actions = std::make_unique<SortbayListActions>(s, trash);
    }

    // The enrichment a test's intake started ends before the queue goes: its
    // frames wait on the event loop, which nothing turns after the test, and
    // would be left unreachable.
    ~ScreenWorld()
    {
        if (queue)
            (void)QTest::qWaitFor([this] { return !queue->isBusy() && !queue->enrichmentRunning(); }, 30000);
    }

    SortbayScreenLinks links()
    {
        SortbayScreenLinks l;
        l.state = &state;
        l.actions = actions.get();
        l.queue = queue.get();
        l.run = service.get();
        l.preferences = &prefs;
        l.trackList = trackList;
        l.quality = quality;
        l.chosenNamesReadable = chosenNamesReadable;
        return l;
    }
    void reload() { state.setQueueRows(await(readQueueRows(*database))); }
};

}  // namespace pel::sortbay_test
