// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/generation/ui/SingleSubtitleDialog.h"

#include "core/log/Log.h"
#include "core/ui/AppNotice.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/work/PoolRun.h"
#include "subtitles/generation/ui/SpeechModelPicker.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

// Builds the modal dialog that collects language, translation and model profile for one video and
// turns them into one queue request. The free functions each add or make a piece of the form, and
// the dialog keeps the returned widgets. m_choices is the source for what they show: user signals
// write to it and applyChoices() pushes it back out. The constructor ends by starting open(),
// which lists existing subtitles, restores saved choices, reads the hardware outlook and checks
// readiness, in that order. Start stays disabled until then. Both coroutines hold a QPointer and
// test it after waiting, because the dialog may be destroyed meanwhile.
QLabel* generationSectionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}

QLabel* generationHintLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

ComboBox* addAudioLanguageSection(QVBoxLayout* layout, QWidget* body)
{
    layout->addWidget(generationSectionLabel(QStringLiteral("Audio language"), body));
    auto* box = new ComboBox(body);
    // Auto-detect has to stay at index 0, because showGenerationChoices() falls back to that index
    // when no language is chosen or the code is not listed.
    box->addItem(QStringLiteral("Auto-detect"), QStringLiteral("auto"));
    for (const auto& [code, name] : audioLanguageChoices())
        box->addItem(name, code);
    layout->addWidget(box);
    layout->addWidget(
        generationHintLabel(QStringLiteral("The language spoken in the audio. Auto-detect works well for most "
                                           "files."),
                            body));
    return box;
}

SpeechModelSection addSpeechModelSection(QVBoxLayout* layout, const SingleSubtitleDialogLinks& links,
                                         const std::optional<QString>& chosenId, std::function<void(QString)> onPick,
                                         QWidget* body)
{
    layout->addWidget(generationSectionLabel(QStringLiteral("Profile"), body));
    SpeechModelSection choice;
    // Without a profile source the list is empty, and the picker then shows its own message
    // instead of a box. The same list goes to the picker and the note, and back to the caller.
    choice.offered = links.profiles ? links.profiles() : QList<ModelProfile>();
    SpeechModelPickerLinks picker;
    // The lambda keeps the raw pointer, not the links struct, so the InstalledModels object must
    // outlive the picker. With no object, installedIds stays unset and the picker treats nothing
    // as installed.
    if (InstalledModels* installed = links.installed)
        picker.installedIds = [installed] { return installed->installedAsrModelIds(); };
    picker.addModel = links.addModel;
    choice.picker = new SpeechModelPicker(std::move(picker), choice.offered, chosenId, std::move(onPick), body);
    layout->addWidget(choice.picker);
    choice.note = new SpeechModelHardwareNote(choice.offered, chosenId, body);
    layout->addWidget(choice.note);
    return choice;
}

NoticeBar* engineMissingNotice(const SingleSubtitleDialogLinks& links, QWidget* body)
{
    // A null result means there is nothing to show, so callers must test it before adding it to a
    // layout. The notice only informs: refreshButtons() does not look at it.
    if (!links.engineLibrariesPresent || links.engineLibrariesPresent())
        return nullptr;
    auto* engine = new NoticeBar(NoticeSeverity::Warning, QStringLiteral("Subtitle engine unavailable"),
                                 QStringLiteral("The on-device transcription libraries are missing from this install, "
                                                "so generation cannot run — jobs will fail with an error instead of "
                                                "producing subtitles. Reinstall Pelorin (or restore the engine "
                                                "libraries next to the app) to enable it."),
                                 nullptr, true, body);
    engine->setClosable(false);
    return engine;
}

TranslateSection addTranslateSection(QVBoxLayout* layout, QWidget* body)
{
    layout->addWidget(generationSectionLabel(QStringLiteral("Output"), body));
    TranslateSection section;
    section.box = new QCheckBox(QStringLiteral("Translate to English"), body);
    layout->addWidget(section.box);
    // The hint starts empty and gets its wording from showGenerationChoices(), so a caller has to
    // run that once after building the section.
    section.hint = generationHintLabel(QString(), body);
    layout->addWidget(section.hint);
    return section;
}

std::optional<QString> audioLanguageAt(const ComboBox* box, int index)
{
    const QString code = box->itemData(index).toString();
    // The "auto" entry exists only in the box; the choices express auto-detect as an empty
    // optional. Picking index 0 therefore gives nullopt, while another row gives its own code.
    return code == QStringLiteral("auto") ? std::nullopt : std::optional<QString>(code);
}

void showGenerationChoices(const GenerationChoices& choices, ComboBox* language, const TranslateSection& translate,
                           SpeechModelPicker* picker, SpeechModelHardwareNote* note)
{
    const int at = choices.language ? language->findData(*choices.language) : 0;
    // findData() returns -1 for a code the box does not offer, and max() turns that into 0, the
    // auto-detect row. Only the display falls back; the choices passed in are not changed.
    language->setCurrentIndex(std::max(0, at));
    // setChecked() would emit toggled, whose handler in the dialog calls applyChoices() and so
    // comes back here. Blocking the box keeps this a one-way write from choices to widgets.
    const QSignalBlocker block(translate.box);
    translate.box->setChecked(choices.translateToEnglish);
    translate.hint->setText(choices.translateToEnglish
                                ? QStringLiteral("The model will translate non-English audio into English subtitles "
                                                 "(great for foreign films).")
                                : QStringLiteral("Subtitles are produced in the audio's own language. Tick the box "
                                                 "to translate foreign audio into English."));
    // Picker and note receive the same id, so the hardware advice follows the chosen profile.
    picker->setSelectedId(choices.profileId);
    note->setSelectedId(choices.profileId);
}

SingleSubtitleDialog::SingleSubtitleDialog(SingleSubtitleDialogLinks links, qint64 itemId, QString videoPath,
                                           QString title, bool isEpisode, QWidget* parent)
    : QDialog(parent),
      m_links(std::move(links)),
      m_itemId(itemId),
      m_videoPath(std::move(videoPath)),
      m_title(std::move(title))
{
    setWindowTitle(QStringLiteral("Generate subtitles"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(20, 18, 20, 8);
    layout->setSpacing(8);

    auto* dialogTitle = new QLabel(QStringLiteral("Generate subtitles"), body);
    QFont tf = dialogTitle->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.3);
    tf.setWeight(QFont::DemiBold);
    dialogTitle->setFont(tf);
    layout->addWidget(dialogTitle);

    auto* header = new QFrame(body);
    header->setFrameShape(QFrame::StyledPanel);
    auto* headerLayout = new QHBoxLayout(header);
    auto* names = new QVBoxLayout;
    names->addWidget(generationHintLabel(isEpisode ? QStringLiteral("Episode") : QStringLiteral("Film"), header));
    names->addWidget(generationSectionLabel(m_title, header));
    auto* file = generationHintLabel(QFileInfo(m_videoPath).fileName(), header);
    // generationHintLabel() turns wrapping on; the file name should stay on one line, so it is
    // switched off and the text is cut in the middle at 460 pixels. That keeps the start of the
    // name and its extension visible, and the tooltip carries the full path.
    file->setWordWrap(false);
    file->setText(file->fontMetrics().elidedText(QFileInfo(m_videoPath).fileName(), Qt::ElideMiddle, 460));
    file->setToolTip(m_videoPath);
    names->addWidget(file);
    headerLayout->addLayout(names, 1);
    layout->addWidget(header);

    // An empty layout that holds the place above the options. open() fills it later, first with
    // the existing-subtitles notice and then with the readiness warning, without having to work
    // out an index.
    m_noticeSlot = new QVBoxLayout;
    m_noticeSlot->setSpacing(6);
    layout->addLayout(m_noticeSlot);

    layout->addSpacing(4);
    m_language = addAudioLanguageSection(layout, body);

    layout->addSpacing(4);
    const TranslateSection translate = addTranslateSection(layout, body);
    m_translate = translate.box;
    m_translateHint = translate.hint;

    layout->addSpacing(4);
    // The callback uses m_picker and m_note through applyChoices(), and they are assigned only
    // after this call returns. That works because the picker calls it only for a user's pick or a
    // newly added model, not while it is being built.
    SpeechModelSection model = addSpeechModelSection(
        layout, m_links, m_choices.profileId,
        [this](QString id) {
            m_choices.profileId = id;
            applyChoices();
        },
        body);
    m_offered = std::move(model.offered);
    m_picker = model.picker;
    m_note = model.note;
    layout->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 8, 20, 16);
    buttons->addStretch(1);
    m_cancel = new KitButton(QStringLiteral("Cancel"), KitButton::Kind::Standard, this);
    m_start = new KitButton(QStringLiteral("Checking…"), KitButton::Kind::Accent, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_start);
    outer->addLayout(buttons);

    m_engine = engineMissingNotice(m_links, body);
    // The last layout item is the stretch added above, so count() - 1 puts the notice just before
    // it. With the 16 items added so far the notice goes in at index 15, right under the hardware
    // note.
    if (m_engine)
        layout->insertWidget(layout->count() - 1, m_engine);

    // activated fires for user picks only, so setCurrentIndex() in showGenerationChoices() does
    // not write back into m_choices. No applyChoices() is needed, since no other widget depends on
    // the language.
    connect(m_language, &QComboBox::activated, this,
            [this](int index) { m_choices.language = audioLanguageAt(m_language, index); });
    // Goes through applyChoices() because the hint under the box changes its wording with the
    // tick.
    connect(m_translate, &QCheckBox::toggled, this, [this](bool on) {
        m_choices.translateToEnglish = on;
        applyChoices();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_start, &QPushButton::clicked, this, [this] { start(QPointer<SingleSubtitleDialog>(this)); });

    applyChoices();
    refreshButtons();
    sizeToWindow();
    // Comes last because the coroutine runs at once up to its first wait and uses the widgets, the
    // offered profiles and the notice slot built above.
    open(QPointer<SingleSubtitleDialog>(this));
}

void SingleSubtitleDialog::sizeToWindow()
{
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    const int w = window ? window->width() : 1280;
    const int h = window ? window->height() : 800;
    // Takes 45% of the window's width and 85% of its height, within fixed limits. The 1280 x 800
    // fallback gives 576 x 680; a 1920 x 1080 window would give 864 x 918 and is held to 620 x
    // 900.
    resize(std::clamp(int(w * 0.45), 420, 620), std::clamp(int(h * 0.85), 420, 900));
}

void SingleSubtitleDialog::applyChoices()
{
    showGenerationChoices(m_choices, m_language, {m_translate, m_translateHint}, m_picker, m_note);
}

void SingleSubtitleDialog::refreshButtons()
{
    // Only a readiness answer that says no blocks Start. An empty one, from a check that is not
    // set or that threw, leaves it available once m_checking is false.
    const bool blocked = m_readiness && !m_readiness->canGenerate();
    m_start->setText(m_checking ? QStringLiteral("Checking…") : QStringLiteral("Start generating"));
    // While a start is under way both buttons are off, which prevents a second click from queueing
    // the same video twice.
    m_start->setEnabled(!m_starting && !m_checking && !blocked);
    m_cancel->setEnabled(!m_starting);
}

QCoro::Task<> SingleSubtitleDialog::open(QPointer<SingleSubtitleDialog> self)
{
    const QString video = self->m_videoPath;
    QStringList names;
    try {
        // The lambda owns a copy of the path, so the work in the pool does not touch the dialog,
        // which may be gone before the listing ends.
        const std::function<QStringList()> list = [video] { return subtitleFilesBeside(video); };
        names = co_await runInPool(list);
    } catch (const std::exception& error) {
        // A failed listing is only logged. The names stay empty, so the dialog carries on as if no
        // subtitle files were found.
        logLine(QStringLiteral("[SubtitleGen]"),
                QStringLiteral("single subtitle dialog: could not list the folder: ") + errorText(error));
    }
    if (!self)
        co_return;
    if (!names.isEmpty()) {
        const GenerationNotice notice = existingSubtitlesNotice(names);
        self->m_existing = new NoticeBar(NoticeSeverity::Info, notice.title, notice.text, nullptr, true, self);
        self->m_existing->setClosable(false);
        self->m_noticeSlot->addWidget(self->m_existing);
    }

    QStringList offeredIds;
    for (const ModelProfile& p : std::as_const(self->m_offered))
        offeredIds << p.profileId;
    if (self->m_links.preferences)
        self->m_choices =
            GenerationChoices::fromSettings(SubtitleGenSettings::fromPrefs(*self->m_links.preferences), offeredIds);
    self->applyChoices();

    SpeechOutlook outlook;
    if (self->m_links.outlook) {
        outlook = co_await readSpeechOutlook(self->m_links.outlook);
        if (!self)
            co_return;
    }
    self->m_picker->setOutlook(outlook);
    self->m_note->setOutlook(outlook);
    // The recommendation fills an empty profile only, so a restored one or one the user has
    // already picked is kept. It has to wait for the outlook, which it is based on.
    if (!self->m_choices.profileId) {
        self->m_choices.profileId = recommendedProfileAmong(offeredIds, outlook);
        self->applyChoices();
    }

    std::optional<GenerationReadiness> readiness;
    if (self->m_links.readiness) {
        try {
            // The local copy keeps the callable and its captures alive in the coroutine while it
            // waits, even if the dialog and its links are destroyed.
            const auto check = self->m_links.readiness;
            readiness = co_await check();
        } catch (const std::exception&) {
        }
    }
    if (!self)
        co_return;
    self->m_readiness = readiness;
    self->m_checking = false;
    const std::optional<GenerationNotice> warning = readiness ? readinessWarning(*readiness) : std::nullopt;
    if (warning) {
        self->m_readinessNotice =
            new NoticeBar(NoticeSeverity::Warning, warning->title, warning->text, nullptr, true, self);
        self->m_readinessNotice->setClosable(false);
        self->m_noticeSlot->addWidget(self->m_readinessNotice);
    }
    // Buttons are updated before the flag is set and the signal sent, so a listener finds the
    // dialog in its final opened state. openingDone() serves callers that connect too late for the
    // signal.
    self->refreshButtons();
    self->m_openingDone = true;
    emit self->openingFinished();
}

QCoro::Task<> SingleSubtitleDialog::start(QPointer<SingleSubtitleDialog> self)
{
    self->m_starting = true;
    self->refreshButtons();
    SubtitleGenQueue* queue = self->m_links.queue;
    // The request is built before the first wait, so changes made to the widgets while the start
    // is running do not reach it.
    const SubtitleGenRequest request =
        singleGenerationRequest(self->m_itemId, self->m_videoPath, self->m_title, self->m_choices);
    try {
        if (request.modelProfileId && self->m_links.preferences)
            co_await rememberLastUsedProfile(*self->m_links.preferences, request.modelProfileId);
        // If the dialog disappears while the last used profile is being stored, nothing is queued.
        if (!self)
            co_return;
        if (!queue)
            throw PelError(QStringLiteral("Subtitle generation is not set up in this window."));
        QList<SubtitleGenRequest> requests;
        requests << request;
        co_await queue->enqueue(requests, true);
        if (!self)
            co_return;
        emit self->queued();
        self->accept();
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        // Brings both buttons back, so the dialog stays open with its choices intact and the user
        // can try again or cancel.
        self->m_starting = false;
        self->refreshButtons();
        const QString text = errorText(error);
        QWidget* context = self->parentWidget() ? self->parentWidget() : self.data();
        showAppNotice(context, QStringLiteral("Could not queue this subtitle"),
                      QStringLiteral("Check the file is still where PEL expects it, then start it again from the row."),
                      text);
    }
}

}  // namespace pel
