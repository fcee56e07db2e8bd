// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/ui/SecuritySettingsScreen.h"

#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/VestibraSettings.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"
#include "security/audit/AuditLog.h"
#include "security/audit/ui/AuditLogPanel.h"
#include "security/lock/LockKeys.h"
#include "security/lock/PinService.h"
#include "security/lock/SecureValues.h"
#include "security/lock/ui/PinPrompts.h"
#include "security/lock/ui/SetupPanels.h"
#include "security/lock/ui/WrongAttemptsPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace pel::security {

namespace security_screen {

// Builds the security settings page and carries each change from a click to storage. A click goes
// to a handler, the handler changes m_state, and redraw copies m_state back into the widgets. The
// authentication switches and time limits go through guardedChange, which can ask for the PIN or
// password, then saves and writes an audit entry; maintenance choices go through setMaintenance,
// which only saves. build must run before the first redraw, and load later replaces the starting
// state with the stored one. The handlers are coroutines that the page may not outlive, which is
// why they hold a QPointer to it.
QString pk(const char* key)
{
    return QString::fromLatin1(key);
}

// These keys carry no default of their own here; load supplies one with value_or when nothing is
// stored.
constexpr BoolPreference kAutoPurge{"vtb_auto_purge_enabled"};
constexpr IntPreference kAutoPurgeDays{"vtb_auto_purge_days"};
constexpr auto kAutoSnapshot = VestibraSettings::autoSnapshotEnabled;
constexpr TextPreference kIntegritySchedule{"vtb_integrity_scan_schedule"};
constexpr BoolPreference kBackupMade{"backup_before_lock_done"};

QLabel* text(const QString& t, QWidget* parent, TextTone tone = TextTone::Secondary, double pt = 10)
{
    auto* l = new QLabel(t, parent);
    l->setWordWrap(true);
    // Plain text stops QLabel from guessing at rich text, so markup characters in a message appear
    // as typed.
    l->setTextFormat(Qt::PlainText);
    styleLabel(l, pt, tone);
    return l;
}

QLabel* heading(const QString& t, QWidget* parent)
{
    auto* l = new QLabel(t, parent);
    styleLabel(l, 14, TextTone::Primary, QFont::DemiBold);
    return l;
}

QString onOff(const QString& name, bool on)
{
    return name + (on ? QStringLiteral(" — ON") : QStringLiteral(" — OFF"));
}

// A switch that shows the page's state: a click asks the page, which redraws.
ToggleSwitch* pageSwitch(QWidget* parent, const char* name, std::function<void(bool)> onClick)
{
    auto* s = new ToggleSwitch(QString(), parent);
    s->setObjectName(QString::fromLatin1(name));
    QObject::connect(s, &QAbstractButton::clicked, s, [s, onClick](bool on) {
        // The button has already flipped itself when clicked arrives, so this puts it back until
        // the page decides. A click on an OFF switch arrives as true, the switch returns to OFF,
        // and onClick(true) runs; the redraw after an accepted change turns it ON. setChecked does
        // not emit clicked, so this cannot loop.
        s->setChecked(!on);
        onClick(on);
    });
    return s;
}

// A free coroutine that takes its arguments by value, so key and value live in its own frame
// across the wait and nothing depends on the screen. The database pointer is not owned and must
// stay valid until the record is written.
QCoro::Task<> recordPinChange(db::AppDatabase* database, QString key, Json value)
{
    Json details = Json::object();
    details["setting"] = key.toStdString();
    details["value"] = value;
    AuditLog log(*database);
    co_await log.record(QStringLiteral("pin_change"), std::nullopt, details);
}

}  // namespace security_screen

namespace {

// Runs `fn` on the screen while it is still there, with the signal's arguments.
template <class Fn>
auto whileShown(QPointer<SecuritySettingsScreen> self, Fn fn)
{
    // The generic arguments let one wrapper serve the switches, which send a bool, and the choice
    // boxes, which send a QVariant. The pointer is tested when the signal arrives, not when the
    // wrapper is made.
    return [self, fn](auto... args) {
        if (self)
            fn(self.data(), args...);
    };
}

}  // namespace

using namespace security_screen;

// Puts the delay in words for the text under the minimize switch. The switch is tested first, so a
// stored delay has no effect on the text while locking on minimize is off. Zero and negative
// delays share the "every time" wording.
QString lockDelayExplanation(bool lockOnMinimize, int d)
{
    if (!lockOnMinimize)
        return QStringLiteral("Minimizing never brings the lock screen back.");
    if (d <= 0)
        return QStringLiteral(
            "The PIN lock screen comes back every time you restore the window, however briefly it "
            "was minimized.");
    QString wait;
    if (d < 60)
        wait = QStringLiteral("%1 seconds").arg(d);
    else
        wait = QStringLiteral("%1 minute%2").arg(d / 60).arg(d >= 120 ? QStringLiteral("s") : QString());
    return QStringLiteral(
               "The PIN lock screen comes back when you restore the window after it has been minimized for "
               "%1 or more.")
        .arg(wait);
}

// Gives the wording for both method notices. The split matches redraw, which shows the warning
// card for 0 or 1 methods and the success card from 2 up.
QString unlockMethodsText(int methods)
{
    if (methods == 0)
        return QStringLiteral("No unlock methods configured. Enable a PIN, password, or biometric to protect the app.");
    if (methods == 1)
        return QStringLiteral(
            "Only 1 unlock method configured. Add a second method (PIN, password, or biometric) so "
            "you have a recovery path.");
    return QStringLiteral("You have %1 unlock methods configured — good! You can always recover if one stops working.")
        .arg(methods);
}

// The order matters: redraw writes to widgets that build creates, and load needs them too once its
// reads are done. Until then the page shows the initial values of m_state.
SecuritySettingsScreen::SecuritySettingsScreen(Deps deps, QWidget* parent) : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("securitySettings"));
    build();
    redraw();
    load();
}

// Lays out the page in a scroll area. Each section appends to m_column, so the order of the calls
// below is the order on screen.
void SecuritySettingsScreen::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* page = new QWidget(scroll);
    scroll->setWidget(page);
    m_column = new QVBoxLayout(page);
    m_column->setContentsMargins(24, 20, 24, 24);
    m_column->setSpacing(12);

    m_column->addWidget(
        new SettingsPageHeader(QStringLiteral("Security & Privacy"), QString(), QStringLiteral("settings"), page));
    m_column->addSpacing(8);

    buildAppLock(page);
    buildWrongAttempts(page);
    buildSessionTimeout(page);
    buildDeletions(page);
    buildMaintenance(page);
    buildAuditLog(page);
    // The stretch takes up spare height, so the sections stay at the top in a tall window.
    m_column->addStretch(1);
}

// The PIN, password and biometric cards, the method notices and the lock-out note.
void SecuritySettingsScreen::buildAppLock(QWidget* page)
{
    auto later = [this](auto fn) { return whileShown(QPointer<SecuritySettingsScreen>(this), fn); };
    m_column->addWidget(heading(QStringLiteral("App lock"), page));
    m_column->addWidget(
        text(QStringLiteral("Protect the app at launch with a numeric PIN, a text password, or both. Both "
                            "are stored as secure hashes — they cannot be recovered if forgotten."),
             page));
    // Builds one card for either credential. The pointers come in by reference because the lambda
    // fills in the members that redraw and rebuildPanels use later, while pin is copied into the
    // handlers, which run long after this call has returned.
    auto methodCard = [&](ToggleSwitch*& sw, const char* name, QPushButton*& change, const QString& changeText,
                          QWidget*& slot, bool pin) {
        auto* card = new SettingsSection(QString(), page);
        auto* row = new QHBoxLayout;
        sw = pageSwitch(card, name, later([pin](SecuritySettingsScreen* s, bool on) { s->switchCredential(pin, on); }));
        row->addWidget(sw, 1);
        change = new KitButton(changeText, KitButton::Kind::Standard, card);
        change->setObjectName(pin ? QStringLiteral("changePin") : QStringLiteral("changePassword"));
        // Unlike the switches, this button has no checked state to put back, so it is connected
        // directly; passing this as the context ends the connection with the screen.
        connect(change, &QPushButton::clicked, this, [this, pin] { changeCredential(pin); });
        row->addWidget(change);
        card->body()->addLayout(row);
        // Stays empty until rebuildPanels places a setup panel in it. The layout must exist by
        // then, since the panel is added through slot->layout().
        slot = new QWidget(card);
        auto* slotLayout = new QVBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        card->addWidget(slot);
        m_column->addWidget(card);
    };
    methodCard(m_pinSwitch, "pinSwitch", m_changePin, QStringLiteral("Change PIN"), m_pinPanelSlot, true);
    methodCard(m_passwordSwitch, "passwordSwitch", m_changePassword, QStringLiteral("Change password"),
               m_passwordPanelSlot, false);
    {
        auto* card = new SettingsSection(QString(), page);
        m_biometricSwitch = pageSwitch(card, "biometricSwitch",
                                       later([](SecuritySettingsScreen* s, bool on) { s->switchBiometric(on); }));
        card->addWidget(m_biometricSwitch);
        card->addWidget(text(QStringLiteral("Use Windows Hello, Touch ID, or fingerprint as an alternative to your PIN "
                                            "or password. Requires at least one other method enabled."),
                             card));
        m_biometricCard = card;
        m_column->addWidget(card);
    }
    // Both method cards are created without text; redraw fills them and shows one of the two,
    // depending on the number of methods.
    m_statusWarn = new NoticeCard(NoticeSeverity::Warning, QString(), page);
    m_statusWarn->setObjectName(QStringLiteral("methodsWarning"));
    m_statusOk = new NoticeCard(NoticeSeverity::Success, QString(), page);
    m_statusOk->setObjectName(QStringLiteral("methodsOk"));
    m_column->addWidget(m_statusWarn);
    m_column->addWidget(m_statusOk);
    m_backupCard = new NoticeCard(NoticeSeverity::Warning,
                                  QStringLiteral("Create a backup before enabling protection. If you forget your "
                                                 "credentials and need to factory reset, a backup ensures you can "
                                                 "restore your library data."),
                                  page);
    m_backupCard->setObjectName(QStringLiteral("backupCard"));
    m_column->addWidget(m_backupCard);
    m_column->addWidget(new NoticeCard(
        NoticeSeverity::Info,
        QStringLiteral(
            "Locked out? \"Forgot PIN / Locked out?\" on the lock screen offers a factory reset: it erases "
            "PEL's library and settings on this computer and removes the lock, and it never touches your "
            "media files. Anyone at this computer can do the same, so the lock guards what is in PEL, not the "
            "files themselves; the library database stays encrypted at rest either way. Setting both a PIN "
            "and a text password gives you a second way in if you forget one."),
        page));
}

// The slot the wrong-attempts panel is placed in.
void SecuritySettingsScreen::buildWrongAttempts(QWidget* page)
{
    m_column->addWidget(heading(QStringLiteral("After wrong attempts"), page));
    // Only the slot is made here. The panel needs to know whether a lock is set, so rebuildPanels
    // creates it and replaces it when that changes.
    m_wrongSlot = new QWidget(page);
    auto* wrongLayout = new QVBoxLayout(m_wrongSlot);
    wrongLayout->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_wrongSlot);
}

// How long an unlock lasts, and locking when minimized.
void SecuritySettingsScreen::buildSessionTimeout(QWidget* page)
{
    auto later = [this](auto fn) { return whileShown(QPointer<SecuritySettingsScreen>(this), fn); };
    m_column->addWidget(heading(QStringLiteral("Session timeout"), page));
    m_column->addWidget(text(QStringLiteral("After a successful unlock, protected actions (e.g. deleting library "
                                            "entries) will not re-prompt for the PIN until this window expires."),
                             page));
    {
        auto* card = new SettingsSection(QString(), page);
        // The numbers are minutes and reach chooseSessionMinutes unchanged, with 0 standing for no
        // session at all. The 15 is only the selection at creation; redraw selects the value held
        // in m_state.
        m_session =
            new ChoiceBox({{0, QStringLiteral("Every time (no session)"), {}, true},
                           {5, QStringLiteral("5 minutes"), {}, true},
                           {15, QStringLiteral("15 minutes (default)"), {}, true},
                           {30, QStringLiteral("30 minutes"), {}, true},
                           {60, QStringLiteral("1 hour"), {}, true}},
                          15, later([](SecuritySettingsScreen* s, QVariant v) { s->chooseSessionMinutes(v.toInt()); }),
                          PelComboWidth::wide);
        m_session->setObjectName(QStringLiteral("sessionChoice"));
        card->addWidget(new SettingsLabeledRow(QStringLiteral("Re-authenticate after:"), m_session));
        m_column->addWidget(card);
    }
    {
        auto* card = new SettingsSection(QString(), page);
        m_minimizeSwitch = pageSwitch(card, "minimizeSwitch",
                                      later([](SecuritySettingsScreen* s, bool on) { s->setLockOnMinimize(on); }));
        card->addWidget(m_minimizeSwitch);
        m_minimizeText = text(QString(), card);
        m_minimizeText->setObjectName(QStringLiteral("minimizeText"));
        card->addWidget(m_minimizeText);
        // These values are seconds, unlike the minutes of the session choice above: 300 is the
        // five-minute entry. lockDelayExplanation and the stored delay use the same unit.
        m_delay = new ChoiceBox({{0, QStringLiteral("Immediately"), {}, true},
                                 {30, QStringLiteral("30 seconds"), {}, true},
                                 {60, QStringLiteral("1 minute"), {}, true},
                                 {300, QStringLiteral("5 minutes"), {}, true},
                                 {900, QStringLiteral("15 minutes"), {}, true}},
                                0, later([](SecuritySettingsScreen* s, QVariant v) { s->chooseLockDelay(v.toInt()); }));
        m_delay->setObjectName(QStringLiteral("delayChoice"));
        // Kept as a member so that redraw can hide label and choice together while locking on
        // minimize is off.
        m_delayRow = new SettingsLabeledRow(QStringLiteral("Lock after being minimized for"), m_delay);
        card->addWidget(m_delayRow);
        m_column->addWidget(card);
    }
}

// Asking for the PIN before deletions and admin actions.
void SecuritySettingsScreen::buildDeletions(QWidget* page)
{
    auto later = [this](auto fn) { return whileShown(QPointer<SecuritySettingsScreen>(this), fn); };
    m_column->addWidget(heading(QStringLiteral("Deletions and admin actions"), page));
    {
        auto* card = new SettingsSection(QString(), page);
        // Shown as ON only when a lock is set as well, and disabled without one; the warning at
        // the end of this card then explains why.
        m_deleteSwitch = pageSwitch(card, "deleteSwitch",
                                    later([](SecuritySettingsScreen* s, bool on) { s->setRequireForDelete(on); }));
        card->addWidget(m_deleteSwitch);
        card->addWidget(text(QStringLiteral("Removing or deleting episodes, films or series asks for your PIN or "
                                            "password every time, not once per session."),
                             card));
        m_adminSwitch = pageSwitch(card, "adminSwitch",
                                   later([](SecuritySettingsScreen* s, bool on) { s->setRequireForAdmin(on); }));
        card->addWidget(m_adminSwitch);
        card->addWidget(
            text(QStringLiteral("Wiping the audit log, a factory reset, removing a library folder, clearing "
                                "Track Record, and changing backups or media servers ask for your PIN or "
                                "password first."),
                 card));
        m_noLockWarning =
            text(QStringLiteral("Set up a PIN or password above first — this toggle has no effect without "
                                "an authentication method to check against."),
                 card, TextTone::Warning);
        m_noLockWarning->setObjectName(QStringLiteral("noLockWarning"));
        card->addWidget(m_noLockWarning);
        m_column->addWidget(card);
    }
}

// Auto-purge, stats snapshots and the integrity scan schedule.
void SecuritySettingsScreen::buildMaintenance(QWidget* page)
{
    auto later = [this](auto fn) { return whileShown(QPointer<SecuritySettingsScreen>(this), fn); };
    m_column->addWidget(heading(QStringLiteral("Auto-purge stale entries"), page));
    m_column->addWidget(
        text(QStringLiteral("Automatically remove library entries whose files can no longer be found on "
                            "disk.  A smart scan first checks for moved or renamed files before "
                            "permanently removing any entry."),
             page));
    {
        auto* card = new SettingsSection(QString(), page);
        // The maintenance switches pass a small function that changes one field. setMaintenance
        // runs it on the state and then redraws and saves, so a new maintenance setting needs its
        // field, a line in load, save and redraw, and a control like this one.
        m_purgeSwitch = pageSwitch(card, "purgeSwitch", later([](SecuritySettingsScreen* s, bool on) {
                                       s->setMaintenance([on](SecurityPageState& st) { st.autoPurge = on; });
                                   }));
        card->addWidget(m_purgeSwitch);
        m_purgeDays = new ChoiceBox({{7, QStringLiteral("Every 7 days"), {}, true},
                                     {14, QStringLiteral("Every 14 days"), {}, true},
                                     {30, QStringLiteral("Every 30 days (default)"), {}, true},
                                     {60, QStringLiteral("Every 60 days"), {}, true},
                                     {90, QStringLiteral("Every 90 days"), {}, true}},
                                    30, later([](SecuritySettingsScreen* s, QVariant v) {
                                        // Converted to a number before the inner lambda is made,
                                        // which then carries a plain int rather than the QVariant.
                                        const int days = v.toInt();
                                        s->setMaintenance([days](SecurityPageState& st) { st.autoPurgeDays = days; });
                                    }),
                                    PelComboWidth::wide);
        m_purgeDays->setObjectName(QStringLiteral("purgeDays"));
        m_purgeRow = new SettingsLabeledRow(QStringLiteral("Check interval:"), m_purgeDays);
        card->addWidget(m_purgeRow);
        m_column->addWidget(card);
    }
    m_column->addWidget(heading(QStringLiteral("Automatic stats snapshots"), page));
    m_column->addWidget(
        text(QStringLiteral("Automatically record a stats snapshot once per day when you open Vestibra.  "
                            "Older snapshots are pruned to save space (daily for 90 days, weekly for 1 "
                            "year, monthly beyond)."),
             page));
    {
        auto* card = new SettingsSection(QString(), page);
        m_snapshotSwitch = pageSwitch(card, "snapshotSwitch", later([](SecuritySettingsScreen* s, bool on) {
                                          s->setMaintenance([on](SecurityPageState& st) { st.autoSnapshot = on; });
                                      }));
        card->addWidget(m_snapshotSwitch);
        m_column->addWidget(card);
    }
    m_column->addWidget(heading(QStringLiteral("Integrity scan schedule"), page));
    m_column->addWidget(
        text(QStringLiteral("Automatically run a library integrity scan (hash + structural check) on a "
                            "schedule.  The scan verifies that files haven't been corrupted or tampered "
                            "with since the last check."),
             page));
    {
        auto* card = new SettingsSection(QString(), page);
        // The strings are the stored values as well as the keys of the choices, so changing one
        // would leave an already stored schedule without a matching entry.
        m_schedule =
            new ChoiceBox({{QStringLiteral("manual"), QStringLiteral("Manual only"), {}, true},
                           {QStringLiteral("weekly"), QStringLiteral("Weekly"), {}, true},
                           {QStringLiteral("monthly"), QStringLiteral("Monthly (default)"), {}, true}},
                          QStringLiteral("manual"), later([](SecuritySettingsScreen* s, QVariant v) {
                              const QString value = v.toString();
                              s->setMaintenance([value](SecurityPageState& st) { st.integritySchedule = value; });
                          }));
        m_schedule->setObjectName(QStringLiteral("scheduleChoice"));
        card->addWidget(new SettingsLabeledRow(QStringLiteral("Scan frequency:"), m_schedule));
        m_column->addWidget(card);
    }
}

// The audit log panel.
void SecuritySettingsScreen::buildAuditLog(QWidget* page)
{
    m_column->addWidget(heading(QStringLiteral("Audit log"), page));
    m_column->addWidget(text(QStringLiteral("Browse, filter, and export the append-only log of destructive and "
                                            "security-relevant operations."),
                             page));
    {
        auto* card = new SettingsSection(QString(), page);
        // The panel is given the database accessor itself, not a database, so it can be built
        // before one is open. Its entries are first read at the end of load.
        m_audit = new AuditLogPanel(m_deps.database, *m_deps.prompts, card);
        card->addWidget(m_audit);
        m_column->addWidget(card);
    }
}

// Brings the panels that are created on demand in line with m_state. redraw calls it every time,
// so it must do nothing when the right panels are already there.
void SecuritySettingsScreen::rebuildPanels()
{
    // The credential panels open and close with the page state.
    auto place = [this](QWidget* slot, bool open, bool pin) {
        // The open panel is found by its place under the slot, so there is no separate pointer to
        // keep in step.
        CredentialPanel* current = slot->findChild<CredentialPanel*>();
        // Panel and state already agree, so it is left alone. Without this test each redraw would
        // replace an open panel and lose what the user had typed in it.
        if (open == bool(current))
            return;
        if (current) {
            current->hide();
            // Deletion waits for the event loop because the panel may be the caller: its saved or
            // removed callback leads through redraw to this line, and deleting it at once would
            // destroy it while its own code is still running.
            current->deleteLater();
            return;
        }
        QPointer<SecuritySettingsScreen> self(this);
        // Passed to the panel for when the credential has been stored. The state changes only
        // then, which is why the switch stays OFF while the setup panel is open for a first PIN.
        // The closing redraw also removes the panel, because its open flag is now false.
        auto saved = [self, pin] {
            if (!self)
                return;
            if (pin) {
                self->m_state.pinSet = true;
                self->m_state.pinPanelOpen = false;
                self->m_notices.notice(NoticeSeverity::Success, QStringLiteral("Success"),
                                       QStringLiteral("PIN set successfully."));
                // An optional hook, so it is tested before the call. Only the PIN has one.
                if (self->m_deps.offerPinSetupTips)
                    self->m_deps.offerPinSetupTips(self);
            } else {
                self->m_state.passwordSet = true;
                self->m_state.passwordPanelOpen = false;
                self->m_notices.notice(NoticeSeverity::Success, QStringLiteral("Success"),
                                       QStringLiteral("Password set successfully."));
            }
            self->redraw();
        };
        // The counterpart of saved for a panel that removes its credential: the flag is cleared
        // and the panel closes, but no success notice is shown.
        auto removed = [self, pin] {
            if (!self)
                return;
            if (pin) {
                self->m_state.pinSet = false;
                self->m_state.pinPanelOpen = false;
            } else {
                self->m_state.passwordSet = false;
                self->m_state.passwordPanelOpen = false;
            }
            self->redraw();
        };
        // The two branches have different pointer types, so one is cast to the shared base to give
        // the conditional a common type.
        CredentialPanel* panel =
            pin ? static_cast<CredentialPanel*>(new PinSetupPanel(*m_deps.pins, saved, removed, slot))
                : new PasswordSetupPanel(*m_deps.pins, saved, removed, slot);
        slot->layout()->addWidget(panel);
    };
    place(m_pinPanelSlot, m_state.pinPanelOpen, true);
    place(m_passwordPanelSlot, m_state.passwordPanelOpen, false);

    // The wrong-attempts panel depends on whether a lock is set.
    const bool hasLock = m_state.lockSet();
    // The panel receives hasLock once, in its constructor, so a change means building a new one.
    // The value is kept as a property on the panel and compared here; an ordinary redraw finds it
    // equal and keeps the panel.
    if (!m_wrong || m_wrong->property("hasLock").toBool() != hasLock) {
        if (m_wrong) {
            m_wrong->hide();
            m_wrong->deleteLater();
        }
        QPointer<SecuritySettingsScreen> self(this);
        // Lends the panel the page's own confirmation, without a warning text. The outer lambda
        // only returns a task and is not a coroutine itself, so its captured pointer is not needed
        // after it returns. If the screen is gone, the answer is a finished task holding false,
        // which refuses the change.
        WrongAttemptsPanel::ConfirmChange confirm = [self]() -> QCoro::Task<bool> {
            return self ? self->confirmLockBeforeChange(std::nullopt)
                        : QCoro::Task<bool>([]() -> QCoro::Task<bool> { co_return false; }());
        };
        // Lends the panel the page's audit entry in the same way. With the screen gone it returns
        // a finished task, so the panel can wait on it in either case.
        WrongAttemptsPanel::AuditChange audit = [self](QString setting, Json value) -> QCoro::Task<> {
            return self ? self->recordSecuritySettingAudit(std::move(setting), std::move(value))
                        : QCoro::Task<>([]() -> QCoro::Task<> { co_return; }());
        };
        m_wrong = new WrongAttemptsPanel(*m_deps.pins, hasLock, std::move(confirm), std::move(audit), m_wrongSlot);
        m_wrong->setProperty("hasLock", hasLock);
        m_wrongSlot->layout()->addWidget(m_wrong);
    }
}

// Copies the whole state into the widgets and can be called as often as needed. The switches react
// to clicked, which setChecked does not emit, so redrawing does not trigger their handlers.
void SecuritySettingsScreen::redraw()
{
    const SecurityPageState& s = m_state;
    const bool lock = s.lockSet();
    m_pinSwitch->setChecked(s.pinSet);
    m_pinSwitch->setText(onOff(QStringLiteral("Numeric PIN"), s.pinSet));
    m_changePin->setVisible(s.pinSet);
    m_passwordSwitch->setChecked(s.passwordSet);
    m_passwordSwitch->setText(onOff(QStringLiteral("Text password"), s.passwordSet));
    m_changePassword->setVisible(s.passwordSet);
    m_biometricCard->setVisible(s.biometricAvailable);
    m_biometricSwitch->setChecked(s.biometricEnabled);
    m_biometricSwitch->setText(onOff(QStringLiteral("Biometric unlock"), s.biometricEnabled));
    const int methods = s.unlockMethods();
    // Exactly one of the two cards is visible: with 1 method the warning shows, with 2 the success
    // card.
    m_statusWarn->setVisible(methods < 2);
    m_statusOk->setVisible(methods >= 2);
    for (NoticeCard* card : {m_statusWarn, m_statusOk}) {
        const QList<QLabel*> labels = card->findChildren<QLabel*>();
        // The card is searched for its labels, and the one holding the icon is skipped, as setting
        // text on it would replace the icon.
        for (QLabel* l : labels)
            if (l->objectName() != QStringLiteral("noticeCardIcon"))
                l->setText(unlockMethodsText(methods));
    }
    // Shown once at least one method is set and no backup has been recorded.
    m_backupCard->setVisible(!s.backupMade && methods >= 1);
    m_session->setSelectedValue(s.sessionMinutes);
    m_minimizeSwitch->setChecked(s.lockOnMinimize);
    m_minimizeSwitch->setText(onOff(QStringLiteral("Lock when minimized"), s.lockOnMinimize));
    m_minimizeText->setText(lockDelayExplanation(s.lockOnMinimize, s.lockDelaySeconds));
    m_delayRow->setVisible(s.lockOnMinimize);
    m_delay->setSelectedValue(s.lockDelaySeconds);
    // Without a lock the switch shows OFF whatever the flag says. The flag itself is left alone in
    // m_state, so the switch shows it again when a lock is set while the page is open.
    m_deleteSwitch->setChecked(s.requireForDelete && lock);
    m_deleteSwitch->setText(
        onOff(QStringLiteral("Require authentication for library deletions"), s.requireForDelete && lock));
    m_deleteSwitch->setEnabled(lock);
    m_adminSwitch->setChecked(s.requireForAdmin && lock);
    m_adminSwitch->setText(
        onOff(QStringLiteral("Require authentication for admin actions"), s.requireForAdmin && lock));
    m_adminSwitch->setEnabled(lock);
    m_noLockWarning->setVisible(!lock);
    m_purgeSwitch->setChecked(s.autoPurge);
    m_purgeSwitch->setText(onOff(QStringLiteral("Auto-purge"), s.autoPurge));
    m_purgeRow->setVisible(s.autoPurge);
    m_purgeDays->setSelectedValue(s.autoPurgeDays);
    m_snapshotSwitch->setChecked(s.autoSnapshot);
    m_snapshotSwitch->setText(onOff(QStringLiteral("Auto-snapshot"), s.autoSnapshot));
    m_schedule->setSelectedValue(s.integritySchedule);
    // Comes last and covers the parts that are created or removed, not just updated.
    rebuildPanels();
}

// Reads the stored values into a local state and swaps it in at the end, so the page never shows a
// half-read mixture. loadedValues is emitted after the redraw, when the widgets already match.
QCoro::Task<> SecuritySettingsScreen::load()
{
    // The screen can be closed during any of the waits below, which clears this pointer.
    QPointer<SecuritySettingsScreen> self(this);
    PinService& pins = *m_deps.pins;
    PreferencesAccess& prefs = *m_deps.preferences;
    SecurityPageState s;
    s.pinSet = co_await pins.isPinSet();
    s.passwordSet = co_await pins.isPasswordSet();
    s.biometricEnabled = keys::biometricLockEnabled.stored(prefs).value_or(false);
    // Biometrics are optional. Without a provider biometricAvailable keeps its initial value, and
    // redraw uses it to decide whether to show the card.
    if (m_deps.biometrics)
        s.biometricAvailable = co_await m_deps.biometrics->isAvailable();
    s.sessionMinutes = pins.sessionTimeoutMinutes();
    s.backupMade = kBackupMade.stored(prefs).value_or(false);
    s.lockOnMinimize = keys::lockOnMinimize.stored(prefs).value_or(true);
    s.lockDelaySeconds = int(keys::lockOnMinimizeDelaySeconds.stored(prefs).value_or(0));
    // These two flags come from the secure store rather than the preferences. A failed read is
    // logged and the rest of the page still loads.
    try {
        const std::optional<QString> del = co_await readSecureValue(pins.store(), pk(keys::requirePinForDelete));
        const std::optional<QString> admin = co_await readSecureValue(pins.store(), pk(keys::requirePinForAdmin));
        // An absent value compares unequal to "true", so deletions ask for the PIN only after this
        // has been switched on.
        s.requireForDelete = del == QStringLiteral("true");
        // The reverse of the line above: an absent value counts as on. save relies on this when it
        // deletes the key while no lock is set.
        s.requireForAdmin = !admin || *admin == QStringLiteral("true");
    } catch (const std::exception& e) {
        logLine(QStringLiteral("security_settings"),
                QStringLiteral("could not read the require-PIN flags: ") + QString::fromUtf8(e.what()));
    }
    s.autoPurge = kAutoPurge.stored(prefs).value_or(false);
    s.autoPurgeDays = int(kAutoPurgeDays.stored(prefs).value_or(30));
    s.autoSnapshot = kAutoSnapshot.stored(prefs).value_or(true);
    s.integritySchedule = kIntegritySchedule.stored(prefs).value_or(QStringLiteral("manual"));
    if (!self)
        co_return;
    m_state = s;
    m_loaded = true;
    redraw();
    emit loadedValues();
    // Done last, after the page is already usable, so a long log does not delay the switches.
    co_await m_audit->reload();
}

// Writes all page settings, not just the changed one, so a single function serves each handler.
// The credentials and the biometric flag are missing on purpose: PinService and switchBiometric
// store those.
QCoro::Task<> SecuritySettingsScreen::save()
{
    // A copy, because a click during one of the waits may change m_state, and this save should
    // write one consistent set. The store references are also fetched before the first wait, so
    // the writes go on even if the screen closes; both stores must outlive them.
    const SecurityPageState s = m_state;
    PreferencesAccess& prefs = *m_deps.preferences;
    SecureStore& store = m_deps.pins->store();
    co_await keys::lockOnMinimize.store(prefs, s.lockOnMinimize);
    co_await keys::lockOnMinimizeDelaySeconds.store(prefs, qint64(s.lockDelaySeconds));
    const bool lock = s.lockSet();
    // The flag is stored as on only together with a lock, so "false" is written when no credential
    // is set.
    co_await writeSecureValue(store, pk(keys::requirePinForDelete),
                              s.requireForDelete && lock ? QStringLiteral("true") : QStringLiteral("false"));
    // With a lock the choice is written out. Without one the key is deleted instead of set to
    // "false", so the next load finds nothing and takes the flag as on; admin actions are
    // therefore guarded by default once a lock is set.
    if (lock)
        co_await writeSecureValue(store, pk(keys::requirePinForAdmin),
                                  s.requireForAdmin ? QStringLiteral("true") : QStringLiteral("false"));
    else
        co_await deleteSecureValue(store, pk(keys::requirePinForAdmin));
    co_await kAutoPurge.store(prefs, s.autoPurge);
    co_await kAutoPurgeDays.store(prefs, qint64(s.autoPurgeDays));
    co_await kAutoSnapshot.store(prefs, s.autoSnapshot);
    co_await kIntegritySchedule.store(prefs, s.integritySchedule);
    // Only the stored value is limited to 0 to 60: 90 would be stored as 60 and -5 as 0. The
    // offered choices all lie within that range.
    co_await keys::sessionTimeoutMinutes.store(prefs, qint64(std::clamp(s.sessionMinutes, 0, 60)));
}

// Answers whether a change may go ahead. With no lock it is true at once, since there is nothing
// to check against; otherwise the user must enter a valid PIN or password. The warning, if given,
// is handed to the prompt. The screen may close while the prompt is open, so callers must test
// their own pointer before using members.
QCoro::Task<bool> SecuritySettingsScreen::confirmLockBeforeChange(std::optional<QString> warning)
{
    QPointer<SecuritySettingsScreen> self(this);
    // Copied out of the members, so the calls after the waits do not go through the screen.
    PinService* pins = m_deps.pins;
    PinPrompts* prompts = m_deps.prompts;
    const bool lock = co_await pins->isLockEnabled();
    if (!lock)
        co_return true;
    // The prompt below takes this as its first argument, so it may not be opened for a screen that
    // is gone.
    if (!self)
        co_return false;
    const std::optional<QString> entry = co_await prompts->promptForPinOrPassword(this, warning);
    // A cancelled or empty prompt refuses the change without a message and never reaches
    // verifyAndRecord.
    if (!entry || entry->isEmpty())
        co_return false;
    const bool ok = co_await pins->verifyAndRecord(*entry);
    // Only the notice needs the screen; the result is returned whether or not it is still there.
    if (!ok && self)
        m_notices.notice(NoticeSeverity::Error, QStringLiteral("Verification failed"),
                         QString::fromLatin1(PinPrompts::kWrongEntryText));
    co_return ok;
}

// Writes the audit entry for a changed setting. Failures stay inside: with no database it returns
// quietly, and an exception is logged, so the caller's change stands either way.
QCoro::Task<> SecuritySettingsScreen::recordSecuritySettingAudit(QString key, Json value)
{
    // Both the accessor and the database it returns may be missing. It is asked anew for each
    // entry rather than kept from earlier.
    db::AppDatabase* database = m_deps.database ? m_deps.database() : nullptr;
    if (!database)
        co_return;
    try {
        co_await recordPinChange(database, key, value);
    } catch (...) {
        logLine(QStringLiteral("security_settings"),
                QStringLiteral("audit of %1 failed: %2").arg(key, errorText(std::current_exception())));
    }
}

// The common path for settings that affect protection: confirm if needed, apply, redraw, save,
// then audit. Nothing in m_state changes before the confirmation. The parameters are taken by
// value because the coroutine still needs them after its waits, when the caller's temporaries may
// be gone.
QCoro::Task<> SecuritySettingsScreen::guardedChange(std::function<void(SecurityPageState&)> apply, QString key,
                                                    Json value, bool needsConfirmation, QString warning)
{
    QPointer<SecuritySettingsScreen> self(this);
    if (needsConfirmation) {
        const bool allowed = co_await confirmLockBeforeChange(warning);
        if (!self)
            co_return;
        if (!allowed) {
            // Puts the widgets back to the unchanged state. The choice boxes need this, as they
            // may still show the refused value.
            redraw();
            co_return;
        }
    }
    // Applied to m_state as it is now, not to a copy from before the prompt, so another setting
    // changed in the meantime is kept.
    apply(m_state);
    redraw();
    // save copies m_state when it starts, so apply has to come first. An error is logged and the
    // page keeps showing the new value.
    try {
        co_await save();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("security_settings"), QStringLiteral("save failed: ") + QString::fromUtf8(e.what()));
    }
    // Tested again because the screen may have closed during the writes, and the audit call below
    // goes through it.
    if (!self)
        co_return;
    co_await recordSecuritySettingAudit(key, value);
}

// Switching on adds protection and goes through at once; switching off passes !on as true, so it
// needs the PIN or password and shows the warning.
QCoro::Task<> SecuritySettingsScreen::setRequireForDelete(bool on)
{
    std::function<void(SecurityPageState&)> apply = [on](SecurityPageState& s) { s.requireForDelete = on; };
    co_await guardedChange(
        std::move(apply), pk(keys::requirePinForDelete), Json(on), !on,
        QStringLiteral("Turning this off lets anyone at this computer remove library entries without "
                       "your PIN or password."));
}

// The same rule as for deletions, with only switching off needing confirmation. The key passed
// here is the one save writes, so the audit entry names the stored setting.
QCoro::Task<> SecuritySettingsScreen::setRequireForAdmin(bool on)
{
    std::function<void(SecurityPageState&)> apply = [on](SecurityPageState& s) { s.requireForAdmin = on; };
    co_await guardedChange(std::move(apply), pk(keys::requirePinForAdmin), Json(on), !on,
                           QStringLiteral("Turning this off lets anyone at this computer wipe the audit log, reset PEL "
                                          "or change its backups and servers without your PIN or password."));
}

// Asks only when switching off. The delay is left as it is, so switching on again brings back the
// earlier choice.
QCoro::Task<> SecuritySettingsScreen::setLockOnMinimize(bool on)
{
    std::function<void(SecurityPageState&)> apply = [on](SecurityPageState& s) { s.lockOnMinimize = on; };
    co_await guardedChange(std::move(apply), keys::lockOnMinimize.name(), Json(on), !on,
                           QStringLiteral("Turning this off means PEL opens without your PIN or password after it has "
                                          "been minimized."));
}

// Asks only for a longer delay, as that leaves the app open for longer: going from 30 to 300
// seconds needs the PIN or password, going from 300 to 30 does not.
QCoro::Task<> SecuritySettingsScreen::chooseLockDelay(int seconds)
{
    // Choosing the current value again would otherwise save and add an audit entry for no change.
    if (seconds == m_state.lockDelaySeconds)
        co_return;
    std::function<void(SecurityPageState&)> apply = [seconds](SecurityPageState& s) { s.lockDelaySeconds = seconds; };
    // The comparison is evaluated before guardedChange applies the new value, so it is still made
    // against the old delay.
    co_await guardedChange(std::move(apply), keys::lockOnMinimizeDelaySeconds.name(), Json(seconds),
                           seconds > m_state.lockDelaySeconds,
                           QStringLiteral("A longer wait means PEL stays unlocked for longer after it is minimized."));
}

// Follows the rule of the lock delay, in minutes: 15 to 60 must be confirmed, 15 to 5 or to 0 goes
// through at once.
QCoro::Task<> SecuritySettingsScreen::chooseSessionMinutes(int minutes)
{
    if (minutes == m_state.sessionMinutes)
        co_return;
    std::function<void(SecurityPageState&)> apply = [minutes](SecurityPageState& s) { s.sessionMinutes = minutes; };
    co_await guardedChange(std::move(apply), keys::sessionTimeoutMinutes.name(), Json(minutes),
                           minutes > m_state.sessionMinutes,
                           QStringLiteral("A longer window means protected actions ask for your PIN or password less "
                                          "often."));
}

// Handles the switch of either credential. Switching on only opens the setup panel; switching off
// asks for the PIN or password and then removes the credential.
QCoro::Task<> SecuritySettingsScreen::switchCredential(bool pin, bool on)
{
    QPointer<SecuritySettingsScreen> self(this);
    // A member of the state, looked up through `this` again after each wait
    // rather than held across it.
    bool SecurityPageState::*const panelOpen =
        pin ? &SecurityPageState::pinPanelOpen : &SecurityPageState::passwordPanelOpen;
    // Nothing is stored yet. pinSet or passwordSet becomes true only through the panel's saved
    // callback, so the redraw opens the panel and leaves the switch OFF.
    if (on) {
        m_state.*panelOpen = true;
        redraw();
        co_return;
    }
    // No credential is stored, so there is nothing to confirm or remove, and closing the panel is
    // enough.
    if (!(pin ? m_state.pinSet : m_state.passwordSet)) {
        m_state.*panelOpen = false;
        redraw();
        co_return;
    }
    // Either credential is accepted, so a user who has forgotten the password can still remove it
    // with the PIN.
    const bool allowed = co_await confirmLockBeforeChange(std::nullopt);
    if (!self)
        co_return;
    if (!allowed) {
        redraw();
        co_return;
    }
    if (pin)
        co_await m_deps.pins->removePin();
    else
        co_await m_deps.pins->removePassword();
    // The removal is complete at this point even if the screen has closed; only the steps that use
    // its members are skipped.
    if (!self)
        co_return;
    m_deps.pins->clearUnlock();
    (pin ? m_state.pinSet : m_state.passwordSet) = false;
    // Closes a change panel that was still open for the removed credential. The redraw then also
    // updates the method count and the controls that need a lock.
    m_state.*panelOpen = false;
    redraw();
}

// Opens the panel for replacing a credential after a confirmation. A second click closes it again,
// which changes nothing stored and so asks for nothing.
QCoro::Task<> SecuritySettingsScreen::changeCredential(bool pin)
{
    // This reference into the state is used only before the wait. Afterwards the member is looked
    // up again, once the screen is known to exist.
    bool& open = pin ? m_state.pinPanelOpen : m_state.passwordPanelOpen;
    if (open) {
        open = false;
        redraw();
        co_return;
    }
    QPointer<SecuritySettingsScreen> self(this);
    const bool allowed = co_await confirmLockBeforeChange(std::nullopt);
    // Unlike the switches, a refusal needs no redraw, since nothing on the page has changed.
    if (!self || !allowed)
        co_return;
    (pin ? m_state.pinPanelOpen : m_state.passwordPanelOpen) = true;
    redraw();
}

// Stores the flag itself instead of going through save. In both directions the state follows the
// stored value, so the switch moves only once the write is done.
QCoro::Task<> SecuritySettingsScreen::switchBiometric(bool on)
{
    QPointer<SecuritySettingsScreen> self(this);
    if (!on) {
        co_await keys::biometricLockEnabled.store(*m_deps.preferences, false);
        if (!self)
            co_return;
        m_state.biometricEnabled = false;
        redraw();
        co_return;
    }
    // Biometric unlock is an addition to a PIN or password and cannot be the only method. The
    // early return needs no redraw, because pageSwitch has already put the switch back to OFF.
    if (!m_state.lockSet()) {
        m_notices.notice(
            NoticeSeverity::Warning,
            QStringLiteral("Set a PIN or password first — biometric alone cannot be the sole unlock method."),
            QString());
        co_return;
    }
    // Stays false when there is no biometrics provider, so the function then ends like a failed
    // check and stores nothing.
    bool ok = false;
    if (m_deps.biometrics)
        ok = co_await m_deps.biometrics->authenticate(QStringLiteral("Enable biometric unlock for Pelorin"));
    // A cancelled or failed check leaves the switch OFF, where pageSwitch put it.
    if (!self || !ok)
        co_return;
    co_await keys::biometricLockEnabled.store(*m_deps.preferences, true);
    if (!self)
        co_return;
    m_state.biometricEnabled = true;
    redraw();
}

// The short path for settings that do not affect protection: apply, redraw and save, with no
// prompt and no audit entry. A setting that guards something belongs in guardedChange instead.
QCoro::Task<> SecuritySettingsScreen::setMaintenance(std::function<void(SecurityPageState&)> change)
{
    change(m_state);
    redraw();
    // Nothing after this wait uses the screen, so no pointer check is needed here. A failed save
    // is caught and logged, since the click handlers that start this do not wait for its result.
    try {
        co_await save();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("security_settings"), QStringLiteral("save failed: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace pel::security
