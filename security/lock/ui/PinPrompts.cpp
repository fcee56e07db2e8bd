// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/lock/ui/PinPrompts.h"

#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/SettingsPieces.h"
#include "security/lock/PinService.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace pel::security {

namespace pin_prompts {

constexpr int kDialogWidth = 368;

QLabel* paragraph(const QString& text, QWidget* parent, bool bold = false)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (bold) {
        label->setObjectName(QStringLiteral("eraseWarning"));
        styleLabel(label, 10, TextTone::Error, QFont::Bold);
    }
    return label;
}

// A dialog with `body` lines and a masked field; Enter presses the primary button.
struct SecretDialog {
    ScopedDialog<ContentDialog> dialog{nullptr};
    QPointer<QLineEdit> field;
};

SecretDialog makeSecretDialog(QWidget* context, const QString& title, const QStringList& lines,
                              const std::optional<QString>& warning, const QString& placeholder, const QString& primary)
{
    SecretDialog d{ScopedDialog<ContentDialog>(new ContentDialog(title, context ? context->window() : nullptr)), {}};
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    for (const QString& line : lines)
        col->addWidget(paragraph(line, content));
    if (warning)
        col->addWidget(paragraph(*warning, content, true));
    d.field = makeSecretField(placeholder, content);
    d.field->setObjectName(QStringLiteral("secretField"));
    col->addWidget(d.field);
    d.dialog->setContent(content);
    d.dialog->setPrimaryButtonText(primary);
    d.dialog->setCloseButtonText(QStringLiteral("Cancel"));
    d.dialog->setMaximumWidth(kDialogWidth);
    ContentDialog* dialog = d.dialog.get();
    QObject::connect(d.field, &QLineEdit::returnPressed, dialog, [dialog] { dialog->primaryButton()->click(); });
    d.field->setFocus();
    return d;
}

}  // namespace pin_prompts

using namespace pin_prompts;

QString formatWaitDuration(int seconds)
{
    if (seconds < 60)
        return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
    const int minutes = (seconds + 59) / 60;
    return minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
}

QLineEdit* makeSecretField(const QString& placeholder, QWidget* parent)
{
    auto* field = new TextBox(placeholder, parent);
    field->setEchoMode(QLineEdit::Password);
    field->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    return field;
}

QCoro::Task<bool> PinPrompts::requirePinFor(QWidget* context, QString action, QString failureTitle, bool isDelete)
{
    QPointer<QWidget> screen(context);
    const bool required = co_await m_pins.isPinRequiredFor(isDelete);
    if (!required)
        co_return true;
    if (!screen)
        co_return false;
    const bool waiting = co_await showLockoutWait(screen);
    if (waiting || !screen)
        co_return false;
    const std::optional<QString> entry =
        co_await promptForPinOrPassword(screen, QStringLiteral("You are about to %1.").arg(action));
    if (!entry)
        co_return false;
    const bool ok = co_await m_pins.checkEntryForAction(*entry, isDelete);
    if (!ok && screen)
        postAppNotice(screen, failureTitle, QString::fromLatin1(kWrongEntryText));
    co_return ok;
}

QCoro::Task<std::optional<QString>> PinPrompts::promptForPinOrPassword(QWidget* context, std::optional<QString> message)
{
    QPointer<QWidget> screen(context);
    const bool pinSet = co_await m_pins.isPinSet();
    const bool passwordSet = co_await m_pins.isPasswordSet();
    const std::optional<QString> warning = co_await m_pins.eraseWarning();
    if (!screen)
        co_return std::nullopt;
    QStringList lines;
    if (message)
        lines << *message;
    lines << (pinSet && passwordSet ? QStringLiteral("Enter your current PIN or password to continue.")
              : pinSet              ? QStringLiteral("Enter your current PIN to continue.")
                                    : QStringLiteral("Enter your current password to continue."));
    SecretDialog d = makeSecretDialog(screen, QStringLiteral("Confirm it is you"), lines, warning, QString(),
                                      QStringLiteral("Verify"));
    const ContentDialog::Result result = co_await askAwaited(d.dialog.get());
    if (result != ContentDialog::Result::Primary || !d.field)
        co_return std::nullopt;
    const QString text = d.field->text();
    co_return text;
}

QCoro::Task<bool> PinPrompts::showLockoutWait(QWidget* context)
{
    QPointer<QWidget> screen(context);
    const int seconds = co_await m_pins.cooldownSecondsLeft();
    if (seconds < 1 || !screen)
        co_return false;
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Too many attempts"), screen->window()));
    dialog->setContentText(QStringLiteral("Try again in %1.").arg(formatWaitDuration(seconds)));
    dialog->setCloseButtonText(QStringLiteral("Close"));
    dialog->setMaximumWidth(kDialogWidth);
    co_await askAwaited(dialog.get());
    co_return true;
}

QCoro::Task<std::optional<QString>> PinPrompts::promptPinIfLocked(QWidget* context, QString message)
{
    QPointer<QWidget> screen(context);
    const bool pinSet = co_await m_pins.isPinSet();
    const bool passwordSet = co_await m_pins.isPasswordSet();
    if (!pinSet && !passwordSet)
        co_return QString();
    const bool always = co_await m_pins.requirePinForDelete();
    if (!always && m_pins.isSessionActive())
        co_return QString();
    if (!screen)
        co_return std::nullopt;
    const bool waiting = co_await showLockoutWait(screen);
    if (waiting || !screen)
        co_return std::nullopt;
    const std::optional<QString> warning = co_await m_pins.eraseWarning();
    if (!screen)
        co_return std::nullopt;
    const QString placeholder = pinSet && passwordSet ? QStringLiteral("PIN or password")
                                : pinSet              ? QStringLiteral("PIN")
                                                      : QStringLiteral("Password");
    SecretDialog d = makeSecretDialog(screen, QStringLiteral("Authentication required"), {message}, warning,
                                      placeholder, QStringLiteral("Confirm"));
    const ContentDialog::Result result = co_await askAwaited(d.dialog.get());
    if (result != ContentDialog::Result::Primary || !d.field)
        co_return std::nullopt;
    const QString text = d.field->text();
    co_return text;
}

QCoro::Task<bool> PinPrompts::checkPromptedPin(QString entry)
{
    const bool locked = co_await m_pins.isLockEnabled();
    if (!locked)
        co_return true;
    if (entry.isEmpty()) {
        const bool always = co_await m_pins.requirePinForDelete();
        co_return !always && m_pins.isSessionActive();
    }
    const bool ok = co_await m_pins.verifyAndRecord(entry);
    if (ok)
        m_pins.markUnlocked();
    co_return ok;
}

QCoro::Task<DeleteAuthResult> PinPrompts::confirmWithPin(QWidget* context, QString message)
{
    const std::optional<QString> entry = co_await promptPinIfLocked(context, message);
    if (!entry)
        co_return DeleteAuthResult::cancelled;
    const bool ok = co_await checkPromptedPin(*entry);
    co_return ok ? DeleteAuthResult::allowed : DeleteAuthResult::wrongCredential;
}

QCoro::Task<bool> PinPrompts::authorizeDeletion(QWidget* context, QString message, QString title,
                                                std::optional<QString> detail)
{
    QPointer<QWidget> screen(context);
    const DeleteAuthResult result = co_await confirmWithPin(context, message);
    if (result == DeleteAuthResult::wrongCredential && screen) {
        QString text = QString::fromLatin1(kWrongEntryText);
        if (detail)
            text += QLatin1Char(' ') + *detail;
        postAppNotice(screen, title, text);
    }
    co_return result == DeleteAuthResult::allowed;
}

}  // namespace pel::security
