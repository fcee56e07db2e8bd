// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/screens/ui/AiModelsPage.h"

#include "core/log/Log.h"
#include "core/ui/AppNotice.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "core/work/PoolRun.h"
#include "subtitles/screens/ui/ModelDialogs.h"
#include "subtitles/screens/ui/ModelScreenParts.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace pel {

namespace {

// Builds a scrolling page that lists speech models and lets the user download, cancel, remove or
// choose a default. The page holds all the state: online flag, catalogue, installed ids and times,
// hardware outlook and the latest download event of each model. Coroutines and service events
// change that state and then call rebuildSection, which throws the old rows away and builds new
// ones from it. Rows hold no state of their own; their buttons call back into the page through
// functions it hands them. After each wait a coroutine checks its QPointer, since the page can be
// destroyed meanwhile.
const QColor kSuccess(0x2e, 0x9d, 0x57);

// The colour goes into the WindowText role of a copy of the label's palette, because that is the
// role QLabel draws its text with; the rest of the palette stays as it was.
QLabel* modelRowColoured(const QString& text, const QColor& color, QWidget* parent, double points = 9)
{
    auto* label = new QLabel(text, parent);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    QFont f = label->font();
    f.setPointSizeF(points);
    label->setFont(f);
    return label;
}

// The pixmap is drawn for the parent's pixel ratio so that it stays sharp on scaled screens;
// without a parent the ratio falls back to 1.0. The 14-pixel icon sits in a fixed 16-pixel label.
QLabel* modelRowIcon(const QString& icon, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(kitIconPixmap(icon, color, 14, parent ? parent->devicePixelRatioF() : 1.0));
    label->setFixedSize(16, 16);
    return label;
}

// Decides both whether a row shows the progress bar and whether its button is Cancel, so the two
// cannot disagree. No event at all counts as inactive, and so does any status outside the three
// tested here.
bool downloadIsActive(const std::optional<ModelDownloadEvent>& progress)
{
    if (!progress)
        return false;
    const ModelDownloadStatus s = progress->status;
    return s == ModelDownloadStatus::downloading || s == ModelDownloadStatus::starting ||
           s == ModelDownloadStatus::verifying;
}

QWidget* modelProgressView(const ModelDownloadEvent& event, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(2);
    auto* bar = new QProgressBar(box);
    bar->setRange(0, 100);
    // An expected size of 0 gives 0 and avoids the division. 300 of 1200 bytes gives 0.25 and the
    // bar shows 25. The clamp below holds the bar at 100 if more arrives than was expected, and
    // int() cuts downwards, so 999 of 1000 still shows 99.
    const double fraction = event.expected > 0 ? double(event.received) / double(event.expected) : 0.0;
    bar->setValue(int(std::clamp(fraction, 0.0, 1.0) * 100.0));
    bar->setTextVisible(false);
    bar->setMaximumHeight(6);
    layout->addWidget(bar);
    layout->addWidget(modelRowLine(downloadProgressText(event), box, 9, TextTone::Secondary));
    return box;
}

}  // namespace

// Lays the row out once from its inputs and never updates it; a change reaches the screen when the
// page builds a new row. Text lines go on the left with all spare width, and the buttons go in a
// column on the right.
ModelRow::ModelRow(ModelRowInputs inputs, QWidget* parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    const ModelProfile& p = m_inputs.profile;
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 6, 0, 6);
    outer->setSpacing(12);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    outer->addLayout(lines, 1);

    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(8);
    auto* name = modelRowLine(p.displayName, this, 11, TextTone::Primary, QFont::DemiBold);
    name->setWordWrap(false);
    nameLine->addWidget(name);
    if (m_inputs.isDefault)
        nameLine->addWidget(modelRowLine(QStringLiteral("default"), this, 9, TextTone::Accent, QFont::DemiBold));
    if (m_inputs.recommended) {
        nameLine->addWidget(modelRowIcon(QStringLiteral("success"), kSuccess, this));
        nameLine->addWidget(modelRowColoured(QStringLiteral("recommended for this computer"), kSuccess, this));
    }
    if (p.deprecatedAt)
        nameLine->addWidget(modelRowLine(QStringLiteral("deprecated"), this, 9, TextTone::Warning));
    nameLine->addStretch(1);
    lines->addLayout(nameLine);

    lines->addWidget(modelRowLine(modelSizeLine(p), this, 9, TextTone::Secondary));

    const QString licence = QStringLiteral("Licence: ") + modelRowLicenceText(p.license);
    const QString url = p.licenseUrl.trimmed();
    // A blank or whitespace-only address gives plain text, so the row never offers a link that
    // leads nowhere.
    if (url.isEmpty()) {
        lines->addWidget(modelRowLine(licence, this, 9, TextTone::Muted));
    } else {
        auto* link = modelRowLine(QString(), this, 9, TextTone::Accent);
        link->setTextFormat(Qt::RichText);
        // Both values are escaped because the label reads its text as HTML: a quote in the address
        // would otherwise end the href early. The two-argument arg() fills both places in one
        // pass, so a "%20" inside the address is not mistaken for the %2 marker, as it would be
        // with two chained calls.
        link->setText(QStringLiteral("<a href=\"%1\">%2 ↗</a>").arg(url.toHtmlEscaped(), licence.toHtmlEscaped()));
        // text() on this label now returns markup, so the plain wording is kept beside it as a
        // property.
        link->setProperty(kModelRowPlainText, licence);
        // An opener passed in by the page takes precedence; when it is empty the link goes to the
        // desktop's own handler.
        std::function<void(QUrl)> open = m_inputs.openUrl;
        connect(link, &QLabel::linkActivated, this, [open](const QString& address) {
            if (open)
                open(QUrl(address));
            else
                QDesktopServices::openUrl(QUrl(address));
        });
        lines->addWidget(link);
    }

    // Both are tested because the page reads ids and times separately: a model can be known as
    // installed while its time could not be read.
    if (m_inputs.installed && m_inputs.installedAt)
        lines->addWidget(
            modelRowLine(QStringLiteral("Installed ") + formatInstallDate(*m_inputs.installedAt) +
                             QStringLiteral(" — models live in the app data folder and survive reinstalls."),
                         this, 9, TextTone::Muted));

    if (m_inputs.fit) {
        auto* fitLine = new QHBoxLayout;
        fitLine->setSpacing(6);
        // Lightness runs from 0 to 255, so a window colour below the midpoint counts as a dark
        // theme and selects the matching text colours.
        const bool dark = palette().color(QPalette::Window).lightness() < 128;
        QLabel* message = nullptr;
        // Each case must set message, which starts as null and is added to the layout after the
        // switch. A new fit value therefore needs its own case here.
        switch (m_inputs.fit->fit) {
            case ModelHardwareFit::verySlow:
                fitLine->addWidget(modelRowIcon(QStringLiteral("warning"), errorTextColor(dark), this));
                message = modelRowLine(m_inputs.fit->message, this, 9, TextTone::Error);
                break;
            case ModelHardwareFit::slow:
                fitLine->addWidget(modelRowIcon(QStringLiteral("info"), warningTextColor(dark), this));
                message = modelRowLine(m_inputs.fit->message, this, 9, TextTone::Warning);
                break;
            case ModelHardwareFit::recommended:
            case ModelHardwareFit::ok:
                fitLine->addWidget(modelRowIcon(QStringLiteral("check"), kSuccess, this));
                message = modelRowLine(m_inputs.fit->message, this, 9, TextTone::Primary);
                break;
        }
        fitLine->addWidget(message, 1);
        lines->addLayout(fitLine);
    }

    const std::optional<ModelDownloadEvent>& progress = m_inputs.progress;
    // Needs the error text as well as the errored status, since the text is dereferenced below.
    // The plain advice comes first and the raw error follows in a form that can be copied.
    if (progress && progress->status == ModelDownloadStatus::errored && progress->error) {
        lines->addWidget(
            modelRowLine(QStringLiteral("The download did not finish. Check the connection and free space, "
                                        "then Download again: it picks up where it stopped."),
                         this, 9, TextTone::Secondary));
        lines->addWidget(new CopyableErrorText(*progress->error, 9, 0, this));
    }
    if (downloadIsActive(progress))
        lines->addWidget(modelProgressView(*progress, this));
    // Left out for an installed model, where an earlier partial download no longer matters to the
    // user.
    if (!m_inputs.installed && progress)
        if (const std::optional<QString> stopped = stoppedAtText(*progress))
            lines->addWidget(modelRowLine(*stopped, this, 9, TextTone::Muted));

    auto* actions = new QVBoxLayout;
    actions->setAlignment(Qt::AlignTop);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    actions->addLayout(buttons);
    outer->addLayout(actions);
    // The order of these branches decides which buttons appear. A running download wins over
    // everything, so a model that is installed and downloading again shows Cancel, not Remove.
    // Installed comes before the download test, so an installed model is never offered Download.
    if (downloadIsActive(progress)) {
        auto* cancel = new KitButton(QStringLiteral("Cancel"), KitButton::Kind::Standard, this);
        cancel->setIcon(kitIcon(QStringLiteral("dismiss"), palette().color(QPalette::ButtonText)));
        connect(cancel, &QPushButton::clicked, this, [f = m_inputs.onCancel] {
            if (f)
                f();
        });
        buttons->addWidget(cancel);
    } else if (m_inputs.installed) {
        buttons->addWidget(modelRowIcon(QStringLiteral("check"), kSuccess, this));
        buttons->addWidget(modelRowColoured(QStringLiteral("Installed"), kSuccess, this, 10));
        if (!m_inputs.isDefault && m_inputs.onSetDefault) {
            auto* setDefault = new KitButton(QStringLiteral("Set default"), KitButton::Kind::Standard, this);
            // Called without the null test the other buttons have, because this button is created
            // only when the callback is set.
            connect(setDefault, &QPushButton::clicked, this, [f = m_inputs.onSetDefault] { f(); });
            buttons->addWidget(setDefault);
        }
        auto* remove = new KitButton(QStringLiteral("Remove"), KitButton::Kind::Standard, this);
        const bool dark = palette().color(QPalette::Window).lightness() < 128;
        remove->setIcon(kitIcon(QStringLiteral("trash"), destructiveColor(dark)));
        QPalette rp = remove->palette();
        rp.setColor(QPalette::ButtonText, destructiveColor(dark));
        remove->setPalette(rp);
        connect(remove, &QPushButton::clicked, this, [f = m_inputs.onRemove] {
            if (f)
                f();
        });
        buttons->addWidget(remove);
    } else if (p.hasVerifiedDownload()) {
        auto* download = new KitButton(QStringLiteral("Download"), KitButton::Kind::Accent, this);
        // The button stays visible while offline but cannot be pressed, and the tooltip says where
        // to change that.
        download->setEnabled(m_inputs.online);
        if (!m_inputs.online)
            download->setToolTip(QStringLiteral("Enable online mode in Settings → General to download models."));
        connect(download, &QPushButton::clicked, this, [f = m_inputs.onDownload] {
            if (f)
                f();
        });
        buttons->addWidget(download);
    } else {
        // Inserted at index 0 because the button layout is already in the column; a plain
        // addWidget would put the note below the button.
        actions->insertWidget(
            0, modelRowLine(QStringLiteral("No verified download for this model yet."), this, 8, TextTone::Muted));
        auto* later = new KitButton(QStringLiteral("Not released yet"), KitButton::Kind::Standard, this);
        later->setEnabled(false);
        buttons->addWidget(later);
    }
}

QStringList ModelRow::texts() const
{
    return modelRowTexts(*this);
}

// Finds the first button whose label matches exactly, or gives null. Which labels exist depends on
// the row's state: "Cancel", for example, is there only while a download is active.
KitButton* ModelRow::button(const QString& text) const
{
    for (KitButton* b : findChildren<KitButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Builds the fixed frame first, because rebuildSection and rebuildBanner add their widgets to the
// two slots. The slots are empty layouts that hold the place of each part, so the banner stays
// above the list however often either is replaced. Download events are connected before the first
// read starts, and the section is built once so that the page has content while the reads run.
AiModelsPage::AiModelsPage(AiModelsPageLinks links, QWidget* parent) : QWidget(parent), m_links(std::move(links))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(24, 20, 24, 20);
    m_column->setSpacing(14);
    m_column->addWidget(new SettingsPageHeader(
        QStringLiteral("AI Models"), QStringLiteral("Manage speech-recognition models for AI subtitle generation."),
        QStringLiteral("add"), body));
    auto* about = new SettingsSection(QStringLiteral("About AI models"), body);
    about->addWidget(modelRowLine(
        QStringLiteral("Speech-recognition models power AI subtitle generation (Tessaly). Larger models produce more "
                       "accurate transcriptions at the cost of more disk space and slower processing. The Essentials "
                       "tier works on most machines; Recommended and higher need more RAM and benefit from a GPU."),
        about, 10));
    m_column->addWidget(about);
    m_bannerSlot = new QVBoxLayout;
    m_column->addLayout(m_bannerSlot);
    m_sectionSlot = new QVBoxLayout;
    m_column->addLayout(m_sectionSlot);
    m_column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);

    if (m_links.downloads)
        connect(m_links.downloads, &ModelDownloadService::event, this, &AiModelsPage::onDownloadEvent);
    rebuildSection();
    // The returned task is dropped on purpose: a QCoro task starts at once and carries on without
    // its handle.
    open(QPointer<AiModelsPage>(this));
}

// Fills the page in stages, rebuilding after each answer. The reads are awaited one after another:
// online mode, then the catalogue, then the hardware outlook. The installed lists are left to a
// timer at the end. The first uses of self need no test because the constructor makes the call,
// but each await must be followed by one.
QCoro::Task<> AiModelsPage::open(QPointer<AiModelsPage> self)
{
    // The three reads answer independently; each touches the page only while it is shown.
    if (self->m_links.readOnline) {
        // A failed read leaves this true, so the page behaves as online and shows no banner; the
        // failure goes to the log.
        bool on = true;
        try {
            // Copied into the coroutine before it is called, so the function and what it captured
            // outlive the page if the page closes during the wait.
            const auto read = self->m_links.readOnline;
            on = co_await read();
        } catch (const std::exception& error) {
            logLine(QStringLiteral("[AiModels]"), QStringLiteral("could not read online mode: ") + errorText(error));
        }
        if (!self)
            co_return;
        self->m_online = on;
        self->rebuildBanner();
        self->rebuildSection();
    }

    std::optional<QString> failure;
    QList<ModelProfile> profiles;
    try {
        // A supplied loader replaces the shared catalogue and its list is taken as it is; the
        // shared catalogue is narrowed to the asr role.
        if (self->m_links.catalogue) {
            const auto load = self->m_links.catalogue;
            profiles = co_await load();
        } else {
            CuratedModels* catalogue = co_await CuratedModels::ensureLoaded();
            profiles = catalogue->byRole(ModelRole::asr);
        }
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    // Loading ends on failure too. buildSection tests this flag before the error, so leaving it
    // set would keep the spinner up and hide the message.
    self->m_catalogueLoading = false;
    self->m_catalogueError = failure;
    self->m_profiles = profiles;
    self->rebuildSection();

    if (self->m_links.outlook) {
        // Comes last because the list is already usable without it. Until it arrives, the
        // recommended marks and fit lines are worked out from the page's initial outlook.
        const SpeechOutlook outlook = co_await readSpeechOutlook(self->m_links.outlook);
        if (!self)
            co_return;
        self->m_outlook = outlook;
        self->rebuildSection();
    }

    // After the first frame: what interrupted removals left, then the installed lists.
    QTimer::singleShot(0, self.data(), [self] { afterFirstFrame(self); });
}

// Started by a zero timer that has the page as its context, so it does not run if the page is
// destroyed first. The clean-up is awaited before the refresh, so that the installed lists are
// read after the leftovers have been dealt with.
QCoro::Task<> AiModelsPage::afterFirstFrame(QPointer<AiModelsPage> self)
{
    // The folder is read here and captured by value, so the work in the pool never touches the
    // page. Without an installed-models object the path is an empty string.
    const QString appData = self->m_links.installed ? self->m_links.installed->appDataDir() : QString();
    const std::function<bool()> clean = [appData] {
        deleteInterruptedRemovals(appData);
        return true;
    };
    co_await runInPool(clean);
    if (self)
        self->refreshInstalledModels();
}

// Drops the cached answer before loading, so that the load looks again. The loading flag is not
// raised, so the current rows stay on screen until the new lists replace them.
void AiModelsPage::refreshInstalledModels()
{
    if (m_links.installed)
        m_links.installed->invalidate();
    loadInstalled(QPointer<AiModelsPage>(this));
}

QCoro::Task<> AiModelsPage::loadInstalled(QPointer<AiModelsPage> self)
{
    // Numbers each load so that the latest one wins. If load 1 is still waiting when load 2
    // starts, the counter becomes 2; load 1 then finds 1 != 2 on its return and drops its result,
    // whichever finishes first.
    const int generation = ++self->m_installedGeneration;
    InstalledModels* installed = self->m_links.installed;
    QSet<QString> ids;
    QHash<QString, QDateTime> times;
    std::optional<QString> failure;
    // Without this object both lists stay empty and no error is set, so every model is shown as
    // not installed.
    if (installed) {
        try {
            ids = co_await installed->installedAsrModelIds();
        } catch (const std::exception& error) {
            failure = errorText(error);
        }
        if (!self)
            co_return;
        // A failure here is swallowed because the times feed just the "Installed" date line; the
        // rows are still right without it. A failure to read the ids above, by contrast, replaces
        // the rows with an error.
        try {
            times = co_await installed->installedAsrModelTimes();
        } catch (const std::exception&) {
        }
    }
    if (!self || generation != self->m_installedGeneration)
        co_return;
    self->m_installedLoading = false;
    self->m_installedError = failure;
    self->m_installedIds = ids;
    self->m_installedTimes = times;
    self->rebuildSection();
}

// Keeps one event per model, the newest replacing the one before, and rebuilds so that the row
// shows it. The installed lists are read again on done, since that is when the model can change
// from downloadable to installed.
void AiModelsPage::onDownloadEvent(const ModelDownloadEvent& event)
{
    m_progress.insert(event.profileId, event);
    rebuildSection();
    if (event.status == ModelDownloadStatus::done)
        refreshInstalledModels();
}

void AiModelsPage::download(const ModelProfile& profile)
{
    startDownload(QPointer<AiModelsPage>(this), profile);
}

// The profile is taken by value because the caller's copy belongs to a row that the next rebuild
// deletes, while this coroutine runs for as long as the download.
QCoro::Task<> AiModelsPage::startDownload(QPointer<AiModelsPage> self, ModelProfile profile)
{
    const QPointer<QWidget> screen(self.data());
    const std::function<void()> offline = [self] {
        self->m_online = false;
        self->rebuildBanner();
        self->rebuildSection();
    };
    const bool go =
        co_await downloadMayStart(screen, self->m_links.readOnline, self->m_links.preferences, profile, offline);
    // Stops both when the checks said no and when the page closed while they were being made; in
    // either case no download is started.
    if (!go || !self)
        co_return;
    ModelDownloadService* downloads = self->m_links.downloads;
    try {
        if (downloads)
            co_await downloads->start(profile);
    } catch (const std::exception& error) {
        // The row shows the failure from the service's own event.
        logLine(QStringLiteral("[AiModels]"),
                QStringLiteral("download of ") + profile.profileId + QStringLiteral(" ended: ") + errorText(error));
    }
    // Runs after success and failure alike. A finished download can thus trigger two refreshes,
    // this one and the one from its done event; the generation count in loadInstalled settles
    // which result is used.
    if (self)
        self->refreshInstalledModels();
}

// The stored event is removed after the service call, so an event sent during that call is dropped
// with it. An event that arrives later is stored again by onDownloadEvent.
void AiModelsPage::cancel(const QString& profileId)
{
    if (m_links.downloads)
        m_links.downloads->cancel(profileId);
    m_progress.remove(profileId);
    rebuildSection();
}

void AiModelsPage::remove(const ModelProfile& profile)
{
    removeProfile(QPointer<AiModelsPage>(this), profile);
}

// Passes the removal steps to removeModel as hooks, so that it can reach the page without holding
// it. Those that act on the page test self first, because the page may close while the
// confirmation is open or files are being removed.
QCoro::Task<> AiModelsPage::removeProfile(QPointer<AiModelsPage> self, ModelProfile profile)
{
    auto defaultModel = std::make_shared<DefaultAsrModel>(self->m_links.preferences);
    ModelRemovalHooks hooks;
    hooks.confirm = [self](const ModelProfile& p) { return confirmModelRemoval(QPointer<QWidget>(self.data()), p); };
    hooks.pageShown = [self] { return !self.isNull(); };
    hooks.refreshInstalledModels = [self] {
        if (self)
            self->refreshInstalledModels();
    };
    hooks.showFailure = [self](const QString& title, const QString& text, const QString& next) {
        if (self)
            postAppNotice(self.data(), title, next, text);
    };
    hooks.audit = self->m_links.audit;
    // The hook holds a bare pointer. defaultModel lives in this coroutine's frame, which lasts
    // until removeModel has finished, so the pointer stays valid throughout.
    hooks.defaultModel = defaultModel.get();
    const QString appData = self->m_links.installed ? self->m_links.installed->appDataDir() : QString();
    co_await removeModel(std::move(hooks), appData, std::move(profile));
    // Rebuilds whatever the outcome, because the removal may have changed the default model and
    // rows read that afresh when they are built.
    if (self)
        self->rebuildSection();
}

void AiModelsPage::setDefault(const QString& profileId)
{
    QPointer<AiModelsPage> self(this);
    // The page and id are parameters, not captures: a coroutine copies its parameters into its own
    // frame, while captures would vanish with this temporary lambda at the first suspension. The
    // rebuild waits for the write, so the "default" mark moves once the new value is set.
    [](QPointer<AiModelsPage> page, QString id) -> QCoro::Task<> {
        DefaultAsrModel model(page->m_links.preferences);
        co_await model.set(id);
        if (page)
            page->rebuildSection();
    }(self, profileId);
}

void AiModelsPage::enableOnlineMode()
{
    turnOnline(QPointer<AiModelsPage>(this));
}

QCoro::Task<> AiModelsPage::turnOnline(QPointer<AiModelsPage> self)
{
    const QPointer<QWidget> screen(self.data());
    const bool there = co_await turnOnlineFrom(screen, self->m_links.enableOnline);
    // The flag changes only after a true answer, so a refusal or failure leaves the banner and the
    // disabled buttons in place.
    if (!there || !self)
        co_return;
    self->m_online = true;
    self->rebuildBanner();
    // The section is rebuilt along with the banner because each Download button takes its enabled
    // state from the same flag.
    self->rebuildSection();
}

// Replaces the banner to match the online flag, which has three states: unknown and on show
// nothing, and off shows the warning. An unanswered read therefore never flashes a warning.
void AiModelsPage::rebuildBanner()
{
    if (m_banner) {
        m_banner->deleteLater();
        m_banner = nullptr;
    }
    if (!m_online || *m_online)
        return;
    auto* enable = new KitButton(QStringLiteral("Enable online mode"), KitButton::Kind::Standard);
    connect(enable, &QPushButton::clicked, this, [this] { enableOnlineMode(); });
    auto* bar = new NoticeBar(NoticeSeverity::Warning,
                              QStringLiteral("Online mode is off — model downloads are blocked while offline. "
                                             "Already-installed models keep working."),
                              nullptr, enable, false, this);
    bar->setClosable(false);
    m_banner = bar;
    m_bannerSlot->addWidget(bar);
}

// Deletion is deferred because the call often comes from a button inside the old section: Cancel,
// for instance, leads here while its click is still being handled, and deleting it at once would
// destroy the sender. The old section is hidden straight away so that it does not show beside the
// new one until the event loop removes it.
void AiModelsPage::rebuildSection()
{
    if (m_section) {
        m_section->hide();
        m_section->deleteLater();
    }
    m_section = buildSection();
    m_sectionSlot->addWidget(m_section);
    emit rebuilt();
}

// Picks the first state that applies: loading, catalogue error, empty catalogue, then the grouped
// list. The order matters, because the profile list is also empty while loading and after an
// error, and would otherwise be reported as an empty catalogue.
QWidget* AiModelsPage::buildSection()
{
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (m_catalogueLoading) {
        layout->addWidget(new ProgressRing(box), 0, Qt::AlignCenter);
        return box;
    }
    if (m_catalogueError) {
        layout->addWidget(new CopyableErrorText(
            QStringLiteral("Could not load the model catalog: ") + *m_catalogueError, 10, 0, box));
        return box;
    }
    if (m_profiles.isEmpty()) {
        auto* empty = new SettingsSection(QStringLiteral("Speech recognition (ASR)"), box);
        empty->addWidget(
            modelRowLine(QStringLiteral("No ASR models found in the catalog."), empty, 10, TextTone::Secondary));
        layout->addWidget(empty);
        return box;
    }
    layout->addWidget(
        modelRowLine(QStringLiteral("Speech recognition (ASR)"), box, 13, TextTone::Primary, QFont::DemiBold));
    layout->addWidget(modelRowLine(
        QStringLiteral("Models that turn spoken audio into subtitles. Grouped by how much memory they need."), box, 11,
        TextTone::Secondary));

    QHash<ModelTier, QList<ModelProfile>> groups;
    QList<ModelProfile> later;
    for (const ModelProfile& p : std::as_const(m_profiles)) {
        if (p.hasVerifiedDownload())
            groups[effectiveModelTier(p)].append(p);
        else
            later.append(p);
    }
    // The tiers are named in display order because a QHash has none. A tier without models is
    // skipped, so no empty heading appears; within a tier the catalogue's order is kept.
    for (ModelTier tier : {ModelTier::essentials, ModelTier::recommended, ModelTier::powerUser, ModelTier::maximum}) {
        if (!groups.contains(tier))
            continue;
        auto* section = new SettingsSection(modelTierGroupTitle(tier), box);
        section->addWidget(buildGroupBody(groups.value(tier), section));
        layout->addWidget(section);
        layout->addSpacing(12);
    }
    // Models without a verified download are gathered in a panel that starts closed, as plain
    // lines without buttons, since there is nothing to install.
    if (!later.isEmpty()) {
        auto* header = new QToolButton(box);
        header->setText(comingLaterHeader(int(later.size())));
        header->setCheckable(true);
        header->setChecked(false);
        header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        header->setArrowType(Qt::RightArrow);
        header->setAutoRaise(true);
        header->setObjectName(QStringLiteral("comingLater"));
        layout->addWidget(header);
        auto* panel = new QWidget(box);
        auto* panelLayout = new QVBoxLayout(panel);
        panelLayout->setContentsMargins(16, 0, 0, 0);
        panelLayout->addWidget(modelRowLine(
            QStringLiteral("These are in the catalog but PEL has not published a checked download for them, so they "
                           "cannot be installed from this build. They appear here once a release ships one."),
            panel, 10, TextTone::Muted));
        for (const ModelProfile& p : std::as_const(later)) {
            QString size = formatModelSize(modelDisplaySize(p));
            if (modelSizeIsEstimate(p))
                size += QStringLiteral(" (estimated)");
            panelLayout->addWidget(modelRowLine(p.displayName + QStringLiteral(" · ") + size + QStringLiteral(" · ") +
                                                    modelTierShortWord(effectiveModelTier(p)),
                                                panel, 11));
            panelLayout->addWidget(
                modelRowLine(QStringLiteral("Licence: ") + modelRowLicenceText(p.license), panel, 9, TextTone::Muted));
        }
        panel->setVisible(false);
        // The panel is the context of the connection, and both widgets are children of the same
        // box, so the bare pointers last as long as the connection does.
        connect(header, &QToolButton::toggled, panel, [header, panel](bool open) {
            panel->setVisible(open);
            header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        });
        layout->addWidget(panel);
    }
    return box;
}

// Shows one line in place of the rows while the installed lists are loading or when they could not
// be read, since a row cannot choose between Download and Remove without them. Each tier's section
// shows this for itself.
QWidget* AiModelsPage::buildGroupBody(const QList<ModelProfile>& group, QWidget* parent)
{
    auto* body = new QWidget(parent);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    if (m_installedLoading) {
        auto* line = new QHBoxLayout;
        line->addWidget(new ProgressRing(16, 2.0, body));
        line->addWidget(modelRowLine(QStringLiteral("Checking installed models…"), body, 10, TextTone::Secondary), 1);
        layout->addLayout(line);
        return body;
    }
    if (m_installedError) {
        layout->addWidget(new CopyableErrorText(
            QStringLiteral("Could not check which models are installed: ") + *m_installedError, 12, 0, body));
        return body;
    }
    // Read afresh on every build, which is why setting a default or removing a model needs no more
    // than a rebuild to move the mark.
    const std::optional<QString> defaultId = DefaultAsrModel(m_links.preferences).value();
    const QStringList recommended = recommendedAsrModelIds(m_outlook.videoMemoryMiB);
    QPointer<AiModelsPage> self(this);
    bool first = true;
    for (const ModelProfile& p : group) {
        if (!first)
            layout->addWidget(new Divider(Qt::Horizontal, body));
        first = false;
        ModelRowInputs in;
        in.profile = p;
        in.installed = m_installedIds.contains(p.profileId);
        if (m_installedTimes.contains(p.profileId))
            in.installedAt = m_installedTimes.value(p.profileId);
        in.isDefault = defaultId && *defaultId == p.profileId;
        in.recommended = recommended.contains(p.profileId);
        // Other families get no hardware line at all; the row leaves it out when fit is empty.
        if (p.modelFamily == QLatin1String("whisper"))
            in.fit = hardwareFitFor(m_outlook, p.profileId, in.recommended);
        if (m_progress.contains(p.profileId))
            in.progress = m_progress.value(p.profileId);
        // Until the read answers, Download is enabled. That is a display choice: startDownload
        // passes readOnline to its own check before anything starts.
        in.online = m_online.value_or(true);
        // p refers to an element of the group list, which is gone once the section is built, so
        // the callback captures a copy. The QPointer turns a click into nothing if the page no
        // longer exists.
        in.onDownload = [self, p] {
            if (self)
                self->download(p);
        };
        const QString id = p.profileId;
        in.onCancel = [self, id] {
            if (self)
                self->cancel(id);
        };
        in.onRemove = [self, p] {
            if (self)
                self->remove(p);
        };
        // Left empty for a model that is not installed, and the row creates no "Set default"
        // button without it.
        if (in.installed)
            in.onSetDefault = [self, id] {
                if (self)
                    self->setDefault(id);
            };
        in.openUrl = m_links.openUrl;
        auto* row = new ModelRow(std::move(in), body);
        // row() finds a row by this name, so the prefix must be the same in both places.
        row->setObjectName(QStringLiteral("model:") + p.profileId);
        layout->addWidget(row);
    }
    return body;
}

// Searches the current section only, so rows of a replaced section still waiting to be deleted are
// not counted. The list is empty while a spinner or an error stands in place of the rows.
QList<ModelRow*> AiModelsPage::rows() const
{
    return m_section ? m_section->findChildren<ModelRow*>() : QList<ModelRow*>();
}

ModelRow* AiModelsPage::row(const QString& profileId) const
{
    return m_section ? m_section->findChild<ModelRow*>(QStringLiteral("model:") + profileId) : nullptr;
}

// Collects by kind, not by position on screen: labels first, then error texts, then tool buttons.
// The closed panel's lines are included, because findChildren ignores visibility, and a licence
// link comes out as its markup.
QStringList AiModelsPage::sectionTexts() const
{
    QStringList out;
    if (!m_section)
        return out;
    for (const QLabel* label : m_section->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            out << label->text();
    for (const CopyableErrorText* error : m_section->findChildren<CopyableErrorText*>())
        out << error->text();
    for (const QToolButton* button : m_section->findChildren<QToolButton*>())
        if (!button->text().isEmpty())
            out << button->text();
    return out;
}

}  // namespace pel
