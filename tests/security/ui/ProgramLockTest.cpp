// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/secure/SecureStore.h"
#include "core/settings/PreferencesAccess.h"
#include "security/lock/PinService.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>

#include <signal.h>
#include <unistd.h>

using namespace pel;
using namespace pel::security;
using pel::test::await;

// With a PIN in a private keyring, the real program opens on the lock screen.
TEST(LockEngageTest, TheRealProgramOpensOnTheLockScreen)
{
    test::TempDir home;
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PEL_IN_TEST_SESSION"));
    env.insert(QStringLiteral("PEL_TEST_LOCK_HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    // Its own process group: the program runs under a shell and a bus session,
    // and ending only the outer shell would leave it running after the test.
    app.setChildProcessModifier([] { ::setpgid(0, 0); });
    // One private session for both steps: the PIN is set, then the program starts.
    const QString script = QStringLiteral(
        "set -e; export HOME=\"$PEL_TEST_LOCK_HOME\" XDG_DATA_HOME=\"$PEL_TEST_LOCK_HOME/data\" "
        "XDG_CONFIG_HOME=\"$PEL_TEST_LOCK_HOME/config\"; "
        "\"$0\" --gtest_filter=LockProgramChild.SetsAPin; exec \"$1\"");
    app.start(QStringLiteral("bash"),
              {QStringLiteral(PEL_SOURCE_DIR "/scripts/with-test-session.sh"), QStringLiteral("bash"),
               QStringLiteral("-c"), script, QCoreApplication::applicationFilePath(), QStringLiteral(PEL_APP_BINARY)});
    ASSERT_TRUE(app.waitForStarted(10000));
    QByteArray out;
    const QByteArray marker = "LockScreen: the app is locked";
    for (int i = 0; i < 600 && !out.contains(marker) && app.state() == QProcess::Running; ++i) {
        app.waitForReadyRead(100);
        out += app.readAll();
    }
    const pid_t group = pid_t(app.processId());
    ::kill(-group, SIGTERM);
    if (!app.waitForFinished(10000))
        ::kill(-group, SIGKILL);
    app.waitForFinished(5000);
    out += app.readAll();
    EXPECT_TRUE(out.contains("PIN set for the program")) << out.toStdString();
    EXPECT_TRUE(out.contains(marker)) << out.toStdString();
}

TEST(LockProgramChild, SetsAPin)
{
    if (qEnvironmentVariableIsEmpty("PEL_TEST_LOCK_HOME"))
        GTEST_SKIP() << "runs only inside the real-program test";
    KeychainSecureStore keyring;
    MemoryPreferences prefs;
    PinService pins(keyring, prefs);
    await(pins.setPin(QStringLiteral("2468")));
    std::printf("PIN set for the program\n");
}
