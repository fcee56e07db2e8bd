// SPDX-License-Identifier: GPL-3.0-or-later
// The one main() of every test program: a Qt application object exists for the
// whole run, headless unless a display was asked for.
#include <QApplication>
#include <gmock/gmock.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("pelorin-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("pelorin-tests"));
    return RUN_ALL_TESTS();
}
