// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/reset/ui/FactoryResetFlow.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "security/lock/PinService.h"
#include "security/lock/ui/PinPrompts.h"
#include "security/reset/FactoryResetService.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace pel::security {

// Walks the user through wiping the app: an optional PIN check, a warning, a typed confirmation,
// then the teardown and the end of the process. A refusal or a vanished screen before the teardown
// returns false with nothing touched. The teardown order matters: the audit entry needs an open
// database, and the database is closed before its files are erased. The lock screen enters the
// same flow with the PIN check off, while the milder preferences reset has one dialog of its own
// and leaves the process running.
bool isResetConfirmation(const QString& typed)
{
    return typed.trimmed().toUpper() == QStringLiteral("RESET");
}

// Joins the parts with blank lines, so a preamble becomes the first paragraph and its absence
// leaves no gap at the top.
QString FactoryResetFlow::warningText(const std::optional<QString>& preamble)
{
    QStringList parts;
    if (preamble)
        parts << *preamble;
    parts << QStringLiteral("This clears the app's internal data only:")
          << QStringLiteral(
                 "• All settings and preferences\n• Library database (metadata, history, playlists)\n"
                 "• PIN and password locks\n• Stored service keys and sign-ins")
          << QStringLiteral(
                 "Your actual media files (movies, TV shows, subtitles) on disk are NOT touched. Backups and "
                 "exports you saved outside the app are also untouched.")
          << QStringLiteral("The app will close immediately after the reset. On relaunch you'll see the setup screen.")
          << QStringLiteral("This action cannot be undone.");
    return parts.join(QStringLiteral("\n\n"));
}

QCoro::Task<bool> FactoryResetFlow::confirmFactoryReset(QWidget* context, Options options)
{
    // Becomes null if the widget is destroyed while a dialog waits, hence the test after each wait
    // before screen->window() is used again.
    QPointer<QWidget> screen(context);
    if (options.requirePin) {
        const bool allowed = co_await m_deps.prompts->requirePinFor(
            screen, QStringLiteral("reset PEL to its first-run state"), QStringLiteral("Nothing was reset"));
        if (!allowed || !screen)
            co_return false;
    }
    {
        // The braces end this dialog's scope before the second one is created, so the two are
        // never stacked.
        ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Factory reset"), screen->window()));
        dialog->setObjectName(QStringLiteral("factoryResetDialog"));
        dialog->setContentText(warningText(options.preamble));
        dialog->setPrimaryButtonText(QStringLiteral("Continue"));
        dialog->setCloseButtonText(QStringLiteral("Cancel"));
        const ContentDialog::Result r = co_await askAwaited(dialog.get());
        if (r != ContentDialog::Result::Primary || !screen)
            co_return false;
    }
    {
        ScopedDialog<ContentDialog> dialog(
            new ContentDialog(QStringLiteral("Confirm factory reset"), screen->window()));
        dialog->setObjectName(QStringLiteral("confirmResetDialog"));
        auto* content = new QWidget;
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(new QLabel(QStringLiteral("Type RESET to confirm:"), content));
        auto* field = new TextBox(QStringLiteral("RESET"), content);
        field->setObjectName(QStringLiteral("resetWord"));
        col->addWidget(field);
        dialog->setContent(content);
        dialog->setPrimaryButtonText(QStringLiteral("Reset app data"));
        dialog->setCloseButtonText(QStringLiteral("Cancel"));
        // Starts disabled because the field is empty and textChanged fires on edits alone. Typing
        // " reset " enables the button, and deleting a letter disables it again.
        dialog->setPrimaryEnabled(false);
        ContentDialog* d = dialog.get();
        // With the dialog as context object the connection ends when the dialog is destroyed, so
        // the raw pointer in the lambda can't outlive it.
        QObject::connect(field, &QLineEdit::textChanged, d,
                         [d](const QString& text) { d->setPrimaryEnabled(isResetConfirmation(text)); });
        const ContentDialog::Result r = co_await askAwaited(dialog.get());
        if (r != ContentDialog::Result::Primary || !screen)
            co_return false;
    }
    if (m_deps.closeScreen)
        m_deps.closeScreen(screen);
    // Runs after both confirmations, so a cancelled reset leaves the caller's state as it was. An
    // exception here ends the flow before anything is erased.
    if (options.beforeReset)
        co_await options.beforeReset();
    if (m_deps.recordAudit) {
        // A failed audit entry is logged and passed over, as it must not keep the user from
        // resetting.
        try {
            co_await m_deps.recordAudit(options.auditKind);
        } catch (...) {
            logLine(QStringLiteral("AuditLog"),
                    QStringLiteral("factory_reset entry not written: ") + errorText(std::current_exception()));
        }
    }
    if (m_deps.closeDatabase) {
        // The local copy lives in the coroutine frame, so the callable stays valid until its task
        // has finished.
        const auto close = m_deps.closeDatabase;
        try {
            co_await close();
        } catch (...) {
            logLine(QStringLiteral("FactoryResetService"), QStringLiteral("database close failed (") +
                                                               errorText(std::current_exception()) +
                                                               QStringLiteral("); the sweep retries"));
        }
    }
    co_await m_deps.reset->reset(ResetKind::factory);
    if (m_deps.exitProcess)
        m_deps.exitProcess(0);
    co_return true;
}

// Turns the PIN check off because this user can't enter one. The flow calls the lambda later,
// while this coroutine is still suspended, so pins and flow must both outlive the whole reset.
QCoro::Task<> resetFromLockScreen(FactoryResetFlow& flow, PinService& pins, QWidget* screen)
{
    FactoryResetFlow::Options options;
    options.requirePin = false;
    options.auditKind = QStringLiteral("emergency");
    PinService* service = &pins;
    options.beforeReset = [service] { return service->clearFailures(); };
    options.preamble = QString::fromLatin1(kLockScreenResetPreamble);
    co_await flow.confirmFactoryReset(screen, std::move(options));
}

// Both callbacks run after confirmation, with the onboarding invalidated once resetAll has
// completed; if resetAll throws, it isn't invalidated. The context must not be null, since its
// window becomes the dialog's parent.
QCoro::Task<bool> confirmResetPreferences(QWidget* context, std::function<QCoro::Task<>()> resetAll,
                                          std::function<void()> invalidateOnboarding)
{
    QPointer<QWidget> screen(context);
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Reset preferences?"), context->window()));
    dialog->setContentText(QStringLiteral(
        "This will clear all settings and show the onboarding screen again. Your media list is not affected."));
    dialog->setPrimaryButtonText(QStringLiteral("Reset"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result r = co_await askAwaited(dialog.get());
    if (r != ContentDialog::Result::Primary || !screen)
        co_return false;
    co_await resetAll();
    if (invalidateOnboarding)
        invalidateOnboarding();
    co_return true;
}

}  // namespace pel::security
