// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/lock/ui/WrongAttemptsPanel.h"

#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"
#include "security/lock/PinService.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace pel::security {

namespace wrong_attempts {

QList<ChoiceItem> lockoutItems()
{
    return {{30, QStringLiteral("30 seconds (default)"), {}, true},
            {60, QStringLiteral("1 minute"), {}, true},
            {300, QStringLiteral("5 minutes"), {}, true},
            {900, QStringLiteral("15 minutes"), {}, true},
            {3600, QStringLiteral("1 hour"), {}, true}};
}

QList<ChoiceItem> eraseItems()
{
    QList<ChoiceItem> items;
    for (int n = kEraseMin; n <= kEraseMax; ++n)
        items.push_back({n, QStringLiteral("%1 wrong attempts").arg(n), {}, true});
    return items;
}

QLabel* wrapped(const QString& text, QWidget* parent, TextTone tone = TextTone::Primary, int weight = QFont::Normal)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    styleLabel(l, 10, tone, weight);
    return l;
}

// Named, so a coroutine frame holds only the std::function, never the lambda.
std::function<QCoro::Task<>()> lockoutStore(PinService& pins, int seconds)
{
    return [&pins, seconds] { return pins.setLockoutBaseSeconds(seconds); };
}

std::function<QCoro::Task<>()> eraseStore(PinService& pins, std::optional<int> count)
{
    return [&pins, count] { return pins.setEraseAfter(count); };
}

}  // namespace wrong_attempts

using namespace wrong_attempts;

void showSuccessNotice(QWidget* context, const QString& title, const QString& text)
{
    ScreenNotices(context).notice(NoticeSeverity::Success, title, text);
}

QString lockoutChoiceLabel(int seconds)
{
    for (const ChoiceItem& item : lockoutItems())
        if (item.value.toInt() == seconds)
            return QString(item.label).remove(QStringLiteral(" (default)"));
    return QStringLiteral("%1 seconds").arg(seconds);
}

WrongAttemptsPanel::WrongAttemptsPanel(PinService& pins, bool hasLock, ConfirmChange confirmChange,
                                       AuditChange auditChange, QWidget* parent)
    : QWidget(parent),
      m_pins(pins),
      m_hasLock(hasLock),
      m_confirm(std::move(confirmChange)),
      m_audit(std::move(auditChange))
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    if (!hasLock) {
        auto* l = wrapped(QStringLiteral("Set up a PIN or password above first. Without one there is nothing to guess, "
                                         "so there is nothing to lock out or erase."),
                          this, TextTone::Warning);
        l->setObjectName(QStringLiteral("noLockText"));
        col->addWidget(l);
        return;
    }
    col->addWidget(wrapped(QStringLiteral("After 5 wrong PINs or passwords PEL stops accepting them for a while. Each "
                                          "lockout after the first is twice as long. Changing anything here asks for "
                                          "your PIN or password."),
                           this, TextTone::Secondary));
    QPointer<WrongAttemptsPanel> self(this);
    m_lockout = new ChoiceBox(lockoutItems(), m_baseSeconds, [self](QVariant v) {
        if (self)
            self->chooseLockout(v.toInt());
    });
    m_lockout->setObjectName(QStringLiteral("lockoutChoice"));
    col->addWidget(new SettingsLabeledRow(QStringLiteral("First lockout lasts"), m_lockout));
    m_switch = new ToggleSwitch(QStringLiteral("Erase PEL's data after wrong attempts"), this);
    m_switch->setObjectName(QStringLiteral("eraseSwitch"));
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
        // The switch shows the stored state until a change went through.
        m_switch->setChecked(m_eraseAfter.has_value());
        switchErase(on);
    });
    col->addWidget(m_switch);
    m_description = wrapped(QString(), this, TextTone::Secondary);
    m_description->setObjectName(QStringLiteral("eraseDescription"));
    col->addWidget(m_description);
    m_eraseChoice = new ChoiceBox(eraseItems(), QVariant(), [self](QVariant v) {
        if (self)
            self->applyEraseLimit(v.toInt());
    });
    m_eraseChoice->setObjectName(QStringLiteral("eraseChoice"));
    m_eraseRow = new SettingsLabeledRow(QStringLiteral("Erase after"), m_eraseChoice);
    col->addWidget(m_eraseRow);
    redraw();
    load();
}

QCoro::Task<> WrongAttemptsPanel::load()
{
    // The panel may go while a read is pending: after each await only what
    // this frame holds is used until the panel is known to be alive.
    QPointer<WrongAttemptsPanel> self(this);
    PinService& pins = m_pins;
    const int base = co_await pins.lockoutBaseSeconds();
    if (!self)
        co_return;
    const std::optional<int> erase = co_await pins.eraseAfter();
    if (!self)
        co_return;
    m_baseSeconds = base;
    m_eraseAfter = erase;
    redraw();
}

void WrongAttemptsPanel::redraw()
{
    if (!m_hasLock)
        return;
    m_lockout->setSelectedValue(m_baseSeconds);
    m_switch->setChecked(m_eraseAfter.has_value());
    if (m_eraseAfter)
        m_description->setText(QStringLiteral("After %1 wrong attempts in a row PEL erases its data on this computer. "
                                              "Your media files stay where they are.")
                                   .arg(*m_eraseAfter));
    else
        m_description->setText(
            QStringLiteral("Off. When on, PEL erases its own data on this computer after a number of "
                           "wrong attempts in a row, as a phone can. Your media files are never "
                           "touched."));
    m_eraseRow->setVisible(m_eraseAfter.has_value());
    m_eraseChoice->setSelectedValue(m_eraseAfter ? QVariant(*m_eraseAfter) : QVariant());
}

QCoro::Task<bool> WrongAttemptsPanel::confirmAndStore(std::function<QCoro::Task<>()> store, QString setting, Json value)
{
    // Copies in the frame: a change stored after the panel went is still
    // audited, and nothing of the panel is read until it is known to live.
    QPointer<WrongAttemptsPanel> self(this);
    const ConfirmChange confirm = m_confirm;
    const AuditChange audit = m_audit;
    const bool allowed = co_await confirm();
    if (!self)
        co_return false;
    if (!allowed) {
        redraw();
        co_return false;
    }
    co_await store();
    if (audit)
        co_await audit(setting, value);
    co_return true;
}

QCoro::Task<> WrongAttemptsPanel::chooseLockout(int seconds)
{
    if (seconds == m_baseSeconds)
        co_return;
    QPointer<WrongAttemptsPanel> self(this);
    PinService& pins = m_pins;
    std::function<QCoro::Task<>()> store = lockoutStore(pins, seconds);
    const bool stored =
        co_await confirmAndStore(std::move(store), QString::fromLatin1("pin_lockout_seconds"), Json(seconds));
    if (!stored || !self)
        co_return;
    m_baseSeconds = seconds;
    redraw();
    showSuccessNotice(this, QStringLiteral("Lockouts now start at %1").arg(lockoutChoiceLabel(seconds)));
}

QCoro::Task<> WrongAttemptsPanel::switchErase(bool on)
{
    if (!on) {
        co_await applyEraseLimit(std::nullopt);
        co_return;
    }
    QPointer<WrongAttemptsPanel> self(this);
    ScopedDialog<ContentDialog> dialog(
        new ContentDialog(QStringLiteral("Erase PEL's data after wrong attempts?"), window()));
    dialog->setObjectName(QStringLiteral("eraseDialog"));
    dialog->setMaximumWidth(520);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addWidget(wrapped(QStringLiteral("When this many wrong PINs or passwords are entered in a row, on any prompt, "
                                          "PEL erases its data on this computer and closes."),
                           content));
    int chosen = 10;
    auto* count = new ChoiceBox(eraseItems(), chosen, nullptr);
    ChoiceBox* countPtr = count;
    count->setObjectName(QStringLiteral("dialogEraseChoice"));
    count->setEnabled(true);
    QObject::connect(count, &QComboBox::activated, count,
                     [countPtr](int index) { countPtr->setSelectedValue(countPtr->items().value(index).value); });
    col->addWidget(new SettingsLabeledRow(QStringLiteral("Erase after"), count));
    col->addWidget(wrapped(QStringLiteral("What is erased"), content, TextTone::Primary, QFont::Bold));
    col->addWidget(
        wrapped(QStringLiteral("The library, settings, PIN and password, saved service keys, artwork and "
                               "other caches, logs, Track Record, and the backups kept in PEL's own folder."),
                content));
    col->addWidget(wrapped(QStringLiteral("What stays"), content, TextTone::Primary, QFont::Bold));
    col->addWidget(wrapped(QStringLiteral("Your media files, wherever they are. Backups you saved to any other folder. "
                                          "Downloaded AI models."),
                           content));
    col->addWidget(wrapped(QStringLiteral("Every prompt warns you once half the attempts are used. A right PIN or "
                                          "password starts the count again."),
                           content, TextTone::Secondary));
    dialog->setContent(content);
    dialog->setPrimaryButtonText(QStringLiteral("Turn on"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    QPointer<ChoiceBox> countGuard = count;
    const ContentDialog::Result r = co_await askAwaited(dialog.get());
    if (r != ContentDialog::Result::Primary || !self || !countGuard)
        co_return;
    chosen = countGuard->selectedValue().toInt();
    co_await applyEraseLimit(chosen);
}

QCoro::Task<> WrongAttemptsPanel::applyEraseLimit(std::optional<int> count)
{
    if (count == m_eraseAfter)
        co_return;
    QPointer<WrongAttemptsPanel> self(this);
    PinService& pins = m_pins;
    std::function<QCoro::Task<>()> store = eraseStore(pins, count);
    const Json value = count ? Json(*count) : Json("off");
    const bool stored = co_await confirmAndStore(std::move(store), QString::fromLatin1("pin_erase_after"), value);
    if (!stored || !self)
        co_return;
    m_eraseAfter = count;
    redraw();
    showSuccessNotice(this, count ? QStringLiteral("PEL erases its data after %1 wrong attempts in a row").arg(*count)
                                  : QStringLiteral("The erase is off"));
}

}  // namespace pel::security
