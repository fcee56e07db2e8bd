// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Plain screens for the start gate, for tests of the gate and the shell: a
// label per page, and the terms with the real screen's two button names.

#include "app/shell/ui/StartGate.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pel::test {

inline QWidget* plainGatePage(const QString& text, QList<QPushButton*> buttons = {})
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addWidget(new QLabel(text, page));
    for (QPushButton* button : buttons)
        column->addWidget(button);
    return page;
}

// A launch check that runs `step` and is done at once.
inline app::LaunchCheck launchCheckOf(std::function<void(QWidget*)> step)
{
    return [step](QWidget* gate) -> QCoro::Task<> {
        step(gate);
        co_return;
    };
}

inline app::GateScreens plainGateScreens()
{
    app::GateScreens s;
    s.lockScreen = [](std::function<void()>) { return plainGatePage(QStringLiteral("locked")); };
    s.termsView = [](std::function<void()> accept, std::function<void()> decline) {
        auto* declineButton = new QPushButton(QStringLiteral("Decline"));
        auto* acceptButton = new QPushButton(QStringLiteral("Accept"));
        declineButton->setObjectName(QStringLiteral("declineTerms"));
        acceptButton->setObjectName(QStringLiteral("acceptTerms"));
        QObject::connect(declineButton, &QPushButton::clicked, declineButton, [decline] { decline(); });
        QObject::connect(acceptButton, &QPushButton::clicked, acceptButton, [accept] { accept(); });
        return plainGatePage(QStringLiteral("terms"), {declineButton, acceptButton});
    };
    s.onboarding = [] { return plainGatePage(QStringLiteral("setup")); };
    s.home = [] { return plainGatePage(QStringLiteral("home")); };
    s.whatsNew = launchCheckOf([](QWidget*) {});
    s.launchCoachTips = launchCheckOf([](QWidget*) {});
    s.skippedUpdate = launchCheckOf([](QWidget*) {});
    s.exitProcess = [](int code) { QCoreApplication::exit(code); };
    return s;
}

}  // namespace pel::test
