// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A player session over fake players, a real job gate and a clock the test
// moves by hand.

#include "core/work/BackgroundJobGate.h"
#include "media/player/PlayerSession.h"
#include "media/player/PlayingSurfaces.h"
#include "tests/media/FakePlayer.h"
#include "tests/support/ManualWatchClock.h"

#include <QCoreApplication>

#include <chrono>

namespace pel {
// The subtitle core's shifter, which the composition root hands to the player.
// Declared here: its header brings enumerations that clash with the player's
// under these tests' using-directives.
QByteArray shiftSubtitleBytes(const QByteArray& bytes, const QString& format, double offsetSeconds);

}  // namespace pel

namespace pel::test {

using namespace std::chrono_literals;

struct PlayerRig {
    BackgroundJobGate gate;
    player::PlayingSurfaces playing{gate};
    std::shared_ptr<ManualWatchClock> clock = std::make_shared<ManualWatchClock>();
    player::PelPlayerController controller;
    QList<FakePlayer*> players;
    QStringList missing;
    QList<player::SubtitleCandidate> sidecars;
    std::unique_ptr<player::PlayerSession> session;

    player::PlayerEnvironment environment()
    {
        player::PlayerEnvironment env(shiftSubtitleBytes);
        env.makePlayer = [this]() {
            auto p = std::make_unique<FakePlayer>();
            players << p.get();
            return std::unique_ptr<player::PlayerBackend>(std::move(p));
        };
        env.playing = &playing;
        env.clock = clock;
        const QStringList gone = missing;
        env.isMissing = [gone](const QString& path) { return gone.contains(path); };
        const auto subs = sidecars;
        env.listSubtitles = [subs](const QString&) { return subs; };
        return env;
    }

    player::PlayerSession& open(QList<player::PlayerSource> sources, bool autoplay = false, bool autoSubtitles = false,
                                bool withController = true)
    {
        player::PlayerSessionOptions options;
        options.sources = std::move(sources);
        if (withController)
            options.controller = &controller;
        options.autoplay = autoplay;
        options.autoSubtitles = autoSubtitles;
        session = std::make_unique<player::PlayerSession>(environment(), options);
        session->open();
        settle();
        for (FakePlayer* p : players)
            p->take();
        return *session;
    }

    player::PlayerSession& openPair(qint64 lengthMs = 60000)
    {
        open({source(QStringLiteral("/m/a.mkv")), source(QStringLiteral("/m/b.mkv"))});
        A().reportDuration(lengthMs);
        B().reportDuration(lengthMs);
        return *session;
    }

    static player::PlayerSource source(const QString& path)
    {
        player::PlayerSource s;
        s.path = path;
        return s;
    }

    FakePlayer& A() { return *players[0]; }
    FakePlayer& B() { return *players[1]; }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Moves the clock in small steps, letting the event loop run between.
    void advance(std::chrono::milliseconds by, std::chrono::milliseconds step = 10ms)
    {
        for (auto done = 0ms; done < by; done += step) {
            clock->advance(std::min(step, by - done));
            settle();
        }
    }

    // Runs the task to its end, moving the clock while it waits; rethrows its failure.
    void drive(QCoro::Task<> task, std::chrono::milliseconds budget = 5000ms)
    {
        bool done = false;
        std::exception_ptr failure;
        auto body = [&]() -> QCoro::Task<> {
            try {
                co_await task;
            } catch (...) {
                failure = std::current_exception();
            }
            done = true;
        };
        auto running = body();
        settle();
        for (auto spent = 0ms; !done && spent < budget; spent += 10ms)
            advance(10ms);
        if (!done)
            throw std::runtime_error("task did not finish");
        if (failure)
            std::rethrow_exception(failure);
    }
};

}  // namespace pel::test
