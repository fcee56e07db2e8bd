// SPDX-License-Identifier: GPL-3.0-or-later
// The child the kill tests end with SIGKILL:
//   write <video> <count>          writes that many subtitles beside the video
//   run <app folder> <video> <key>=<value>...   one generation run over the
//                                  database of that folder (its keyring entries given)
//   shift <app folder> <subtitle> <count> <key>=<value>...   that many offsets
//                                  of +1 s and -1 s in turn written into the subtitle
// Each finished step is told on standard output at once.

#include "database/access/AppDatabase.h"
#include "database/access/DbConnection.h"
#include "subtitles/generation/GeneratedSubtitleSaver.h"
#include "subtitles/timing/SubtitleOffsetWriter.h"
#include "tests/subtitles/output/OutputTestParts.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace pel;

namespace {

// Does one of three jobs, picked by the first argument, and reports progress on standard output so
// that a parent process can kill it at a known step. Writing is plain synchronous code, while
// shifting and running are coroutines that open the database of a given folder with a keyring
// filled from the command line. Reports go through one helper that flushes after each line,
// because output to a pipe is buffered and a line still in the buffer would be lost with the
// process.
void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// The config keeps the bare store pointer, so the store has to outlive the database. Both callers
// declare the store first, which destroys it last.
db::DatabaseOpenConfig configFor(const QString& appFolder, SecureStore* store)
{
    db::DatabaseOpenConfig config;
    config.locations = {QDir(appFolder).filePath(QStringLiteral("app")),
                        QDir(appFolder).filePath(QStringLiteral("docs")),
                        QDir(appFolder).filePath(QStringLiteral("old"))};
    config.store = store;
    return config;
}

// The parameters are taken by value so that the coroutine frame owns them across each suspension.
QCoro::Task<> shiftRepeatedly(QString appFolder, QString subtitle, int count, QHash<QString, QString> keys)
{
    outputtest::KeyringInMemory store;
    store.entries = keys;
    db::AppDatabase database(db::createLazyDatabaseConnection(configFor(appFolder, &store)));
    for (int n = 0; n < count; ++n) {
        SubtitleOffsetRequest request;
        request.result.subtitlePath = subtitle;
        // Starting with +1 keeps a run within one second of where it began: n = 0 moves the text
        // to +1 s, n = 1 brings it back to 0.
        request.result.suggestedOffset = n % 2 == 0 ? 1.0 : -1.0;
        request.result.confidence = 1.0;
        const SubtitleOffsetOutcome outcome = co_await applySubtitleOffset(database, nullptr, {}, request);
        // The outcome is printed as a number and not judged here; the line comes after the awaited
        // call, so it marks a finished attempt.
        say(QStringLiteral("applied %1 %2").arg(n).arg(int(outcome)));
    }
    database.close();
}

QCoro::Task<> runOnce(QString appFolder, QString video, QHash<QString, QString> keys)
{
    outputtest::KeyringInMemory store;
    store.entries = keys;
    db::AppDatabase database(db::createLazyDatabaseConnection(configFor(appFolder, &store)));
    outputtest::MadeUpAudio audio;
    // The engine counts through a pointer to this local, which lives in the coroutine frame until
    // the run below has been awaited.
    int calls = 0;
    SubtitleGenService service(database, audio, [&calls] {
        return std::make_unique<outputtest::CountingEngine>(&calls, QStringLiteral("Child"));
    });
    const SubtitleGenEventSink sink = [](const SubtitleGenEvent& e) {
        // The parent waits for "done N" before it kills, then expects part N among the stored
        // ones.
        if (e.kind == SubtitleGenEvent::Kind::chunkDone)
            say(QStringLiteral("done %1").arg(e.number));
        if (e.kind == SubtitleGenEvent::Kind::jobCompleted)
            say(QStringLiteral("completed"));
        return true;
    };
    // The empty job id starts a new job; the parent later passes the id of the job left open in
    // this same place.
    co_await service.run(video, 3, QStringLiteral("/m/model.bin"), outputtest::runProfile(), outputtest::runSettings(),
                         std::nullopt, sink);
    database.close();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QStringLiteral("write")) {
        const int count = args[3].toInt();
        // The write returns before its line is printed, so a line heard means a finished file. A
        // kill between the two leaves a finished file with no line.
        for (int n = 0; n < count; ++n)
            say(writeBesideVideoSync(args[2], QStringLiteral("en"), outputtest::subtitleText(n)));
        return 0;
    }
    if (args.size() >= 5 && args[1] == QStringLiteral("shift")) {
        QHash<QString, QString> keys;
        // Splits at the first '=' alone, so a value may hold more of them: "k=ab==" gives key "k"
        // and value "ab==".
        for (int i = 5; i < args.size(); ++i)
            keys.insert(args[i].section(QLatin1Char('='), 0, 0), args[i].section(QLatin1Char('='), 1));
        bool done = false;
        QCoro::connect(shiftRepeatedly(args[2], args[3], args[4].toInt(), keys), &app, [&done] {
            done = true;
            QCoreApplication::quit();
        });
        // The coroutine can finish before the event loop starts, and a quit() sent then has no
        // effect. Without this test exec() would wait forever.
        if (!done)
            app.exec();
        return 0;
    }
    if (args.size() >= 4 && args[1] == QStringLiteral("run")) {
        QHash<QString, QString> keys;
        for (int i = 4; i < args.size(); ++i)
            keys.insert(args[i].section(QLatin1Char('='), 0, 0), args[i].section(QLatin1Char('='), 1));
        // Same guard as in the shift branch: it records an end reached before exec().
        bool done = false;
        QCoro::connect(runOnce(args[2], args[3], keys), &app, [&done] {
            done = true;
            QCoreApplication::quit();
        });
        if (!done)
            app.exec();
        return 0;
    }
    // Reached for an unknown job name or too few arguments.
    return 2;
}
