// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ui/ProfileEditorDialog.h"

#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/ToggleSwitch.h"
#include "media/transcode/ConversionActions.h"
#include "media/transcode/TranscodeQueueService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QSlider>
#include <QToolTip>
#include <QVBoxLayout>

namespace pel {

namespace profile_editor {

// Builds the form for a transcoding profile, keeps its help texts and visible rows in step with
// the choices, and hands the result back as a ProfileEditorFields value. The constructor creates
// the controls section by section, then connects them and calls refresh(), which reads the whole
// form through fields() and so needs every control to exist. Rows, help labels and info marks are
// kept in maps under a shared string key, which refresh() uses to find them. The static ask() runs
// the dialog in a loop until the profile passes the check, the user cancels or the parent is gone.
constexpr int kLabelWidth = 150;
// The title, buttons and margins around the form, and the least of the form
// that stays in view on a low screen.
constexpr int kDialogChrome = 150;
constexpr int kLeastFormHeight = 200;

// The key is stored as item data and the label is only shown, so keyOf gives back what the profile
// stores, whatever the label says.
ComboBox* optionBox(const QList<ProfileEditorOption>& options, const QString& chosen, QWidget* parent)
{
    auto* box = new ComboBox(parent);
    // The box takes the width the form has; a long option is cut in the
    // closed box rather than pushing the form past its scroll area.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With this size policy the minimum width follows from 12 characters plus the icon, not from
    // the longest option.
    box->setMinimumContentsLength(12);
    for (const ProfileEditorOption& o : options)
        box->addItem(o.label, o.key);
    // A value written elsewhere stays until the user picks an offered one.
    int at = box->findData(chosen);
    // An unknown key is added at the end with itself as its label. Falling back to the first
    // option would change the profile on the next save without the user touching the box.
    if (at < 0) {
        box->addItem(chosen, chosen);
        at = box->count() - 1;
    }
    box->setCurrentIndex(at);
    return box;
}

QString keyOf(const ComboBox* box)
{
    return box->currentData().toString();
}

// Word wrap lets a long help text grow downwards in the form, which has no horizontal scrolling.
// The font shrinks in proportion to the label's own, so 10 points become 8.5.
QLabel* smallText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    label->setFont(f);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

// The page step equals the single step, so a click beside the knob moves it no further than an
// arrow key does.
QSlider* slider(int from, int to, int step, QWidget* parent)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(from, to);
    s->setSingleStep(step);
    s->setPageStep(step);
    return s;
}

// A slider starting at `value` (kept in its range) with the label of its
// value after it, on one line.
QWidget* sliderLine(int from, int to, int step, qint64 value, QWidget* parent, QSlider*& knob, QLabel*& valueLabel)
{
    auto* box = new QWidget(parent);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    knob = slider(from, to, step, box);
    // The clamp works on 64 bits before the narrowing to int, so a huge stored value ends at the
    // upper limit instead of wrapping. For a range of 500 to 30000, 45000 puts the knob at 30000.
    knob->setValue(int(std::clamp<qint64>(value, from, to)));
    valueLabel = new QLabel(box);
    line->addWidget(knob, 1);
    line->addWidget(valueLabel);
    return box;
}

}  // namespace profile_editor

using namespace profile_editor;

// Appends the row at the end of the form, so the order of the calls is the order on screen. The
// control is moved from its first parent into the row by the layout, and hiding the row therefore
// hides the control, its label and its help together.
QWidget* ProfileEditorDialog::addRow(const QString& key, const QString& label, QWidget* control)
{
    auto* row = new QWidget(m_form);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* line = new QHBoxLayout;
    auto* name = new QLabel(label, row);
    name->setFixedWidth(kLabelWidth);
    auto* mark = new QLabel(row);
    mark->setPixmap(
        kitIconPixmap(QStringLiteral("info"), palette().color(QPalette::PlaceholderText), 14, devicePixelRatioF()));
    line->addWidget(name);
    line->addWidget(mark);
    line->addWidget(control, 1);
    column->addLayout(line);
    // refresh() shows and hides rows by this key and copies help texts to the marks by it, so a
    // key must be unique in the form.
    m_rows.insert(key, row);
    m_marks.insert(key, mark);
    m_form->layout()->addWidget(row);
    return row;
}

// Must come after addRow with the same key, because it looks the row up and extends that row's
// layout. The label starts empty; refresh() fills it unless the caller sets a fixed text.
QLabel* ProfileEditorDialog::addHelp(const QString& key)
{
    QWidget* row = m_rows.value(key);
    QLabel* help = smallText(QString(), row);
    // Under the control, not under the label.
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 4);
    line->addSpacing(kLabelWidth + 24);
    line->addWidget(help, 1);
    static_cast<QVBoxLayout*>(row->layout())->addLayout(line);
    m_help.insert(key, help);
    return help;
}

// A copy of the incoming fields is kept in m_start, and fields() later builds its answer on top of
// it.
ProfileEditorDialog::ProfileEditorDialog(const ProfileEditorFields& f, bool isNew, QWidget* parent)
    : ContentDialog(isNew ? QStringLiteral("Create custom profile") : QStringLiteral("Edit profile"), parent),
      m_start(f)
{
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // 540 high where the screen has room; a lower screen keeps the dialog's
    // title and buttons on it and scrolls more of the form.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // Without a screen a room of 1280 by 720 is assumed, which gives the full height of 540 and
    // the full minimum width of 600.
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 720);
    // A room 1080 high gives 930 and is cut to 540, one 600 high gives 450, and one 300 high gives
    // 150 and is raised to 200.
    scroll->setFixedHeight(std::clamp(room.height() - kDialogChrome, kLeastFormHeight, 540));
    // The form is resized to the width of the scroll area, so anything wider than that would be
    // cut off with no way to reach it.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_form = new QWidget(scroll);
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 8, 0);
    form->setSpacing(6);
    scroll->setWidget(m_form);

    // The sections put their widgets into m_form and its layout, so both must be in place before
    // this point.
    addNameFields(form, f);
    addVideoSection(form, f);
    addAudioSection(form, f);
    addSubtitleSection(form, f);
    addOutputSection(form, f);
    addAdvancedSection(form, f);
    form->addStretch(1);

    auto* content = new QWidget(this);
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    content->setMaximumWidth(680);
    // Wide enough for the longest lines where the screen has room; never
    // below 480.
    content->setMinimumWidth(std::clamp(room.width() - 2 * kDialogChrome, 480, 600));
    setContent(content);
    setPrimaryButtonText(isNew ? QStringLiteral("Create") : QStringLiteral("Save"));
    setCloseButtonText(QStringLiteral("Cancel"));

    // Connected only now, because a change signal during the building would run refresh() while
    // some controls are still null. The explicit refresh() afterwards sets the first texts and
    // hides the rows that don't apply.
    wireControls();
    refresh();
}

void ProfileEditorDialog::addNameFields(QVBoxLayout* form, const ProfileEditorFields& f)
{
    auto* nameLabel = new QLabel(QStringLiteral("Name <span style=\"color:#dc463c\"> *</span>"), m_form);
    nameLabel->setTextFormat(Qt::RichText);
    form->addWidget(nameLabel);
    m_name = new QLineEdit(f.name, m_form);
    m_name->setObjectName(QStringLiteral("profile-name"));
    m_name->setPlaceholderText(QStringLiteral("e.g. HEVC 1080p high-quality"));
    form->addWidget(m_name);
    form->addWidget(new QLabel(QStringLiteral("Description"), m_form));
    m_description = new QPlainTextEdit(f.description, m_form);
    m_description->setObjectName(QStringLiteral("profile-description"));
    m_description->setPlaceholderText(QStringLiteral("Optional — what this profile is for"));
    // Two text lines plus 14 pixels: with a line spacing of 17 the box is 48 high. Longer
    // descriptions scroll inside it.
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 2 + 14);
    form->addWidget(m_description);
}

// The bitrate and quality rows are both built here whatever the profile uses; refresh() shows the
// one that fits the rate control. This way each keeps its value while the user switches back and
// forth.
void ProfileEditorDialog::addVideoSection(QVBoxLayout* form, const ProfileEditorFields& f)
{
    form->addWidget(heading(QStringLiteral("Video"), m_form));
    m_codec = optionBox(profileCodecOptions(), f.videoCodec, m_form);
    addRow(QStringLiteral("codec"), QStringLiteral("Codec"), m_codec);
    addHelp(QStringLiteral("codec"));
    m_rate = optionBox({{QStringLiteral("crf"), QStringLiteral("Constant quality (CRF) — recommended")},
                        {QStringLiteral("bitrate"), QStringLiteral("Custom bitrate")}},
                       f.rateControl, m_form);
    addRow(QStringLiteral("rate"), QStringLiteral("Rate control"), m_rate);
    addHelp(QStringLiteral("rate"));
    QWidget* bitrateBox = sliderLine(500, 30000, 500, f.videoBitrateKbps, m_form, m_bitrate, m_bitrateValue);
    m_bitrate->setObjectName(QStringLiteral("profile-bitrate"));
    // Keeps the stored number beside the slider, which can only show 500 to 30000. A profile with
    // 45000 kbps still reads and saves as 45000 until the slider is moved.
    m_bitrateKbps = f.videoBitrateKbps;
    addRow(QStringLiteral("bitrate"), QStringLiteral("Video bitrate"), bitrateBox);
    // This text doesn't depend on a choice, so it is set once and its key is not in the list that
    // refresh() fills.
    addHelp(QStringLiteral("bitrate"))
        ->setText(QStringLiteral("Size per second of video. 1080p looks good from about 4000 kbps in HEVC (8000 in "
                                 "H.264); 4K from about 12000."));
    QWidget* qualityBox = sliderLine(0, 51, 1, f.quality, m_form, m_quality, m_qualityValue);
    m_quality->setObjectName(QStringLiteral("profile-quality"));
    addRow(QStringLiteral("quality"), QStringLiteral("Quality (CRF)"), qualityBox);
    addHelp(QStringLiteral("quality"));
    m_preset = optionBox(profilePresetOptions(), f.preset, m_form);
    addRow(QStringLiteral("preset"), QStringLiteral("Speed preset"), m_preset);
    addHelp(QStringLiteral("preset"));
    m_resolution = optionBox(profileResolutionOptions(), f.resolution, m_form);
    addRow(QStringLiteral("resolution"), QStringLiteral("Target resolution"), m_resolution);
    addHelp(QStringLiteral("resolution"));
    m_aspect = optionBox(profileAspectOptions(), f.aspectRatioMode, m_form);
    addRow(QStringLiteral("aspect"), QStringLiteral("Aspect ratio"), m_aspect);
    addHelp(QStringLiteral("aspect"));
    auto gpu = switchRow(
        QStringLiteral("gpu"), QStringLiteral("Use GPU acceleration when available"), f.useGpu,
        QStringLiteral("Encodes on the graphics card: 5-10x faster, files a little larger than the CPU encoder at the "
                       "same CRF. Speed is capped by the card's encoder block, so the GPU graph in Task Manager will "
                       "not read 100%."));
    m_gpu = gpu.first;
    form->addWidget(gpu.second);
}

// The bitrate and downmix rows matter only when audio is encoded anew, and refresh() hides them
// for "copy" and "strip".
void ProfileEditorDialog::addAudioSection(QVBoxLayout* form, const ProfileEditorFields& f)
{
    form->addWidget(heading(QStringLiteral("Audio"), m_form));
    m_audio = optionBox(profileAudioOptions(), f.audioHandling, m_form);
    addRow(QStringLiteral("audio"), QStringLiteral("Handling"), m_audio);
    addHelp(QStringLiteral("audio"));
    QWidget* audioBitrateBox = sliderLine(64, 384, 20, f.audioBitrateKbps, m_form, m_audioBitrate, m_audioBitrateValue);
    addRow(QStringLiteral("audioBitrate"), QStringLiteral("Bitrate"), audioBitrateBox);
    addHelp(QStringLiteral("audioBitrate"))
        ->setText(QStringLiteral("Per audio track. 128-192 kbps is transparent for stereo AAC; 5.1 surround wants 384 "
                                 "or more."));
    auto downmix =
        switchRow(QStringLiteral("downmix"), QStringLiteral("Downmix multi-channel audio to stereo"), f.downmixStereo,
                  QStringLiteral("Folds 5.1 / 7.1 down to two channels. A big size win, but surround is "
                                 "gone for good in the output."));
    m_downmix = downmix.first;
    form->addWidget(downmix.second);
}

void ProfileEditorDialog::addSubtitleSection(QVBoxLayout* form, const ProfileEditorFields& f)
{
    form->addWidget(heading(QStringLiteral("Subtitles"), m_form));
    m_subtitles = optionBox(profileSubtitleOptions(), f.subtitleHandling, m_form);
    addRow(QStringLiteral("subtitles"), QStringLiteral("Handling"), m_subtitles);
    addHelp(QStringLiteral("subtitles"));
}

// The container chosen here also affects the help under the subtitle row, which refresh() works
// out from both choices. The version tag row appears only with "spawnVersion".
void ProfileEditorDialog::addOutputSection(QVBoxLayout* form, const ProfileEditorFields& f)
{
    form->addWidget(heading(QStringLiteral("Output"), m_form));
    m_container =
        optionBox({{QStringLiteral("mkv"), QStringLiteral("MKV")}, {QStringLiteral("mp4"), QStringLiteral("MP4")}},
                  f.container, m_form);
    addRow(QStringLiteral("container"), QStringLiteral("Container"), m_container);
    addHelp(QStringLiteral("container"));
    m_outputMode = optionBox({{QStringLiteral("replaceOriginal"), QStringLiteral("Replace original")},
                              {QStringLiteral("spawnVersion"), QStringLiteral("Spawn new version")}},
                             f.outputMode, m_form);
    m_outputMode->setObjectName(QStringLiteral("profile-output-mode"));
    addRow(QStringLiteral("outputMode"), QStringLiteral("Output mode"), m_outputMode);
    addHelp(QStringLiteral("outputMode"));
    m_versionTag = new QLineEdit(f.versionTag, m_form);
    m_versionTag->setObjectName(QStringLiteral("profile-version-tag"));
    m_versionTag->setPlaceholderText(QStringLiteral("e.g. HEVC, SDR, 720p"));
    addRow(QStringLiteral("versionTag"), QStringLiteral("Version tag"), m_versionTag);
    // No help mark here, but its room stays so the box lines up with the others.
    QLabel* tagMark = m_marks.value(QStringLiteral("versionTag"));
    QSizePolicy keepRoom = tagMark->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    tagMark->setSizePolicy(keepRoom);
    tagMark->hide();
    addHelp(QStringLiteral("versionTag"))
        ->setText(QStringLiteral("Appended to the output filename so the new version sits next to the source."));
}

// The block starts hidden to match the unchecked button, and wireControls ties the two together.
// Hidden controls are still read by fields(), so stored advanced settings survive an edit in which
// the block is never opened.
void ProfileEditorDialog::addAdvancedSection(QVBoxLayout* form, const ProfileEditorFields& f)
{
    m_advancedToggle = new KitButton(QStringLiteral("Advanced"), KitButton::Kind::Standard, m_form);
    m_advancedToggle->setCheckable(true);
    m_advancedToggle->setObjectName(QStringLiteral("profile-advanced"));
    form->addWidget(m_advancedToggle, 0, Qt::AlignLeft);
    m_advanced = new QWidget(m_form);
    auto* advanced = new QVBoxLayout(m_advanced);
    advanced->setContentsMargins(0, 0, 0, 0);
    auto toneMap = switchRow(QStringLiteral("toneMap"), QStringLiteral("Apply HDR → SDR tone mapping"), f.toneMap,
                             QStringLiteral("Converts HDR sources to standard range so they look right on non-HDR "
                                            "screens. Leave off to keep HDR."));
    m_toneMap = toneMap.first;
    // switchRow creates the row under m_form; adding it to this layout moves it into the block, so
    // it folds away with the rest.
    advanced->addWidget(toneMap.second);
    auto preserve = switchRow(QStringLiteral("preserveHdr"), QStringLiteral("Preserve HDR metadata when source is HDR"),
                              f.preserveHdrMetadata,
                              QStringLiteral("Carries the HDR10 / HLG signalling into the output so an HDR TV "
                                             "switches modes. Ignored when tone mapping is on."));
    m_preserveHdr = preserve.first;
    advanced->addWidget(preserve.second);
    advanced->addWidget(new QLabel(QStringLiteral("Extra FFmpeg arguments"), m_advanced));
    m_extra = new QLineEdit(f.extraArgs, m_advanced);
    m_extra->setPlaceholderText(QStringLiteral("-x265-params keyint=120 (space-separated)"));
    advanced->addWidget(m_extra);
    advanced->addWidget(
        smallText(QStringLiteral("Pasted in raw — no validation. Use with care; bad flags will fail the job at start."),
                  m_advanced));
    m_advanced->setVisible(false);
    form->addWidget(m_advanced);
}

// A switch with its help line beneath, kept by key like the other rows.
std::pair<ToggleSwitch*, QWidget*> ProfileEditorDialog::switchRow(const QString& key, const QString& label, bool on,
                                                                  const QString& help)
{
    // Returns the row unplaced because callers put it either in the form or in the advanced block.
    // It adds no entry to m_marks, so the help text is set as the switch's own tooltip here.
    auto* toggle = new ToggleSwitch(label, m_form);
    toggle->setChecked(on);
    toggle->setToolTip(help);
    auto* row = new QWidget(m_form);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(toggle);
    QLabel* helpLabel = smallText(help, row);
    column->addWidget(helpLabel);
    m_rows.insert(key, row);
    m_help.insert(key, helpLabel);
    return std::pair<ToggleSwitch*, QWidget*>(toggle, row);
}

// Only controls whose value changes a text or a visible row trigger refresh(). The text fields,
// the downmix switch and the advanced switches change neither and are simply read when fields()
// runs.
void ProfileEditorDialog::wireControls()
{
    for (ComboBox* box :
         {m_codec, m_rate, m_preset, m_resolution, m_aspect, m_audio, m_subtitles, m_container, m_outputMode})
        connect(box, &QComboBox::currentIndexChanged, this, &ProfileEditorDialog::refresh);
    // The only place where the slider overwrites the kept bitrate. It must do so before refresh(),
    // which shows m_bitrateKbps and not the slider's position.
    connect(m_bitrate, &QSlider::valueChanged, this, [this](int v) {
        m_bitrateKbps = v;
        refresh();
    });
    connect(m_quality, &QSlider::valueChanged, this, &ProfileEditorDialog::refresh);
    connect(m_audioBitrate, &QSlider::valueChanged, this, &ProfileEditorDialog::refresh);
    // sliderMoved comes only while the knob is dragged, so keyboard steps don't pop up the label.
    // It is placed one slider height above the slider.
    for (QSlider* s : {m_bitrate, m_quality, m_audioBitrate})
        connect(s, &QSlider::sliderMoved, s,
                [s] { QToolTip::showText(s->mapToGlobal(QPoint(0, -s->height())), s->toolTip(), s); });
    connect(m_advancedToggle, &QPushButton::toggled, m_advanced, &QWidget::setVisible);
    // The GPU switch is included because the codec help tells whether the processor will do the
    // encoding.
    connect(m_gpu, &QAbstractButton::toggled, this, &ProfileEditorDialog::refresh);
}

// Starts from the fields the dialog was opened with, so anything without a control here passes
// through unchanged. Nothing is checked or trimmed at this point; ask() checks the result.
ProfileEditorFields ProfileEditorDialog::fields() const
{
    ProfileEditorFields f = m_start;
    f.name = m_name->text();
    f.description = m_description->toPlainText();
    f.videoCodec = keyOf(m_codec);
    f.rateControl = keyOf(m_rate);
    f.quality = m_quality->value();
    // Taken from the kept number and not from the slider, whose position may have been clamped.
    f.videoBitrateKbps = m_bitrateKbps;
    f.preset = keyOf(m_preset);
    f.resolution = keyOf(m_resolution);
    f.aspectRatioMode = keyOf(m_aspect);
    f.useGpu = m_gpu->isChecked();
    f.audioHandling = keyOf(m_audio);
    f.audioBitrateKbps = m_audioBitrate->value();
    f.downmixStereo = m_downmix->isChecked();
    f.subtitleHandling = keyOf(m_subtitles);
    f.container = keyOf(m_container);
    f.outputMode = keyOf(m_outputMode);
    f.versionTag = m_versionTag->text();
    f.toneMap = m_toneMap->isChecked();
    f.preserveHdrMetadata = m_preserveHdr->isChecked();
    f.extraArgs = m_extra->text();
    return f;
}

// Works everything out anew from the current controls, so it can be called after any change and in
// any order. It changes labels, tooltips and row visibility but no input, and therefore doesn't
// trigger itself.
void ProfileEditorDialog::refresh()
{
    const ProfileEditorFields f = fields();
    // Any value other than "crf", even an unknown one from a stored profile, shows the bitrate
    // row.
    const bool crf = f.rateControl == QLatin1String("crf");
    m_rows.value(QStringLiteral("bitrate"))->setVisible(!crf);
    m_rows.value(QStringLiteral("quality"))->setVisible(crf);
    // With "copy" or "strip" no audio is encoded, so neither a bitrate nor a downmix applies.
    const bool reencoded = f.audioHandling != QLatin1String("copy") && f.audioHandling != QLatin1String("strip");
    m_rows.value(QStringLiteral("audioBitrate"))->setVisible(reencoded);
    m_rows.value(QStringLiteral("downmix"))->setVisible(reencoded);
    m_rows.value(QStringLiteral("versionTag"))->setVisible(f.outputMode == QLatin1String("spawnVersion"));
    m_bitrateValue->setText(QStringLiteral("%1 kbps").arg(m_bitrateKbps));
    m_qualityValue->setText(QStringLiteral("%1 (%2)").arg(f.quality).arg(crfBandWord(f.quality)));
    m_audioBitrateValue->setText(QStringLiteral("%1 kbps").arg(f.audioBitrateKbps));
    // The drag labels: what each slider stands at, shown over it while dragged.
    m_bitrate->setToolTip(QStringLiteral("%1 kbps").arg(m_bitrateKbps));
    m_quality->setToolTip(QString::number(f.quality));
    m_audioBitrate->setToolTip(QStringLiteral("%1 kbps").arg(f.audioBitrateKbps));
    QString codecHelp = profileCodecHelp(f.videoCodec);
    // As long as the capabilities are unknown no note is added. A codec that can't be encoded gets
    // the missing-encoder message; for "h264" and "hevc" the processor note follows when the GPU
    // switch is off, or when it is on but pickEncoder finds nothing for the codec.
    if (m_caps) {
        if (!m_caps->canEncode(f.videoCodec))
            codecHelp += u' ' + missingEncoderMessage(f.videoCodec);
        else if ((f.videoCodec == QLatin1String("h264") || f.videoCodec == QLatin1String("hevc")) &&
                 (!f.useGpu || !m_caps->pickEncoder(f.videoCodec)))
            codecHelp += u' ' + processorEncodingNote(f.videoCodec);
    }
    // The texts that follow a choice. Each key here needs an earlier addHelp, as the loop below
    // uses the label without a null check.
    const QList<std::pair<QString, QString>> helps = {
        {QStringLiteral("codec"), codecHelp},
        {QStringLiteral("rate"), profileRateHelp(f.rateControl)},
        {QStringLiteral("quality"), crfHelp(f.quality)},
        {QStringLiteral("preset"), profilePresetHelp(f.preset)},
        {QStringLiteral("resolution"), profileResolutionHelp(f.resolution)},
        {QStringLiteral("aspect"), profileAspectHelp(f.aspectRatioMode)},
        {QStringLiteral("audio"), profileAudioHelp(f.audioHandling)},
        {QStringLiteral("subtitles"), profileSubtitleHelp(f.subtitleHandling, f.container)},
        {QStringLiteral("container"), profileContainerHelp(f.container)},
        {QStringLiteral("outputMode"), profileOutputModeHelp(f.outputMode)},
    };
    for (const auto& [key, text] : helps)
        m_help.value(key)->setText(text);
    // Runs after the help labels are filled, since the marks copy their text. A mark whose key has
    // no help label is passed over.
    for (auto it = m_marks.constBegin(); it != m_marks.constEnd(); ++it)
        if (QLabel* help = m_help.value(it.key()))
            it.value()->setToolTip(help->text());
}

// Greys out codecs this machine can't encode; with no capabilities given, all of them are enabled.
// Should the box use another kind of model, the items stay as they are and only the help text
// tells of a missing encoder.
void ProfileEditorDialog::setCapabilities(std::optional<GpuCapabilities> caps)
{
    m_caps = std::move(caps);
    if (auto* items = qobject_cast<QStandardItemModel*>(m_codec->model()))
        for (int i = 0; i < items->rowCount(); ++i) {
            // The exception holds for the codec selected at the time of the call. ask() calls this
            // right after construction, when that is still the one from the fields.
            const QString codec = m_codec->itemData(i).toString();
            // The codec a stored profile already has stays choosable.
            const bool usable = !m_caps || m_caps->canEncode(codec) || i == m_codec->currentIndex();
            items->item(i)->setEnabled(usable);
        }
    // The notes in the codec help depend on the capabilities just stored.
    refresh();
}

// An unknown key gives an empty string.
QString ProfileEditorDialog::helpText(const QString& choice) const
{
    const QLabel* help = m_help.value(choice);
    return help ? help->text() : QString();
}

// Asks for visibility relative to the form, so the answer is right even before the dialog is on
// screen. A row in the closed advanced block counts as not shown, because its container is hidden.
bool ProfileEditorDialog::isShown(const QString& row) const
{
    const QWidget* w = m_rows.value(row);
    return w && w->isVisibleTo(m_form);
}

// Returns the checked fields, or none when the user cancels or the dialog or its parent goes away.
// A null parent is allowed; the QPointer is therefore consulted only when a parent was given.
QCoro::Task<std::optional<ProfileEditorFields>> ProfileEditorDialog::ask(
    QWidget* parent, ProfileEditorFields fields, bool isNew,
    std::function<QCoro::Task<>(QWidget* parent, QString message)> fixProfile, std::optional<GpuCapabilities> caps)
{
    QPointer<QWidget> context(parent);
    for (;;) {
        // Each round builds a new dialog from the latest fields, so the capabilities have to be
        // applied again as well.
        ScopedDialog<ProfileEditorDialog> dialog(new ProfileEditorDialog(fields, isNew, parent));
        dialog->setCapabilities(caps);
        const ContentDialog::Result r = co_await askAwaited(dialog.get());
        if (r != ContentDialog::Result::Primary || !dialog.get() || (parent && !context))
            co_return std::nullopt;
        // Read while the dialog still exists. Overwriting the parameter is what carries the user's
        // input into the next round.
        fields = dialog->fields();
        const std::optional<QString> problem = profileEditorProblem(fields);
        if (!problem)
            co_return fields;
        // The form comes back with every input as it was.
        if (fixProfile) {
            co_await fixProfile(parent, *problem);
        } else {
            ScopedDialog<ContentDialog> fix(new ContentDialog(QStringLiteral("Fix profile"), parent));
            fix->setContentText(*problem);
            fix->setCloseButtonText(QStringLiteral("Close"));
            co_await askAwaited(fix.get());
        }
        // The parent may have been destroyed while the notice was open, and the next round would
        // hand the dead pointer to a new dialog.
        if (parent && !context)
            co_return std::nullopt;
    }
}

}  // namespace pel
