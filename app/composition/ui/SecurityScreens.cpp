// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/ui/SecurityScreens.h"

#include "app/composition/CompositionRoot.h"
#include "app/shell/ui/ShellIcons.h"
#include "core/log/Log.h"
#include "core/ui/UiScaleScope.h"
#include "security/audit/AuditLog.h"
#include "security/lock/ui/LockScreen.h"

#include <QLabel>

#include <cstdio>
#include <unistd.h>

namespace pel::app {

namespace {

// Ties the app lock together: PIN prompts, factory reset and lock screen over the root's services.
// The constructor installs the prompts as the root's PIN check and the destructor takes them out
// again. The lock screen's "forgot" path leads into the same reset flow that the settings use.
security::FactoryResetFlow::Deps resetDeps(CompositionRoot& root, security::PinPrompts& prompts)
{
    security::FactoryResetFlow::Deps deps;
    deps.reset = &root.resetService();
    deps.prompts = &prompts;
    deps.recordAudit = [&root](QString kind) {
        return security::recordFactoryResetAudit(root.database(), std::move(kind));
    };
    // The providers are released before the database is closed; keep that order. The result of the
    // close goes back to the reset flow.
    deps.closeDatabase = [&root] {
        root.releaseProviders();
        return root.closeDatabase();
    };
    // _exit runs no destructors or exit handlers and flushes no C streams, so the log and the open
    // streams are written out by hand first.
    deps.exitProcess = [](int code) {
        flushLog();
        std::fflush(nullptr);
        ::_exit(code);
    };
    return deps;
}

}  // namespace

// The reset flow takes the address of the prompts, so m_prompts must stay declared before
// m_resetFlow: members are built in the order of their declaration.
SecurityScreens::SecurityScreens(CompositionRoot& root)
    : m_root(root), m_prompts(root.pins()), m_resetFlow(resetDeps(root, m_prompts)), m_chooserWatch(root.lockPolicy())
{
    root.setRequirePinFor([this](QWidget* context, QString action, QString title) {
        return m_prompts.requirePinFor(context, std::move(action), std::move(title));
    });
    m_chooserWatch.install();
}

SecurityScreens::~SecurityScreens()
{
    // The installed check points at this object and must not stay behind in the root.
    m_root.setRequirePinFor({});
}

QWidget* SecurityScreens::lockScreen(std::function<void()> unlock)
{
    security::LockScreen::Deps deps;
    deps.pins = &m_root.pins();
    deps.biometrics = &m_root.biometrics();
    deps.preferences = &m_root.settings();
    deps.onUnlocked = std::move(unlock);
    // The program's mark without its word, 72 wide at the screen's scale.
    deps.logo = [] {
        auto* logo = new QLabel;
        watchUiScale(logo, [logo](const UiScale& s) {
            // Rounded to whole pixels: a scaled width of 90.4 gives a label 90 square.
            const int size = qRound(s.space(72));
            logo->setFixedSize(size, size);
            logo->setPixmap(productMarkPixmap(size, logo->devicePixelRatioF()));
        });
        return logo;
    };
    deps.onForgot = [this](QWidget* screen) {
        return security::resetFromLockScreen(m_resetFlow, m_root.pins(), screen);
    };
    return new security::LockScreen(std::move(deps));
}

}  // namespace pel::app
