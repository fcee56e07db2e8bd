// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/lock/ui/LockScreen.h"

#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/UiScaleScope.h"
#include "security/lock/LockKeys.h"
#include "security/lock/PinService.h"
#include "security/lock/ui/PinPrompts.h"

#include <QCoro/QCoroTimer>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace pel::security {

namespace lock_screen {

QPushButton* linkButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setObjectName(QStringLiteral("lockLink"));
    watchUiScale(b, [b](const UiScale& s) {
        QFont f = b->font();
        f.setPointSizeF(s.fontSize(10));
        b->setFont(f);
    });
    b->setStyleSheet(
        QStringLiteral("QPushButton#lockLink { border: none; background: transparent; color: palette(link); "
                       "text-decoration: underline; } QPushButton#lockLink:disabled { color: "
                       "palette(placeholder-text); }"));
    return b;
}

QLabel* line(QWidget* parent, const char* name, TextTone tone, int weight = QFont::Normal)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignHCenter);
    l->setWordWrap(true);
    styleLabel(l, 11, tone, weight);
    return l;
}

}  // namespace lock_screen

using namespace lock_screen;

PinDots::PinDots(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pinDots"));
    connect(&KitTheme::current(), &KitTheme::changed, this, qOverload<>(&QWidget::update));
}

void PinDots::setState(int typed, int length, bool failed)
{
    m_typed = typed;
    m_length = length;
    m_failed = failed;
    setFixedHeight(sizeHint().height());
    setAccessibleName(QStringLiteral("PIN entry: %1 of %2 digits entered").arg(typed).arg(length));
    updateGeometry();
    update();
}

QSize PinDots::sizeHint() const
{
    const UiScale s = uiScaleOf(this);
    const double d = std::clamp(14 * s.heightFactor(), 7.0, 35.0);
    return QSize(qRound(m_length * d + (m_length - 1) * d * 0.9), qRound(d + 4));
}

void PinDots::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const UiScale s = uiScaleOf(this);
    const double d = std::clamp(14 * s.heightFactor(), 7.0, 35.0);
    const double gap = d * 0.9;
    const double total = m_length * d + (m_length - 1) * gap;
    double x = (width() - total) / 2;
    const AppPalette& pal = KitTheme::current().palette();
    for (int i = 0; i < m_length; ++i) {
        QColor c = m_failed      ? errorTextColor(KitTheme::current().isDark())
                   : i < m_typed ? toQColor(KitTheme::current().kitAccent())
                                 : toQColor(pal.strongBorderColor());
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(x, (height() - d) / 2, d, d));
        x += d + gap;
    }
}

LockScreen::LockScreen(Deps deps, QWidget* parent) : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("lockScreen"));
    setFocusPolicy(Qt::StrongFocus);
    m_countdownTimer = new QTimer(this);
    m_countdownTimer->setInterval(m_deps.tick);
    connect(m_countdownTimer, &QTimer::timeout, this, &LockScreen::countdownTick);
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("lockCard"));
    watchUiScale(card, [card](const UiScale& s) { card->setFixedWidth(qRound(s.space(320))); });
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    auto* col = new QVBoxLayout(card);
    col->setSpacing(12);
    if (m_deps.logo) {
        if (QWidget* logo = m_deps.logo())
            col->addWidget(logo, 0, Qt::AlignHCenter);
    }
    m_prompt = new QLabel(card);
    m_prompt->setObjectName(QStringLiteral("lockPrompt"));
    m_prompt->setAlignment(Qt::AlignHCenter);
    styleLabel(m_prompt, 14, TextTone::Primary, QFont::DemiBold);
    col->addWidget(m_prompt);

    m_dots = new PinDots(card);
    col->addWidget(m_dots);

    m_pad = new QWidget(card);
    auto* grid = new QGridLayout(m_pad);
    grid->setSpacing(8);
    const QString order = QStringLiteral("123456789");
    for (int i = 0; i < 9; ++i) {
        auto* key = new KitButton(order.mid(i, 1), KitButton::Kind::Standard, m_pad);
        key->setAccessibleName(QStringLiteral("Digit %1").arg(order[i]));
        key->setObjectName(QStringLiteral("digit%1").arg(order[i]));
        key->setFocusPolicy(Qt::NoFocus);
        const QChar d = order[i];
        connect(key, &QPushButton::clicked, this, [this, d] { typeDigit(d); });
        grid->addWidget(key, i / 3, i % 3);
        m_keys << key;
    }
    auto* zero = new KitButton(QStringLiteral("0"), KitButton::Kind::Standard, m_pad);
    zero->setAccessibleName(QStringLiteral("Digit 0"));
    zero->setObjectName(QStringLiteral("digit0"));
    zero->setFocusPolicy(Qt::NoFocus);
    connect(zero, &QPushButton::clicked, this, [this] { typeDigit(QLatin1Char('0')); });
    grid->addWidget(zero, 3, 1);
    auto* del = new KitButton(QString(QChar(0x232B)), KitButton::Kind::Standard, m_pad);
    del->setAccessibleName(QStringLiteral("Delete"));
    del->setObjectName(QStringLiteral("deleteKey"));
    del->setFocusPolicy(Qt::NoFocus);
    connect(del, &QPushButton::clicked, this, [this] { deleteDigit(); });
    grid->addWidget(del, 3, 2);
    m_keys << zero << del;
    col->addWidget(m_pad);

    m_passwordRow = new QWidget(card);
    auto* prow = new QVBoxLayout(m_passwordRow);
    prow->setContentsMargins(0, 0, 0, 0);
    auto* fieldRow = new QHBoxLayout;
    m_password = makeSecretField(QStringLiteral("Password"), m_passwordRow);
    m_password->setObjectName(QStringLiteral("lockPassword"));
    m_eye = new IconButton(QStringLiteral("search"), QStringLiteral("Show password"), m_passwordRow);
    m_eye->setObjectName(QStringLiteral("eyeButton"));
    connect(m_eye, &QToolButton::clicked, this, [this] {
        m_obscure = !m_obscure;
        redraw();
    });
    fieldRow->addWidget(m_password, 1);
    fieldRow->addWidget(m_eye);
    prow->addLayout(fieldRow);
    m_unlock = new KitButton(QStringLiteral("Unlock"), KitButton::Kind::Accent, m_passwordRow);
    m_unlock->setObjectName(QStringLiteral("unlockButton"));
    prow->addWidget(m_unlock);
    connect(m_unlock, &QPushButton::clicked, this, [this] { submitPassword(); });
    connect(m_password, &QLineEdit::returnPressed, this, [this] { submitPassword(); });
    col->addWidget(m_passwordRow);

    m_failedLine = line(card, "failedLine", TextTone::Error);
    m_lockoutLine = line(card, "lockoutLine", TextTone::Error);
    m_warningLine = line(card, "eraseWarning", TextTone::Error, QFont::Bold);
    col->addWidget(m_failedLine);
    col->addWidget(m_lockoutLine);
    col->addWidget(m_warningLine);

    m_switchLink = linkButton(QString(), card);
    m_switchLink->setObjectName(QStringLiteral("switchMode"));
    m_switchLink->setStyleSheet(QStringLiteral("border: none; background: transparent; color: palette(link);"));
    connect(m_switchLink, &QPushButton::clicked, this, [this] { toggleMode(); });
    col->addWidget(m_switchLink, 0, Qt::AlignHCenter);
    m_biometricButton = new KitButton(QStringLiteral("Unlock with biometrics"), KitButton::Kind::Standard, card);
    m_biometricButton->setObjectName(QStringLiteral("biometricButton"));
    connect(m_biometricButton, &QPushButton::clicked, this, [this] { tryBiometric(); });
    col->addWidget(m_biometricButton);
    m_forgotLink = linkButton(QStringLiteral("Forgot PIN / Locked out?"), card);
    m_forgotLink->setObjectName(QStringLiteral("forgotLink"));
    m_forgotLink->setStyleSheet(QStringLiteral("border: none; background: transparent; color: palette(link);"));
    connect(m_forgotLink, &QPushButton::clicked, this, [this] { forgot(); });
    col->addWidget(m_forgotLink, 0, Qt::AlignHCenter);

    redraw();
    logLine(QStringLiteral("LockScreen"), QStringLiteral("the app is locked"));
    load();
}

void LockScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QPointer<LockScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && !self->m_usePassword)
            self->setFocus(Qt::OtherFocusReason);
    });
}

QCoro::Task<> LockScreen::load()
{
    QPointer<LockScreen> self(this);
    PinService* pins = m_deps.pins;
    const int batch = co_await pins->batchFailures();
    const int left = co_await pins->cooldownSecondsLeft();
    const std::optional<QString> warning = co_await pins->eraseWarning();
    if (!self)
        co_return;
    m_batchFailures = batch;
    m_pinLength = int(std::clamp<qint64>(keys::pinLength.stored(*m_deps.preferences).value_or(4), 1, 64));
    m_eraseWarning = warning;
    redraw();
    if (left > 0)
        countdown(left);
    const bool passwordSet = co_await pins->isPasswordSet();
    const bool pinSet = co_await pins->isPinSet();
    if (!self)
        co_return;
    m_passwordSet = passwordSet;
    m_pinSet = pinSet;
    if (passwordSet && !pinSet && !m_usePassword) {
        m_usePassword = true;
        m_password->setFocus();
    }
    redraw();
    const bool enabled = keys::biometricLockEnabled.stored(*m_deps.preferences).value_or(false);
    bool available = false;
    if (m_deps.biometrics)
        available = co_await m_deps.biometrics->isAvailable();
    if (!self)
        co_return;
    m_biometricOffered = enabled && available;
    m_loaded = true;
    redraw();
    if (m_biometricOffered)
        co_await tryBiometric();
}

void LockScreen::typeDigit(QChar digit)
{
    if (m_usePassword || m_cooldownLeft >= 1)
        return;
    if (m_digits.size() >= m_pinLength)
        return;
    m_digits += digit;
    m_failed = false;
    redraw();
    if (m_digits.size() == m_pinLength)
        submitPin();
}

void LockScreen::deleteDigit()
{
    if (m_cooldownLeft >= 1 || m_digits.isEmpty())
        return;
    m_digits.chop(1);
    m_failed = false;
    redraw();
}

void LockScreen::toggleMode()
{
    m_usePassword = !m_usePassword;
    m_failed = false;
    m_digits.clear();
    m_password->clear();
    redraw();
    if (m_usePassword)
        m_password->setFocus();
    else
        setFocus(Qt::OtherFocusReason);
}

void LockScreen::keyPressEvent(QKeyEvent* event)
{
    if (m_usePassword) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        typeDigit(QChar(u'0' + (key - Qt::Key_0)));
        event->accept();
        return;
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        deleteDigit();
        event->accept();
        return;
    }
    event->ignore();
}

QCoro::Task<> LockScreen::submitPin()
{
    QPointer<LockScreen> self(this);
    const bool ok = co_await m_deps.pins->submitPin(m_digits);
    if (self)
        co_await afterEntry(ok);
}

QCoro::Task<> LockScreen::submitPassword()
{
    if (m_password->text().isEmpty() || m_cooldownLeft >= 1)
        co_return;
    QPointer<LockScreen> self(this);
    const QString entry = m_password->text();
    const bool ok = co_await m_deps.pins->submitPassword(entry);
    if (self)
        co_await afterEntry(ok);
}

QCoro::Task<> LockScreen::afterEntry(bool right)
{
    if (!right) {
        co_await afterWrong();
        co_return;
    }
    m_deps.pins->markUnlocked();
    if (m_deps.onUnlocked)
        m_deps.onUnlocked();
}

QCoro::Task<> LockScreen::afterWrong()
{
    QPointer<LockScreen> self(this);
    PinService* pins = m_deps.pins;
    const int left = co_await pins->cooldownSecondsLeft();
    const int batch = co_await pins->batchFailures();
    const std::optional<QString> warning = co_await pins->eraseWarning();
    if (!self)
        co_return;
    m_batchFailures = batch;
    m_eraseWarning = warning;
    m_digits.clear();
    m_password->clear();
    m_failed = true;
    redraw();
    if (left > 0)
        countdown(left);
}

void LockScreen::countdown(int seconds)
{
    m_cooldownLeft = seconds;
    redraw();
    if (!m_countdownTimer->isActive())
        m_countdownTimer->start();
}

void LockScreen::countdownTick()
{
    if (--m_cooldownLeft > 0) {
        redraw();
        return;
    }
    m_cooldownLeft = 0;
    m_countdownTimer->stop();
    m_digits.clear();
    m_failed = false;
    redraw();
}

QCoro::Task<> LockScreen::tryBiometric()
{
    if (!m_biometricOffered || m_cooldownLeft >= 1 || !m_deps.biometrics)
        co_return;
    QPointer<LockScreen> self(this);
    const bool ok = co_await m_deps.biometrics->authenticate(QStringLiteral("Unlock Pelorin"));
    if (!self || !ok)
        co_return;
    co_await m_deps.pins->clearFailures();
    if (!self)
        co_return;
    m_deps.pins->markUnlocked();
    if (m_deps.onUnlocked)
        m_deps.onUnlocked();
}

QCoro::Task<> LockScreen::forgot()
{
    if (m_cooldownLeft >= 1 || !m_deps.onForgot)
        co_return;
    co_await m_deps.onForgot(this);
}

void LockScreen::redraw()
{
    const bool lockedOut = m_cooldownLeft >= 1;
    m_prompt->setText(m_usePassword ? QStringLiteral("Enter your password to continue")
                                    : QStringLiteral("Enter your PIN to continue"));
    m_dots->setVisible(!m_usePassword);
    m_dots->setState(int(m_digits.size()), m_pinLength, m_failed);
    m_pad->setVisible(!m_usePassword);
    for (QPushButton* key : std::as_const(m_keys))
        key->setEnabled(!lockedOut);
    m_passwordRow->setVisible(m_usePassword);
    m_password->setEnabled(!lockedOut);
    m_password->setEchoMode(m_obscure ? QLineEdit::Password : QLineEdit::Normal);
    m_eye->setToolTip(m_obscure ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
    m_unlock->setEnabled(!lockedOut);
    const int n = std::max(0, kBatchSize - m_batchFailures);
    m_failedLine->setText(QStringLiteral("Incorrect %1. %2 %3 left.")
                              .arg(m_usePassword ? QStringLiteral("password") : QStringLiteral("PIN"))
                              .arg(n)
                              .arg(n == 1 ? QStringLiteral("attempt") : QStringLiteral("attempts")));
    m_failedLine->setVisible(m_failed && !lockedOut);
    m_lockoutLine->setText(
        QStringLiteral("Too many attempts. Try again in %1.").arg(formatWaitDuration(m_cooldownLeft)));
    m_lockoutLine->setVisible(lockedOut);
    m_warningLine->setText(m_eraseWarning.value_or(QString()));
    m_warningLine->setVisible(m_eraseWarning.has_value());
    m_switchLink->setText(m_usePassword ? QStringLiteral("Use PIN instead") : QStringLiteral("Use password instead"));
    m_switchLink->setVisible(m_pinSet && m_passwordSet);
    m_switchLink->setEnabled(!lockedOut);
    m_biometricButton->setVisible(m_biometricOffered);
    m_biometricButton->setEnabled(!lockedOut);
    m_forgotLink->setEnabled(!lockedOut);
}

}  // namespace pel::security
