// SPDX-License-Identifier: GPL-3.0-or-later
// The child the kill tests end with SIGKILL:
//   write <video> <count>          writes that many subtitles beside the video
//   run <app folder> <video> <key>=<value>...   one generation run over the
//                                  database of that folder (its keyring entries given)
// Each finished step is told on standard output at once.

#include "database/access/AppDatabase.h"
#include "database/access/DbConnection.h"
#include "subtitles/generation/GeneratedSubtitleSaver.h"
#include "tests/subtitles/output/OutputTestParts.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace pel;

namespace {

void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

QCoro::Task<> runOnce(QString appFolder, QString video, QHash<QString, QString> keys)
{
    outputtest::KeyringInMemory store;
    store.entries = keys;
    db::DatabaseOpenConfig config;
    config.locations = {QDir(appFolder).filePath(QStringLiteral("app")), QDir(appFolder).filePath(QStringLiteral("docs")),
                        QDir(appFolder).filePath(QStringLiteral("old"))};
    config.store = &store;
    db::AppDatabase database(db::createLazyDatabaseConnection(config));
    outputtest::MadeUpAudio audio;
    int calls = 0;
    SubtitleGenService service(database, audio, [&calls] { return std::make_unique<outputtest::CountingEngine>(&calls, QStringLiteral("Child")); });
    const SubtitleGenEventSink sink = [](const SubtitleGenEvent& e) {
        if (e.kind == SubtitleGenEvent::Kind::chunkDone)
            say(QStringLiteral("done %1").arg(e.number));
        if (e.kind == SubtitleGenEvent::Kind::jobCompleted)
            say(QStringLiteral("completed"));
        return true;
    };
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
        for (int n = 0; n < count; ++n)
            say(writeBesideVideoSync(args[2], QStringLiteral("en"), outputtest::subtitleText(n)));
        return 0;
    }
    if (args.size() >= 4 && args[1] == QStringLiteral("run")) {
        QHash<QString, QString> keys;
        for (int i = 4; i < args.size(); ++i)
            keys.insert(args[i].section(QLatin1Char('='), 0, 0), args[i].section(QLatin1Char('='), 1));
        bool done = false;
        QCoro::connect(runOnce(args[2], args[3], keys), &app, [&done] { done = true; QCoreApplication::quit(); });
        if (!done)
            app.exec();
        return 0;
    }
    return 2;
}
