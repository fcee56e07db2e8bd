// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/RenderShots.h"

#include "core/theme/ThemeCatalog.h"
#include "core/ui/KitTheme.h"
#include "core/ui/UiScaleScope.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace pel::test {

QString ShotFrame::suffix() const
{
    return QStringLiteral("%1_%2x%3.png")
        .arg(mode == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"))
        .arg(size.width())
        .arg(size.height());
}

QString shotsFolder()
{
    const QString folder = qEnvironmentVariable("PEL_SHOTS_DIR");
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    return folder;
}

void forEachShotFrame(const std::function<void(const ShotFrame&)>& render)
{
    for (const Brightness mode : {Brightness::Light, Brightness::Dark}) {
        ThemeChoice choice;
        choice.mode = mode;
        KitTheme::current().apply(buildAppPalette(choice, mode), effectiveAccentSwatch(choice));
        for (const QSize size : {QSize(1280, 720), QSize(800, 500)})
            render(ShotFrame{size, mode});
    }
}

void settleForShot(QWidget* widget)
{
    if (widget) {
        if (!widget->isVisible())
            widget->show();
        (void)QTest::qWaitForWindowExposed(widget->window());
    }
    // Layouts and style changes arrive as posted events, which may post more.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

bool saveShot(QWidget* widget, const QString& name, const ShotFrame& frame)
{
    settleForShot(widget);
    return widget->grab().save(QDir(shotsFolder()).filePath(name + u'_' + frame.suffix()));
}

QWidget* showInShotWindow(QWidget* content, QSize size)
{
    auto* window = new QWidget;
    auto* scope = new UiScaleScope(window);
    scope->setContent(content);
    auto* l = new QVBoxLayout(window);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(scope);
    window->setAutoFillBackground(true);
    window->resize(size);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    return window;
}

}  // namespace pel::test
