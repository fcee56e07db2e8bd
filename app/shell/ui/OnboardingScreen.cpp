// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/OnboardingScreen.h"

#include "app/settings/AppSettings.h"
#include "app/shell/ui/OnboardingAppearancePage.h"
#include "app/shell/ui/OnboardingDeletingPage.h"
#include "app/shell/ui/OnboardingDiagnosticsPage.h"
#include "app/shell/ui/OnboardingFinishPage.h"
#include "app/shell/ui/OnboardingInstallPlacePage.h"
#include "app/shell/ui/OnboardingMediaServerPage.h"
#include "app/shell/ui/OnboardingNamingPage.h"
#include "app/shell/ui/OnboardingOnlineOptionsPage.h"
#include "app/shell/ui/OnboardingPageParts.h"
#include "app/shell/ui/OnboardingSearchModePage.h"
#include "app/shell/ui/OnboardingUpdatesPage.h"
#include "app/shell/ui/OnboardingWelcomePage.h"
#include "app/work/StartedWork.h"
#include "core/diag/VersionNumbers.h"
#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"
#include "core/settings/SetupSettings.h"
#include "core/theme/ServiceErrorText.h"
#include "core/types/PelError.h"
#include "core/ui/AppNotice.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "views/setup/ui/ServerConnectForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace pel::app {

using onboarding_screen::text;

// Runs the first-run setup as a stack with one slot per step, showing the bare frame first and
// putting real pages into the slots later. A page is made in parts on timer turns, then is whole
// (filled and readable through m_whole), then placed in the stack; ensurePage() does what remains
// at once when the user arrives early. The screen itself holds the online mode and install place,
// choices() adds what the whole pages say, and finish() applies the result. Coroutines copy what
// they need before waiting and hold a QPointer where they touch the screen again, since it may be
// gone by then.
OnboardingScreen::OnboardingScreen(AppSettings& settings, Links links, Peers peers, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_links(std::move(links)), m_peers(std::move(peers))
{
    setObjectName(QStringLiteral("onboardingScreen"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 24, 16, 24);
    outer->addStretch(1);
    m_column = new QWidget(this);
    outer->addWidget(m_column);
    outer->addStretch(1);
    auto* layout = new QVBoxLayout(m_column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // A notice supplied by the caller takes precedence. The stored marker is used only when there
    // is none, and an empty marker counts as no erase.
    QWidget* erase = m_links.eraseNotice ? m_links.eraseNotice() : nullptr;
    const std::optional<QString> erasedAt =
        m_links.preferences ? SetupSettings::erasedAfterWrongAttempts.stored(*m_links.preferences) : std::nullopt;
    if (!erase && erasedAt && !erasedAt->isEmpty()) {
        auto* bar = new NoticeBar(NoticeSeverity::Warning, QStringLiteral("PEL erased its data on this computer"),
                                  QStringLiteral("Too many wrong PINs or passwords were entered in a row, and the "
                                                 "erase was turned on in Security & Privacy. Your media files were "
                                                 "not touched. Set PEL up again to carry on."),
                                  nullptr, true, m_column);
        bar->setObjectName(QStringLiteral("setupEraseNotice"));
        bar->setClosable(true);
        connect(bar, &NoticeBar::closeRequested, this, [this] { dismissEraseNotice(); });
        // Only the notice made here is remembered, so dismissEraseNotice() has nothing to hide
        // when the caller supplied its own.
        m_eraseNotice = bar;
        erase = bar;
    }
    if (erase) {
        layout->addWidget(erase);
        layout->addSpacing(12);
    }
    auto* dots = new onboarding_screen::StepDots(m_column);
    m_dots = dots;
    layout->addWidget(dots);
    layout->addSpacing(12);
    m_counter = text(QString(), 11, TextTone::Secondary);
    m_counter->setObjectName(QStringLiteral("setupCounter"));
    m_counter->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_counter);
    layout->addSpacing(24);

    // Each page is built when it is first shown: building all eleven at once
    // held the first frame of the program back by a tenth of a second.
    m_pages = new QStackedWidget(m_column);
    for (int i = 0; i < kSetupStepCount; ++i)
        m_pages->addWidget(new QWidget);
    layout->addWidget(m_pages, 1);
    layout->addSpacing(16);

    auto* buttons = new QHBoxLayout;
    m_back = new KitButton(QStringLiteral("Skip"), KitButton::Kind::Standard, m_column);
    m_back->setObjectName(QStringLiteral("setupBack"));
    m_next = new KitButton(QStringLiteral("Next"), KitButton::Kind::Accent, m_column);
    m_next->setObjectName(QStringLiteral("setupNext"));
    // The text is emptied while busy, and the minimum width keeps the button from shrinking around
    // the ring.
    m_next->setMinimumWidth(120);
    // The ring is a child of the button but in no layout; refreshFrame() positions it by hand.
    auto* ring = new ProgressRing(16, 2, m_next);
    ring->hide();
    m_ring = ring;
    buttons->addWidget(m_back);
    buttons->addStretch(1);
    buttons->addWidget(m_next);
    layout->addLayout(buttons);
    // "Skip" on the welcome does the same as "Next": it moves on one step and does not leave the
    // setup.
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (m_step == SetupStep::welcome)
            goNext();
        else
            goBack();
    });
    connect(m_next, &QPushButton::clicked, this, &OnboardingScreen::goNext);

    // No page is whole yet, so this only records the start values. It comes after the frame is
    // built because refreshFrame() uses the counter, dots, buttons and ring.
    showChoices(FirstRunChoices());
    // The coroutine may update the frame as soon as its read completes, so the widgets must exist
    // by now.
    loadUpdateChannel();
    // The welcome is made on the turns after this one, in parts, and shown
    // whole: the turn that makes and shows the screen holds the frame only.
    m_step = SetupStep::welcome;
    m_pages->setCurrentIndex(int(SetupStep::welcome));
    refreshFrame();
    makeAhead();
}

// Makes the page object only; its content comes from the makePart() calls that follow. The
// callbacks given to the pages lead back into the screen, which holds the state that several pages
// or the frame depend on.
OnboardingPage* OnboardingScreen::newPage(SetupStep step)
{
    switch (step) {
        case SetupStep::welcome: return new OnboardingWelcomePage;
        case SetupStep::installPlace:
            return new OnboardingInstallPlacePage([this](const QString& place) { setInstallPlace(place); });
        case SetupStep::searchMode: return new OnboardingSearchModePage([this](bool online) { setOnlineMode(online); });
        case SetupStep::onlineOptions: return new OnboardingOnlineOptionsPage;
        case SetupStep::mediaServer: {
            // The connect callback is a coroutine, so it goes through a weak pointer and answers
            // false if the screen is already gone.
            QPointer<OnboardingScreen> self(this);
            return new OnboardingMediaServerPage([self](servers::ServerConnectEntry entry) -> QCoro::Task<bool> {
                if (!self)
                    co_return false;
                const bool added = co_await self->connectServer(entry.typeId, entry.label, entry.url, entry.token);
                co_return added;
            });
        }
        case SetupStep::platformNaming: return new OnboardingNamingPage;
        case SetupStep::appearance: return new OnboardingAppearancePage(m_links.firstRun.theme);
        case SetupStep::diagnostics:
            return new OnboardingDiagnosticsPage([this] {
                if (m_links.openPrivacySettings)
                    m_links.openPrivacySettings(this);
            });
        case SetupStep::deleting: return new OnboardingDeletingPage;
        case SetupStep::updates:
            return new OnboardingUpdatesPage([this](UpdateChannel picked) {
                QPointer<OnboardingScreen> self(this);
                startWork([self, picked]() -> QCoro::Task<> {
                    if (self)
                        co_await self->switchUpdateChannel(picked);
                });
            });
        case SetupStep::finish: return new OnboardingFinishPage;
    }
    return new OnboardingFinishPage;
}

// Replaces the start values and the screen's own copies, then refills the pages that are whole.
// Pages made later pick the same values up through pageWhole().
void OnboardingScreen::showChoices(const FirstRunChoices& c)
{
    m_hidden = c;
    m_onlineMode = c.onlineMode;
    m_installPlace = c.installationContext;
    for (int i = 0; i < kSetupStepCount; ++i)
        if (m_whole[std::size_t(i)])
            fillPage(SetupStep(i));
    refreshFrame();
}

// A page's controls take the choices shown: the start values for what the
// user has not changed, the screen's own state for the cards.
void OnboardingScreen::fillPage(SetupStep step)
{
    switch (step) {
        // The card pages are filled through the screen's setters and not from m_hidden, because
        // the user may have changed these values before the page was made.
        case SetupStep::installPlace: setInstallPlace(m_installPlace); break;
        case SetupStep::searchMode:
        case SetupStep::updates: setOnlineMode(m_onlineMode); break;
        default: m_whole[std::size_t(step)]->fill(m_hidden); break;
    }
}

void OnboardingScreen::pageWhole(SetupStep step, OnboardingPage* page)
{
    // The page has to be registered before it is filled: fillPage() and the setters it calls find
    // it through m_whole.
    m_whole[std::size_t(step)] = page;
    fillPage(step);
}

// Makes sure the page is in the stack when this returns, doing the work in the current turn. Three
// cases: already placed, partly or wholly made ahead, or not started.
void OnboardingScreen::ensurePage(SetupStep step)
{
    const auto i = std::size_t(step);
    if (m_placed[i])
        return;
    // Taking over the page in progress avoids making a second one for the same step. The part
    // counter continues where the timer turns stopped: with parts 0 and 1 done, the next call
    // makes part 2.
    if (m_making == step) {
        // Shown before it was whole: the rest is made now.
        while (!m_madeWhole)
            m_madeWhole = makePart(step, m_madeParts++);
        OnboardingPage* page = m_madePage;
        // Clearing the state tells a makeNextPart() call that is still queued to choose a new page
        // instead of continuing this one.
        m_making.reset();
        m_madePage = nullptr;
        // If the timer turns had already made the page whole, it was filled then and only needs
        // placing.
        if (!m_whole[i])
            pageWhole(step, page);
        placePage(step, page);
        return;
    }
    // A page for another step may be half made at this point. It keeps its state and is continued
    // on later turns.
    OnboardingPage* page = newPage(step);
    // The loop has no body because makePart() does the work in the condition, and its true result
    // ends the loop.
    for (int part = 0; !page->makePart(part); ++part) {
    }
    pageWhole(step, page);
    placePage(step, page);
}

bool OnboardingScreen::makePart(SetupStep step, int part)
{
    // Part 0 creates the page, so parts must be made in order starting from 0.
    if (part == 0)
        m_madePage = newPage(step);
    return m_madePage->makePart(part);
}

void OnboardingScreen::placePage(SetupStep step, QWidget* page)
{
    const int i = int(step);
    m_placed[std::size_t(i)] = true;
    QWidget* stand = m_pages->widget(i);
    // Read before the insertion, which shifts the current index when it happens at or before the
    // current page.
    const bool current = m_pages->currentIndex() == i;
    QScrollArea* scroll = onboarding_screen::scrolling();
    // In before the stand-in leaves, so that its leaving shows no other page.
    m_pages->insertWidget(i, scroll);
    // The scroll area takes ownership of the page, replacing the screen as its parent if it was
    // made ahead.
    scroll->setWidget(page);
    if (current || m_step == step)
        m_pages->setCurrentIndex(i);
    m_pages->removeWidget(stand);
    delete stand;
}

void OnboardingScreen::makeAhead()
{
    // At most one turn is queued however often this is called, so moving quickly through the steps
    // does not pile up timers.
    if (m_partQueued)
        return;
    m_partQueued = true;
    // The zero timer lets pending events run between parts, and with the screen as context it does
    // not fire after the screen is destroyed.
    QTimer::singleShot(0, this, [this] { makeNextPart(); });
}

// Does one piece of work per turn: makes one part, or places a finished page. A page that is whole
// after part 2 takes three turns to make and a fourth to place. Each turn queues the next until
// there is no page left to want.
void OnboardingScreen::makeNextPart()
{
    m_partQueued = false;
    // A page already begun is finished first, even if the user has moved to another step
    // meanwhile.
    if (!m_making) {
        const auto wanted = [this]() -> std::optional<SetupStep> {
            if (!m_whole[std::size_t(m_step)])
                return m_step;
            // Which step comes next depends on the online mode, so the choice is made afresh for
            // each page and not planned in advance.
            const std::optional<SetupStep> next = setupStepAfter(m_step, m_onlineMode);
            if (next && !m_whole[std::size_t(*next)])
                return next;
            return std::nullopt;
        }();
        // Nothing is queued here, so the making rests until showStep() calls makeAhead() again.
        if (!wanted)
            return;
        m_making = wanted;
        m_madeParts = 0;
        m_madeWhole = false;
    }
    const SetupStep step = *m_making;
    if (!m_madeWhole) {
        // One part a turn; the page takes the shown choices as soon as it is
        // whole, so choices() reads what it will show.
        m_madeWhole = makePart(step, m_madeParts++);
        // Owned by the screen until it is placed, so that a screen closed
        // meanwhile takes it along.
        if (m_madePage && !m_madePage->parent())
            m_madePage->setParent(this);
        if (m_madeWhole)
            pageWhole(step, m_madePage);
        makeAhead();
        return;
    }
    // Placed whole on a turn of its own.
    QWidget* page = m_madePage;
    // The state is cleared before placing, so that the next turn starts with a fresh choice of
    // page.
    m_making.reset();
    m_madePage = nullptr;
    placePage(step, page);
    makeAhead();
}

FirstRunChoices OnboardingScreen::choices() const
{
    // A page not built yet was never seen: its choices are the start values.
    FirstRunChoices c = m_hidden;
    c.onlineMode = m_onlineMode;
    c.installationContext = m_installPlace;
    for (const OnboardingPage* page : m_whole)
        if (page)
            page->read(c);
    return c;
}

// Null until the media server page is whole, so callers have to check.
servers::ServerConnectForm* OnboardingScreen::serverForm() const
{
    const auto* page = wholePage<OnboardingMediaServerPage>(SetupStep::mediaServer);
    return page ? page->form() : nullptr;
}

void OnboardingScreen::setInstallPlace(const QString& place)
{
    // The value is stored even without a page to show it; fillPage() hands it over once the page
    // is whole.
    m_installPlace = place;
    if (auto* page = wholePage<OnboardingInstallPlacePage>(SetupStep::installPlace))
        page->showPlace(place);
}

// The mode affects more than its own page: the updates page shows it too, and the visible steps,
// counter and dots are worked out from it, hence the refresh.
void OnboardingScreen::setOnlineMode(bool online)
{
    m_onlineMode = online;
    if (auto* page = wholePage<OnboardingSearchModePage>(SetupStep::searchMode))
        page->showMode(online);
    if (auto* page = wholePage<OnboardingUpdatesPage>(SetupStep::updates))
        page->showOnlineMode(online);
    refreshFrame();
}

QString OnboardingScreen::counterText() const
{
    return m_counter->text();
}

void OnboardingScreen::goNext()
{
    if (m_busy)
        return;
    // Having no following step means this is the last page, so the press finishes the setup
    // instead.
    if (const std::optional<SetupStep> next = setupStepAfter(m_step, m_onlineMode)) {
        showStep(*next);
        return;
    }
    QPointer<OnboardingScreen> self(this);
    startWork([self]() -> QCoro::Task<> {
        if (self)
            co_await self->finish();
    });
}

void OnboardingScreen::goBack()
{
    if (m_busy)
        return;
    // On the first step there is nothing before, and the call does nothing.
    if (const std::optional<SetupStep> back = setupStepBefore(m_step, m_onlineMode))
        showStep(*back);
}

void OnboardingScreen::showStep(SetupStep step)
{
    // Set before ensurePage(), because placePage() compares against m_step when deciding whether
    // to make the new page current.
    m_step = step;
    ensurePage(step);
    m_pages->setCurrentIndex(int(step));
    refreshFrame();
    // The page "Next" leads to is made on the turns while this one is read,
    // so that the press only shows it.
    makeAhead();
}

void OnboardingScreen::refreshFrame()
{
    // The counter, dots and ring are used below without checks of their own; they are created
    // before anything calls this.
    if (!m_pages || !m_next)
        return;
    const QList<SetupStep> steps = setupVisibleSteps(m_onlineMode);
    // The last page is worked out from the mode and not from a fixed step, as the visible steps
    // differ with it.
    const bool last = !setupStepAfter(m_step, m_onlineMode);
    m_counter->setText(setupStepCounter(m_step, m_onlineMode));
    static_cast<onboarding_screen::StepDots*>(m_dots)->set(int(steps.size()), setupStepPosition(m_step, m_onlineMode));
    m_back->setText(m_step == SetupStep::welcome ? QStringLiteral("Skip") : QStringLiteral("Back"));
    m_next->setText(m_busy ? QString() : last ? QStringLiteral("Get started") : QStringLiteral("Next"));
    m_back->setEnabled(!m_busy);
    m_next->setEnabled(!m_busy);
    m_ring->setVisible(m_busy);
    // Centred by hand, using the button's size at this moment.
    m_ring->move((m_next->width() - m_ring->width()) / 2, (m_next->height() - m_ring->height()) / 2);
    // The channel may be read from storage before or after this page is made, so each refresh
    // passes it on.
    if (auto* page = wholePage<OnboardingUpdatesPage>(SetupStep::updates))
        page->showChannel(m_channel);
}

void OnboardingScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The 32 is the outer layout's left and right margins of 16.
    const int available = width() - 32;
    // The column takes 60% of the space, kept between 560 and 820 but never wider than what is
    // there: 1000 available gives 600, 1600 gives 820, and 400 gives 400 because the lower bound
    // would not fit.
    m_column->setFixedWidth(std::min(available, std::clamp(int(available * 0.6), 560, 820)));
}

void OnboardingScreen::setBusy(bool busy)
{
    // Listeners get busyChanged only for a real change.
    if (m_busy == busy)
        return;
    m_busy = busy;
    refreshFrame();
    emit busyChanged(busy);
}

QCoro::Task<> OnboardingScreen::finish()
{
    // A second call while the first is still waiting ends here, before it can apply the choices
    // again.
    if (m_busy)
        co_return;
    setBusy(true);
    QPointer<OnboardingScreen> self(this);
    // Everything used after the first wait is copied to locals here. The settings and preferences
    // are pointers to objects that must outlive this work even if the screen does not.
    const FirstRunChoices picked = choices();
    AppSettings* settings = &m_settings;
    FirstRunLinks links = m_links.firstRun;
    PreferencesAccess* preferences = m_links.preferences;
    QString failure;
    try {
        co_await applyFirstRunChoices(*settings, links, picked);
        // The erase marker goes only after the choices were applied, so a failed setup still shows
        // the notice next time. An error while removing it is reported like any other failure.
        if (preferences)
            co_await SetupSettings::erasedAfterWrongAttempts.remove(*preferences);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (failure.isEmpty()) {
        if (self)
            self->setBusy(false);
        co_return;
    }
    // The error text only: a stack trace says nothing to the user or the log's reader.
    logTagged(QStringLiteral("OnboardingScreen"), QStringLiteral("finish failed: ") + failure);
    // The failure is logged even if the screen has gone; only the notice needs it.
    if (!self)
        co_return;
    self->setBusy(false);
    postAppNotice(self, QStringLiteral("Setup could not be completed"),
                  QStringLiteral("Try Finish again. If it keeps failing, restart PEL."), failure);
}

QCoro::Task<bool> OnboardingScreen::connectServer(QString kind, QString name, QString url, QString token)
{
    QPointer<OnboardingScreen> self(this);
    // Copied because the member would go with the screen while the call is still running. The
    // string parameters are taken by value for the same reason.
    const auto addServer = m_peers.addServer;
    std::optional<QString> failure;
    try {
        co_await addServer(kind, name, url, token);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure)
        logLine(QStringLiteral("onboarding"), QStringLiteral("server connect failed: ") + *failure);
    // The result still goes to the caller when there is no screen left to show a notice on.
    if (!self)
        co_return !failure;
    auto* dismiss = new KitButton(QStringLiteral("Dismiss"));
    auto* bar = failure ? new NoticeBar(NoticeSeverity::Error, QStringLiteral("Could not connect"),
                                        withFriendlyErrorReason(QStringLiteral("Connection failed"), failure), dismiss)
                        : new NoticeBar(NoticeSeverity::Success, QStringLiteral("Server connected"),
                                        name + QStringLiteral(" (") + kind +
                                            QStringLiteral(") is ready. You can add more later from Settings."),
                                        dismiss);
    bar->setObjectName(QStringLiteral("serverConnectNotice"));
    NoticeOverlay* overlay = ScreenNotices(self, ScreenNotices::Host::Own).overlay();
    QPointer<NoticeBar> shown(bar);
    // The bar is the context, so the connection ends with it, and the weak pointer guards against
    // removing a bar that is already gone.
    connect(dismiss, &QPushButton::clicked, bar, [overlay, shown] {
        if (shown)
            overlay->removeBar(shown);
    });
    overlay->showBar(bar, 8000);
    co_return !failure;
}

QCoro::Task<> OnboardingScreen::loadUpdateChannel()
{
    PreferencesAccess* preferences = m_links.preferences;
    // Without preferences the screen keeps its default, the stable channel.
    if (!preferences)
        co_return;
    QPointer<OnboardingScreen> self(this);
    const UpdateChannel stored = co_await readUpdateChannel(*preferences);
    // A press on a card before the answer came wins.
    if (self && !m_channelTouched) {
        m_channel = stored;
        refreshFrame();
    }
}

QCoro::Task<> OnboardingScreen::switchUpdateChannel(UpdateChannel channel)
{
    // Set before the comparison, so that even a press on the channel already shown stops a late
    // answer in loadUpdateChannel() from replacing it.
    m_channelTouched = true;
    if (channel == m_channel)
        co_return;
    // The pick is shown at once, before it is stored or handed on.
    m_channel = channel;
    refreshFrame();
    PreferencesAccess* preferences = m_links.preferences;
    std::function<QCoro::Task<>(UpdateChannel)> setChannel = m_peers.setChannel;
    try {
        // Storing comes first; if it throws, the updater is not told. Either failure is logged and
        // the picked channel stays shown.
        if (preferences)
            co_await writeUpdateChannel(*preferences, channel);
        co_await setChannel(channel);
    } catch (...) {
        logLine(QStringLiteral("OnboardingScreen"),
                QStringLiteral("channel switch failed — ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> OnboardingScreen::dismissEraseNotice()
{
    // The notice is hidden before the wait, so it goes away immediately. After the wait no member
    // is used, which is why there is no weak pointer here.
    if (m_eraseNotice)
        m_eraseNotice->hide();
    PreferencesAccess* preferences = m_links.preferences;
    if (!preferences)
        co_return;
    try {
        co_await SetupSettings::erasedAfterWrongAttempts.remove(*preferences);
    } catch (const std::exception& e) {
        // If the marker could not be removed it stays stored, and a later setup screen would show
        // the notice again.
        logTagged(QStringLiteral("OnboardingScreen"),
                  QStringLiteral("erase notice marker not removed: ") + errorText(e));
    }
}

}  // namespace pel::app
