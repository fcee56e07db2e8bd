// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pelorin"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Pelorin"));
    window.setMinimumSize(800, 500);
    window.resize(1280, 720);
    window.setCentralWidget(new QLabel(QStringLiteral("Pelorin"), &window));
    window.show();
    return app.exec();
}
