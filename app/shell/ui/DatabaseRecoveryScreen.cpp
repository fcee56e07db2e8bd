// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/DatabaseRecoveryScreen.h"

#include "app/work/StartedWork.h"
#include "core/log/Log.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace pel::app {

namespace recovery_screen {

// Builds the recovery window and runs its two ways out, a retry and a fresh start. Both coroutines
// follow one path: refuse if m_busy is set, mark the window busy, run the caller's
// RecoveryActions, and bring a thrown error back through showFailure(), setBusy(false) and
// setNotice(). On success they return with the window still busy, because runMainApp replaces it.
// The window may be destroyed during an await, so each coroutine holds a QPointer and its own copy
// of the actions and checks the pointer before it touches a member again.
QColor iconColor()
{
    return KitTheme::current().isDark() ? QColor(0xFC, 0xA5, 0xA5) : QColor(0x99, 0x1B, 0x1B);
}

QLabel* textLabel(const QString& text, int pixelSize, bool semiBold, bool muted, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Lets the user select and copy the text, which matters most for the failure details.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    if (semiBold)
        f.setWeight(QFont::DemiBold);
    label->setFont(f);
    if (muted) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, toQColor(KitTheme::current().palette().mutedTextColor()));
        label->setPalette(p);
    }
    return label;
}

}  // namespace recovery_screen

using recovery_screen::textLabel;

// Builds the widgets top to bottom and fills them last. The title, message and details labels
// start empty, and showFailure() at the end writes all three, so it has to stay after their
// creation; restyle() likewise needs m_icon and m_startFresh to exist.
DatabaseRecoveryScreen::DatabaseRecoveryScreen(std::exception_ptr failure, RecoveryActions actions, QWidget* parent)
    : QWidget(parent), m_failure(std::move(failure)), m_actions(std::move(actions))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto* page = new QWidget(scroll);
    auto* centre = new QHBoxLayout(page);
    auto* column = new QWidget(page);
    column->setMaximumWidth(560);
    centre->addStretch(1);
    // The stretch of 100 against 1 on each side gives the column nearly the whole width until it
    // reaches its 560 pixel maximum; the side stretches then share the rest and keep it centred.
    centre->addWidget(column, 100);
    centre->addStretch(1);
    scroll->setWidget(page);

    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 48, 0, 48);
    col->setSpacing(12);

    m_icon = new QLabel(column);
    m_icon->setFixedHeight(44);
    col->addWidget(m_icon);

    m_title = textLabel({}, 24, true, false, column);
    m_message = textLabel({}, 14, false, false, column);
    col->addWidget(m_title);
    col->addWidget(m_message);

    // An empty layout that holds the place between message and buttons; setNotice() puts its bar
    // here and takes it away again.
    m_noticeSlot = new QVBoxLayout();
    m_noticeSlot->setContentsMargins(0, 0, 0, 0);
    col->addLayout(m_noticeSlot);

    m_retryStack = new QStackedWidget(column);
    m_retry = new KitButton(QStringLiteral("Try again"), KitButton::Kind::Accent, m_retryStack);
    auto* ring = new ProgressRing(18, 2.5, m_retryStack);
    // The order of these two pages is a contract with setBusy(), which picks them by index: 0 is
    // the button, 1 the ring.
    m_retryStack->addWidget(m_retry);
    m_retryStack->addWidget(ring);
    m_retryStack->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    col->addWidget(m_retryStack, 0, Qt::AlignLeft);

    col->addSpacing(12);
    col->addWidget(textLabel(QStringLiteral("Have a backup?"), 14, true, false, column));
    col->addWidget(textLabel(QStringLiteral("If you exported a backup from PEL before, choose \"Start fresh\" below, "
                                            "then restore it from Settings once the app opens."),
                             13, false, true, column));

    m_advancedToggle = new QToolButton(column);
    m_advancedToggle->setText(QStringLiteral("Advanced"));
    m_advancedToggle->setCheckable(true);
    m_advancedToggle->setChecked(false);
    m_advancedToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_advancedToggle->setArrowType(Qt::RightArrow);
    m_advancedToggle->setAutoRaise(true);
    col->addWidget(m_advancedToggle, 0, Qt::AlignLeft);

    m_advanced = new QWidget(column);
    auto* adv = new QVBoxLayout(m_advanced);
    adv->setContentsMargins(16, 0, 0, 0);
    adv->addWidget(textLabel(QStringLiteral("Start over with an empty library. The current database file is kept as a "
                                            ".bak file next to the new one and is never deleted."),
                             13, false, false, m_advanced));
    m_startFresh = new KitButton(QStringLiteral("Start fresh (keeps the old file as .bak)"), KitButton::Kind::Standard,
                                 m_advanced);
    adv->addWidget(m_startFresh, 0, Qt::AlignLeft);
    // Matches the unchecked toggle and its right arrow. The toggled handler runs on a change, so
    // the closed state has to be set up by hand here.
    m_advanced->setVisible(false);
    col->addWidget(m_advanced);

    m_details = textLabel({}, 11, false, true, column);
    col->addWidget(m_details);
    col->addStretch(1);

    restyle();
    connect(&KitTheme::current(), &KitTheme::changed, this, &DatabaseRecoveryScreen::restyle);

    connect(m_advancedToggle, &QToolButton::toggled, this, [this](bool open) {
        m_advanced->setVisible(open);
        m_advancedToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    connect(m_retry, &QPushButton::clicked, this, [this] { retry(); });
    connect(m_startFresh, &QPushButton::clicked, this, [this] { startFresh(); });

    showFailure(m_failure);
}

// Runs once from the constructor and again on each KitTheme change, because the pixmap and the
// style sheet have the colour baked in. In the light theme, for example, the sheet gets "#991b1b".
void DatabaseRecoveryScreen::restyle()
{
    const QColor red = recovery_screen::iconColor();
    m_icon->setPixmap(kitIconPixmap(QStringLiteral("warning"), red, 44, devicePixelRatioF()));
    // Red only while it can be pressed: disabled, the kit's muted text applies.
    m_startFresh->setStyleSheet(QStringLiteral("QPushButton:enabled { color: %1; }").arg(red.name()));
}

QString DatabaseRecoveryScreen::titleText() const
{
    return m_title->text();
}

QString DatabaseRecoveryScreen::messageText() const
{
    return m_message->text();
}

QString DatabaseRecoveryScreen::detailsText() const
{
    return m_details->text();
}

// Keeps the exception and derives all three texts from it, so title, message and details describe
// the same failure. The parameter is taken by value, which is why the constructor can pass
// m_failure itself and have it moved back into place.
void DatabaseRecoveryScreen::showFailure(std::exception_ptr failure)
{
    m_failure = std::move(failure);
    const DatabaseFailureDescription d = describeDatabaseFailure(m_failure);
    m_title->setText(d.title);
    m_message->setText(d.message);
    m_details->setText(QStringLiteral("Details: ") + databaseFailureText(m_failure));
}

// Switches the whole window between idle and working. With true, the ring (page 1) replaces the
// retry button and both action buttons are disabled; m_busy also stops calls to retry() and
// startFresh() that do not come from a button.
void DatabaseRecoveryScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_retryStack->setCurrentIndex(busy ? 1 : 0);
    m_retry->setEnabled(!busy);
    m_startFresh->setEnabled(!busy);
}

// Replaces the current notice; nullopt just removes it. The old bar goes through deleteLater(), so
// the pointer is cleared at once to keep a following call from reaching a bar that is about to
// vanish.
void DatabaseRecoveryScreen::setNotice(std::optional<QString> notice)
{
    m_notice = std::move(notice);
    if (m_noticeBar) {
        m_noticeBar->deleteLater();
        m_noticeBar = nullptr;
    }
    if (m_notice) {
        m_noticeBar = new NoticeBar(NoticeSeverity::Warning, *m_notice, nullptr, nullptr, false, this);
        m_noticeBar->setClosable(false);
        m_noticeSlot->addWidget(m_noticeBar);
    }
}

// Repeats the normal start: preflight first, then the main application. A throw from either step
// ends in the same failure path, and runMainApp is not reached when preflight throws.
QCoro::Task<> DatabaseRecoveryScreen::retry()
{
    if (m_busy)
        co_return;
    QPointer<DatabaseRecoveryScreen> self(this);
    setBusy(true);
    setNotice(std::nullopt);
    // A copy in the coroutine frame, so the callables outlive the window if it is destroyed while
    // one of them is still running.
    auto actions = m_actions;
    std::exception_ptr failure;
    try {
        co_await actions.preflight();
        co_await actions.runMainApp();
    } catch (...) {
        failure = std::current_exception();
    }
    // On success the window stays busy on purpose, as it is being replaced. If it is already gone
    // there is nobody to tell, and members must not be touched.
    if (!failure || !self)
        co_return;
    showFailure(failure);
    setBusy(false);
    setNotice(describeDatabaseFailure(failure).unlockProblem ? QStringLiteral("Still couldn't unlock the database.")
                                                             : QStringLiteral("Still couldn't open the database."));
}

// Only the primary button counts as consent; every other result, Cancel included, gives false.
// ScopedDialog owns the dialog across the await.
QCoro::Task<bool> DatabaseRecoveryScreen::askStartFresh(QWidget* parent)
{
    ScopedDialog<ContentDialog> owned(new ContentDialog(QStringLiteral("Start fresh?"), parent));
    ContentDialog& dialog = *owned.get();
    dialog.setContentText(QStringLiteral(
        "Your current database file will be kept next to the new one with a .bak ending — nothing is deleted. The "
        "app will start with an empty library. If you exported a backup earlier, you can restore it afterwards from "
        "Settings."));
    dialog.setPrimaryButtonText(QStringLiteral("Start fresh"));
    dialog.setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result result = co_await askAwaited(owned.get());
    co_return result == ContentDialog::Result::Primary;
}

// Asks first and marks the window busy only after a yes, so a declined question leaves the screen
// and any notice as they were.
QCoro::Task<> DatabaseRecoveryScreen::startFresh()
{
    if (m_busy)
        co_return;
    QPointer<DatabaseRecoveryScreen> self(this);
    bool yes = false;
    if (m_actions.confirmStartFresh) {
        // Copied before the call so the callable stays alive in this frame while the question is
        // open.
        const auto confirm = m_actions.confirmStartFresh;
        yes = co_await confirm(this);
    } else {
        yes = co_await askStartFresh(this);
    }
    // m_busy is tested a second time because the window is not marked busy during the question, so
    // a retry may have started meanwhile.
    if (!yes || !self || m_busy)
        co_return;
    setBusy(true);
    setNotice(std::nullopt);
    auto actions = m_actions;
    std::exception_ptr failure;
    try {
        // The old file has to be set aside before preflight, or preflight would meet the same
        // database again. An empty result means there was no file, which the log shows as
        // "(none)".
        const std::optional<QString> kept = actions.sideline();
        co_await actions.preflight();
        logTagged(QStringLiteral("db-recovery"),
                  QStringLiteral("fresh start; old DB kept at ") + kept.value_or(QStringLiteral("(none)")));
        co_await actions.runMainApp();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    showFailure(failure);
    setBusy(false);
    setNotice(QStringLiteral("Starting fresh failed — nothing was changed."));
}

}  // namespace pel::app
