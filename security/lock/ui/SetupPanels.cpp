// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/lock/ui/SetupPanels.h"

#include "core/ui/KitControls.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "security/lock/PinService.h"
#include "security/lock/ui/PinPrompts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace pel::security {

std::optional<QString> pinEntryError(const QString& pin, const QString& confirmation)
{
    const QString entry = pin.trimmed();
    if (entry.size() < 4)
        return QStringLiteral("PIN must be at least 4 digits.");
    for (QChar c : entry)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QStringLiteral("PIN must contain digits only.");
    if (entry != confirmation.trimmed())
        return QStringLiteral("PINs do not match.");
    return std::nullopt;
}

std::optional<QString> passwordEntryError(const QString& password, const QString& confirmation)
{
    if (password.size() < 6)
        return QStringLiteral("Password must be at least 6 characters.");
    if (password != confirmation)
        return QStringLiteral("Passwords do not match.");
    return std::nullopt;
}

CredentialPanel::CredentialPanel(Kind kind, PinService& pins, std::function<void()> onSaved,
                                 std::function<void()> onRemoved, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_pins(pins), m_onSaved(std::move(onSaved)), m_onRemoved(std::move(onRemoved))
{
    const bool pin = kind == Kind::pin;
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(6);
    auto* newLabel = new QLabel(
        pin ? QStringLiteral("New PIN (4–8 digits)") : QStringLiteral("New password (min. 6 characters)"), this);
    styleLabel(newLabel, 10, TextTone::Primary, pin ? QFont::Bold : QFont::Normal);
    col->addWidget(newLabel);
    const QString placeholder = pin ? QStringLiteral("••••") : QStringLiteral("••••••");
    m_new = makeSecretField(placeholder, this);
    m_new->setObjectName(QStringLiteral("newSecret"));
    m_confirm = makeSecretField(placeholder, this);
    m_confirm->setObjectName(QStringLiteral("confirmSecret"));
    if (pin) {
        for (QLineEdit* f : {m_new, m_confirm}) {
            f->setMaxLength(8);
            f->setInputMethodHints(f->inputMethodHints() | Qt::ImhDigitsOnly);
        }
        col->addWidget(m_new);
    } else {
        auto* row = new QHBoxLayout;
        row->addWidget(m_new, 1);
        m_eye = new IconButton(QStringLiteral("search"), QStringLiteral("Show password"), this);
        m_eye->setObjectName(QStringLiteral("eyeButton"));
        connect(m_eye, &QToolButton::clicked, this, [this] {
            m_obscure = !m_obscure;
            redraw();
        });
        row->addWidget(m_eye);
        col->addLayout(row);
    }
    auto* confirmLabel = new QLabel(pin ? QStringLiteral("Confirm PIN") : QStringLiteral("Confirm password"), this);
    styleLabel(confirmLabel, 10, TextTone::Primary);
    col->addWidget(confirmLabel);
    col->addWidget(m_confirm);
    m_errorLine = new QLabel(this);
    m_errorLine->setObjectName(QStringLiteral("panelError"));
    m_errorLine->setWordWrap(true);
    styleLabel(m_errorLine, 9, TextTone::Error);
    col->addWidget(m_errorLine);
    auto* buttons = new QHBoxLayout;
    m_set =
        new KitButton(pin ? QStringLiteral("Set PIN") : QStringLiteral("Set password"), KitButton::Kind::Accent, this);
    m_set->setObjectName(QStringLiteral("setCredential"));
    m_ring = new ProgressRing(16, 2, this);
    m_remove = new KitButton(pin ? QStringLiteral("Disable PIN lock") : QStringLiteral("Disable password unlock"),
                             KitButton::Kind::Standard, this);
    m_remove->setObjectName(QStringLiteral("removeCredential"));
    buttons->addWidget(m_set);
    buttons->addWidget(m_ring);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    col->addLayout(buttons);
    connect(m_set, &QPushButton::clicked, this, [this] { save(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { removeCredential(); });
    redraw();
    refreshSet();
}

QCoro::Task<> CredentialPanel::refreshSet()
{
    QPointer<CredentialPanel> self(this);
    bool set = false;
    if (m_kind == Kind::pin)
        set = co_await m_pins.isPinSet();
    else
        set = co_await m_pins.isPasswordSet();
    if (!self)
        co_return;
    m_credentialSet = set;
    redraw();
}

void CredentialPanel::redraw()
{
    m_errorLine->setText(m_error.value_or(QString()));
    m_errorLine->setVisible(m_error.has_value());
    m_set->setVisible(!m_busy);
    m_ring->setVisible(m_busy);
    m_remove->setVisible(m_credentialSet);
    m_remove->setEnabled(!m_busy);
    if (m_eye) {
        const QLineEdit::EchoMode mode = m_obscure ? QLineEdit::Password : QLineEdit::Normal;
        m_new->setEchoMode(mode);
        m_confirm->setEchoMode(mode);
        m_eye->setToolTip(m_obscure ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
    }
}

QCoro::Task<> CredentialPanel::save()
{
    if (m_busy)
        co_return;
    const bool pin = m_kind == Kind::pin;
    m_error =
        pin ? pinEntryError(m_new->text(), m_confirm->text()) : passwordEntryError(m_new->text(), m_confirm->text());
    if (m_error) {
        redraw();
        co_return;
    }
    const QString secret = pin ? m_new->text().trimmed() : m_new->text();
    m_busy = true;
    redraw();
    QPointer<CredentialPanel> self(this);
    std::optional<QString> failure;
    try {
        if (pin)
            co_await m_pins.setPin(secret);
        else
            co_await m_pins.setPassword(secret);
    } catch (const std::exception& e) {
        failure = (pin ? QStringLiteral("The PIN was not stored: ") : QStringLiteral("The password was not stored: ")) +
                  QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    m_busy = false;
    if (failure) {
        m_error = failure;
        redraw();
        co_return;
    }
    m_credentialSet = true;
    redraw();
    if (m_onSaved)
        m_onSaved();
}

QCoro::Task<> CredentialPanel::removeCredential()
{
    if (m_busy)
        co_return;
    m_busy = true;
    redraw();
    QPointer<CredentialPanel> self(this);
    std::optional<QString> failure;
    try {
        if (m_kind == Kind::pin)
            co_await m_pins.removePin();
        else
            co_await m_pins.removePassword();
    } catch (const std::exception& e) {
        failure = QStringLiteral("Nothing was removed: ") + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    m_busy = false;
    if (failure) {
        m_error = failure;
        redraw();
        co_return;
    }
    m_credentialSet = false;
    redraw();
    if (m_onRemoved)
        m_onRemoved();
}

}  // namespace pel::security
