// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/ui/LibraryUpkeep.h"

#include "core/types/NoticeSeverity.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "naming/track_record/FileMoves.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pel::views {

// Finds out what the library lacks, asks the user which gaps to fill and starts the matching jobs.
// fetchWhatIsMissing() counts the gaps, derives a preset, gets a choice from this dialog or from a
// supplied `ask` function, then starts the chosen jobs and reports them in a notice. The dialog
// edits its own copy of the preset, and its check boxes write straight into it. Since the
// coroutines pause while counting and asking, widgets are held by QPointer and checked again after
// each pause. LibraryUpkeepControls offers the entry points as buttons, one for each slot that is
// set.
FetchMissingDialog::FetchMissingDialog(const LibraryGaps& gaps, bool online, FetchChoice preset, QWidget* parent)
    : ContentDialog(QStringLiteral("Fetch what is missing"), parent), m_choice(preset)
{
    setObjectName(QStringLiteral("fetch-missing-dialog"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* intro = new QLabel(fetchMissingIntro(gaps), body);
    intro->setObjectName(QStringLiteral("fetch-missing-intro"));
    intro->setWordWrap(true);
    column->addWidget(intro);
    for (LibraryGapKind kind : kGapKinds) {
        auto* box = new QCheckBox(gapLabel(gaps, kind, online), body);
        box->setObjectName(QStringLiteral("fetch-missing-") + gapKindName(kind));
        // Set before the connection is made, so the preset does not run the handler while the
        // dialog is still being built.
        box->setChecked(m_choice.ticked(kind));
        box->setEnabled(gapTickable(gaps, kind, online));
        connect(box, &QCheckBox::toggled, this, [this, kind](bool on) {
            // The kind's numeric value is the index into `ticks`, so a new kind needs room in that
            // array.
            m_choice.ticks[size_t(kind)] = on;
            refresh();
        });
        column->addWidget(box);
    }
    // The retry box is left out when nothing was tried before; m_choice.retry then keeps the value
    // the preset gave it.
    if (gaps.triedBefore > 0) {
        auto* retry = new QCheckBox(retryLabel(gaps.triedBefore), body);
        retry->setObjectName(QStringLiteral("fetch-missing-retry"));
        retry->setChecked(m_choice.retry);
        retry->setEnabled(online);
        connect(retry, &QCheckBox::toggled, this, [this](bool on) {
            m_choice.retry = on;
            refresh();
        });
        auto* indent = new QHBoxLayout;
        indent->setContentsMargins(24, 0, 0, 0);
        indent->addWidget(retry);
        column->addLayout(indent);
    }
    setContent(body);
    setPrimaryButtonText(QStringLiteral("Fetch now"));
    primaryButton()->setObjectName(QStringLiteral("fetch-missing-go"));
    setCloseButtonText(QStringLiteral("Close"));
    // The preset caused no toggled signal, so the button's first state has to be set here.
    refresh();
}

void FetchMissingDialog::refresh()
{
    setPrimaryEnabled(m_choice.any());
}

// `gaps` and `preset` are taken by value so the coroutine owns them across the wait. `screen` is a
// plain pointer and is used only before the first co_await. The result is empty when the dialog is
// dismissed or destroyed.
QCoro::Task<std::optional<FetchChoice>> askFetchMissing(QWidget* screen, LibraryGaps gaps, bool online,
                                                        FetchChoice preset)
{
    // The dialog is a child of `screen` and can be destroyed with it during the wait; the QPointer
    // then turns null.
    QPointer<FetchMissingDialog> dialog(new FetchMissingDialog(gaps, online, preset, screen));
    const ContentDialog::Result answer = co_await askAwaited(dialog.data());
    if (!dialog)
        co_return std::nullopt;
    std::optional<FetchChoice> choice;
    if (answer == ContentDialog::Result::Primary)
        choice = dialog->choice();
    // The choice has been copied out by now. Deletion is left to the event loop, since the dialog
    // may still be finishing the signal that resumed this coroutine.
    dialog->deleteLater();
    co_return choice;
}

// Returns the jobs that were started or found running, and an empty result if the database or view
// is absent, the user declines, or the view goes away during a wait.
QCoro::Task<StartedJobs> fetchWhatIsMissing(FetchMissingServices services, QPointer<QWidget> view)
{
    StartedJobs jobs;
    if (!services.database || !view)
        co_return jobs;
    // Without an onlineMode function the library counts as online.
    const bool online = services.onlineMode ? services.onlineMode() : true;
    const LibraryGaps gaps = co_await countLibraryGaps(*services.database);
    // The view may have been closed while the gaps were counted; asking would then have no parent
    // widget.
    if (!view)
        co_return jobs;
    const FetchChoice preset = presetFetchChoice(gaps, online);
    std::optional<FetchChoice> choice;
    // A supplied `ask` replaces the built-in dialog, and its empty answer is treated the same way
    // as a dismissal.
    if (services.ask)
        choice = co_await services.ask(view.data(), gaps, online, preset);
    else
        choice = co_await askFetchMissing(view.data(), gaps, online, preset);
    if (!choice || !view)
        co_return jobs;
    // Retry alone is enough to start matching: with identify unticked and retry ticked,
    // startIdentify(true) runs.
    if ((choice->ticked(LibraryGapKind::identify) || choice->retry) && services.startIdentify) {
        // A run in progress is reported as already running instead of being started again. Without
        // an identifyRunning function the start goes ahead.
        if (services.identifyRunning && services.identifyRunning()) {
            jobs.alreadyRunning << QStringLiteral("Matching");
        } else {
            services.startIdentify(choice->retry);
            jobs.started << lookingUpText(gaps, choice->retry);
        }
    }
    if (choice->ticked(LibraryGapKind::descriptions) && services.runJobNow) {
        services.runJobNow(QStringLiteral("movie_overview_backfill"));
        // The figure was counted before the dialog opened, so it tells how many were missing then,
        // not how many the job will fill.
        jobs.started << formatThousands(gaps.filmsWithoutDescription) + QStringLiteral(" descriptions");
    }
    if (choice->ticked(LibraryGapKind::fileData) && services.enrichFileData) {
        services.enrichFileData();
        jobs.started << formatThousands(gaps.filesWithoutDetails) + QStringLiteral(" file details");
    }
    // A view that is hidden gets no notice, but the caller still receives the jobs.
    if (!jobs.isEmpty() && view && view->isVisible()) {
        const StartedJobsTexts texts = startedJobsTexts(jobs);
        ScreenNotices(view.data())
            .notice(texts.success ? NoticeSeverity::Success : NoticeSeverity::Info, texts.title, texts.text);
    }
    co_return jobs;
}

// Offline, the user gets a warning and nothing starts. Online, matching runs with retryMisses
// true, so films that found no match earlier are looked up again.
void findPosters(QWidget* view, bool online, const std::function<void(bool retryMisses)>& startIdentify)
{
    if (!online) {
        ScreenNotices(view).notice(NoticeSeverity::Warning, QStringLiteral("Turn on online mode to fetch posters."));
        return;
    }
    if (startIdentify)
        startIdentify(true);
}

// A button exists only if its slot is set, so m_posters, m_fetch and m_purge may stay null. The
// click handlers test m_tab first because the tab can be destroyed before these controls.
LibraryUpkeepControls::LibraryUpkeepControls(LibraryUpkeepSlots upkeep, QWidget* tab, QWidget* parent)
    : QWidget(parent), m_slots(std::move(upkeep)), m_tab(tab)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (m_slots.findPosters) {
        m_posters = new KitButton(QString(), KitButton::Kind::Standard, this);
        m_posters->setObjectName(QStringLiteral("find-posters-button"));
        connect(m_posters, &QPushButton::clicked, this, [this] {
            if (!m_tab)
                return;
            // One button both starts and stops. While a pass runs and no stop slot is set, a click
            // does nothing.
            if (!m_running)
                m_slots.findPosters(m_tab.data());
            else if (m_slots.stopFindingPosters)
                m_slots.stopFindingPosters(m_tab.data());
        });
        row->addWidget(m_posters);
        // Fills in the text, icon and tooltip the button was created without, from the state at
        // this moment; the follow slot below is given the callback for later changes. A missing
        // findingPosters slot counts as not running.
        setFindingPosters(m_slots.findingPosters && m_slots.findingPosters());
        if (m_slots.followFindingPosters)
            m_slots.followFindingPosters(this, [this](bool running) { setFindingPosters(running); });
    }
    if (m_slots.fetchMissing) {
        m_fetch = new KitButton(QStringLiteral("Fetch missing"), KitButton::Kind::Standard, this);
        m_fetch->setObjectName(QStringLiteral("fetch-missing-button"));
        m_fetch->setToolTip(
            QStringLiteral("See what the library still lacks (descriptions, matches, file details) and fetch it now "
                           "instead of waiting for the schedule."));
        connect(m_fetch, &QPushButton::clicked, this, [this] {
            if (m_tab)
                m_slots.fetchMissing(m_tab.data());
        });
        row->addWidget(m_fetch);
    }
    if (m_slots.smartPurge) {
        m_purge = new KitButton(QStringLiteral("Smart Purge"), KitButton::Kind::Standard, this);
        m_purge->setObjectName(QStringLiteral("smart-purge-button"));
        m_purge->setToolTip(QStringLiteral("Find moved or renamed files and follow them"));
        connect(m_purge, &QPushButton::clicked, this, [this] {
            if (m_tab)
                m_slots.smartPurge(m_tab.data());
        });
        row->addWidget(m_purge);
    }
}

// Only the display and m_running change here; nothing is started or stopped. m_running decides
// what the next click does, so it must be kept in step with the real pass.
void LibraryUpkeepControls::setFindingPosters(bool running)
{
    m_running = running;
    if (!m_posters)
        return;
    m_posters->setText(running ? QStringLiteral("Stop finding posters") : QStringLiteral("Find posters"));
    // While the pass runs the icon turns into the "working" arrows.
    m_posters->setIcon(kitIcon(running ? QStringLiteral("refresh") : QStringLiteral("search"),
                               toQColor(KitTheme::current().palette().secondaryTextColor())));
    m_posters->setToolTip(running
                              ? QStringLiteral("Identifying is running. Click to stop.")
                              : QStringLiteral("Match un-postered movies to metadata and fetch posters (needs online "
                                               "mode)."));
}

}  // namespace pel::views
