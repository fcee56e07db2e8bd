// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/home/ui/ConvertPhotosDialog.h"

#include "core/ui/AwaitedDialog.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "media/pictures/PhotoConvertJob.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoro/QCoroSignal>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <memory>

namespace pel::home {

namespace {

using Where = ConvertPhotosChoices::Where;
using SizeChoice = ConvertPhotosChoices::SizeChoice;

// Lets the user choose how a set of photos is converted, then starts the job. The controls hold no
// state of their own: each handler writes one value into m_choices and calls refresh(), which sets
// every control, note and button from m_choices again. The widgets must therefore be built before
// the first refresh(). convert() takes the finished spec from m_choices, hands it to the job and
// accepts the dialog, and openConvertPhotosDialog() waits for that end and reports whether it was
// accepted.
QColor ink(ColorF c)
{
    return toQColor(c);
}

// A preset: its label above its description; a click chooses it.
class PresetCard : public QFrame {
public:
    // The order matters at both ends: the object name has to be set before setSelected(), which
    // builds its style sheet selector from it, and the description needs its final text and
    // wrapping before its height is measured.
    PresetCard(const PhotoConvertSpec& preset, std::function<void()> onClick, QWidget* parent)
        : QFrame(parent), m_onClick(std::move(onClick))
    {
        setObjectName(QStringLiteral("preset-") + preset.id);
        // With the 10 unit margins left and right, 220 leaves 200 for the text, the width the
        // description is measured at below. Change these numbers together.
        setFixedWidth(220);
        setCursor(Qt::PointingHandCursor);
        // Has the frame repainted when the pointer enters or leaves, which the :hover rule needs.
        setAttribute(Qt::WA_Hover);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 8, 10, 8);
        auto* title = new QLabel(preset.title, this);
        QFont f = title->font();
        f.setWeight(QFont::DemiBold);
        title->setFont(f);
        auto* text = new QLabel(preset.description, this);
        text->setWordWrap(true);
        QPalette p = text->palette();
        p.setColor(QPalette::WindowText, ink(KitTheme::current().palette().secondaryTextColor()));
        text->setPalette(p);
        column->addWidget(title);
        column->addWidget(text);
        column->addStretch(1);
        // A fixed width: the wrapped description's height is known up front.
        text->setMinimumHeight(text->heightForWidth(200));
        setSelected(false);
    }
    // Rewrites the whole style sheet for the new state, so nothing of the former state lingers. A
    // selected card gets a 2px accent border and an accent fill at 15 percent, an unselected one a
    // 1px border and the plain control fill.
    void setSelected(bool on)
    {
        const AppPalette& pal = KitTheme::current().palette();
        const QString border = (on ? ink(pal.accentColor()) : ink(pal.borderColor())).name();
        QColor fill = on ? ink(pal.accentColor()) : ink(pal.controlFillColor());
        if (on)
            fill.setAlphaF(0.15f);
        // The id selector matters because QLabel is itself a QFrame: a bare QFrame rule would
        // frame the two labels as well. Each arg() fills the lowest marker left, so the name takes
        // %1, the width %2, and the last call %3 to %5. HexArgb keeps the alpha in the fill; an
        // opacity of 0.15 is written as #26 before the colour digits.
        setStyleSheet(QStringLiteral("PresetCard, QFrame#%1 { border: %2px solid %3; border-radius: 6px; background: "
                                     "%4; } QFrame#%1:hover { border-color: %5; } QLabel { border: none; background: "
                                     "transparent; }")
                          .arg(objectName())
                          .arg(on ? 2 : 1)
                          .arg(border, fill.name(QColor::HexArgb), ink(pal.accentColor()).name()));
    }

protected:
    // The card does not mark itself selected. The callback goes to selectPreset(), and the refresh
    // that follows restyles all cards, which also clears the one chosen before.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// Puts a bold label of fixed width before the content, so the contents of all sections start at
// the same x. The returned box holds both, so hiding it removes the label together with its
// controls.
QWidget* section(const QString& label, QWidget* content, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 4, 0, 4);
    auto* l = new QLabel(label, box);
    l->setFixedWidth(90);
    QFont f = l->font();
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    row->addWidget(l, 0, Qt::AlignTop);
    row->addWidget(content, 1);
    return box;
}

}  // namespace

// An empty chooseFolder is replaced by the desktop chooser, so chooseFolder() can call the member
// without a check. The body reads m_paths because the parameter has been moved from. The job may
// be null, in which case the dialog works without following a running state.
ConvertPhotosDialog::ConvertPhotosDialog(PhotoConvertJob* job, QStringList paths, QList<ConvertNote> notes,
                                         FolderChooser chooseFolder, QWidget* parent)
    : QDialog(parent),
      m_job(job),
      m_paths(std::move(paths)),
      m_notes(std::move(notes)),
      m_chooseFolder(chooseFolder ? std::move(chooseFolder) : desktopFolderChooser())
{
    setObjectName(QStringLiteral("convert-photos"));
    setWindowTitle(convertDialogTitle(m_paths));
    setMaximumWidth(760);
    build();
    // A job that starts or ends while the dialog is open changes the message and whether Convert
    // is enabled. With this as the context object, the connection ends with the dialog.
    if (m_job)
        connect(m_job, &PhotoConvertJob::stateChanged, this, [this] { refresh(); });
    refresh();
}

// Only the settings go into the scroll area. The title and the buttons are added to the outer
// layout, so they stay in view however long the settings grow.
void ConvertPhotosDialog::build()
{
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(convertDialogTitle(m_paths), this);
    QFont tf = title->font();
    tf.setPointSizeF(14);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    outer->addWidget(title);
    auto* scroll = new QScrollArea(this);
    // The body follows the width of the viewport, which makes the word-wrapped labels wrap instead
    // of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->addWidget(buildPresetCards(body));
    column->addWidget(buildCustomSettings(body));
    addWhereChoices(column, body);
    addSummaryAndNotes(column, body);
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    outer->addLayout(buildButtons());
    resize(720, 640);
}

// Makes one card for each preset and files it in m_cards under the preset's id, the key by which
// refresh() finds the selected one.
QWidget* ConvertPhotosDialog::buildPresetCards(QWidget* body)
{
    auto* cards = new QWidget(body);
    auto* flow = new FlowLayout(cards, 8);
    for (const PhotoConvertSpec& preset : m_choices.presets()) {
        // The click handler outlives this loop, so it captures its own copy of the id, not the
        // loop's reference.
        const QString id = preset.id;
        auto* card = new PresetCard(
            preset, [this, id] { selectPreset(id); }, cards);
        m_cards.insert(id, card);
        flow->addWidget(card);
    }
    return cards;
}

// The settings of a custom conversion, shown when no preset is picked.
QWidget* ConvertPhotosDialog::buildCustomSettings(QWidget* body)
{
    // Must be created before the section builders run, since they use m_custom as the parent of
    // their widgets. The sections that refresh() hides for some formats are kept in members; the
    // format section is not, as it shows whenever the custom block does.
    m_custom = new QWidget(body);
    m_custom->setObjectName(QStringLiteral("convert-custom"));
    auto* custom = new QVBoxLayout(m_custom);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->addWidget(buildFormatSection());
    m_sizeSection = buildSizeSection();
    custom->addWidget(m_sizeSection);
    m_qualitySection = buildQualitySection();
    custom->addWidget(m_qualitySection);
    m_limitSection = buildFileSizeSection();
    custom->addWidget(m_limitSection);
    m_detailsSection = buildDetailsSection();
    custom->addWidget(m_detailsSection);
    return m_custom;
}

QWidget* ConvertPhotosDialog::buildFormatSection()
{
    m_format = new ComboBox(m_custom);
    const QList<std::pair<PhotoFormat, QString>> formats = {
        {PhotoFormat::jpeg, QStringLiteral("JPEG (opens everywhere)")},
        {PhotoFormat::png, QStringLiteral("PNG (lossless, keeps transparency)")},
        {PhotoFormat::webp, QStringLiteral("WebP (smaller, for the web)")},
        {PhotoFormat::avif, QStringLiteral("AVIF (smallest, newest viewers only)")},
        {PhotoFormat::ico, QStringLiteral("Icon (.ico, 16 to 256 px)")},
        {PhotoFormat::pngIconSet, QStringLiteral("Icon set (PNGs, 16 to 512 px)")},
    };
    // The enum value travels as item data, so the entries can be reordered without touching the
    // handler or the findData() lookup in refresh().
    for (const auto& [format, label] : formats)
        m_format->addItem(label, int(format));
    // activated is emitted for the user's choices only, so the setCurrentIndex() in refresh() does
    // not come back here.
    connect(m_format, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        m_choices.setCustomFormat(PhotoFormat(m_format->itemData(i).toInt()));
        refresh();
    });
    return section(QStringLiteral("Format"), m_format, m_custom);
}

// Offers three exclusive ways to size the result, with the enum values as button ids, so a clicked
// id casts straight back to a SizeChoice. The typed numbers are kept as raw text in m_choices;
// nothing is parsed or rejected here, which lets a field be empty or half typed.
QWidget* ConvertPhotosDialog::buildSizeSection()
{
    auto* size = new QWidget(m_custom);
    auto* sizeColumn = new QVBoxLayout(size);
    sizeColumn->setContentsMargins(0, 0, 0, 0);
    m_sizeGroup = new QButtonGroup(this);
    auto* keep = new QRadioButton(QStringLiteral("Keep the size"), size);
    m_sizeGroup->addButton(keep, int(SizeChoice::keep));
    sizeColumn->addWidget(keep);
    auto* edgeRow = new QHBoxLayout;
    auto* edge = new QRadioButton(QStringLiteral("Longest side at most"), size);
    m_sizeGroup->addButton(edge, int(SizeChoice::longEdge));
    m_longEdge = new TextBox(QString(), size);
    m_longEdge->setObjectName(QStringLiteral("convert-long-edge"));
    m_longEdge->setFixedWidth(80);
    edgeRow->addWidget(edge);
    edgeRow->addWidget(m_longEdge);
    edgeRow->addWidget(new QLabel(QStringLiteral("px"), size));
    auto* never = new QLabel(QStringLiteral("never made bigger"), size);
    // Disabled only to draw it dimmed, as a side remark.
    never->setEnabled(false);
    edgeRow->addWidget(never);
    edgeRow->addStretch(1);
    sizeColumn->addLayout(edgeRow);
    auto* exactRow = new QHBoxLayout;
    auto* exact = new QRadioButton(QStringLiteral("Exactly"), size);
    m_sizeGroup->addButton(exact, int(SizeChoice::exact));
    m_width = new TextBox(QString(), size);
    m_height = new TextBox(QString(), size);
    m_width->setFixedWidth(70);
    m_height->setFixedWidth(70);
    exactRow->addWidget(exact);
    exactRow->addWidget(m_width);
    exactRow->addWidget(new QLabel(QStringLiteral("px ×"), size));
    exactRow->addWidget(m_height);
    exactRow->addWidget(new QLabel(QStringLiteral("px"), size));
    exactRow->addStretch(1);
    sizeColumn->addLayout(exactRow);
    m_crop = new QCheckBox(QStringLiteral("Crop to fill (otherwise fit inside)"), size);
    sizeColumn->addWidget(m_crop);
    // idClicked reports clicks, not setChecked(), so refresh() can check a button without reaching
    // this handler.
    connect(m_sizeGroup, &QButtonGroup::idClicked, this, [this](int id) {
        m_choices.sizeChoice = SizeChoice(id);
        refresh();
    });
    // textEdited, unlike textChanged, stays silent on setText(), so only typing changes the
    // choice.
    connect(m_longEdge, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_choices.longEdgeField = t;
        refresh();
    });
    connect(m_width, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_choices.widthField = t;
        refresh();
    });
    connect(m_height, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_choices.heightField = t;
        refresh();
    });
    // toggled also fires when refresh() calls setChecked(). The handler then stores the value it
    // was just given, and the nested refresh() returns at its guard.
    connect(m_crop, &QCheckBox::toggled, this, [this](bool on) {
        m_choices.crop = on;
        refresh();
    });
    return section(QStringLiteral("Size"), size, m_custom);
}

QWidget* ConvertPhotosDialog::buildQualitySection()
{
    auto* quality = new QWidget(m_custom);
    auto* qualityRow = new QHBoxLayout(quality);
    qualityRow->setContentsMargins(0, 0, 0, 0);
    m_quality = new QSlider(Qt::Horizontal, quality);
    // Has to come before the connect below. A new slider stands at 0, so this range moves it to 40
    // and emits valueChanged; with the handler attached, that would overwrite the chosen quality
    // with 40 and run refresh() while later widgets do not exist yet.
    m_quality->setRange(40, 100);
    m_quality->setSingleStep(1);
    m_qualityText = new QLabel(quality);
    qualityRow->addWidget(m_quality, 1);
    qualityRow->addWidget(m_qualityText);
    // Also fires from setValue() in refresh(), so the slider's whole, clamped value is written
    // back: 84.6 in the choices becomes 85, and 30 becomes 40.
    connect(m_quality, &QSlider::valueChanged, this, [this](int v) {
        m_choices.quality = v;
        refresh();
    });
    return section(QStringLiteral("Quality"), quality, m_custom);
}

// Pairs a switch with a number and a unit. The number stays in m_choices as typed when the switch
// is off, so turning it on again brings the old limit back.
QWidget* ConvertPhotosDialog::buildFileSizeSection()
{
    auto* limit = new QWidget(m_custom);
    auto* limitRow = new QHBoxLayout(limit);
    limitRow->setContentsMargins(0, 0, 0, 0);
    m_limitOn = new QCheckBox(QStringLiteral("At most"), limit);
    m_limitField = new TextBox(QString(), limit);
    m_limitField->setFixedWidth(70);
    m_limitUnit = new ComboBox(limit);
    // These items carry no data; their order is the meaning. The handler below and refresh() both
    // take index 0 as KB and the other as MB, so a new unit needs all three places changed.
    m_limitUnit->addItem(QStringLiteral("KB"));
    m_limitUnit->addItem(QStringLiteral("MB"));
    m_limitHint = new QLabel(limit);
    m_limitHint->setEnabled(false);
    m_limitHint->setWordWrap(true);
    limitRow->addWidget(m_limitOn);
    limitRow->addWidget(m_limitField);
    limitRow->addWidget(m_limitUnit);
    limitRow->addWidget(m_limitHint, 1);
    connect(m_limitOn, &QCheckBox::toggled, this, [this](bool on) {
        m_choices.limitOn = on;
        refresh();
    });
    connect(m_limitField, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_choices.limitField = t;
        refresh();
    });
    connect(m_limitUnit, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        m_choices.limitUnit = i == 0 ? ConvertPhotosChoices::SizeUnit::kb : ConvertPhotosChoices::SizeUnit::mb;
        refresh();
    });
    return section(QStringLiteral("File size"), limit, m_custom);
}

// Chooses what the copies keep of the photo's metadata, again with the enum value as item data.
// The note under the list belongs to AVIF alone and is shown or hidden by refresh().
QWidget* ConvertPhotosDialog::buildDetailsSection()
{
    auto* details = new QWidget(m_custom);
    auto* detailsColumn = new QVBoxLayout(details);
    detailsColumn->setContentsMargins(0, 0, 0, 0);
    m_details = new ComboBox(details);
    m_details->addItem(QStringLiteral("Keep everything, including location"), int(PhotoMetadata::keepAll));
    m_details->addItem(QStringLiteral("Keep date and camera, remove location"), int(PhotoMetadata::dateAndCamera));
    m_details->addItem(QStringLiteral("Remove all details"), int(PhotoMetadata::none));
    connect(m_details, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        m_choices.details = PhotoMetadata(m_details->itemData(i).toInt());
        refresh();
    });
    m_avifNote = new QLabel(QStringLiteral("AVIF copies do not carry the date or camera yet."), details);
    m_avifNote->setEnabled(false);
    detailsColumn->addWidget(m_details);
    detailsColumn->addWidget(m_avifNote);
    return section(QStringLiteral("Details"), details, m_custom);
}

// Builds the destination choices, filed in m_where under their enum values so that refresh() can
// look them up. Unlike the custom settings, these stay visible when a preset is picked.
void ConvertPhotosDialog::addWhereChoices(QVBoxLayout* column, QWidget* body)
{
    auto* whereTitle = new QLabel(QStringLiteral("Where the results go"), body);
    QFont wf = whereTitle->font();
    wf.setWeight(QFont::DemiBold);
    whereTitle->setFont(wf);
    column->addWidget(whereTitle);
    auto* whereGroup = new QButtonGroup(this);
    auto* beside = new QRadioButton(QStringLiteral("A \"Converted\" folder beside each photo"), body);
    auto* folderRow = new QHBoxLayout;
    // Gets its text from refresh(): the chosen folder's path, or an invitation to choose one.
    auto* folder = new QRadioButton(body);
    auto* choose = new KitButton(QStringLiteral("Choose…"), KitButton::Kind::Standard, body);
    choose->setObjectName(QStringLiteral("convert-choose-folder"));
    // The returned task is dropped. A QCoro coroutine keeps running without its task object, so
    // the folder choice still completes.
    connect(choose, &QPushButton::clicked, this, [this] { chooseFolder(); });
    folderRow->addWidget(folder);
    folderRow->addWidget(choose);
    folderRow->addStretch(1);
    auto* inPlace = new QRadioButton(QStringLiteral("Replace the originals (they go to PEL trash, and Undo in Track "
                                                    "Record puts them back)"),
                                     body);
    // Stands in for the replace choice when originals cannot be replaced, with the reason as its
    // text. It is disabled and belongs to neither whereGroup nor m_where, so it can never become
    // the chosen destination.
    m_noReplace =
        new QRadioButton(QStringLiteral("Replace the originals: not for icons, which are always new files"), body);
    m_noReplace->setEnabled(false);
    whereGroup->addButton(beside, int(Where::beside));
    whereGroup->addButton(folder, int(Where::folder));
    whereGroup->addButton(inPlace, int(Where::inPlace));
    m_where.insert(int(Where::beside), beside);
    m_where.insert(int(Where::folder), folder);
    m_where.insert(int(Where::inPlace), inPlace);
    connect(whereGroup, &QButtonGroup::idClicked, this, [this](int id) {
        m_choices.where = Where(id);
        refresh();
    });
    column->addWidget(beside);
    column->addLayout(folderRow);
    column->addWidget(inPlace);
    column->addWidget(m_noReplace);
}

// Adds the texts that sit below the choices. The labels are made once and afterwards only shown or
// hidden, so each note is stored with its label for refresh() and shownNotes() to test.
void ConvertPhotosDialog::addSummaryAndNotes(QVBoxLayout* column, QWidget* body)
{
    m_summary = new QLabel(body);
    m_summary->setObjectName(QStringLiteral("convert-summary"));
    m_summary->setWordWrap(true);
    column->addSpacing(8);
    column->addWidget(m_summary);
    const QColor warning = ink(KitTheme::current().palette().warningForeground());
    for (const ConvertNote& note : m_notes) {
        auto* l = new QLabel(note.text, body);
        l->setWordWrap(true);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, warning);
        l->setPalette(p);
        m_noteLabels.append({note, l});
        column->addWidget(l);
    }
    m_message = new QLabel(body);
    m_message->setObjectName(QStringLiteral("convert-message"));
    m_message->setWordWrap(true);
    QPalette mp = m_message->palette();
    mp.setColor(QPalette::WindowText, warning);
    m_message->setPalette(mp);
    column->addWidget(m_message);
}

// The layout is returned without a parent; the addLayout() in build() gives it to the outer
// layout. Cancel rejects the dialog, which the opener reports as false. The number in the Convert
// text is set once, as the paths do not change while the dialog lives.
QHBoxLayout* ConvertPhotosDialog::buildButtons()
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new KitButton(QStringLiteral("Cancel"), KitButton::Kind::Standard, this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_convert = new KitButton(convertButtonText(int(m_paths.size())), KitButton::Kind::Accent, this);
    m_convert->setObjectName(QStringLiteral("convert-start"));
    connect(m_convert, &QPushButton::clicked, this, [this] { convert(); });
    buttons->addWidget(cancel);
    buttons->addWidget(m_convert);
    return buttons;
}

void ConvertPhotosDialog::selectPreset(const QString& id)
{
    m_choices.selectPreset(id);
    refresh();
}

// Waits for the folder chooser without blocking, so the dialog can be destroyed before the answer
// comes. After the wait, members are reached through self alone, and only once it is known to be
// non-null.
QCoro::Task<> ConvertPhotosDialog::chooseFolder()
{
    QPointer<ConvertPhotosDialog> self(this);
    // A copy in the coroutine's own frame keeps the function object alive during the wait. Calling
    // the member directly would leave a chooser that is itself a coroutine lambda with dangling
    // captures if the dialog went away.
    const FolderChooser choose = m_chooseFolder;
    const std::optional<QString> folder = co_await choose(this, QStringLiteral("Where should the copies go?"));
    // No folder means nothing was chosen, and the former destination stays.
    if (!self || !folder)
        co_return;
    self->m_choices.chooseFolder(*folder);
    self->refresh();
}

// Brings every control in line with m_choices and is cheap enough in logic to run after each edit.
// A new setting needs its line here as well as its handler, or the control will not follow preset
// changes and the first display.
void ConvertPhotosDialog::refresh()
{
    // Setting a check box or the slider below emits signals whose handlers call refresh() again.
    // The flag stops that recursion, while the handlers' writes to m_choices still happen.
    if (m_refreshing)
        return;
    m_refreshing = true;
    // A reference, not a copy, so a value that a handler changes during this pass is seen by the
    // lines after it.
    const ConvertPhotosChoices& c = m_choices;
    // The cast holds because buildPresetCards() puts nothing but PresetCard objects into m_cards.
    for (auto it = m_cards.constBegin(); it != m_cards.constEnd(); ++it)
        static_cast<PresetCard*>(it.value())->setSelected(it.key() == c.selected().id);
    const bool custom = c.isCustom();
    m_custom->setVisible(custom);
    const bool icon = isIconFormat(c.customFormat);
    // findData() gives -1 for a format missing from the list, which would leave the box blank, so
    // each selectable format needs an entry.
    m_format->setCurrentIndex(m_format->findData(int(c.customFormat)));
    m_sizeSection->setVisible(!icon);
    if (QAbstractButton* b = m_sizeGroup->button(int(c.sizeChoice)))
        b->setChecked(true);
    // setText() moves the cursor to the end. While the user types a 6 into the middle of "120",
    // the handler has already stored "1620", the texts match, and the cursor stays where it was.
    // The other text fields are compared for the same reason.
    if (m_longEdge->text() != c.longEdgeField)
        m_longEdge->setText(c.longEdgeField);
    if (m_width->text() != c.widthField)
        m_width->setText(c.widthField);
    if (m_height->text() != c.heightField)
        m_height->setText(c.heightField);
    m_crop->setChecked(c.crop);
    // PNG and both icon formats have no quality setting here. The same flag picks the limit hint
    // further down, since without a quality only the picture's dimensions are left to reduce.
    const bool takesQuality = c.customFormat == PhotoFormat::jpeg || c.customFormat == PhotoFormat::webp ||
                              c.customFormat == PhotoFormat::avif;
    m_qualitySection->setVisible(takesQuality);
    // Set before the text below is made, so the number shown is the one the slider accepted, after
    // any clamping to 40 to 100.
    m_quality->setValue(int(std::lround(c.quality)));
    m_qualityText->setText(QString::number(std::lround(c.quality)) +
                           QStringLiteral("  (85 looks the same as the original to most eyes)"));
    m_limitSection->setVisible(!icon);
    m_limitOn->setChecked(c.limitOn);
    if (m_limitField->text() != c.limitField)
        m_limitField->setText(c.limitField);
    m_limitField->setEnabled(c.limitOn);
    m_limitUnit->setEnabled(c.limitOn);
    m_limitUnit->setCurrentIndex(c.limitUnit == ConvertPhotosChoices::SizeUnit::kb ? 0 : 1);
    m_limitHint->setText(takesQuality
                             ? QStringLiteral("Lowers the quality first, then the size, only as far as it takes")
                             : QStringLiteral("Makes the picture smaller until it fits"));
    m_detailsSection->setVisible(!icon);
    m_details->setCurrentIndex(m_details->findData(int(c.details)));
    m_avifNote->setVisible(c.customFormat == PhotoFormat::avif);

    m_where.value(int(Where::folder))
        ->setText(c.folder ? QStringLiteral("Into ") + *c.folder : QStringLiteral("A folder I choose"));
    // The group is exclusive, so checking this button unchecks the others.
    m_where.value(int(c.where))->setChecked(true);
    const bool replace = c.canReplaceOriginals();
    m_where.value(int(Where::inPlace))->setVisible(replace);
    m_noReplace->setVisible(!replace);

    // An empty spec means the present choices do not make up a conversion. The summary is then
    // hidden and Convert disabled.
    const std::optional<PhotoConvertSpec> spec = c.currentSpec();
    m_summary->setVisible(spec.has_value());
    if (spec)
        m_summary->setText(convertSummaryLine(int(m_paths.size()), *spec));
    // Asks for the effective format, not the custom one, because the notes are also on view while
    // a preset is selected.
    const bool jpeg = c.effectiveFormat() == PhotoFormat::jpeg;
    // A note for JPEG alone disappears when the result is another format; the rest stay
    // throughout.
    for (const auto& [note, label] : m_noteLabels)
        label->setVisible(!note.jpegOnly || jpeg);
    const std::optional<QString> message = c.message(m_job && m_job->state().running);
    m_message->setVisible(message.has_value());
    m_message->setText(message.value_or(QString()));
    // Both conditions are needed: a valid spec can still be held back by a message, such as one
    // that depends on the running job.
    m_convert->setEnabled(!message && spec.has_value());
    m_refreshing = false;
}

// Returns the texts of the notes that apply to the current choices, in the order they were given.
QStringList ConvertPhotosDialog::shownNotes() const
{
    QStringList out;
    // isHidden() reads the label's own flag. isVisible() would be false for every label until the
    // dialog itself is on screen.
    for (const auto& [note, label] : m_noteLabels)
        if (!label->isHidden())
            out << note.text;
    return out;
}

// Tests the same two conditions as the button again and works out a fresh spec, so a call that
// does not come from an enabled button starts nothing. A null job skips the start, and the dialog
// is still accepted.
void ConvertPhotosDialog::convert()
{
    const std::optional<PhotoConvertSpec> spec = m_choices.currentSpec();
    if (!spec || m_choices.message(m_job && m_job->state().running))
        return;
    if (m_job)
        m_job->start(m_paths, *spec);
    done(QDialog::Accepted);
}

// Shows the dialog over the context's window and resumes the caller once it has ended. The result
// is true only for an accepted dialog, so Cancel gives false. It does not wait for the conversion,
// which carries on in the job.
QCoro::Task<bool> openConvertPhotosDialog(QWidget* context, PhotoConvertJob* job, QStringList paths,
                                          QList<ConvertNote> notes, FolderChooser chooseFolder)
{
    ScopedDialog<ConvertPhotosDialog> dialog(new ConvertPhotosDialog(
        job, std::move(paths), std::move(notes), std::move(chooseFolder), context ? context->window() : nullptr));
    // Created before open(), so the end of the dialog cannot be missed, and declared after the
    // dialog, so it is destroyed first.
    auto watch = std::make_unique<DialogEndWatch>(dialog.get());
    dialog->setModal(true);
    // open() returns at once, unlike exec(), which would run a nested event loop; the wait is done
    // by the co_await below.
    dialog->open();
    co_await qCoro(watch.get(), &DialogEndWatch::ended);
    // The pointer is tested before result() is read, since the dialog may have gone during the
    // wait; that counts as not started.
    const bool started = dialog.get() && dialog->result() == QDialog::Accepted;
    co_return started;
}

}  // namespace pel::home
