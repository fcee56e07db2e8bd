// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/manager/ui/SubtitleManagerScreen.h"

#include "core/ui/KitControls.h"
#include "core/theme/ServiceErrorText.h"
#include "core/types/PelError.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/SettingsPieces.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace pel {

namespace {

// Screen titles are bold, as on the other screens; the kit label keeps the
// weight through its size changes.
void boldTitle(KitLabel* title)
{
    // The visible text is a QLabel inside the KitLabel; without such a child the title is left as
    // it is.
    if (auto* text = title->findChild<QLabel*>()) {
        // Starts from the label's own font, so the size and family stay and just the weight
        // changes.
        QFont f = text->font();
        f.setBold(true);
        text->setFont(f);
    }
}

// A bordered card with its text and one button.
QFrame* actionCard(QLabel*& text, KitButton*& button, const QString& label, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(card);
    // The label and button are handed back through the references but belong to the card, so the
    // caller's pointers last as long as the card does.
    text = new QLabel(card);
    text->setWordWrap(true);
    styleLabel(text, 9, TextTone::Secondary);
    button = new KitButton(label, KitButton::Kind::Standard, card);
    row->addWidget(text, 1);
    row->addWidget(button);
    return card;
}

}  // namespace

SubtitleManagerScreen::SubtitleManagerScreen(SubtitleManagerLinks links, QWidget* parent)
    : QWidget(parent), m_links(links), m_notices(this, ScreenNotices::Host::Screen)
{
    setObjectName(QStringLiteral("subtitle-manager"));
    NoticeOverlay::install(this);
    auto* column = new QVBoxLayout(this);
    auto* title = new KitLabel(QStringLiteral("Subtitle Manager"), KitLabel::Role::Primary, 18, this);
    title->setObjectName(QStringLiteral("screenTitle"));
    boldTitle(title);
    column->addWidget(title);
    for (QWidget* banner : std::as_const(links.banners))
        column->addWidget(banner);
    // A layout of its own, so rebuildBanners() can empty it without removing the banners handed in
    // through the links.
    m_banners = new QVBoxLayout;
    column->addLayout(m_banners);
    auto* cards = new QHBoxLayout;
    // A local is enough, as this text is set once below, while m_generateText is kept because
    // updateCards() rewrites it.
    QLabel* rescanText = nullptr;
    cards->addWidget(actionCard(m_generateText, m_generate, QStringLiteral("Generate with AI"), this), 1);
    cards->addWidget(actionCard(rescanText, m_rescan, QStringLiteral("Rescan subtitles"), this), 1);
    rescanText->setText(QStringLiteral(
        "Scan your library folders for subtitle files that already exist next to a video (externally added or "
        "generated during audio-sync) and mark those items as having a subtitle."));
    // The cards stay and only the buttons hide when there is no function behind them. actionCard()
    // must have filled both pointers before this.
    m_generate->setVisible(bool(m_links.generate));
    m_rescan->setVisible(bool(m_links.rescan));
    connect(m_generate, &QPushButton::clicked, this, [this] { [[maybe_unused]] QCoro::Task<> run = generate(); });
    connect(m_rescan, &QPushButton::clicked, this, [this] { [[maybe_unused]] QCoro::Task<> run = rescanSubtitles(); });
    auto* strip = new QHBoxLayout;
    m_body = new QStackedWidget(this);
    // The tabs of the other subtitle work join the strip as they are built.
    const auto addTab = [this, strip](const QString& title, QWidget* body) {
        auto* tab = new KitButton(title, KitButton::Kind::Standard, this);
        tab->setCheckable(true);
        // Taken before the tab is appended, so it equals the position of the body added below: the
        // first tab gets 0. Tabs and bodies must be added in the same order and number, because
        // choose() uses one index for both.
        const int index = int(m_tabs.size());
        connect(tab, &QPushButton::clicked, this, [this, index] {
            // Marks the choice as the user's, so a first queue count that arrives later does not
            // switch the page.
            m_tabChosen = true;
            choose(index);
        });
        m_tabs << tab;
        strip->addWidget(tab);
        m_body->addWidget(body);
    };
    int first = 0;
    if (links.database) {
        m_reviewQueue = new ReviewQueueTab(*links.database, links.reviewQueue, m_body);
        addTab(QStringLiteral("Review queue"), m_reviewQueue);
        // Captured as a pointer to the button, so the handler does not depend on what is last in
        // m_tabs when it runs.
        KitButton* reviewTab = m_tabs.back();
        // The count on the tab; with items waiting, the queue is where the page
        // opens, unless the user picked a tab first.
        connect(m_reviewQueue, &ReviewQueueTab::pendingCountChanged, this, [this, reviewTab](int count) {
            reviewTab->setText(QStringLiteral("Review queue (%1)").arg(count));
            // Only the first load chooses: items arriving later leave the tab alone.
            if (!m_tabChosen) {
                // Set whatever the count. A first count of 3 opens the queue; a first count of 0
                // leaves the current tab, and a later 3 just changes the label.
                m_tabChosen = true;
                if (count > 0)
                    choose(0);
            }
        });
        // The page starts on "Audio sync" until the queue's first count arrives. The queue starts
        // loading from the event loop, so the connection above is in place by then.
        first = 1;
        m_audioSync = new AudioSyncTab(*links.database, links.audioSync, m_body);
        addTab(QStringLiteral("Audio sync"), m_audioSync);
        KitButton* syncTab = m_tabs.back();
        connect(m_audioSync, &AudioSyncTab::itemCountChanged, this,
                [syncTab](int count) { syncTab->setText(QStringLiteral("Audio sync (%1)").arg(count)); });
        addTab(QStringLiteral("Batch sync check"), new BatchSyncCheckPanel(links.audioSync.runBatchEstimate, m_body));
        m_episodeVerify = new EpisodeVerifyTab(*links.database, links.episodeVerify, m_body);
        addTab(QStringLiteral("Episode verify"), m_episodeVerify);
    }
    strip->addStretch(1);
    column->addLayout(strip);
    column->addLayout(cards);
    column->addWidget(m_body, 1);
    // Without a database there are no tabs and nothing to choose.
    if (!m_tabs.isEmpty())
        choose(first);

    if (m_links.prerequisites.followInstall)
        m_links.prerequisites.followInstall(this, [this] {
            rebuildBanners();
            const FfmpegInstallView state = m_links.prerequisites.installState();
            // An install finished elsewhere (the dashboard) clears the banner here too.
            if (!state.installing && !state.error && state.status == QStringLiteral("installed")) [[maybe_unused]]
                QCoro::Task<> again = recheck();
        });
    // Neither task is awaited: each runs up to its first suspension and finishes later from the
    // event loop, so the constructor does not wait for the answers.
    [[maybe_unused]] QCoro::Task<> check = recheck();
    [[maybe_unused]] QCoro::Task<> guard = readGuard();
    // Needed even after recheck(), which returns without touching the cards when there is no check
    // function.
    updateCards();
}

// Lowers the flag that suspended coroutines and the queued call from event() hold a copy of.
SubtitleManagerScreen::~SubtitleManagerScreen()
{
    *m_alive = false;
}

QStringList SubtitleManagerScreen::bannerTitles() const
{
    QStringList out;
    // Reads the titles from the bars on show, in their order from top to bottom, and so reflects
    // the last rebuild.
    for (int i = 0; i < m_banners->count(); ++i)
        if (auto* bar = qobject_cast<NoticeBar*>(m_banners->itemAt(i)->widget()))
            out << bar->title();
    return out;
}

QCoro::Task<> SubtitleManagerScreen::recheck()
{
    if (!m_links.prerequisites.check)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // Forgetting the old answer first puts the button back to "Checking…" and disables it, so
    // nothing is started on an outdated result.
    m_check.reset();
    rebuildBanners();
    updateCards();
    // Everything after this wait depends on the screen still existing, hence the test of the local
    // copy before m_check is written.
    const GenerationReadiness found = co_await m_links.prerequisites.check();
    if (!*alive)
        co_return;
    m_check = found;
    rebuildBanners();
    updateCards();
}

QCoro::Task<> SubtitleManagerScreen::readGuard()
{
    if (!m_links.readSpeechGuard)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const GuardState state = co_await m_links.readSpeechGuard();
    if (!*alive)
        co_return;
    // Unlike m_check, the previous state stays in use until the new one is here, so its banner
    // does not vanish during the read.
    m_guard = state;
    rebuildBanners();
}

void SubtitleManagerScreen::rebuildBanners()
{
    // takeAt() hands over just the layout item, and deleting that would leave its widget on the
    // screen, so both are deleted.
    while (QLayoutItem* item = m_banners->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto add = [this](NoticeSeverity severity, const QString& title, const QString& text, QWidget* action) {
        auto* bar = new NoticeBar(severity, title, text, action, true, this);
        // A banner mirrors a condition and goes when a rebuild finds it no longer holds, so the
        // user gets no button to close it.
        bar->setClosable(false);
        m_banners->addWidget(bar);
    };
    if (ffmpegBannerShown(m_check)) {
        const FfmpegInstallView install =
            m_links.prerequisites.installState ? m_links.prerequisites.installState() : FfmpegInstallView{};
        KitButton* download = nullptr;
        // While an install runs the banner stays but has no button, so a second one cannot be
        // started from here.
        if (!install.installing && m_links.prerequisites.installFfmpeg) {
            download = new KitButton(QStringLiteral("Download FFmpeg"), KitButton::Kind::Accent);
            connect(download, &QPushButton::clicked, this,
                    [this] { [[maybe_unused]] QCoro::Task<> run = downloadFfmpeg(); });
        }
        add(NoticeSeverity::Warning, QStringLiteral("FFmpeg required"), ffmpegBannerText(install), download);
    }
    if (m_guard)
        if (const std::optional<SpeechBackendNotice> notice = speechBackendNotice(*m_guard)) {
            // Stays null, giving a banner without a button, unless the notice offers a retry and
            // there is a function to carry it out.
            KitButton* retry = nullptr;
            if (notice->offersRetry && m_links.resetSpeechGuard) {
                retry = new KitButton(QStringLiteral("Try the GPU again"), KitButton::Kind::Standard);
                connect(retry, &QPushButton::clicked, this,
                        [this] { [[maybe_unused]] QCoro::Task<> run = retrySpeechBackend(); });
            }
            add(notice->isError ? NoticeSeverity::Error : NoticeSeverity::Warning, notice->title, notice->body, retry);
        }
    if (modelBannerShown(m_check)) {
        KitButton* online = nullptr;
        if (m_links.prerequisites.enableOnlineMode) {
            online = new KitButton(QStringLiteral("Enable online mode"), KitButton::Kind::Standard);
            connect(online, &QPushButton::clicked, this,
                    [this] { [[maybe_unused]] QCoro::Task<> run = enableOnlineMode(); });
        }
        add(NoticeSeverity::Warning, QStringLiteral("AI model not downloaded"),
            QStringLiteral("Subtitle generation needs a speech-recognition model, and downloading one requires online "
                           "mode. Enable online mode, or download a model from Settings → AI Models — until then, "
                           "Generate with AI stays disabled."),
            online);
    }
}

void SubtitleManagerScreen::updateCards()
{
    m_generateText->setText(generateCardText(m_check));
    // No answer yet is a state of its own, apart from a check that found generating impossible:
    // both disable the button, but just the first changes its label.
    if (!m_check) {
        m_generate->setText(QStringLiteral("Checking…"));
        m_generate->setEnabled(false);
    } else {
        m_generate->setText(QStringLiteral("Generate with AI"));
        m_generate->setEnabled(m_check->canGenerate());
    }
    // The sync tab analyses only when the check holds, and follows every new answer of it
    // (an install or online mode switched on here or elsewhere).
    if (m_audioSync && m_links.prerequisites.check)
        m_audioSync->setReady(m_check && m_check->canGenerate());
    // Independent of the check: rescanning is blocked by a rescan already running and by nothing
    // else.
    m_rescan->setEnabled(!m_rescanning);
}

QCoro::Task<> SubtitleManagerScreen::downloadFfmpeg()
{
    SubtitlePrerequisiteLinks& p = m_links.prerequisites;
    // Repeats the banner's condition, because an install may have started elsewhere since the
    // button was made.
    if (!p.installFfmpeg || (p.installState && p.installState().installing))
        co_return;
    // Without an onlineMode function the download goes ahead; offline mode stops it only when it
    // can be asked about.
    if (p.onlineMode && !p.onlineMode()) {
        m_notices.notice(NoticeSeverity::Info, QStringLiteral("Offline mode is on"),
                         QStringLiteral("Downloading FFmpeg needs an internet connection. Turn on online mode in "
                                        "Settings, or install FFmpeg manually, then return here."));
        co_return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    // The reference p points into this screen, so after the wait it may not be used until the flag
    // has been tested.
    const int installed = co_await p.installFfmpeg();
    if (!*alive)
        co_return;
    // A result of 0 counts as failure. The reason is not part of the result and is read from the
    // install state, if there is one.
    if (installed == 0) {
        const std::optional<QString> error = p.installState ? p.installState().error : std::nullopt;
        m_notices.notice(NoticeSeverity::Error, QStringLiteral("FFmpeg download failed"),
                         withFriendlyErrorReason(QStringLiteral("Could not install FFmpeg"), error));
        co_return;
    }
    m_notices.notice(NoticeSeverity::Success, QStringLiteral("FFmpeg installed"),
                     QStringLiteral("You can now analyze subtitle timing."));
    // A fresh check removes the banner and enables the cards; the notice alone would leave them as
    // they were. Nothing follows it, so no further test of the flag is needed.
    co_await recheck();
}

QCoro::Task<> SubtitleManagerScreen::enableOnlineMode()
{
    if (!m_links.prerequisites.enableOnlineMode)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    co_await m_links.prerequisites.enableOnlineMode();
    // Checked before recheck() is called, since that reads members at once.
    if (*alive)
        co_await recheck();
}

QCoro::Task<> SubtitleManagerScreen::retrySpeechBackend()
{
    if (!m_links.resetSpeechGuard)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    co_await m_links.resetSpeechGuard();
    // Reads the state again instead of assuming the reset worked, so the banner stays if the guard
    // still reports a problem.
    if (*alive)
        co_await readGuard();
}

QCoro::Task<> SubtitleManagerScreen::rescanSubtitles()
{
    if (!m_links.rescan || m_rescanning)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // Set before the wait and shown by updateCards(), so a second click cannot start another scan.
    m_rescanning = true;
    updateCards();
    std::optional<SubtitleRescanCounts> counts;
    QString failure;
    try {
        counts = co_await m_links.rescan();
    } catch (const std::exception& e) {
        // Leaves counts empty; rescanNotice() gets both values and picks the message from them.
        failure = errorText(e);
    }
    if (!*alive)
        co_return;
    // Reached after success and failure alike, so a failed scan does not leave the button
    // disabled.
    m_rescanning = false;
    updateCards();
    const ManagerNotice n = rescanNotice(counts, failure);
    m_notices.notice(n.severity, n.title, n.text);
}

QCoro::Task<> SubtitleManagerScreen::generate()
{
    if (!m_links.generate)
        co_return;
    // Becomes null when the screen is destroyed, so the awaited function can tell whether it still
    // has a window to work with. Nothing here runs after the wait, so the flag is not needed.
    const QPointer<QWidget> screen(this);
    co_await m_links.generate(screen);
}

bool SubtitleManagerScreen::event(QEvent* event)
{
    // Each show arms the flag again, so shown() follows the first paint of every showing, not just
    // of the first.
    if (event->type() == QEvent::Show)
        m_awaitingFrame = true;
    // Evaluated before the base class handles the event, while the action waits until after it.
    const bool painted = event->type() == QEvent::Paint && m_awaitingFrame;
    const bool handled = QWidget::event(event);
    if (painted) {
        m_awaitingFrame = false;
        const std::shared_ptr<bool> alive = m_alive;
        // Runs from the event loop once painting is over, so a dialog or tip is not opened inside
        // a paint event. By then the screen may be hidden again, and then shown() is skipped.
        QTimer::singleShot(0, this, [this, alive] {
            if (*alive && isVisible())
                shown();
        });
    }
    return handled;
}

void SubtitleManagerScreen::shown()
{
    // Offered once in the life of this screen, although this method runs after each showing.
    if (!m_tipsOffered && m_links.offerCoachTips) {
        m_tipsOffered = true;
        m_links.offerCoachTips(this);
    }
    if (!m_links.takePendingAction)
        return;
    // Read once into a local, as asking takes the action. An action other than "generate" is
    // dropped here.
    const std::optional<QString> action = m_links.takePendingAction();
    if (!action || *action != QLatin1String("generate"))
        return;
    // Counts as a choice, so a first queue count that arrives afterwards does not switch away.
    // Index 1 follows from the order in which the constructor adds the tabs: the queue is 0, audio
    // sync 1.
    m_tabChosen = true;
    // "Audio sync": the generated subtitles show up there.
    if (m_tabs.size() > 1)
        choose(1);
    [[maybe_unused]] QCoro::Task<> run = generate();
}

void SubtitleManagerScreen::choose(int index)
{
    for (int i = 0; i < m_tabs.size(); ++i) {
        // Sets the chosen tab too: clicking a checkable button that is already checked unchecks
        // it, and this puts it back.
        m_tabs[i]->setChecked(i == index);
        m_tabs[i]->setKind(i == index ? KitButton::Kind::Accent : KitButton::Kind::Standard);
    }
    m_body->setCurrentIndex(index);
}

}  // namespace pel
