// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the program in the speech tests. With the probe switch it
// runs the probe as the entry point does; otherwise it loads one model the
// way the inference worker does, guard included, so a load may kill it:
//   pel_speech_child <app data folder> <library folder> <model path>
// prints the backend it loaded on and exits 0, or prints the failure and exits 1.
#include "app/probe/SpeechProbe.h"
#include "subtitles/engine/BackendGuard.h"
#include "subtitles/engine/SpeechEngine.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    const int code = pel::runSpeechProbe(argc, argv);
    if (code != pel::kNotProbeMode)
        return code;
    if (argc != 4)
        return 64;
    QCoreApplication app(argc, argv);
    const QString appData = QString::fromLocal8Bit(argv[1]);
    pel::WhisperEngine::Options options;
    if (const auto guardPath = pel::prepareGuardFile(appData, {}))
        options.guard.emplace(*guardPath, QString());
    options.libraryFolder = QString::fromLocal8Bit(argv[2]);
    options.processFingerprint = QStringLiteral("0123456789abcdef");
    pel::WhisperEngine engine(options);
    try {
        engine.load(QString::fromLocal8Bit(argv[3]));
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
    std::printf("%s\n", pel::speechBackendName(*engine.backend()).toUtf8().constData());
    return 0;
}
