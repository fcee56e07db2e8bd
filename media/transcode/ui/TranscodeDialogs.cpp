// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ui/TranscodeDialogs.h"

#include "core/ui/AwaitedDialog.h"
#include "core/theme/AppPalette.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "media/analysis/SavingsModel.h"
#include "media/transcode/ConversionActions.h"
#include "media/transcode/TranscodeQueueService.h"
#include "media/transcode/TranscodeSettings.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QLabel>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

namespace transcode_dialogs {

// The text can be selected with the mouse, so a label made here takes mouse presses itself.
// ProfileOptionRow has to switch that off again for its own labels.
QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace transcode_dialogs

using namespace transcode_dialogs;

HdrLossDialog::HdrLossDialog(const QString& warning, QWidget* parent)
    : ContentDialog(QStringLiteral("HDR cannot be kept on this computer"), parent)
{
    setObjectName(QStringLiteral("hdr-loss-dialog"));
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(wrapped(warning, body));
    layout->addWidget(wrapped(
        QStringLiteral("Convert anyway makes a standard-range copy that every screen can show, and the queue row and "
                       "Track Record say the HDR was not kept. Cancel queues nothing, so you can pick a tone-mapped "
                       "profile or run this on a computer with a graphics card instead."),
        body));
    setContent(body);
    setPrimaryButtonText(QStringLiteral("Convert anyway"));
    setCloseButtonText(QStringLiteral("Cancel"));
    primaryButton()->setObjectName(QStringLiteral("hdr-loss-continue"));
    closeButton()->setObjectName(QStringLiteral("hdr-loss-cancel"));
}

// True comes back only for the primary button; every other result counts as a refusal. The warning
// is taken by value because a coroutine's reference parameter could dangle once the caller has
// moved on.
QCoro::Task<bool> confirmHdrLoss(QWidget* parent, QString warning)
{
    ScopedDialog<HdrLossDialog> dialog(new HdrLossDialog(warning, parent));
    const ContentDialog::Result result = co_await askAwaited(dialog.get());
    co_return result == ContentDialog::Result::Primary;
}

// With 40 percent saved and up to 55 possible, the text ends in "(−40%, and up to −55%), an
// estimate"; without the second figure it ends in "(−40%), an estimate".
QString sizeProjectionText(const SizeProjection& projection)
{
    // Zero and negative savings land here too, so a copy that would grow never shows a size. The
    // projection's own note wins over the plain "No saving".
    if (projection.savingsPercent < 1)
        return projection.note.value_or(QStringLiteral("No saving"));
    // The text stops right after the number, without a percent sign, because both endings below
    // begin with one.
    QString text = QStringLiteral("About ") + formatBytes(projection.projectedBytes) + QStringLiteral(" (\u2212") +
                   QString::number(projection.savingsPercent);
    if (projection.upToSavingsPercent)
        text += QStringLiteral("%, and up to \u2212") + QString::number(*projection.upToSavingsPercent);
    return text + QStringLiteral("%), an estimate");
}

namespace transcode_dialogs {

// The colour goes into this label's own palette when it is built, so changing it later means
// setting the palette again or building a new label.
QLabel* colouredLabel(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* label = wrapped(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

QLabel* chip(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    label->setFont(font);
    const AppPalette& palette = KitTheme::of(parent);
    label->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 4px; padding: 0px 4px; }")
                             .arg(toQColor(palette.borderColor()).name()));
    return label;
}

// False for a profile without a target codec as well as for one encoded on the processor, so a
// caller that wants to say "CPU" must check the codec itself.
bool runsOnGraphicsCard(const TranscodeProfile& profile, const GpuCapabilities& caps)
{
    if (!profile.targetVideoCodec || profile.targetVideoCodec->isEmpty() || !profile.useGpuAcceleration)
        return false;
    // The picked encoder may be a software one even though the profile asks for the GPU, so its
    // name decides, not the profile's flag.
    const std::optional<HwCodecEntry> picked = caps.pickEncoder(*profile.targetVideoCodec);
    return picked && isHardwareEncoder(picked->name);
}

// The dialog's constructor reads this setting and toggleDefault writes or removes it; sharing one
// constant keeps both on the same key.
constexpr auto kFileDialogDefaultKey = TranscodeSettings::defaultProfileId;

}  // namespace transcode_dialogs

// A row is a snapshot: selection, star and projection are fixed here. When one of them changes,
// FileTranscodeDialog::rebuildRows makes new rows instead of updating these.
ProfileOptionRow::ProfileOptionRow(const TranscodeProfile& profile, bool selected, bool isDefault,
                                   const std::optional<SizeProjection>& projection, const GpuCapabilities& caps,
                                   QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("profile-option-row"));
    setProperty("selected", selected);
    const AppPalette& palette = KitTheme::of(this);
    const QColor border = selected ? toQColor(palette.accentColor()) : toQColor(palette.borderColor());
    const QColor fill = selected ? toQColor(palette.subtleFillColor()) : toQColor(palette.cardBackgroundColor());
    // The selector names this object because QLabel is a QFrame too: a bare QFrame rule would draw
    // the border around each text inside the row. It must match the object name set above.
    setStyleSheet(QStringLiteral("QFrame#profile-option-row { border: 1px solid %1; border-radius: 6px; "
                                 "background: %2; }")
                      .arg(border.name(), fill.name()));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(10, 6, 6, 6);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    auto* name = new QLabel(profile.name, this);
    QFont bold = name->font();
    bold.setWeight(QFont::DemiBold);
    name->setFont(bold);
    first->addWidget(name);
    // Three cases count as a remux: no target codec, an empty one, or the codec key "copy", which
    // wins even when a target codec is named.
    const bool remux = !profile.targetVideoCodec || profile.targetVideoCodec->isEmpty() ||
                       profile.videoCodecKey.value_or(QString()) == QLatin1String("copy");
    first->addWidget(
        chip(remux ? QStringLiteral("Remux (no re-encode)") : codecDisplayName(profile.targetVideoCodec), this));
    if (!profile.outputContainer.isEmpty())
        first->addWidget(chip(profile.outputContainer.toUpper(), this));
    // This is also false when there is no target codec, which is why both uses below test the
    // codec again before they speak of the processor.
    const bool onCard = runsOnGraphicsCard(profile, caps);
    if (profile.targetVideoCodec && !profile.targetVideoCodec->isEmpty())
        first->addWidget(chip(onCard ? QStringLiteral("GPU") : QStringLiteral("CPU"), this));
    first->addStretch(1);
    text->addLayout(first);
    if (profile.description && !profile.description->isEmpty())
        text->addWidget(colouredLabel(*profile.description, toQColor(palette.secondaryTextColor()), this));
    if (projection) {
        // Same limit of 1 percent as in sizeProjectionText, so green goes with a text that shows a
        // saving and the muted colour with the note or "No saving".
        const bool saves = projection->savingsPercent >= 1;
        QLabel* line = colouredLabel(sizeProjectionText(*projection),
                                     saves ? QColor(16, 160, 110) : toQColor(palette.mutedTextColor()), this);
        line->setObjectName(QStringLiteral("profile-option-projection"));
        text->addWidget(line);
    }
    if (!onCard && profile.targetVideoCodec && !profile.targetVideoCodec->isEmpty()) {
        const QString note = processorEncodingNote(*profile.targetVideoCodec);
        if (!note.isEmpty())
            text->addWidget(colouredLabel(note, toQColor(palette.mutedTextColor()), this));
    }
    outer->addLayout(text, 1);
    m_star = new QToolButton(this);
    m_star->setObjectName(QStringLiteral("profile-option-star"));
    m_star->setAutoRaise(true);
    m_star->setText(isDefault ? QStringLiteral("\u2605") : QStringLiteral("\u2606"));
    m_star->setToolTip(isDefault ? QStringLiteral("This is your default profile. Click to clear.")
                                 : QStringLiteral("Make this the default profile"));
    QPalette starPalette = m_star->palette();
    starPalette.setColor(QPalette::ButtonText,
                         isDefault ? toQColor(palette.accentColor()) : toQColor(palette.mutedTextColor()));
    m_star->setPalette(starPalette);
    outer->addWidget(m_star, 0, Qt::AlignTop);
    // An enabled button takes its own mouse press, so the press does not reach mousePressEvent and
    // clicking the star leaves the selected profile as it is.
    connect(m_star, &QToolButton::clicked, this, &ProfileOptionRow::starClicked);
    // A click anywhere on the row but the star chooses it, its texts included.
    for (QLabel* label : findChildren<QLabel*>())
        label->setTextInteractionFlags(Qt::NoTextInteraction);
}

// The signal goes out last because the dialog answers it by rebuilding all rows, this one
// included. The row survives until control returns to the event loop only because rebuildRows uses
// deleteLater.
void ProfileOptionRow::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        emit chosen();
}

// Builds the widgets first, then connects the signals, then fills in the state through rebuildRows
// and refresh. refresh touches nearly every widget made here, so nothing may trigger it before
// they all exist.
FileTranscodeDialog::FileTranscodeDialog(const QuickActionInputs& inputs, QWidget* parent)
    : ContentDialog(QStringLiteral("Shrink & Convert"), parent), m_inputs(inputs), m_shownPath(inputs.path)
{
    setObjectName(QStringLiteral("file-transcode-dialog"));
    // The maximum must not fall below the minimum: a minimum of 400 gives 520, a minimum of 600
    // gives 600.
    setMaximumWidth(std::max(520, minimumWidth()));
    // m_sorted is the order on screen, and row numbers index into it. The preselection below
    // searches the unsorted list, so the selected row need not be the top one.
    m_sorted = sortProfilesForFile(inputs.usable, inputs.fileFacts, inputs.capabilities);
    if (inputs.preferences)
        m_defaultId = kFileDialogDefaultKey.stored(*inputs.preferences);
    // A stored default that is not among the usable profiles is passed over: with 7 stored and
    // profiles 3 and 5 usable, 3 is selected by the fallback below.
    for (const TranscodeProfile& p : inputs.usable)
        if (m_defaultId && p.id == *m_defaultId) {
            m_selected = p;
            break;
        }
    // With no usable profile the selection stays empty, choice() returns nothing and the primary
    // button is disabled.
    if (!m_selected && !inputs.usable.isEmpty())
        m_selected = inputs.usable.first();

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    m_name = new QLabel(QFileInfo(m_shownPath).fileName(), body);
    QFont heavier = m_name->font();
    heavier.setWeight(QFont::DemiBold);
    m_name->setFont(heavier);
    m_name->setObjectName(QStringLiteral("file-transcode-name"));
    layout->addWidget(m_name);
    layout->addWidget(new KitLabel(QStringLiteral("Profile"), KitLabel::Role::Secondary, 10, body));
    auto* scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(300);
    m_rowHolder = new QWidget(scroll);
    m_rowLayout = new QVBoxLayout(m_rowHolder);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(6);
    scroll->setWidget(m_rowHolder);
    layout->addWidget(scroll, 1);
    if (!inputs.fileFacts)
        layout->addWidget(new KitLabel(QStringLiteral("Could not read the file, so no size projections."),
                                       KitLabel::Role::Muted, 9, body));
    if (inputs.hiddenCount > 0)
        layout->addWidget(colouredLabel(QString::number(inputs.hiddenCount) +
                                            QStringLiteral(" profile(s) hidden because this host can't encode the "
                                                           "target codec (no GPU encoder + no software fallback)."),
                                        toQColor(KitTheme::of(this).mutedTextColor()), body));

    layout->addWidget(new KitLabel(QStringLiteral("Output"), KitLabel::Role::Secondary, 10, body));
    m_mode = new QButtonGroup(this);
    auto* version = new QRadioButton(QStringLiteral("Keep both (new version)"), body);
    auto* replace = new QRadioButton(QStringLiteral("Replace original"), body);
    version->setObjectName(QStringLiteral("quick-transcode-version"));
    replace->setObjectName(QStringLiteral("quick-transcode-replace"));
    // The button ids are the enum values themselves, so choice() and refresh() can cast
    // checkedId() straight back to the mode.
    m_mode->addButton(version, static_cast<int>(TranscodeOutputMode::spawnVersion));
    m_mode->addButton(replace, static_cast<int>(TranscodeOutputMode::replaceOriginal));
    // One button has to be checked from the start: with none checked, checkedId() is -1 and the
    // cast to a mode would be meaningless. Doing it before the connection below keeps refresh from
    // running too early.
    version->setChecked(true);
    auto* modes = new QHBoxLayout;
    modes->addWidget(version);
    modes->addWidget(replace);
    modes->addStretch(1);
    layout->addLayout(modes);
    m_tagLabel = wrapped(QStringLiteral("Tag in the new copy's name"), body);
    layout->addWidget(m_tagLabel);
    m_tag = new TextBox(QStringLiteral("e.g. HEVC or 720p"), body);
    m_tag->setObjectName(QStringLiteral("quick-transcode-tag"));
    // Set before textChanged is connected, so the profile's own tag does not count as an edit by
    // the user.
    m_tag->setText(m_selected ? m_selected->versionTag.value_or(QString()) : QString());
    layout->addWidget(m_tag);
    const AppPalette& palette = KitTheme::of(this);
    m_preview = colouredLabel(QString(), toQColor(palette.secondaryTextColor()), body);
    m_preview->setObjectName(QStringLiteral("quick-transcode-name"));
    layout->addWidget(m_preview);
    m_tagError = colouredLabel(QString(), toQColor(palette.cautionForeground()), body);
    m_tagError->setObjectName(QStringLiteral("quick-transcode-tag-error"));
    layout->addWidget(m_tagError);
    layout->addWidget(colouredLabel(QStringLiteral("The file joins the Shrink & Convert queue. Follow it or cancel it "
                                                   "in Vestibra, under Shrink & Convert."),
                                    toQColor(palette.secondaryTextColor()), body));
    m_timeLine = colouredLabel(QString(), toQColor(palette.secondaryTextColor()), body);
    m_timeLine->setObjectName(QStringLiteral("quick-transcode-time"));
    layout->addWidget(m_timeLine);

    setContent(body);
    setPrimaryButtonText(QStringLiteral("Add to queue"));
    setCloseButtonText(QStringLiteral("Cancel"));
    primaryButton()->setObjectName(QStringLiteral("quick-transcode-add"));
    // Switching modes fires this twice, once for the button that goes off and once for the one
    // that goes on. refresh works everything out from the current state, so the repeat changes
    // nothing.
    connect(m_mode, &QButtonGroup::idToggled, this, [this] { refresh(); });
    // Only typing marks the tag as edited; chooseProfile raises m_settingTag while it writes the
    // field. The refresh is needed in both cases, since the preview and the error depend on the
    // text.
    connect(m_tag, &QLineEdit::textChanged, this, [this] {
        if (!m_settingTag)
            m_tagEdited = true;
        refresh();
    });
    rebuildRows();
    refresh();
    // Comes after the widgets are built and filled, because its answer writes the name label and
    // calls refresh.
    resolveShownPath();
}

// Throws away all rows and builds them anew from m_sorted, m_selected and m_defaultId. It usually
// runs inside a signal sent by one of those rows, so they go through deleteLater; deleting them at
// once would destroy the sender during its own call.
void FileTranscodeDialog::rebuildRows()
{
    for (ProfileOptionRow* row : std::as_const(m_rows))
        row->deleteLater();
    m_rows.clear();
    for (int i = 0; i < m_sorted.size(); ++i) {
        const TranscodeProfile& p = m_sorted.at(i);
        std::optional<SizeProjection> projection;
        if (m_inputs.fileFacts)
            projection = projectSize(*m_inputs.fileFacts, p, m_inputs.capabilities);
        // Selection compares id and name, so two profiles that share an id but not a name are not
        // both drawn as selected.
        auto* row =
            new ProfileOptionRow(p, m_selected && m_selected->id == p.id && m_selected->name == p.name,
                                 m_defaultId && *m_defaultId == p.id, projection, m_inputs.capabilities, m_rowHolder);
        // The index stays valid for the life of the row because m_sorted is filled once, in the
        // constructor, and not reordered afterwards.
        connect(row, &ProfileOptionRow::chosen, this, [this, i] { chooseProfile(i); });
        // The lambda outlives this loop pass, so it holds its own copy of the profile.
        const TranscodeProfile profile = p;
        connect(row, &ProfileOptionRow::starClicked, this, [this, profile] { toggleDefault(profile); });
        row->star()->setEnabled(m_inputs.preferences != nullptr);
        // Old rows stay in the layout until they are really deleted. Inserting at i puts the new
        // ones in front of them and of the stretch, in sorted order.
        m_rowLayout->insertWidget(i, row);
        m_rows << row;
    }
    // True only on the first build, so one stretch is added in total. With 3 rows the first count
    // is 3; on the next build it is 7 from 3 old rows, the stretch and 3 new ones.
    if (m_rowLayout->count() == m_rows.size())
        m_rowLayout->addStretch(1);
}

// A row number outside the list is ignored. The new profile brings its own tag along only until
// the user has typed one; after that the typed tag stays through every change of profile.
void FileTranscodeDialog::chooseProfile(int row)
{
    if (row < 0 || row >= m_sorted.size())
        return;
    m_selected = m_sorted.at(row);
    if (!m_tagEdited) {
        // setText sends textChanged before it returns. Without the flag the first pick would count
        // as typing, and the second pick would no longer bring its tag.
        m_settingTag = true;
        m_tag->setText(m_selected->versionTag.value_or(QString()));
        m_settingTag = false;
    }
    rebuildRows();
    refresh();
}

// Clicking the star of the current default clears it; any other star moves the default there. The
// selected profile is not touched. m_defaultId changes along with the setting, so the redraw need
// not read it back.
void FileTranscodeDialog::toggleDefault(const TranscodeProfile& profile)
{
    if (!m_inputs.preferences)
        return;
    if (m_defaultId && *m_defaultId == profile.id) {
        kFileDialogDefaultKey.removeLater(*m_inputs.preferences);
        m_defaultId.reset();
    } else {
        kFileDialogDefaultKey.storeLater(*m_inputs.preferences, profile.id);
        m_defaultId = profile.id;
    }
    rebuildRows();
}

// The one place that decides whether the input is complete: refresh enables the primary button by
// it and ask returns its result, so the two cannot disagree.
std::optional<FileTranscodeChoice> FileTranscodeDialog::choice() const
{
    if (!m_selected)
        return std::nullopt;
    const auto mode = static_cast<TranscodeOutputMode>(m_mode->checkedId());
    if (versionTagError(mode, m_tag->text()))
        return std::nullopt;
    FileTranscodeChoice c;
    c.profile = *m_selected;
    c.mode = mode;
    c.fileName = QFileInfo(m_shownPath).fileName();
    const QString tag = m_tag->text().trimmed();
    // The tag is kept only for a new version, and trimmed: " HEVC " gives "HEVC". In replace mode
    // it is dropped even if the field, then invisible, still holds text.
    if (mode == TranscodeOutputMode::spawnVersion && !tag.isEmpty())
        c.versionTag = tag;
    return c;
}

// Derives everything below the profile list from the mode, the tag, the selection and the time
// estimate. Call it after changing any of these; the rows themselves are the task of rebuildRows.
void FileTranscodeDialog::refresh()
{
    const auto mode = static_cast<TranscodeOutputMode>(m_mode->checkedId());
    const bool version = mode == TranscodeOutputMode::spawnVersion;
    m_tagLabel->setVisible(version);
    m_tag->setVisible(version);
    if (m_selected)
        m_preview->setText((version ? QStringLiteral("Saves as") : QStringLiteral("Replaces the original as")) +
                           QStringLiteral(": ") + outputNamePreview(m_shownPath, *m_selected, mode, m_tag->text()));
    m_preview->setVisible(m_selected.has_value());
    const std::optional<QString> error = versionTagError(mode, m_tag->text());
    m_tagError->setText(error.value_or(QString()));
    m_tagError->setVisible(error.has_value());
    // Has to run before the time line is set, since it clears m_time when the profile has changed;
    // otherwise the old profile's time would show for the new one.
    startTimeEstimate();
    m_timeLine->setText(QStringLiteral("Estimated time: ") + m_time);
    m_timeLine->setVisible(m_selected && m_timeFor && *m_timeFor == m_selected->id && !m_time.isEmpty());
    setPrimaryEnabled(choice().has_value());
}

// Asks once per change of profile, although refresh calls it on every keystroke in the tag. It
// does nothing without a selection or an estimate function.
void FileTranscodeDialog::startTimeEstimate()
{
    if (!m_selected || !m_inputs.estimateTime || (m_timeFor && *m_timeFor == m_selected->id))
        return;
    // Noted before the request starts, so the refresh that follows the answer finds the id already
    // there and does not ask again. An empty answer therefore just leaves the line invisible.
    m_timeFor = m_selected->id;
    m_time.clear();
    QPointer<FileTranscodeDialog> self(this);
    const qint64 asked = m_selected->id;
    // Late answers are dropped: pick profile 4, then 9, and the answer for 4 no longer matches
    // m_timeFor and is ignored.
    QCoro::connect(m_inputs.estimateTime(m_inputs.path, *m_selected), this, [self, asked](const QString& label) {
        if (!self || !self->m_timeFor || *self->m_timeFor != asked)
            return;
        self->m_time = label;
        self->refresh();
    });
}

// The dialog opens with the path it was given and swaps in the shown one when it arrives. Only the
// name, the preview and the choice's fileName follow it; the time estimate keeps using
// m_inputs.path.
void FileTranscodeDialog::resolveShownPath()
{
    if (!m_inputs.shownPathOf)
        return;
    QPointer<FileTranscodeDialog> self(this);
    QCoro::connect(m_inputs.shownPathOf(m_inputs.path), this, [self](const QString& shown) {
        // An empty answer or an unchanged path keeps what is on screen. The guarded pointer covers
        // a dialog that was closed before the answer came.
        if (!self || shown.isEmpty() || shown == self->m_shownPath)
            return;
        self->m_shownPath = shown;
        self->m_name->setText(QFileInfo(shown).fileName());
        self->refresh();
    });
}

// The inputs are taken by value so that they live in the coroutine for as long as the dialog is
// open.
QCoro::Task<std::optional<FileTranscodeChoice>> FileTranscodeDialog::ask(QWidget* parent, QuickActionInputs inputs)
{
    ScopedDialog<FileTranscodeDialog> dialog(new FileTranscodeDialog(inputs, parent));
    const ContentDialog::Result result = co_await askAwaited(dialog.get());
    // The dialog pointer is tested again after the wait, before choice() reads the widgets. Any
    // result but the primary button gives nothing.
    if (result != ContentDialog::Result::Primary || !dialog.get())
        co_return std::nullopt;
    const std::optional<FileTranscodeChoice> picked = dialog->choice();
    co_return picked;
}

}  // namespace pel
