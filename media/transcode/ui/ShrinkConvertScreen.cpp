// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ui/ShrinkConvertScreen.h"

#include "media/transcode/ui/TrackSurgeonTab.h"

#include "core/log/Log.h"
#include "core/types/Enum.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/RevealInFileManager.h"
#include "database/access/AppDatabase.h"
#include "database/access/TableWatch.h"
#include "database/queries/TranscodeQueries.h"
#include "database/schema/Records.h"
#include "media/analysis/SavingsModel.h"
#include "media/encoding/GpuCapabilityService.h"
#include "media/transcode/TranscodeQueueService.h"
#include "media/transcode/TranscodeSettings.h"
#include "media/transcode/SpeechBoost.h"
#include "media/transcode/ui/AdBreakScan.h"
#include "media/transcode/ui/AnalysisTab.h"
#include "media/transcode/ui/AudioTuneDialog.h"
#include "media/player/ui/CompareFilesDialog.h"
#include "media/transcode/ui/ProfileEditorDialog.h"
#include "media/transcode/ui/SdrPreviewRowStatus.h"
#include "media/transcode/ui/TranscodeDialog.h"
#include "media/transcode/ui/TranscodeDialogs.h"
#include "media/transcode/ui/TranscodeProfilesTab.h"
#include "media/transcode/ui/TranscodeQueueTab.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>

namespace pel {

namespace {

// The first cards fill more than a tall window; scrolling near the end adds as many again.
constexpr int kHdrCardsAtOnce = 60;
// Time budget for one turn of card work. The timer that builds cards and the one that deletes old
// ones both pass it, so a list of thousands is spread over many short turns of the event loop
// instead of freezing the window once.
constexpr qint64 kHdrCardSliceMs = 5;
// A new list's own turn has already replaced and sorted the rows.
constexpr qint64 kHdrCardFirstSliceMs = 3;

// Matches the format name without regard to case, so "HDR10" and "hdr10" get the same amber.
// HDR10+ is accepted in two spellings. An empty or unknown name falls through to the muted text
// colour of the current theme, which is one reason the cards are rebuilt on a theme change.
QColor hdrFormatBadgeColor(const QString& format)
{
    const QString name = format.toLower();
    if (name == QLatin1String("dolbyvision"))
        return {139, 92, 246};
    if (name == QLatin1String("hdr10"))
        return {245, 158, 11};
    if (name == QLatin1String("hdr10plus") || name == QLatin1String("hdr10+"))
        return {239, 68, 68};
    if (name == QLatin1String("hlg"))
        return {16, 185, 129};
    return toQColor(KitTheme::current().palette().mutedTextColor());
}

// A label that wraps, so long sentences do not force the page or dialog wider. The muted variant
// takes the placeholder colour from the label's own palette and sets it as the text colour,
// reading it once when the label is made.
QLabel* wrapLabel(const QString& text, QWidget* parent, bool muted = false)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    if (muted) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, pal.color(QPalette::PlaceholderText));
        label->setPalette(pal);
    }
    return label;
}

}  // namespace

// Severity, title and text all come from the one set of capabilities passed in, and the bar keeps
// no link to them. A new reading therefore needs a new bar, which is how the screen uses it: it
// deletes the old one and adds another.
GpuStatusBar::GpuStatusBar(const GpuCapabilities& caps, QWidget* parent)
    : NoticeBar(gpuStatusText(caps).severity, gpuStatusText(caps).title, gpuStatusText(caps).text, nullptr, false,
                parent)
{
    setObjectName(QStringLiteral("gpu-status-bar"));
    setClosable(false);
}

// The order matters here. The chips and the stack must exist before selectTab touches both, and
// the tab builders create the widgets and models that the refresh calls further down use without a
// null check.
ShrinkConvertScreen::ShrinkConvertScreen(ShrinkConvertLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("shrink-convert-screen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Shrink & Convert"), this);
    QFont big = title->font();
    big.setPointSizeF(16);
    big.setBold(true);
    title->setFont(big);
    column->addWidget(title);
    m_gpuHolder = new QVBoxLayout;
    m_gpuHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_gpuHolder);
    ChoiceChipRow<int>::Items tabs;
    for (const QString& label : {QStringLiteral("Analysis"), QStringLiteral("Queue"), QStringLiteral("Profiles"),
                                 QStringLiteral("HDR info"), QStringLiteral("Tracks")})
        tabs.append({int(tabs.size()), label, std::nullopt});
    // Each chip's value is the number of chips added before it: Analysis is 0, Queue 1, Profiles
    // 2, HDR info 3 and Tracks 4. The same number is used as the page index in the stack, so the
    // labels and the pages have to be kept in the same order.
    m_tabs = new ChoiceChipRow<int>(
        tabs, 0, [this](int index) { selectTab(index); }, true, this);
    column->addWidget(m_tabs);
    m_stack = new QStackedWidget(this);
    // Pages go in by position, matching the chip values. Inserting a page in the middle also
    // shifts the fixed index 1 that other methods use to jump to the queue.
    m_stack->addWidget(buildAnalysisTab());
    m_stack->addWidget(buildQueueTab());
    m_stack->addWidget(buildProfilesTab());
    m_stack->addWidget(buildHdrTab());
    m_stack->addWidget(buildTracksTab());
    column->addWidget(m_stack, 1);
    // The remembered tab is clamped before use, so a value past the end opens the last tab and a
    // negative one the first.
    selectTab(std::clamp(shrinkConvertTab(), 0, kTabCount - 1));

    connect(m_links.analysis, &TranscodeAnalysisController::stateChanged, this, &ShrinkConvertScreen::refreshAnalysis);
    m_queueTimer = new QTimer(this);
    m_queueTimer->setSingleShot(true);
    m_queueTimer->setInterval(m_links.queueRefresh);
    connect(m_queueTimer, &QTimer::timeout, this, &ShrinkConvertScreen::refreshQueue);
    // Progress arrives many times a second; the list follows at most every 100 ms.
    connect(m_links.queue, &TranscodeQueueService::queueChanged, this, [this] {
        // A running timer is left alone. Restarting it on each signal would push the timeout back
        // every time: with a 100 ms interval and a signal every 20 ms it would never fire. This
        // way the refresh comes 100 ms after the first signal of a burst and includes whatever
        // changed until then.
        if (!m_queueTimer->isActive())
            m_queueTimer->start();
    });
    // The signals report later changes only, so the tabs are filled once by hand with the state
    // that already exists.
    refreshAnalysis();
    refreshQueue();
    reloadProfiles();
    if (m_links.gpu) {
        // The coroutine may resume after the screen is gone, so it holds its own share of the flag
        // that the destructor clears. The lambda captures nothing and gets everything as
        // parameters: parameters are copied into the coroutine frame, while captures would die
        // with the temporary lambda at the end of this statement.
        const std::shared_ptr<bool> alive = m_alive;
        GpuCapabilityService* gpu = m_links.gpu;
        [](GpuCapabilityService* gpu, std::shared_ptr<bool> alive, ShrinkConvertScreen* self) -> QCoro::Task<> {
            const GpuCapabilities caps = co_await gpu->get();
            if (!*alive)
                co_return;
            // The tabs were built before the capabilities were known. The analysis tab fetches
            // them through its link when it refreshes; the profiles tab has to be handed them.
            self->m_caps = caps;
            self->m_analysisTab->refresh();
            // An empty optional means the profiles have not been read yet, which is different from
            // a finished read that found none. Passing the bare list here would make the tab look
            // empty while the database is still being read.
            self->m_profilesTab->setContents(
                self->m_profilesRead ? std::optional(self->m_customProfiles) : std::nullopt, self->m_caps);
            delete self->m_gpuBar;
            self->m_gpuBar = new GpuStatusBar(caps, self);
            self->m_gpuHolder->addWidget(self->m_gpuBar);
        }(gpu, alive, this);
    }
}

// Clearing the shared flag makes the coroutines that hold a copy of it return before they touch
// the screen. The estimates kept for comparison are given away too, since this may be the last
// reference to a list as long as the library and freeing it here would hold up the interface.
ShrinkConvertScreen::~ShrinkConvertScreen()
{
    *m_alive = false;
    if (m_hdrFor)
        db::releaseOffInterfaceThread(std::move(*m_hdrFor));
}

void ShrinkConvertScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_startedAnalysis)
        return;
    // Set before the timer is started rather than inside it, so hiding and showing the page again
    // before the timer fires does not queue a second run.
    m_startedAnalysis = true;
    // After the first frame: a library never analysed gets its first run.
    QPointer<ShrinkConvertScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // The state is read when the timer fires, not when the page is shown, so an analysis that
        // started or finished in between is noticed and no further one is begun.
        const TranscodeAnalysisSnapshot& s = self->m_links.analysis->state();
        if (!s.lastScanAt && !s.isAnalyzing)
            self->m_links.analysis->analyzeLibrary();
    });
}

// The single place where the remembered tab, the chip row and the stack are changed, so the three
// stay in step. An index out of range is clamped before any of them sees it, and the choice is
// remembered for the next screen that is built.
void ShrinkConvertScreen::selectTab(int index)
{
    index = std::clamp(index, 0, kTabCount - 1);
    shrinkConvertTab() = index;
    m_tabs->setSelected(index);
    m_stack->setCurrentIndex(index);
}

int ShrinkConvertScreen::currentTab() const
{
    return m_stack->currentIndex();
}

void ShrinkConvertScreen::notice(NoticeSeverity severity, const QString& title, const QString& text)
{
    ScreenNotices(this).notice(severity, title, text);
}

// --- analysis ---------------------------------------------------------------

QWidget* ShrinkConvertScreen::buildAnalysisTab()
{
    // The links for state, analysis, measuring and queue status hold plain pointers to the
    // controller and the queue, so those two must outlive the tab. The links that lead back into
    // the screen hold a QPointer instead and do nothing once it is gone.
    AnalysisTabLinks links;
    TranscodeAnalysisController* analysis = m_links.analysis;
    links.state = [analysis] { return analysis->state(); };
    links.analyze = [analysis](std::optional<QString> target) { analysis->analyzeLibrary(std::move(target), true); };
    links.measure = [analysis] { analysis->measureConversionSizes(true); };
    QPointer<ShrinkConvertScreen> self(this);
    // Read at the time of the call instead of being copied now: the capabilities are still unknown
    // while the tab is built and arrive later from the constructor's coroutine.
    links.capabilities = [self] { return self ? self->m_caps : std::nullopt; };
    TranscodeQueueService* queue = m_links.queue;
    links.list.queueStatus = [queue](const QString& path) { return queue->statusLabel(path); };
    links.list.blockedReason = [](const db::FileSavingsEstimate& e) { return pictureNotConvertibleReason(e); };
    links.list.transcode = [self](const db::FileSavingsEstimate& e) {
        if (self)
            self->convert(e.filePath);
    };
    // The link is left unset when pictures cannot be converted here, so the list can tell from the
    // empty function that there is nothing to offer.
    if (m_links.openPictureConversion)
        links.list.convertPictures = [self](const QList<db::FileSavingsEstimate>& rows) {
            if (self)
                self->startPictureConversion(rows);
        };
    // The ticked photos are collected when the menu is asked for, so the menu works on the ticks
    // as they are at that moment.
    links.list.rowMenu = [self](const db::FileSavingsEstimate& e, const QPoint& at) {
        if (self)
            self->fileMenu(e, at, self->m_analysisTab->list()->tickedPhotos());
    };
    m_analysisTab = new AnalysisTab(std::move(links), this);
    return m_analysisTab;
}

void ShrinkConvertScreen::refreshAnalysis()
{
    // This runs for every state change, including progress that leaves the estimates alone.
    // isSharedWith only compares the pointers to the lists' shared data, so an unchanged list
    // costs next to nothing. Keeping m_hdrFor as a second reference also keeps that data alive, so
    // a new list cannot turn up at the same address and be taken for the old one.
    const TranscodeAnalysisSnapshot& s = m_links.analysis->state();
    m_analysisTab->refresh();

    // HDR info follows the same state; picking its files out is a pass over every estimate.
    if (!m_hdrFor || !s.estimates.isSharedWith(*m_hdrFor)) {
        if (m_hdrFor)
            db::releaseOffInterfaceThread(std::move(*m_hdrFor));
        m_hdrFor = s.estimates;
        // The pass over the estimates uses just the two lists it captured by value and no member
        // of the screen. The second function receives its result and is the one that touches the
        // model.
        m_hdrWalk.run(
            s.estimates.size(),
            [estimates = s.estimates, shown = m_hdrFiles->estimates()]() -> std::optional<HdrEstimates> {
                HdrEstimates hdr;
                for (const db::FileSavingsEstimate& e : estimates)
                    if (e.isHdr)
                        hdr.append(e);
                // The same HDR files as already shown give an empty result. That avoids a model
                // reset, which would throw away the cards and send the list back to its top
                // although nothing in it changed.
                if (hdr == shown)
                    return std::nullopt;
                return hdr;
            },
            [this](std::optional<HdrEstimates> hdr) {
                // An empty result leaves the model as it is. Otherwise the model takes the new
                // rows and hands back the old ones, which are released away from the interface as
                // well.
                if (hdr)
                    db::releaseOffInterfaceThread(m_hdrFiles->replaceEstimates(std::move(*hdr)));
            });
    }
    // Whether an analysis has ever finished decides between hint and list, not whether HDR files
    // were found. After a run that found none, the page shows its heading over an empty list.
    m_hdrEmpty->setVisible(!s.lastScanAt);
    m_hdrList->setVisible(bool(s.lastScanAt));
}

// Builds the menu from what the file and the available services allow: videos get convert, ad
// break and audio entries, photos a picture conversion, and HDR files two more. The ticked rows
// matter for photos only; the HDR cards pass an empty list, so their menu covers just the one
// file.
void ShrinkConvertScreen::fileMenu(const db::FileSavingsEstimate& e, const QPoint& globalAt,
                                   const QList<db::FileSavingsEstimate>& ticked)
{
    auto* menu = new QMenu(this);
    // popup returns at once, so the menu has to delete itself when it closes. A menu without
    // entries is never shown and so never closes, which is why that case deletes it by hand below.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The actions fire after this method has returned, when the reference to the estimate may no
    // longer be valid. They capture a copy of the path instead.
    const QString path = e.filePath;
    if (e.kind != QLatin1String("photo")) {
        menu->addAction(QStringLiteral("Convert…"), this, [this, path] { convert(path); });
        menu->addAction(QStringLiteral("Detect ad breaks / intros"), this, [this, path] { scanForAdBreaks(path); });
        if (m_links.database)
            menu->addAction(QStringLiteral("Tune audio\u2026"), this, [this, path] { tuneAudio(path); });
    } else if (m_links.openPictureConversion) {
        // A picture that cannot be converted still gets an entry, greyed out, with the reason as
        // its text, so the user learns why the action is not offered.
        if (const std::optional<QString> reason = pictureNotConvertibleReason(e)) {
            menu->addAction(*reason)->setEnabled(false);
        } else {
            // The ticked pictures when this row is among them, else this one.
            const bool among = std::any_of(ticked.begin(), ticked.end(),
                                           [&e](const db::FileSavingsEstimate& t) { return t.filePath == e.filePath; });
            // With three photos ticked, a right-click on one of them offers "Convert 3 pictures…".
            // A right-click on a fourth, unticked photo offers "Convert picture…" for that one and
            // ignores the ticks.
            const QList<db::FileSavingsEstimate> chosen = among ? ticked : QList<db::FileSavingsEstimate>{e};
            menu->addAction(chosen.size() == 1 ? QStringLiteral("Convert picture…")
                                               : QStringLiteral("Convert %1 pictures…").arg(chosen.size()),
                            this, [this, chosen] { startPictureConversion(chosen); });
        }
    }
    if (e.isHdr && m_links.hdr) {
        menu->addAction(QStringLiteral("View HDR compatibility details"), this,
                        [this, path] { showHdrAnalysis(path); });
        menu->addAction(QStringLiteral("Generate SDR preview"), this, [this, path] { makeSdrPreview(path); });
    }
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(globalAt);
}

// Bundles what a conversion needs from this screen into callbacks. A conversion waits for dialogs
// and file reads and can outlast the page, so the callbacks hold a QPointer: the questions answer
// no and the notices are dropped once the screen is gone.
ConversionLinks ShrinkConvertScreen::conversionLinks()
{
    ConversionLinks links;
    links.queue = m_links.queue;
    QPointer<ShrinkConvertScreen> self(this);
    const auto authorize = m_links.authorizeDeletion;
    if (authorize)
        links.authorizeDeletion = [self, authorize](QString reason, QString title, QString hint) -> QCoro::Task<bool> {
            if (!self)
                co_return false;
            const bool allowed = co_await authorize(self, std::move(reason), std::move(title), std::move(hint));
            co_return allowed;
        };
    // The capabilities are copied when the links are built. One set of links keeps judging by that
    // copy even if the GPU reading arrives while its conversion is still asking questions, so the
    // links are made afresh for each conversion.
    const std::optional<GpuCapabilities> caps = m_caps;
    const auto hdrFormatOf = m_links.hdrFormatOf;
    // The HDR format comes from a direct lookup when one is provided, otherwise from the last
    // analysis. A lookup that throws counts as no known format and does not fall back to the
    // analysis. In the analysis, the text "none" is treated like a missing format.
    links.hdrLossWarning = [self, caps, hdrFormatOf](QString path,
                                                     TranscodeProfile profile) -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> hdr;
        if (hdrFormatOf) {
            try {
                hdr = co_await hdrFormatOf(path);
            } catch (...) {
                hdr.reset();
            }
        } else if (self) {
            for (const db::FileSavingsEstimate& e : self->m_links.analysis->state().estimates)
                if (e.filePath == path && e.hdrFormat && *e.hdrFormat != QLatin1String("none"))
                    hdr = e.hdrFormat;
        }
        // Without a GPU reading the encoder is worked out for an empty set of capabilities, so the
        // warning can still be given before the hardware has been examined.
        const GpuCapabilities here = caps.value_or(GpuCapabilities::empty());
        co_return hdrLossMessage(profile.verifiedEncoderFor(here), profile, hdr);
    };
    links.confirmHdrLoss = [self](QString warning) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        const bool yes = co_await confirmHdrLoss(self, std::move(warning));
        co_return yes;
    };
    links.shown = [self] { return bool(self); };
    links.showQueueTab = [self] {
        if (self)
            self->selectTab(1);
    };
    links.notice = [self](NoticeSeverity severity, QString title, QString text) {
        if (self)
            self->notice(severity, title, text);
    };
    return links;
}

// Collects the inputs of the conversion dialog, asks, remembers the chosen profile and then queues
// the file. Cancelling the dialog ends it with nothing stored and nothing queued.
QCoro::Task<> ShrinkConvertScreen::convert(QString path)
{
    QPointer<ShrinkConvertScreen> self(this);
    TranscodeDialogInputs in;
    // A path and a file name are enough to open the dialog. When the analysis knows the file, its
    // full estimate replaces this bare one.
    in.estimate.filePath = path;
    in.estimate.fileName = QFileInfo(path).fileName();
    for (const db::FileSavingsEstimate& e : m_links.analysis->state().estimates)
        if (e.filePath == path)
            in.estimate = e;
    // The user's own profiles come before the built-in ones, the same order the profile list uses.
    in.all = m_customProfiles;
    in.all << builtInTranscodeProfiles();
    in.capabilities = m_caps;
    if (m_links.preferences)
        in.lastUsedProfileId = TranscodeSettings::lastProfileId.stored(*m_links.preferences);
    if (db::AppDatabase* database = m_links.database) {
        // The storage places are an extra. A failed read is logged and the dialog opens without
        // them; if the tiers were read and only the sources failed, the tiers are kept.
        try {
            in.tiers = co_await database->allStorageTiers();
            in.sources = co_await database->allStorageSourceConfigs();
        } catch (const std::exception& error) {
            logLine(QStringLiteral("ShrinkConvertScreen"),
                    QStringLiteral("storage places could not be read: ") + errorText(error));
        }
    }
    in.database = m_links.database;
    in.guard = m_links.guard;
    if (!self)
        co_return;
    const std::optional<TranscodeDialogChoice> choice = co_await TranscodeDialog::ask(self, std::move(in));
    if (!choice || !self)
        co_return;
    // The profile is remembered as soon as the dialog is confirmed, before queueing, so it is the
    // suggestion next time even if the user backs out of a later question such as the HDR warning.
    if (self->m_links.preferences)
        TranscodeSettings::lastProfileId.storeLater(*self->m_links.preferences, qint64(choice->profile.id));
    co_await queueConversion(self->conversionLinks(), path, choice->profile, choice->mode, choice->versionTag,
                             choice->policy);
}

// Turns the picked rows into a plan of paths and notes, and opens the picture conversion with it.
// Nothing happens when the plan has no paths. The rows are taken by value because a coroutine must
// own what it uses after a wait.
QCoro::Task<> ShrinkConvertScreen::startPictureConversion(QList<db::FileSavingsEstimate> rows)
{
    const PictureConversionPlan plan = pictureConversionPlan(rows);
    if (plan.paths.isEmpty() || !m_links.openPictureConversion)
        co_return;
    QPointer<ShrinkConvertScreen> self(this);
    // Copied into the coroutine so the function object stays alive while it is suspended, even if
    // the screen and its links are destroyed meanwhile.
    const auto open = m_links.openPictureConversion;
    const bool started = co_await open(this, plan.paths, plan.notes);
    if (!started || !self)
        co_return;
    if (const std::optional<PictureConversionNotice> n = pictureConversionNotice(plan.paths))
        self->notice(NoticeSeverity::Info, n->title, n->text);
}

QCoro::Task<> ShrinkConvertScreen::makeSdrCopy(QString path)
{
    // The pel:: prefix is needed: without it the name would find this member, which hides the free
    // function of the same name.
    co_await pel::makeSdrCopy(conversionLinks(), std::move(path));
}

QCoro::Task<> ShrinkConvertScreen::compareSdrPreview(QString path, SdrPreviewFile clip)
{
    if (!m_links.player)
        co_return;
    player::CompareDialogOptions options;
    options.a = player::PlayableFile::fromPath(path, QFileInfo(path).fileName());
    options.b = player::PlayableFile::fromPath(clip.path, QFileInfo(clip.path).fileName());
    options.allowDelete = false;
    // The clip starts `startSecond` into the film: B runs that far behind A.
    options.initialOffsetMs = -clip.startSecond * 1000;
    // For a clip cut from second 300, the original opens at 300000 ms. The offset of -300000 ms
    // then puts the clip at its own start, so both sides show the same picture.
    options.initialPositionMs = clip.startSecond * 1000;
    options.children = m_links.children;
    co_await player::CompareFilesDialog::ask(*m_links.player, std::move(options), this);
}

// Shows the preview file in the file manager, through the provided function if there is one and
// the platform helper otherwise. Either may report failure, for example when the file was removed,
// and the user is then told how to get it back.
QCoro::Task<> ShrinkConvertScreen::openHdrPreviewFile(QString previewPath)
{
    QPointer<ShrinkConvertScreen> self(this);
    bool shown = false;
    if (m_links.revealInFileManager) {
        const auto reveal = m_links.revealInFileManager;
        shown = co_await reveal(previewPath);
    } else {
        RevealOptions options;
        options.children = m_links.children;
        shown = co_await revealInFileManager(previewPath, options);
    }
    if (!shown && self)
        self->notice(NoticeSeverity::Error, QStringLiteral("The preview file could not be shown"),
                     QStringLiteral("It may have been removed. Make the preview again from its row in HDR info."));
}

// The notice gets its detail only when there is some text in it: a missing detail and an empty one
// both end up as no detail.
void ShrinkConvertScreen::explainSdrPreviewFailure(const SdrPreviewJob& job)
{
    const QString detail = job.detail.value_or(QString());
    postAppNotice(
        this, QStringLiteral("The SDR preview of ") + QFileInfo(job.filePath).fileName() + QStringLiteral(" failed"),
        job.error, detail.isEmpty() ? std::nullopt : std::optional<QString>(detail), 20000);
}

QCoro::Task<> ShrinkConvertScreen::tuneAudio(QString path)
{
    QPointer<ShrinkConvertScreen> self(this);
    AudioTuneDialogInputs inputs;
    inputs.path = path;
    inputs.player = m_links.player;
    inputs.children = m_links.children;
    // The loudness measurement is optional. Without a way to measure, or when measuring throws,
    // the field stays unset and the dialog opens all the same.
    if (m_links.audioMeasurementOf) {
        try {
            inputs.measurement = co_await m_links.audioMeasurementOf(path);
        } catch (const std::exception& error) {
            // The dialog says when it has no measurement; the controls still work.
            logLine(QStringLiteral("shrink_convert"),
                    QStringLiteral("no loudness measurement for %1: %2").arg(path, errorText(error)));
        }
        if (!self)
            co_return;
    }
    SpeechBoostPageLinks links;
    links.database = m_links.database;
    links.queue = m_links.queue;
    links.shown = [self] { return !self.isNull(); };
    links.notice = [self](SpeechBoostNotice notice) {
        if (!self)
            return;
        self->notice(notice.severity, notice.title, notice.text);
    };
    co_await tuneAndRunSpeechBoost(this, std::move(links), std::move(inputs));
}

QCoro::Task<> ShrinkConvertScreen::scanForAdBreaks(QString path)
{
    if (!m_links.database)
        co_return;
    db::AppDatabase* database = m_links.database;
    // The scan captures the database pointer and not the screen, so it does not depend on the page
    // staying open. The function object lives in this coroutine's frame until the awaited scan has
    // ended.
    const AdBreakDetect detect = [database](QString file) { return detectAndStoreAdBreaks(database, std::move(file)); };
    co_await pel::scanForAdBreaks(this, detect, std::move(path));
}

// --- HDR --------------------------------------------------------------------

QWidget* ShrinkConvertScreen::buildHdrTab()
{
    auto* tab = new QWidget(this);
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    auto* info = new QLabel(QStringLiteral("<b>HDR file analysis</b><br>Select an HDR file from your library to see "
                                           "compatibility details, or use the Compression Analysis tab to find HDR "
                                           "files.<br>HDR files are not broken — they just need HDR-capable displays "
                                           "to show their full dynamic range."),
                            tab);
    info->setWordWrap(true);
    column->addWidget(info);
    m_hdrEmpty = wrapLabel(QStringLiteral("Run the library analysis first to discover HDR files"), tab, true);
    m_hdrEmpty->setAlignment(Qt::AlignCenter);
    column->addWidget(m_hdrEmpty, 1);
    m_hdrList = new QWidget(tab);
    auto* list = new QVBoxLayout(m_hdrList);
    list->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(QStringLiteral("<b>HDR files in library</b>"), m_hdrList);
    list->addWidget(heading);
    m_hdrFiles = new SavingsListModel(m_hdrList);
    if (m_links.previews) {
        // Each row says how its file's preview is doing; the list follows
        // the job list only while the page is open.
        QPointer<SdrPreviewJobs> jobs(m_links.previews);
        // The text is looked up each time a row is asked for its status and is not stored, so the
        // changed signal only has to make the rows ask again. A file without a preview job has no
        // status.
        m_hdrFiles->setQueueStatus([jobs](const QString& path) -> std::optional<QString> {
            const std::optional<SdrPreviewJob> job = jobs ? jobs->jobFor(path) : std::nullopt;
            if (!job)
                return std::nullopt;
            switch (job->status) {
                case SdrPreviewStatus::running: return sdrPreviewProgressText(*job);
                case SdrPreviewStatus::ready: return QStringLiteral("SDR preview ready");
                case SdrPreviewStatus::failed: return QStringLiteral("SDR preview failed");
            }
            return std::nullopt;
        });
        connect(m_links.previews, &SdrPreviewJobs::changed, m_hdrFiles, &SavingsListModel::statusesChanged);
        // The jobs as they stand now are the starting point for previewJobsChanged. A preview that
        // had already ended before this page was built is therefore not announced again.
        m_previousPreviews = m_links.previews->jobs();
        connect(m_links.previews, &SdrPreviewJobs::changed, this, &ShrinkConvertScreen::previewJobsChanged);
    }
    auto* scroll = new QScrollArea(m_hdrList);
    m_hdrScroll = scroll;
    scroll->setObjectName(QStringLiteral("hdr-list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list's page of cards; a replaced one stays beside it, out of sight, until its cards are deleted.
    auto* pages = new QWidget(scroll);
    m_hdrPages = new QVBoxLayout(pages);
    m_hdrPages->setContentsMargins(0, 0, 0, 0);
    m_hdrPages->setSpacing(0);
    scroll->setWidget(pages);
    // Needs m_hdrPages, since the new page is added to that layout. From here on m_hdrCards is the
    // layout of the page that shows the current list.
    m_hdrCards = newHdrCardPage();
    list->addWidget(scroll, 1);
    column->addWidget(m_hdrList, 1);
    m_hdrCardTimer = new QTimer(this);
    m_hdrCardTimer->setSingleShot(true);
    // An interval of zero runs the next slice as soon as the event loop comes round again, so
    // clicks, scrolling and painting get their turn between two slices.
    m_hdrCardTimer->setInterval(0);
    connect(m_hdrCardTimer, &QTimer::timeout, this, [this] { buildHdrCards(kHdrCardSliceMs); });
    m_hdrRetireTimer = new QTimer(this);
    m_hdrRetireTimer->setSingleShot(true);
    m_hdrRetireTimer->setInterval(0);
    connect(m_hdrRetireTimer, &QTimer::timeout, this, [this] { deleteRetiredHdrCards(kHdrCardSliceMs); });
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ShrinkConvertScreen::growHdrCardsNearEnd);
    // Scrolling alone is not enough as a trigger. If the first cards do not fill a tall window,
    // there is nothing to scroll; the change of range then asks for more cards.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ShrinkConvertScreen::growHdrCardsNearEnd);
    // Status changes reach the rows' own preview controls; only a new set of rows rebuilds the cards.
    connect(m_hdrFiles, &QAbstractItemModel::modelReset, this, &ShrinkConvertScreen::hdrCardsChanged);
    connect(m_hdrFiles, &QAbstractItemModel::layoutChanged, this, &ShrinkConvertScreen::hdrCardsChanged);
    connect(m_hdrFiles, &QAbstractItemModel::rowsInserted, this, &ShrinkConvertScreen::hdrCardsChanged);
    connect(m_hdrFiles, &QAbstractItemModel::rowsRemoved, this, &ShrinkConvertScreen::hdrCardsChanged);
    // Badge colours are written into each card's style sheet when it is built, and the fallback
    // colour comes from the theme, so a new theme needs new cards.
    connect(&KitTheme::current(), &KitTheme::changed, this, &ShrinkConvertScreen::hdrCardsChanged);
    return tab;
}

// Makes an empty page whose layout ends in a stretch, which keeps a few cards at the top instead
// of spreading them out. The stretch counts as an item: a page with no cards has a count of 1, and
// a card in row i sits at position i.
QVBoxLayout* ShrinkConvertScreen::newHdrCardPage()
{
    auto* page = new QWidget(m_hdrPages->parentWidget());
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addStretch(1);
    m_hdrPages->addWidget(page);
    return column;
}

void ShrinkConvertScreen::hdrCardsChanged()
{
    // The old cards leave the list at once, so none stands for a file no
    // longer listed. Hiding thousands of them would take one long turn:
    // their page shrinks to nothing instead, which keeps them from sight,
    // and they are deleted a slice at a time.
    if (m_hdrCards->count() > 1) {
        RetiredHdrCards retired;
        retired.page = m_hdrCards->parentWidget();
        retired.cards.reserve(m_hdrCards->count() - 1);
        // The stretch has no widget, so the null check passes over it and the retired list holds
        // cards only.
        for (int i = 0; i < m_hdrCards->count(); ++i)
            if (QWidget* card = m_hdrCards->itemAt(i)->widget())
                retired.cards.append(card);
        m_hdrPages->removeWidget(retired.page);
        // Without their layout the page shrinks without placing them, and
        // they leave one by one without a search for their place in it.
        delete m_hdrCards;
        retired.page->setGeometry(0, 0, 0, 0);
        m_retiredHdrCards.append(std::move(retired));
        // The old layout has just been deleted, so m_hdrCards has to point to a fresh page before
        // anything is built or counted again.
        m_hdrCards = newHdrCardPage();
        m_hdrRetireTimer->start();
    }
    // The new page shows the list from its top: its first cards again,
    // more as it is scrolled, as for the first list.
    m_hdrCardsBuilt = 0;
    m_hdrCardsWanted = 0;
    // Drops a slice still waiting for the old list. The call below starts the timer again if the
    // new list needs more than this one turn.
    m_hdrCardTimer->stop();
    buildHdrCards(kHdrCardFirstSliceMs);
}

// Empties the oldest retired page first, card by card from the end of its list, and deletes the
// page itself once it has none left. The time is checked before each step, so a turn can run over
// its budget by one deletion at most. What remains waits for the next turn.
void ShrinkConvertScreen::deleteRetiredHdrCards(qint64 sliceMs)
{
    QElapsedTimer slice;
    slice.start();
    while (!m_retiredHdrCards.isEmpty() && slice.elapsed() < sliceMs) {
        RetiredHdrCards& oldest = m_retiredHdrCards.first();
        if (oldest.cards.isEmpty()) {
            delete oldest.page;
            // This ends the life of the entry the reference points to, so the loop has to start
            // over and fetch the next one.
            m_retiredHdrCards.removeFirst();
            continue;
        }
        delete oldest.cards.takeLast();
    }
    if (!m_retiredHdrCards.isEmpty())
        m_hdrRetireTimer->start();
}

// Adds cards until the wanted number or the end of the list is reached, or the time is up, and
// then carries on by timer. With 25 files it stops at 25; with 200 it stops at 60 until scrolling
// asks for more, then at 120.
void ShrinkConvertScreen::buildHdrCards(qint64 sliceMs)
{
    m_hdrCardsWanted = std::max(m_hdrCardsWanted, kHdrCardsAtOnce);
    const int upTo = std::min(m_hdrFiles->rowCount(), m_hdrCardsWanted);
    QWidget* host = m_hdrCards->parentWidget();
    QElapsedTimer slice;
    slice.start();
    // The first card is built whatever the clock says, so a list that has files never appears
    // empty, not even for one turn.
    while (m_hdrCardsBuilt < upTo && (m_hdrCardsBuilt == 0 || slice.elapsed() < sliceMs)) {
        // Inserting at the number of cards built so far places the card after the others and
        // before the closing stretch, so card order and model rows agree.
        m_hdrCards->insertWidget(m_hdrCardsBuilt, hdrCard(m_hdrFiles->estimateAt(m_hdrCardsBuilt), host));
        ++m_hdrCardsBuilt;
    }
    if (m_hdrCardsBuilt < upTo)
        m_hdrCardTimer->start();
}

void ShrinkConvertScreen::growHdrCardsNearEnd()
{
    // No growth while a slice is pending, while the present batch is unfinished, or when every
    // file has its card. Adding cards changes the scroll range and calls this again, so without
    // these checks one scroll could ask for several batches.
    if (m_hdrCardTimer->isActive() || m_hdrCardsBuilt < m_hdrCardsWanted || m_hdrCardsBuilt >= m_hdrFiles->rowCount())
        return;
    const QScrollBar* bar = m_hdrScroll->verticalScrollBar();
    // Near the end means within one page of it. With a maximum of 3000 and a page step of 600,
    // growth starts at 2400. When everything fits the window the maximum is 0 and the test passes
    // at once.
    if (bar->value() < bar->maximum() - bar->pageStep())
        return;
    m_hdrCardsWanted += kHdrCardsAtOnce;
    m_hdrCardTimer->start();
}

QWidget* ShrinkConvertScreen::hdrCard(const db::FileSavingsEstimate& e, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("hdr-card"));
    card->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(10, 6, 6, 6);
    row->setSpacing(10);
    const QString format = e.hdrFormat.value_or(QString());
    auto* badge = new QLabel(format.isEmpty() ? QStringLiteral("HDR") : format, card);
    badge->setObjectName(QStringLiteral("hdr-badge"));
    const QColor c = hdrFormatBadgeColor(format);
    // The badge uses one colour twice: in full for the text and with an alpha of 38 out of 255,
    // about 15 percent, behind it. For Dolby Vision that gives #8b5cf6 on a faint rgba(139, 92,
    // 246, 38).
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, 38); font-weight: bold; "
                                        "border-radius: 4px; padding: 2px 6px; }")
                             .arg(c.name())
                             .arg(c.red())
                             .arg(c.green())
                             .arg(c.blue()));
    row->addWidget(badge, 0, Qt::AlignVCenter);
    auto* name = new ElidedTextLabel(e.fileName, 1, card);
    row->addWidget(name, 1, Qt::AlignVCenter);
    if (m_links.previews) {
        QPointer<ShrinkConvertScreen> self(this);
        SdrPreviewRowActions actions;
        // The preview actions run long after this card was built, when the model may hold other
        // estimates, so they keep their own copy of the path.
        const QString path = e.filePath;
        actions.compare = [self, path](SdrPreviewFile clip) {
            if (self)
                self->compareSdrPreview(path, std::move(clip));
        };
        actions.showFile = [self](QString previewPath) {
            if (self)
                self->openHdrPreviewFile(std::move(previewPath));
        };
        actions.explainFailure = [self](SdrPreviewJob job) {
            if (self)
                self->explainSdrPreviewFailure(job);
        };
        row->addWidget(new SdrPreviewRowStatus(m_links.previews, e.filePath, std::move(actions), card), 0,
                       Qt::AlignVCenter);
    }
    auto* details = new IconButton(QStringLiteral("info"), QStringLiteral("View HDR compatibility details"), card);
    details->setObjectName(QStringLiteral("hdr-details"));
    const QString path = e.filePath;
    connect(details, &QToolButton::clicked, this, [this, path] { showHdrAnalysis(path); });
    row->addWidget(details, 0, Qt::AlignVCenter);
    // Every card as tall as one with preview buttons, so rows keep their height as previews change.
    KitButton probe(QStringLiteral("Show file"), KitButton::Kind::Standard, card);
    // The button is polished first so that its size hint already includes the style. It is a local
    // that is never shown, and its destructor takes it out of the card again. With a hint of 32,
    // margins of 6 and 6 and a frame of 1, the card is at least 46 high.
    probe.ensurePolished();
    card->setMinimumHeight(probe.sizeHint().height() + row->contentsMargins().top() + row->contentsMargins().bottom() +
                           2 * card->frameWidth());
    card->setContextMenuPolicy(Qt::CustomContextMenu);
    // The estimate is captured by value because the model can replace its rows while the card is
    // still on screen.
    connect(card, &QWidget::customContextMenuRequested, this,
            [this, card, e](const QPoint& at) { fileMenu(e, card->mapToGlobal(at), {}); });
    return card;
}

// Finds the preview controls of the cards built so far, in list order. Files further down that
// have no card yet are not included, and neither are the cards of a retired page.
QList<SdrPreviewRowStatus*> ShrinkConvertScreen::sdrPreviewRows() const
{
    QList<SdrPreviewRowStatus*> rows;
    if (!m_hdrCards)
        return rows;
    for (int i = 0; i < m_hdrCards->count(); ++i)
        if (QWidget* card = m_hdrCards->itemAt(i)->widget())
            rows += card->findChildren<SdrPreviewRowStatus*>();
    return rows;
}

QWidget* ShrinkConvertScreen::buildTracksTab()
{
    // Without a database the tab is a blank page and not left out, so the stack still has a page
    // for the last chip.
    if (!m_links.database)
        return new QWidget(this);
    TrackSurgeonLinks links;
    links.database = m_links.database;
    links.queue = m_links.queue;
    links.probeLibrary = m_links.probeLibraryTracks;
    links.authorizeDeletion = m_links.authorizeDeletion;
    QPointer<ShrinkConvertScreen> self(this);
    links.onQueued = [self](int) {
        if (self)
            self->selectTab(1);
    };
    return new TrackSurgeonTab(std::move(links), this);
}

// Builds the dialog from a finished analysis and does not show it; the caller shows it, acts on
// the button pressed and disposes of it. Facts the analysis does not have get no row.
ContentDialog* hdrAnalysisDialog(const HdrAnalysis& a, QWidget* parent)
{
    auto* dialog = new ContentDialog(QStringLiteral("HDR analysis — ") + a.formatName, parent);
    dialog->setObjectName(QStringLiteral("hdr-analysis"));
    auto* content = new QWidget(dialog);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(wrapLabel(a.explanation, content));
    column->addWidget(wrapLabel(
        a.formatName == QLatin1String("hlg")
            ? QStringLiteral("Nothing to do: HLG already looks right on SDR screens.")
            : QStringLiteral("Tone mapping converts the HDR picture to standard range for screens and players that "
                             "cannot do it themselves. Plex and Jellyfin tone-map on the fly for such clients, so "
                             "most libraries need no copy. Use \"Generate SDR preview\" to judge 10 seconds, "
                             "or \"Make an SDR copy\" to write a full [SDR] version beside the original."),
        content, true));
    auto* facts = new QGridLayout;
    int row = 0;
    // Captures the row counter by reference, so each fact that is present takes the next free row
    // and missing ones leave no gap.
    const std::function<void(const QString&, const QString&)> fact = [&](const QString& label, const QString& value) {
        facts->addWidget(new QLabel(label, content), row, 0);
        facts->addWidget(wrapLabel(value, content), row, 1);
        ++row;
    };
    if (a.dolbyVisionProfile)
        fact(QStringLiteral("DV profile"),
             QString::number(*a.dolbyVisionProfile) +
                 (a.hasHdr10Fallback ? QStringLiteral(" (has HDR10 fallback)") : QStringLiteral(" (no fallback!)")));
    if (a.colorPrimaries)
        fact(QStringLiteral("Color primaries"), colorTagLabel(*a.colorPrimaries));
    if (a.colorTransfer)
        fact(QStringLiteral("Transfer"), colorTagLabel(*a.colorTransfer));
    // MaxFALL is shown only together with MaxCLL. With a MaxCLL of 1000 and no MaxFALL the row
    // reads "1000 / ?".
    if (a.maxCll)
        fact(QStringLiteral("MaxCLL / MaxFALL"), QStringLiteral("%1 / %2").arg(*a.maxCll).arg(
                                                     a.maxFall ? QString::number(*a.maxFall) : QStringLiteral("?")));
    facts->setColumnStretch(1, 1);
    column->addLayout(facts);
    column->addWidget(new QLabel(QStringLiteral("<b>Device compatibility:</b>"), content));
    for (const HdrDeviceRow& d : a.compatibility)
        column->addWidget(wrapLabel(QStringLiteral("%1 <b>%2</b> — %3")
                                        .arg(d.plays ? QStringLiteral("✔") : QStringLiteral("⚠"), d.device, d.note),
                                    content));
    dialog->setContent(content);
    dialog->setCloseButtonText(QStringLiteral("Close"));
    // SDR files have nothing to tone-map and HLG already looks right on SDR screens, as the text
    // above says, so these two get no preview or copy button.
    const bool previewable = a.formatName != QLatin1String("none") && a.formatName != QLatin1String("hlg");
    if (previewable) {
        dialog->setPrimaryButtonText(QStringLiteral("Make an SDR copy"));
        dialog->setSecondaryButtonText(QStringLiteral("Generate SDR preview"));
    }
    return dialog;
}

// Shows a waiting dialog while the metadata is read, then the result, and starts whichever
// follow-up the user picks. The follow-up is not awaited, so this coroutine ends and its dialog
// goes away while the copy or preview carries on.
QCoro::Task<> ShrinkConvertScreen::showHdrAnalysis(QString path)
{
    if (!m_links.hdr)
        co_return;
    QPointer<ShrinkConvertScreen> self(this);
    auto* wait = new ContentDialog(QStringLiteral("Analyzing HDR…"), this);
    wait->setContentText(QStringLiteral("Reading HDR metadata…"));
    wait->setCloseButtonText(QString());
    wait->setAttribute(Qt::WA_DeleteOnClose);
    wait->show();
    // The waiting dialog deletes itself on closing and also goes with its parent, so it may be
    // gone by the time the analysis returns. The guarded pointer turns that into a null check.
    QPointer<ContentDialog> waiting(wait);
    const HdrAnalysis a = co_await m_links.hdr->analyze(path);
    if (waiting)
        waiting->close();
    if (!self)
        co_return;
    ScopedDialog<ContentDialog> dialog(hdrAnalysisDialog(a, self));
    const ContentDialog::Result r = co_await askAwaited(dialog.get());
    if (self && r == ContentDialog::Result::Primary)
        self->makeSdrCopy(path);
    else if (self && r == ContentDialog::Result::Secondary)
        self->makeSdrPreview(path);
}

// With a preview job list the job is only started here, and previewJobsChanged reports its end.
// Without one the preview is made on the spot and the result is put into a job record, so both
// ways end in announceSdrPreview.
QCoro::Task<> ShrinkConvertScreen::makeSdrPreview(QString path)
{
    if (m_links.previews) {
        // The job outlives the page; the page announces its outcome when it ends.
        co_await m_links.previews->start(std::move(path));
        co_return;
    }
    if (!m_links.hdr)
        co_return;
    QPointer<ShrinkConvertScreen> self(this);
    const SdrPreviewResult result = co_await m_links.hdr->generateToneMapPreview(path);
    if (!self)
        co_return;
    SdrPreviewJob job;
    job.filePath = path;
    job.status = result.preview ? SdrPreviewStatus::ready : SdrPreviewStatus::failed;
    job.preview = result.preview;
    // A failure always gets some text: the message from the service if it has one, a general
    // sentence if it is empty.
    if (!result.preview)
        job.error = result.message.isEmpty() ? QStringLiteral("The preview could not be made.") : result.message;
    job.detail = result.detail;
    co_await self->announceSdrPreview(std::move(job));
}

// Finds the previews that have just ended by comparing the job list with the one seen last time.
// Only a job that was running then and is not running now is announced; one that first appears
// already finished is passed over.
void ShrinkConvertScreen::previewJobsChanged()
{
    if (!m_links.previews)
        return;
    const std::optional<QMap<QString, SdrPreviewJob>> previous = std::move(m_previousPreviews);
    const QMap<QString, SdrPreviewJob> current = m_links.previews->jobs();
    // The new list is stored before any job is marked. Marking emits the changed signal again, and
    // that nested call must compare with this list, not with the one where the jobs were still
    // running.
    m_previousPreviews = current;
    if (!previous)
        return;
    QList<SdrPreviewJob> ended;
    for (const SdrPreviewJob& job : current) {
        if (job.announced || job.status == SdrPreviewStatus::running)
            continue;
        const auto before = previous->constFind(job.filePath);
        if (before != previous->constEnd() && before->status == SdrPreviewStatus::running)
            ended << job;
    }
    // Marking publishes a new list, which comes back here with these jobs already marked.
    for (const SdrPreviewJob& job : ended) {
        m_links.previews->markAnnounced(job.filePath);
        announceSdrPreview(job);
    }
}

// The preview itself decides, not the job's status: without a clip there is nothing to show, so
// the failure notice is used.
QCoro::Task<> ShrinkConvertScreen::announceSdrPreview(SdrPreviewJob job)
{
    if (!job.preview) {
        explainSdrPreviewFailure(job);
        co_return;
    }
    co_await showSdrPreviewReady(job.filePath, *job.preview);
}

QCoro::Task<> ShrinkConvertScreen::showSdrPreviewReady(QString path, SdrPreviewFile clip)
{
    QPointer<ShrinkConvertScreen> self(this);
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("SDR preview ready"), this));
    dialog->setObjectName(QStringLiteral("sdr-preview-ready"));
    auto* content = new QWidget(dialog.get());
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(wrapLabel(QStringLiteral("PEL tone-mapped %1 seconds from the middle of this file to standard "
                                               "dynamic range. On a normal (non-HDR) screen the original looks grey "
                                               "and washed out; the preview should look like a regular picture. "
                                               "Compare them side by side to judge it.")
                                    .arg(clip.lengthSeconds),
                                content));
    column->addWidget(wrapLabel(QStringLiteral("If it looks right, \"Make an SDR copy\" runs the SDR Tone-map profile "
                                               "on the whole file and writes a new [SDR] version beside the original; "
                                               "the original is not touched. If your player or media server "
                                               "tone-maps on its own, you do not need a copy at all."),
                                content, true));
    dialog->setContent(content);
    dialog->setCloseButtonText(QStringLiteral("Close"));
    dialog->setSecondaryButtonText(QStringLiteral("Compare with original"));
    dialog->setPrimaryButtonText(QStringLiteral("Make an SDR copy"));
    // "Show file" leaves the dialog open, so it sits in the button row without ending it.
    auto* showFile = new KitButton(QStringLiteral("Show file"), KitButton::Kind::Standard, dialog.get());
    showFile->setObjectName(QStringLiteral("sdr-preview-show-file"));
    // The dialog gives out its primary button but not the row that holds it. The search finds the
    // layout containing that button and puts "Show file" directly in front of it.
    for (QHBoxLayout* buttons : dialog->findChildren<QHBoxLayout*>())
        if (buttons->indexOf(dialog->primaryButton()) >= 0)
            buttons->insertWidget(buttons->indexOf(dialog->primaryButton()), showFile);
    const QString previewPath = clip.path;
    connect(showFile, &QPushButton::clicked, this, [this, previewPath] { openHdrPreviewFile(previewPath); });
    const ContentDialog::Result r = co_await askAwaited(dialog.get());
    if (!self)
        co_return;
    if (r == ContentDialog::Result::Primary)
        co_await self->makeSdrCopy(path);
    else if (r == ContentDialog::Result::Secondary)
        co_await self->compareSdrPreview(path, clip);
}

// --- queue ------------------------------------------------------------------

QWidget* ShrinkConvertScreen::buildQueueTab()
{
    TranscodeQueueTabLinks links;
    links.queue = m_links.queue;
    // The queue tab is built before the profiles tab, so m_profiles is still null at this point,
    // hence the check. The list is read on each call, and edits to the profiles reach the queue
    // tab without rebuilding it.
    links.customProfiles = [this] {
        QList<TranscodeProfile> own;
        if (m_profiles)
            for (int row = 0; row < m_profiles->rowCount(); ++row)
                if (!m_profiles->profileAt(row).isBuiltIn)
                    own << m_profiles->profileAt(row);
        return own;
    };
    links.capabilities = [this] { return m_caps; };
    m_queueTab = new TranscodeQueueTab(std::move(links), this);
    return m_queueTab;
}

// Runs at start and after each pause of the queue timer. The analysis rows take their status text
// from the queue as well, so they are redrawn in the same step and do not contradict the queue
// tab.
void ShrinkConvertScreen::refreshQueue()
{
    m_queueTab->refresh();
    // The rows of the analysis list say which files are queued or converting.
    if (m_analysisTab)
        m_analysisTab->list()->refreshStatuses();
}

// --- profiles ---------------------------------------------------------------

QWidget* ShrinkConvertScreen::buildProfilesTab()
{
    // The profiles of the other tabs keep this list; the tab draws its own.
    m_profiles = new ProfileListModel(this);
    m_profilesTab = new TranscodeProfilesTab(this);
    m_profilesTab->createButton()->setEnabled(m_links.database != nullptr);
    connect(m_profilesTab, &TranscodeProfilesTab::createRequested, this,
            [this] { QCoro::connect(editProfile(std::nullopt), this, [] {}); });
    // The signal hands over a reference, but editProfile takes its own copy, which it needs
    // because it looks at the profile again after several waits.
    connect(m_profilesTab, &TranscodeProfilesTab::editRequested, this,
            [this](const TranscodeProfile& p) { QCoro::connect(editProfile(p), this, [] {}); });
    connect(m_profilesTab, &TranscodeProfilesTab::deleteRequested, this,
            [this](const TranscodeProfile& p) { QCoro::connect(deleteProfile(p), this, [] {}); });
    return m_profilesTab;
}

// Fills the list at once with the profiles already known and then reads the database for the
// current ones. It is called at start and after each successful save or delete, so the list comes
// from what is stored and not from a local guess.
void ShrinkConvertScreen::reloadProfiles()
{
    std::optional<qint64> defaultId;
    if (m_links.preferences)
        defaultId = TranscodeSettings::defaultProfileId.stored(*m_links.preferences);
    m_profiles->setProfiles(m_customProfiles + builtInTranscodeProfiles(), defaultId);
    if (!m_links.database) {
        m_profilesRead = true;
        m_profilesTab->setContents(m_customProfiles, m_caps);
        return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    // Counts the reads under way: up by one here and down by one when the read ends, whether it
    // succeeded or failed. Two overlapping reloads bring it to 2 and then back to 0.
    ++m_profileReads;
    // As with the GPU reading, the lambda captures nothing and works on parameters, which stay
    // valid in the coroutine frame while the read is waiting.
    [](db::AppDatabase* database, std::shared_ptr<bool> alive, ShrinkConvertScreen* self,
       std::optional<qint64> defaultId) -> QCoro::Task<> {
        QList<TranscodeProfile> custom;
        bool read = true;
        try {
            const QList<db::TranscodeProfileRow> rows = co_await database->customTranscodeProfiles();
            for (const db::TranscodeProfileRow& row : rows)
                custom.append(TranscodeProfile::fromRow(row));
        } catch (...) {
            // A failed read leaves the list as it was.
            read = false;
        }
        if (!*alive)
            co_return;
        --self->m_profileReads;
        if (read)
            self->m_customProfiles = custom;
        // A failed read shows the empty text; the other tabs keep the rows they had.
        self->m_profilesRead = true;
        self->m_profilesTab->setContents(read ? custom : QList<TranscodeProfile>(), self->m_caps);
        if (!read)
            co_return;
        // Uses the default profile id that was read before the wait, so both fillings of this
        // reload mark the same default.
        self->m_profiles->setProfiles(custom + builtInTranscodeProfiles(), defaultId);
    }(m_links.database, alive, this, defaultId);
}

// Edits the given profile, or creates one when none is given. Built-in profiles are refused with
// an explanation before the database is touched.
QCoro::Task<> ShrinkConvertScreen::editProfile(std::optional<TranscodeProfile> profile)
{
    if (!m_links.database)
        co_return;
    QPointer<ShrinkConvertScreen> self(this);
    if (profile && profile->isBuiltIn) {
        ScopedDialog<ContentDialog> refuse(new ContentDialog(QStringLiteral("Can't edit built-in profile"), this));
        refuse->setContentText(
            QStringLiteral("Built-in profiles ship with PEL and aren't editable. Create a new profile instead and "
                           "copy the settings you want."));
        refuse->setCloseButtonText(QStringLiteral("Close"));
        co_await askAwaited(refuse.get());
        co_return;
    }
    db::AppDatabase* database = m_links.database;
    // The row is read again instead of using the copy from the list, which may be out of date. A
    // failed read is treated like a deleted profile: the user is told and the list is reloaded.
    std::optional<db::TranscodeProfileRow> row;
    if (profile) {
        try {
            row = co_await database->transcodeProfileById(profile->id);
        } catch (...) {
            row.reset();
        }
        if (!self)
            co_return;
        if (!row) {
            notice(NoticeSeverity::Warning, QStringLiteral("This profile is gone"),
                   QStringLiteral("It may have been deleted meanwhile."));
            self->reloadProfiles();
            co_return;
        }
    }
    const std::optional<ProfileEditorFields> edited =
        co_await ProfileEditorDialog::ask(this, profileEditorFieldsFrom(row), !profile, {}, m_caps);
    if (!edited || !self)
        co_return;
    // An edit is applied to the row just read and a new profile to a default row, so in both cases
    // there is a complete record to save.
    db::TranscodeProfileRow saved = profileRowFrom(*edited, row.value_or(db::TranscodeProfileRow()));
    // co_await is not allowed inside a catch block, and the failure dialog has to be awaited. The
    // handler therefore only keeps the message, and the dialog follows after it.
    std::optional<QString> failure;
    try {
        co_await database->saveRecord(saved, db::InsertMode::Plain);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (failure) {
        ScopedDialog<ContentDialog> failed(new ContentDialog(QStringLiteral("Could not save this profile"), self));
        failed->setContentText(*failure);
        failed->setCloseButtonText(QStringLiteral("Close"));
        co_await askAwaited(failed.get());
        co_return;
    }
    self->notice(NoticeSeverity::Success,
                 profile ? QStringLiteral("Profile updated") : QStringLiteral("Profile created"), saved.name);
    self->reloadProfiles();
}

// Asks first, then deletes and reloads the list. Built-in profiles are turned away silently, since
// they do not come from the database. Closing the dialog in any way other than "Delete" changes
// nothing.
QCoro::Task<> ShrinkConvertScreen::deleteProfile(TranscodeProfile profile)
{
    if (!m_links.database || profile.isBuiltIn)
        co_return;
    QPointer<ShrinkConvertScreen> self(this);
    ScopedDialog<ContentDialog> ask(new ContentDialog(QStringLiteral("Delete profile?"), this));
    ask->setContentText(QStringLiteral("Delete the \"%1\" profile? Existing transcode queue entries that reference "
                                       "this profile will keep working — the profile name + settings are copied into "
                                       "each queue row at queue time.")
                            .arg(profile.name));
    ask->setPrimaryButtonText(QStringLiteral("Delete"));
    ask->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result r = co_await askAwaited(ask.get());
    if (!self || r != ContentDialog::Result::Primary)
        co_return;
    try {
        co_await db::deleteTranscodeProfile(*m_links.database, profile.id);
    } catch (const std::exception& e) {
        // A plain notice needs no waiting, so it can be given from inside the handler. The list is
        // not reloaded, as a failed delete leaves the profile in place.
        if (self)
            self->notice(NoticeSeverity::Error, QStringLiteral("Could not delete this profile"),
                         QString::fromUtf8(e.what()));
        co_return;
    }
    if (self)
        self->reloadProfiles();
}

}  // namespace pel
