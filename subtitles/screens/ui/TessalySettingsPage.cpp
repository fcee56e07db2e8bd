// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/screens/ui/TessalySettingsPage.h"

#include "core/types/Enum.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"
#include "core/work/PoolRun.h"
#include "subtitles/engine/InferenceWorker.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pel {

namespace {

// Shows what the speech engine can run on and edits the defaults of a new generation. The
// constructor puts up a ring and starts load, which reads the settings and the installed models,
// calls build, and then starts readGuard and readHardware. build makes the whole content anew from
// the members, so a late result is stored in its member first and then shown by a rebuild or, for
// the hardware line, by a new label text. Controls save through write, which also updates
// m_settings so that the next rebuild keeps the choice.
QString backendShortName(WhisperBackend b)
{
    switch (b) {
        case WhisperBackend::cuda: return QStringLiteral("CUDA");
        case WhisperBackend::vulkan: return QStringLiteral("Vulkan");
        default: return enumName(b);
    }
}

}  // namespace

// The cases run from least to most known, and the first that fits wins. An unset `working` differs
// from an empty list: the first says the check is still to come, the second that the card cannot
// be used. With `working` = cpu, cuda, vulkan, `blocked` = cuda and 8192 MiB, the line reads "Runs
// on the graphics card (Vulkan) with 8.0 GB of video memory, so the larger models are practical."
QString describeSpeechHardware(const QSet<WhisperBackend>& blocked, const SpeechHardwareFacts& facts,
                               const std::optional<QList<WhisperBackend>>& working)
{
    if (!facts.gpuPresent)
        return QStringLiteral(
            "No graphics card found. Transcription runs on the processor and is slower, so the "
            "smaller models are recommended.");
    if (!working)
        return QStringLiteral(
            "Graphics card found. The first subtitle generation checks whether the speech engine "
            "can use it.");
    QStringList usable;
    // Names keep the order of `working`. cpu and directML are not counted as usable, so a list of
    // just these two gives the processor text below.
    for (WhisperBackend b : *working)
        if (b != WhisperBackend::cpu && b != WhisperBackend::directML && !blocked.contains(b))
            usable << backendShortName(b);
    if (usable.isEmpty())
        return QStringLiteral(
            "Runs on the processor: this graphics card cannot run the speech engine, so "
            "transcription is slower and the smaller models are recommended.");
    QString line = QStringLiteral("Runs on the graphics card (") + usable.join(QStringLiteral(", ")) + QLatin1Char(')');
    // MiB divided by 1024, to one decimal: 12282 shows as 12.0. When the size is unknown the
    // phrase is left out and the sentence still reads whole.
    if (facts.videoMemoryMiB)
        line += QStringLiteral(" with ") + QString::number(double(*facts.videoMemoryMiB) / 1024.0, 'f', 1) +
                QStringLiteral(" GB of video memory");
    return line + QStringLiteral(", so the larger models are practical.");
}

TessalySettingsPage::TessalySettingsPage(TessalyPageLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    auto* ring = new ProgressRing(this);
    m_layout->addWidget(ring, 1, Qt::AlignCenter);
    // The ring counts as the first content, so build removes it the same way as an older page.
    m_content = ring;
    // The task starts at once and runs until its first real wait, so the layout and m_content must
    // be set before this call. Without `installedIds` the page is built before the constructor
    // returns.
    load(QPointer<TessalySettingsPage>(this));
}

QCoro::Task<> TessalySettingsPage::load(QPointer<TessalySettingsPage> self)
{
    if (self->m_links.preferences)
        self->m_settings = SubtitleGenSettings::fromPrefs(*self->m_links.preferences);
    QSet<QString> installed;
    if (self->m_links.installedIds) {
        try {
            // The copy lives in the coroutine. The page and its m_links can be destroyed during
            // the wait, and the function must outlast its own task. The other readers are copied
            // for the same reason.
            const auto read = self->m_links.installedIds;
            // If this throws, `installed` stays empty and the page still opens, as if no model
            // were downloaded.
            installed = co_await read();
        } catch (const std::exception&) {
        }
    }
    if (!self)
        co_return;
    self->m_installed = installed;
    self->m_loading = false;
    self->build();
    // Tells that the settings and models are shown. The guard notice and the hardware line may
    // still follow, since their reads start only after this.
    emit self->loaded();
    // Read again on the first build, so the page shows the guard as it is now.
    readGuard(self, false);
    readHardware(self);
}

// No reader, a failure and an empty answer all leave the line as it was: "Detecting…" at first, or
// the last text that was read.
QCoro::Task<> TessalySettingsPage::readHardware(QPointer<TessalySettingsPage> self)
{
    if (!self->m_links.hardwareLine)
        co_return;
    std::optional<QString> line;
    try {
        const auto read = self->m_links.hardwareLine;
        line = co_await read();
    } catch (const std::exception&) {
    }
    if (!self || !line)
        co_return;
    // Kept as well as shown, because a later rebuild makes a new label and fills it from
    // m_hardware.
    self->m_hardware = line;
    if (self->m_engineLine)
        self->m_engineLine->setText(*line);
}

// Without `guardState` nothing happens, not even a reset. Otherwise the state is read in the pool
// and the page is rebuilt, because the notice may have to appear, change or go.
QCoro::Task<> TessalySettingsPage::readGuard(QPointer<TessalySettingsPage> self, bool reset)
{
    if (!self->m_links.guardState)
        co_return;
    const std::function<GuardState()> read = self->m_links.guardState;
    const std::function<void()> clear = self->m_links.resetGuard;
    // The work holds only copies of the functions and the flag. It must not reach for the page,
    // which belongs to the interface thread and can be destroyed while the pool still works.
    const std::function<GuardState()> work = [read, clear, reset] {
        // Reset and read are one piece of work in this order, so the state that comes back is the
        // one after the reset.
        if (reset && clear)
            clear();
        return read();
    };
    const GuardState state = co_await runInPool(work);
    if (!self)
        co_return;
    self->m_guard = state;
    self->build();
    // A reset may free a blocked backend and so change the hardware line. On the first read this
    // is skipped, because load starts readHardware itself.
    if (reset)
        readHardware(self);
}

void TessalySettingsPage::tryGpuAgain()
{
    readGuard(QPointer<TessalySettingsPage>(this), true);
}

// Stores first and calls `change` afterwards, so m_settings does not run ahead of the stored
// value, and a failed store leaves it as it was. Without preferences neither one changes. Once
// started, the store does not depend on the page, but `change` runs only while the page is there.
template <typename T>
QCoro::Task<> TessalySettingsPage::write(QPointer<TessalySettingsPage> self, PreferenceKey<T> key, T value,
                                         std::function<void(SubtitleGenSettings&)> change)
{
    PreferencesAccess* prefs = self->m_links.preferences;
    if (!prefs)
        co_return;
    bool emptyText = false;
    // Decided at compile time because the bool settings come through here too, and a bool has no
    // isEmpty().
    if constexpr (std::is_same_v<T, QString>)
        emptyText = value.isEmpty();
    if (emptyText)
        co_await key.remove(*prefs);
    else
        co_await key.store(*prefs, value);
    if (!self)
        co_return;
    change(self->m_settings);
}

void TessalySettingsPage::build()
{
    // The old content is deleted later, from the event loop, so it still exists while the new one
    // is made. The parts below point the members they set at the new widgets.
    if (m_content)
        m_content->deleteLater();
    auto* scroll = new QScrollArea(this);
    // Lets the body follow the width of the view, so that long texts wrap.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);
    layout->addWidget(new SettingsPageHeader(
        QStringLiteral("The Tessaly"),
        QStringLiteral("On-device AI subtitle generation. Run it from Vestibra → Subtitle Manager; set the defaults it "
                       "starts with here."),
        QStringLiteral("settings"), body));

    addEngineSection(layout, body);
    addGenerationDefaults(layout, body);
    addUsageSection(layout, body);
    // Takes up the spare height, so the sections stay together at the top.
    layout->addStretch(1);
    scroll->setWidget(body);
    m_layout->addWidget(scroll, 1);
    m_content = scroll;
}

// Sets m_engineLine to the label of this build, which is where readHardware later writes its text.
void TessalySettingsPage::addEngineSection(QVBoxLayout* layout, QWidget* body)
{
    auto* engine = new SettingsSection(QStringLiteral("Engine"), body);
    m_engineLine = new QLabel(m_hardware.value_or(QStringLiteral("Detecting…")), engine);
    m_engineLine->setWordWrap(true);
    engine->addWidget(m_engineLine);
    // Without the check function nothing is claimed; the notice needs a definite false.
    if (m_links.engineLibraryPresent && !m_links.engineLibraryPresent()) {
        auto* notice = new NoticeBar(NoticeSeverity::Info, QStringLiteral("Speech engine not installed"),
                                     kSpeechEngineMissingText, nullptr, true, engine);
        notice->setClosable(false);
        engine->addWidget(notice);
    }
    // The earlier notice goes with the old content. The pointer stays null while the guard is
    // unread or when its state calls for no notice.
    m_guardNotice = nullptr;
    if (const std::optional<BackendNotice> guard = m_guard ? backendGuardNotice(*m_guard) : std::nullopt) {
        KitButton* retry = nullptr;
        if (guard->offersRetry) {
            retry = new KitButton(QStringLiteral("Try the GPU again"), KitButton::Kind::Standard);
            connect(retry, &QPushButton::clicked, this, [this] { tryGpuAgain(); });
        }
        m_guardNotice = new NoticeBar(guard->isError ? NoticeSeverity::Error : NoticeSeverity::Warning, guard->title,
                                      guard->body, retry, true, engine);
        m_guardNotice->setClosable(false);
        engine->addWidget(m_guardNotice);
    }
    layout->addWidget(engine);
}

void TessalySettingsPage::addGenerationDefaults(QVBoxLayout* layout, QWidget* body)
{
    auto* defaults = new SettingsSection(QStringLiteral("Generation defaults"), body);
    addModelChoice(defaults);
    addLanguageAndTimingChoices(defaults);
    addRunChoices(defaults);
    layout->addWidget(defaults);
}

// Lists "First available" under an empty id, then the downloaded models in profile order, and the
// stored default even if it is not downloaded. With a and b as profiles, only a downloaded and b
// the default, the box offers "First available", a, and b marked "(not downloaded)", with b
// chosen.
void TessalySettingsPage::addModelChoice(SettingsSection* defaults)
{
    QPointer<TessalySettingsPage> self(this);
    QList<ChoiceItem> models{{QString(), QStringLiteral("First available"), {}, true}};
    const QList<ModelProfile> profiles = m_links.profiles ? m_links.profiles() : QList<ModelProfile>();
    bool defaultListed = false;
    for (const ModelProfile& p : profiles) {
        const bool installed = m_installed.contains(p.profileId);
        const bool isDefault = m_settings.defaultModelProfileId == p.profileId;
        if (!installed && !isDefault)
            continue;
        defaultListed = defaultListed || isDefault;
        models.append(
            {p.profileId, p.displayName + (installed ? QString() : QStringLiteral(" (not downloaded)")), {}, true});
    }
    // defaultListed is true only if the stored id matched a profile, so the optional has a value
    // here. A stored id that no profile has shows as "First available", and the preference stays
    // untouched until the user chooses.
    m_model = new ChoiceBox(
        models, defaultListed ? QVariant(*m_settings.defaultModelProfileId) : QVariant(QString()),
        [self](QVariant v) {
            const QString id = v.toString();
            // The empty id of "First available" makes write remove the preference, and the setting
            // becomes unset to match.
            write(self, tessalykeys::defaultModel, id, [id](SubtitleGenSettings& s) {
                s.defaultModelProfileId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
            });
        },
        PelComboWidth::wide, QString(), defaults);
    defaults->addWidget(new SettingsLabeledRow(QStringLiteral("Default model"), m_model, 180, defaults));
    // Looks at the downloaded models, not at the list above, so a default that is not downloaded
    // does not hide this hint.
    if (m_installed.isEmpty()) {
        m_noModel = new SettingsHint(QStringLiteral("No speech model is downloaded yet. Subtitle generation needs "
                                                    "one: download it in Settings → AI Models."),
                                     defaults);
        defaults->addWidget(m_noModel);
        auto* link = new QPushButton(QStringLiteral("Open AI Models"), defaults);
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        connect(link, &QPushButton::clicked, this, [self] {
            if (self && self->m_links.openAiModels)
                self->m_links.openAiModels();
        });
        auto* linkRow = new QWidget(defaults);
        auto* linkLayout = new QHBoxLayout(linkRow);
        linkLayout->setContentsMargins(0, 0, 0, 0);
        linkLayout->addWidget(link);
        linkLayout->addStretch(1);
        defaults->addWidget(linkRow);
    }
}

void TessalySettingsPage::addLanguageAndTimingChoices(SettingsSection* defaults)
{
    QPointer<TessalySettingsPage> self(this);
    QList<ChoiceItem> languages{{QStringLiteral("auto"), QStringLiteral("Auto-detect"), {}, true}};
    for (const auto& [code, name] : audioLanguageChoices())
        languages.append({code, name, {}, true});
    auto* language = new ChoiceBox(
        languages, QVariant(m_settings.defaultAudioLanguage.value_or(QStringLiteral("auto"))),
        [self](QVariant v) {
            // "auto" exists only in the box. Choosing it gives an empty code, write removes the
            // preference, the setting becomes unset, and the next build turns that back into
            // "auto" through value_or.
            const QString code = v.toString() == QStringLiteral("auto") ? QString() : v.toString();
            write(self, tessalykeys::defaultLanguage, code, [code](SubtitleGenSettings& s) {
                s.defaultAudioLanguage = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
            });
        },
        PelComboWidth::standard, QStringLiteral("Auto-detect"), defaults);
    defaults->addWidget(new SettingsLabeledRow(QStringLiteral("Audio language"), language, 180, defaults));

    const QList<ChoiceItem> paces{{QStringLiteral("relaxed"), QStringLiteral("Relaxed — lines stay longer"), {}, true},
                                  {QStringLiteral("standard"), QStringLiteral("Standard"), {}, true},
                                  {QStringLiteral("quick"), QStringLiteral("Quick — lines clear sooner"), {}, true}};
    // The ids above have to match what paceName returns, or the stored pace would not be found in
    // the box, and what enumFromName accepts, or the choice would fall back to standard in
    // m_settings.
    auto* pace = new ChoiceBox(
        paces, QVariant(paceName(m_settings.pace)),
        [self](QVariant v) {
            const QString name = v.toString();
            write(self, tessalykeys::pace, name, [name](SubtitleGenSettings& s) {
                s.pace = enumFromName<SubtitlePace>(name).value_or(SubtitlePace::standard);
            });
        },
        PelComboWidth::wide, QString(), defaults);
    defaults->addWidget(new SettingsLabeledRow(QStringLiteral("On-screen time"), pace, 180, defaults));
    defaults->addWidget(new SettingsHint(
        QStringLiteral("A generated line is held long enough to read rather than only for as long as the words were "
                       "spoken. Standard gives a short line at least a second and a half and a longer line "
                       "proportionally more. A line never runs into the next one whichever you pick."),
        defaults));

    auto* hold = new QCheckBox(QStringLiteral("Keep a line up through a silence"), defaults);
    // Set before the signal is connected, so that showing the stored value does not write it back.
    // The translate switch further down keeps the same order.
    hold->setChecked(m_settings.holdThroughSilence);
    connect(hold, &QCheckBox::stateChanged, this, [self](int state) {
        const bool on = state != Qt::Unchecked;
        write(self, tessalykeys::holdThroughSilence, on, [on](SubtitleGenSettings& s) { s.holdThroughSilence = on; });
    });
    defaults->addWidget(hold);
    defaults->addWidget(new SettingsHint(QStringLiteral("On, a line stays until somebody speaks again, up to six "
                                                        "seconds. Off, it clears at its natural length and the screen "
                                                        "goes blank between sentences."),
                                         defaults));
}

void TessalySettingsPage::addRunChoices(SettingsSection* defaults)
{
    QPointer<TessalySettingsPage> self(this);
    const QList<ChoiceItem> modes{
        {QStringLiteral("parallel"), QStringLiteral("Parallel — all languages at once"), {}, true},
        {QStringLiteral("sequential"), QStringLiteral("Sequential — one language at a time"), {}, true}};
    auto* mode = new ChoiceBox(
        modes, QVariant(runModeName(m_settings.runMode)),
        [self](QVariant v) {
            const QString name = v.toString();
            write(self, tessalykeys::runMode, name, [name](SubtitleGenSettings& s) {
                // Any name other than "sequential" counts as parallel.
                s.runMode =
                    name == QStringLiteral("sequential") ? TessalyRunMode::sequential : TessalyRunMode::parallel;
            });
        },
        PelComboWidth::wide, QString(), defaults);
    defaults->addWidget(new SettingsLabeledRow(QStringLiteral("Run mode"), mode, 180, defaults));

    auto* translate = new ToggleSwitch(QString(), defaults);
    // Must come before setChecked, which a button that is not checkable ignores.
    translate->setCheckable(true);
    translate->setChecked(m_settings.translateToEnglish);
    connect(translate, &QAbstractButton::toggled, this, [self](bool on) {
        write(self, tessalykeys::translate, on, [on](SubtitleGenSettings& s) { s.translateToEnglish = on; });
    });
    defaults->addWidget(
        new SettingsLabeledRow(QStringLiteral("Translate to English by default"), translate, 300, defaults));
}

// Fixed text that depends on no member, so it is the same after each rebuild.
void TessalySettingsPage::addUsageSection(QVBoxLayout* layout, QWidget* body)
{
    auto* usage = new SettingsSection(QStringLiteral("Using the Tessaly"), body);
    usage->addWidget(new SettingsHint(
        QStringLiteral("Generate subtitles from Vestibra → Subtitle Manager. Download and manage the ASR models under "
                       "Settings → AI Models. Adjust the timing of an existing subtitle in Subtitle Manager → "
                       "audio-sync."),
        usage));
    layout->addWidget(usage);
}

}  // namespace pel
