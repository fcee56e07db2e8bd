// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ui/ProfileEditorDialog.h"

#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace pel {

namespace {

ComboBox* choices(const QList<std::pair<QString, QString>>& items, const QString& chosen, QWidget* parent)
{
    auto* box = new ComboBox(parent);
    for (const auto& [key, label] : items)
        box->addItem(label, key);
    const int at = box->findData(chosen);
    box->setCurrentIndex(at >= 0 ? at : 0);
    return box;
}

QString keyOf(const ComboBox* box)
{
    return box->currentData().toString();
}

}  // namespace

ProfileEditorDialog::ProfileEditorDialog(const ProfileEditorFields& f, bool isNew, QWidget* parent)
    : ContentDialog(isNew ? QStringLiteral("New transcode profile") : QStringLiteral("Edit transcode profile"), parent),
      m_start(f)
{
    auto* content = new QWidget(this);
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(18);
    outer->addLayout(columns);
    // Two columns, so that the editor fits a small window: the picture, then the sound and the rest.
    auto* form = new QFormLayout;
    auto* second = new QFormLayout;
    columns->addLayout(form, 1);
    columns->addLayout(second, 1);
    m_name = new QLineEdit(f.name, content);
    m_name->setObjectName(QStringLiteral("profile-name"));
    m_name->setPlaceholderText(QStringLiteral("My profile"));
    form->addRow(QStringLiteral("Name:"), m_name);
    m_description = new QLineEdit(f.description, content);
    form->addRow(QStringLiteral("Description:"), m_description);
    m_codec = choices({{QStringLiteral("hevc"), QStringLiteral("HEVC (H.265)")},
                       {QStringLiteral("h264"), QStringLiteral("H.264")},
                       {QStringLiteral("av1"), QStringLiteral("AV1")},
                       {QStringLiteral("vp9"), QStringLiteral("VP9")}},
                      f.videoCodec, content);
    form->addRow(QStringLiteral("Video codec:"), m_codec);
    m_rate = choices({{QStringLiteral("crf"), QStringLiteral("Constant quality (CRF)")},
                      {QStringLiteral("bitrate"), QStringLiteral("Fixed bit rate")}},
                     f.rateControl, content);
    form->addRow(QStringLiteral("Rate control:"), m_rate);
    m_quality = new QSpinBox(content);
    m_quality->setObjectName(QStringLiteral("profile-quality"));
    m_quality->setRange(0, 63);
    m_quality->setValue(int(f.quality));
    form->addRow(QStringLiteral("Quality (CRF):"), m_quality);
    m_bitrate = new QSpinBox(content);
    m_bitrate->setRange(100, 200000);
    m_bitrate->setSuffix(QStringLiteral(" kbit/s"));
    m_bitrate->setValue(int(f.videoBitrateKbps));
    form->addRow(QStringLiteral("Video bit rate:"), m_bitrate);
    m_preset = choices({{QStringLiteral("veryfast"), QStringLiteral("Very fast")},
                        {QStringLiteral("fast"), QStringLiteral("Fast")},
                        {QStringLiteral("medium"), QStringLiteral("Medium")},
                        {QStringLiteral("slow"), QStringLiteral("Slow")}},
                       f.preset, content);
    form->addRow(QStringLiteral("Encoder preset:"), m_preset);
    m_resolution = choices({{QStringLiteral("original"), QStringLiteral("Keep the source's")},
                            {QStringLiteral("2160p"), QStringLiteral("2160p")},
                            {QStringLiteral("1080p"), QStringLiteral("1080p")},
                            {QStringLiteral("720p"), QStringLiteral("720p")}},
                           f.resolution, content);
    form->addRow(QStringLiteral("Resolution:"), m_resolution);
    m_audio = choices({{QStringLiteral("copy"), QStringLiteral("Copy untouched")},
                       {QStringLiteral("aac"), QStringLiteral("AAC")},
                       {QStringLiteral("opus"), QStringLiteral("Opus")}},
                      f.audioHandling, content);
    second->addRow(QStringLiteral("Audio:"), m_audio);
    m_audioBitrate = new QSpinBox(content);
    m_audioBitrate->setRange(32, 1536);
    m_audioBitrate->setSuffix(QStringLiteral(" kbit/s"));
    m_audioBitrate->setValue(int(f.audioBitrateKbps));
    second->addRow(QStringLiteral("Audio bit rate:"), m_audioBitrate);
    m_subtitles =
        choices({{QStringLiteral("copy"), QStringLiteral("Copy")}, {QStringLiteral("strip"), QStringLiteral("Remove")}},
                f.subtitleHandling, content);
    second->addRow(QStringLiteral("Subtitles:"), m_subtitles);
    m_container =
        choices({{QStringLiteral("mkv"), QStringLiteral("MKV")}, {QStringLiteral("mp4"), QStringLiteral("MP4")}},
                f.container, content);
    second->addRow(QStringLiteral("Container:"), m_container);
    m_gpu = new QCheckBox(QStringLiteral("Use the graphics card when it can"), content);
    m_gpu->setChecked(f.useGpu);
    second->addRow(QString(), m_gpu);
    m_toneMap = new QCheckBox(QStringLiteral("Tone-map HDR to SDR"), content);
    m_toneMap->setChecked(f.toneMap);
    second->addRow(QString(), m_toneMap);
    m_downmix = new QCheckBox(QStringLiteral("Downmix audio to stereo"), content);
    m_downmix->setChecked(f.downmixStereo);
    second->addRow(QString(), m_downmix);
    m_extra = new QLineEdit(f.extraArgs, content);
    m_extra->setPlaceholderText(QStringLiteral("-tune film"));
    second->addRow(QStringLiteral("Extra options:"), m_extra);
    m_problem = new QLabel(content);
    m_problem->setWordWrap(true);
    outer->addWidget(m_problem);
    setContent(content);
    setPrimaryButtonText(QStringLiteral("Save"));
    setCloseButtonText(QStringLiteral("Cancel"));
    for (QLineEdit* e : {m_name, m_extra})
        connect(e, &QLineEdit::textChanged, this, &ProfileEditorDialog::refresh);
    connect(m_rate, &QComboBox::currentIndexChanged, this, &ProfileEditorDialog::refresh);
    connect(m_audio, &QComboBox::currentIndexChanged, this, &ProfileEditorDialog::refresh);
    connect(m_quality, &QSpinBox::valueChanged, this, &ProfileEditorDialog::refresh);
    refresh();
}

ProfileEditorFields ProfileEditorDialog::fields() const
{
    ProfileEditorFields f = m_start;
    f.name = m_name->text();
    f.description = m_description->text();
    f.videoCodec = keyOf(m_codec);
    f.rateControl = keyOf(m_rate);
    f.quality = m_quality->value();
    f.videoBitrateKbps = m_bitrate->value();
    f.preset = keyOf(m_preset);
    f.resolution = keyOf(m_resolution);
    f.audioHandling = keyOf(m_audio);
    f.audioBitrateKbps = m_audioBitrate->value();
    f.subtitleHandling = keyOf(m_subtitles);
    f.container = keyOf(m_container);
    f.useGpu = m_gpu->isChecked();
    f.toneMap = m_toneMap->isChecked();
    f.downmixStereo = m_downmix->isChecked();
    f.extraArgs = m_extra->text();
    return f;
}

void ProfileEditorDialog::refresh()
{
    const bool crf = keyOf(m_rate) == QLatin1String("crf");
    m_quality->setEnabled(crf);
    m_bitrate->setEnabled(!crf);
    m_audioBitrate->setEnabled(keyOf(m_audio) != QLatin1String("copy"));
    const std::optional<QString> problem = profileEditorProblem(fields());
    m_problem->setText(problem.value_or(QString()));
    m_problem->setVisible(problem.has_value());
    setPrimaryEnabled(!problem);
}

QCoro::Task<std::optional<ProfileEditorFields>> ProfileEditorDialog::ask(QWidget* parent, ProfileEditorFields fields,
                                                                         bool isNew)
{
    ScopedDialog<ProfileEditorDialog> dialog(new ProfileEditorDialog(fields, isNew, parent));
    const ContentDialog::Result r = co_await askAwaited(dialog.get());
    if (r != ContentDialog::Result::Primary || !dialog.get())
        co_return std::nullopt;
    const ProfileEditorFields chosen = dialog->fields();
    co_return chosen;
}

}  // namespace pel
