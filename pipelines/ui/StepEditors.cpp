// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/ui/StepEditors.h"

#include "pipelines/triggers/TriggerEditorServices.h"

#include "core/ui/AwaitedDialog.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pel {

namespace step_editors {

// Builds the settings dialogs of the pipeline steps. A constructor turns the step's saved Json
// into members and creates controls whose callbacks write back to them; answer() gives the edited
// settings as Json, which askStepEditor() reads only after the dialog was closed with its primary
// button. The library roots and the server list can arrive while their dialogs are open, so those
// two rebuild their rows in redraw(). Their coroutines hold a shared m_alive flag and test it
// after waiting, because the dialog may be gone by then. The step_editors helpers keep labels,
// check boxes and drop-downs alike.
constexpr int kLabelWidth = 150;

QLabel* bodyText(const QString& text, double points = 9.5, TextTone tone = TextTone::Secondary,
                 int weight = QFont::Normal)
{
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    // Paths, server names and error texts pass through here; as plain text, any markup characters
    // in them are shown literally.
    l->setTextFormat(Qt::PlainText);
    styleLabel(l, points, tone, weight);
    return l;
}

QCheckBox* checkBox(const QString& text, bool on, const char* key, std::function<void(bool)> onChange)
{
    auto* box = new QCheckBox(text);
    box->setObjectName(QString::fromLatin1(key));
    // Set before the signal is connected, so filling in the saved value does not call onChange.
    // The box is also the connection's context, which ends the callback together with the box.
    box->setChecked(on);
    QObject::connect(box, &QCheckBox::toggled, box, std::move(onChange));
    return box;
}

// A drop-down that may be narrower than its longest entry, so a dialog never scrolls sideways.
ChoiceBox* shrinkable(ChoiceBox* box)
{
    // The width hint now comes from the 14 characters set below instead of the longest entry,
    // while the Expanding policy still lets the box fill its row.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(14);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

// An unset option becomes an invalid QVariant, the same value the "default" and "anything" entries
// carry, so those entries are the ones selected.
QVariant optionalValue(const std::optional<QString>& v)
{
    return v ? QVariant(*v) : QVariant();
}

// The way back from optionalValue(). An empty string counts as unset too, so an option never holds
// an empty value that came from a drop-down.
std::optional<QString> fromValue(const QVariant& v)
{
    return v.isValid() && !v.toString().isEmpty() ? std::optional<QString>(v.toString()) : std::nullopt;
}

}  // namespace step_editors

using namespace step_editors;

// "Movie" and "TV" are the values stored in the settings, the longer texts are only shown. Picking
// the first entry hands onChange an empty optional, which means no restriction.
ChoiceBox* makeTypeRestrictionChoice(const std::optional<QString>& value,
                                     std::function<void(std::optional<QString>)> onChange)
{
    const QList<ChoiceItem> items{{QVariant(), QStringLiteral("Anything (movie or TV)"), {}},
                                  {QStringLiteral("Movie"), QStringLiteral("Movies only"), {}},
                                  {QStringLiteral("TV"), QStringLiteral("TV episodes only"), {}}};
    auto* box = new ChoiceBox(
        items, optionalValue(value), [onChange = std::move(onChange)](QVariant v) { onChange(fromValue(v)); },
        PelComboWidth::fill);
    box->setObjectName(QStringLiteral("step-require-type"));
    return shrinkable(box);
}

// Lists the presets after a first entry that stands for no preset of its own; choosing that one
// passes an empty optional to onChange. The change callback is moved into the box and lives as
// long as it does.
ChoiceBox* makeNamingPresetChoice(const QList<NamingPresetEntry>& presets, const std::optional<QString>& value,
                                  std::function<void(std::optional<QString>)> onChange)
{
    QList<ChoiceItem> items{{QVariant(), QStringLiteral("Use library default"), {}}};
    for (const NamingPresetEntry& p : presets)
        items.push_back({p.id, p.name, p.example});
    // A preset this build does not know stays chosen rather than silently lost.
    if (value &&
        std::none_of(presets.begin(), presets.end(), [&](const NamingPresetEntry& p) { return p.id == *value; }))
        items.push_back({*value, *value, {}});
    auto* box = new ChoiceBox(
        items, optionalValue(value), [onChange = std::move(onChange)](QVariant v) { onChange(fromValue(v)); },
        PelComboWidth::fill);
    box->setObjectName(QStringLiteral("step-naming-preset"));
    return shrinkable(box);
}

// First half of a pair: add the rows to the returned layout, then call endScrollingBody(). Until
// that second call the body widget has no parent and is not part of the dialog.
QVBoxLayout* StepSettingsEditor::beginScrollingBody()
{
    m_scrollingBody = new QWidget;
    auto* col = new QVBoxLayout(m_scrollingBody);
    col->setContentsMargins(0, 0, 8, 0);
    col->setSpacing(10);
    return col;
}

void StepSettingsEditor::endScrollingBody(QSize minimum)
{
    // The stretch takes up spare height, so a short form stays at the top instead of spreading its
    // rows.
    static_cast<QVBoxLayout*>(m_scrollingBody->layout())->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    // With no sideways scrolling, content wider than the view would be cut off; that is why the
    // drop-downs go through shrinkable() and the texts wrap.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the body here, and setContent() then places the area in
    // the dialog.
    scroll->setWidget(m_scrollingBody);
    scroll->setMinimumSize(minimum);
    setContent(scroll);
}

void StepSettingsEditor::useSaveAndCancel()
{
    setPrimaryButtonText(QStringLiteral("Save"));
    setCloseButtonText(QStringLiteral("Cancel"));
}

// The controls edit m_options, which was read from the settings once, so the Json passed in stays
// as it was and cancelling needs no undoing. An unset preset or type stays an empty optional.
LookupStepEditor::LookupStepEditor(const Json& settings, const QList<NamingPresetEntry>& presets, QWidget* parent)
    : StepSettingsEditor(QStringLiteral("Look up metadata — settings"), parent),
      m_options(LookupStepOptions::read(settings))
{
    setMaximumWidth(520);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(bodyText(QStringLiteral(
        "Looks up TheTVDB metadata for the current file and caches the result so later steps reuse it.")));
    m_preset = makeNamingPresetChoice(presets, m_options.namingPresetId,
                                      [this](std::optional<QString> v) { m_options.namingPresetId = std::move(v); });
    col->addWidget(new SettingsLabeledRow(QStringLiteral("Naming preset"), m_preset, kLabelWidth));
    m_type = makeTypeRestrictionChoice(m_options.requireType,
                                       [this](std::optional<QString> v) { m_options.requireType = std::move(v); });
    col->addWidget(new SettingsLabeledRow(QStringLiteral("Restrict to"), m_type, kLabelWidth));
    m_skip = checkBox(QStringLiteral("Skip files that aren't video"), m_options.skipIfNotVideo, "step-skip-non-video",
                      [this](bool on) { m_options.skipIfNotVideo = on; });
    col->addWidget(m_skip);
    m_fallback = checkBox(QStringLiteral("If no online match is found, fall back to parsing the filename"),
                          m_options.fallbackToFilename, "step-fallback-to-filename",
                          [this](bool on) { m_options.fallbackToFilename = on; });
    col->addWidget(m_fallback);
    setContent(body);
    useSaveAndCancel();
}

QString confidenceHint(double value)
{
    if (value >= 0.95)
        return QStringLiteral("Only auto-accept near-certain matches.");
    if (value >= 0.85)
        return QStringLiteral("Recommended balance for most libraries.");
    if (value >= 0.65)
        return QStringLiteral("Aggressive auto-accept — review accuracy first.");
    return QStringLiteral("Very loose — almost every match auto-accepts.");
}

// Edits m_options in place, like the lookup dialog, and adds the gate that decides what happens to
// a lookup's result. The confidence texts are created empty and filled by redrawConfidence() at
// the end, once both labels exist.
SmartRenameStepEditor::SmartRenameStepEditor(const Json& settings, const QList<NamingPresetEntry>& presets,
                                             QWidget* parent)
    : StepSettingsEditor(QStringLiteral("Smart rename — settings"), parent),
      m_options(RenameStepOptions::read(settings))
{
    setMaximumSize(600, 720);
    QVBoxLayout* col = beginScrollingBody();
    col->addWidget(
        bodyText(QStringLiteral("Renames the file using metadata captured by the previous Look up step (or "
                                "by re-running enrichment in place).")));
    col->addWidget(new SettingsLabeledRow(
        QStringLiteral("Naming preset"),
        makeNamingPresetChoice(presets, m_options.namingPresetId,
                               [this](std::optional<QString> v) { m_options.namingPresetId = std::move(v); }),
        kLabelWidth));
    m_nfo = checkBox(QStringLiteral("Write a sidecar .nfo file with the metadata"), m_options.applyNfo,
                     "step-write-nfo", [this](bool on) { m_options.applyNfo = on; });
    col->addWidget(m_nfo);
    m_tags = checkBox(QStringLiteral("Embed metadata tags into the media container"), m_options.embedTags,
                      "step-embed-tags", [this](bool on) { m_options.embedTags = on; });
    col->addWidget(m_tags);
    col->addWidget(new Divider(Qt::Horizontal));
    col->addWidget(bodyText(QStringLiteral("Auto-accept gate"), 10.5, TextTone::Primary, QFont::DemiBold));
    col->addWidget(bodyText(QStringLiteral(
        "Decides what happens when the enrichment finishes. Pair this with a Regex rename step earlier in the "
        "pipeline to clean up the source name BEFORE the lookup — the confidence threshold then gates whether the "
        "result is applied automatically.")));
    col->addWidget(new SettingsLabeledRow(QStringLiteral("Restrict to"),
                                          makeTypeRestrictionChoice(m_options.autoAccept.requireType,
                                                                    [this](std::optional<QString> v) {
                                                                        m_options.autoAccept.requireType = std::move(v);
                                                                    }),
                                          kLabelWidth));

    auto* sliderRow = new QWidget;
    auto* sliderLine = new QHBoxLayout(sliderRow);
    sliderLine->setContentsMargins(0, 0, 0, 0);
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setObjectName(QStringLiteral("step-min-confidence"));
    // Twenty steps cover 0 to 1, so one step is 0.05.
    m_slider->setRange(0, 20);
    // Rounded, not truncated, so a product that falls just under a whole number does not lose a
    // step. A saved 0.87 gives 17.4 and puts the slider at 17, yet the option keeps 0.87, and the
    // label shows it, until the slider is moved.
    m_slider->setValue(int(std::lround(m_options.autoAccept.minConfidence * 20.0)));
    m_value = bodyText(QString(), 10, TextTone::Accent, QFont::DemiBold);
    m_value->setWordWrap(false);
    sliderLine->addWidget(m_slider, 1);
    sliderLine->addWidget(m_value);
    col->addWidget(new SettingsLabeledRow(QStringLiteral("Min confidence"), sliderRow, kLabelWidth));
    auto* hintRow = new QHBoxLayout;
    // Indented by the label width, so the hint lines up with the slider and not with its label.
    hintRow->addSpacing(kLabelWidth);
    m_hint = bodyText(QString(), 9, TextTone::Muted);
    hintRow->addWidget(m_hint, 1);
    col->addLayout(hintRow);
    // Connected after setValue(), so that opening the dialog does not overwrite the saved
    // confidence with the rounded slider position.
    connect(m_slider, &QSlider::valueChanged, this, [this](int step) {
        m_options.autoAccept.minConfidence = step / 20.0;
        redrawConfidence();
    });

    // One row of the table below: the label shown, the name its box is found by, the option it
    // edits, and the stored values paired with their texts. The pointer leads into m_options, so a
    // pick is written there directly.
    struct Decision {
        const char* label;
        const char* field;
        QString* value;
        QList<std::pair<const char*, const char*>> choices;
    };
    // The three cases offer different choices on purpose of the table: "accept" exists only for a
    // single match, "manual" only when there is none. A new outcome needs its stored value and its
    // text here.
    const QList<Decision> decisions{
        {"One good match",
         "onSingleCandidate",
         &m_options.autoAccept.onSingleCandidate,
         {{"accept", "Accept the rename automatically"},
          {"review", "Send to Sortbay for review"},
          {"skip", "Leave the file alone, mark step skipped"}}},
        {"Ambiguous match",
         "onAmbiguous",
         &m_options.autoAccept.onAmbiguous,
         {{"review", "Send to Sortbay for review"},
          {"skip", "Leave the file alone, mark step skipped"},
          {"fail", "Fail the step (pipeline stops unless continueOnFailure is on)"}}},
        {"No match",
         "onNoMatch",
         &m_options.autoAccept.onNoMatch,
         {{"fail", "Fail the step"},
          {"skip", "Leave the file alone, mark step skipped"},
          {"manual", "Send to Sortbay for manual handling"}}},
    };
    for (const Decision& d : decisions) {
        QList<ChoiceItem> items;
        for (const auto& [value, label] : d.choices)
            items.push_back({QString::fromLatin1(value), QString::fromUtf8(label), {}});
        // The pointer is copied out for the callback, because the table is gone when the
        // constructor returns, whereas m_options lives as long as the dialog.
        QString* target = d.value;
        auto* box = new ChoiceBox(
            items, *target, [target](QVariant v) { *target = v.toString(); }, PelComboWidth::fill);
        box->setObjectName(QStringLiteral("step-") + QString::fromLatin1(d.field));
        shrinkable(box);
        m_decisions.push_back({QString::fromLatin1(d.field), box});
        col->addWidget(new SettingsLabeledRow(QString::fromUtf8(d.label), box, kLabelWidth));
    }
    endScrollingBody(QSize(500, 360));
    useSaveAndCancel();
    // Has to come after m_value and m_hint are created, since it writes to both.
    redrawConfidence();
}

QString SmartRenameStepEditor::confidenceText() const
{
    return m_value->text();
}

QString SmartRenameStepEditor::hintText() const
{
    return m_hint->text();
}

// Finds a drop-down by its field name, such as "onNoMatch"; an unknown name gives null, so callers
// must check.
ChoiceBox* SmartRenameStepEditor::decision(const QString& field) const
{
    for (const auto& [key, box] : m_decisions)
        if (key == field)
            return box;
    return nullptr;
}

void SmartRenameStepEditor::redrawConfidence()
{
    // Reads the option and not the slider, so a saved value between two steps is shown as it is,
    // with two decimals: 0.87 stays "0.87".
    const double value = m_options.autoAccept.minConfidence;
    m_value->setText(QString::number(value, 'f', 2));
    m_hint->setText(confidenceHint(value));
}

namespace step_editors {

// Empties a layout before its rows are built again. Only widgets placed directly in the layout are
// removed, so rows must be added as widgets; the contents of a nested layout would stay on screen.
void clearEditorRows(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden and detached at once, so the old row vanishes before the new ones appear, but
            // deleted later: redraw() can be running inside a click handler of this very widget,
            // and deleting it there would pull the object from under its own code.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

QLabel* boxedEditorText(const QString& text)
{
    QLabel* l = bodyText(text, 9.5, TextTone::Secondary);
    l->setFrameShape(QFrame::StyledPanel);
    l->setMargin(12);
    return l;
}

// A clickable library root row.
class EditorRootRow : public QFrame {
public:
    // The row does not change its own mark. A click calls pick, and the dialog then redraws its
    // rows with the new choice, which is why chosen is fixed at construction.
    EditorRootRow(const db::LibraryRoot& root, bool chosen, std::function<void()> pick) : m_pick(std::move(pick))
    {
        setObjectName(QStringLiteral("move-step-root-") + QString::number(root.id));
        setFrameShape(QFrame::StyledPanel);
        setLineWidth(chosen ? 2 : 1);
        setCursor(Qt::PointingHandCursor);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(10, 8, 10, 8);
        auto* mark = new QRadioButton;
        mark->setChecked(chosen);
        // The radio button only displays the state. Letting the mouse through means that a click
        // on it reaches the row, and it cannot be toggled apart from m_rootId.
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(mark);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        QLabel* path = bodyText(root.path, 10, TextTone::Primary, chosen ? QFont::DemiBold : QFont::Normal);
        // Room for two lines of text plus 2 pixels, so a very long path cannot stretch the row.
        path->setMaximumHeight(path->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(path);
        texts->addWidget(bodyText(root.type + QStringLiteral(" library"), 9, TextTone::Muted));
        line->addLayout(texts, 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The callback makes the dialog remove this row, which stays alive until the event loop
        // deletes it. Nothing may rely on the row still being in the layout after the call.
        if (event->button() == Qt::LeftButton && m_pick)
            m_pick();
    }

private:
    std::function<void()> m_pick;
};

}  // namespace step_editors

using namespace step_editors;

// Keeps a reference to the roots, so they must outlive the dialog, and redraws whenever they
// report a change. The chooser may be null, in which case picking a folder does nothing.
MoveToLibraryStepEditor::MoveToLibraryStepEditor(const Json& settings, LibraryRootsLive& roots,
                                                 TriggerFolderChooser* chooser, QWidget* parent)
    : StepSettingsEditor(QStringLiteral("Move to library — settings"), parent), m_roots(roots), m_chooser(chooser)
{
    setMaximumWidth(520);
    const MoveToLibraryOptions read = MoveToLibraryOptions::read(settings);
    // A folder that is not blank decides the mode, even if a library root is saved too. The root
    // is still read below, so it is already marked when the user switches to the library mode.
    if (read.destinationDir && !read.destinationDir->trimmed().isEmpty()) {
        m_otherFolder = true;
        m_folder = read.destinationDir->trimmed();
    }
    m_rootId = read.libraryRootId;
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(bodyText(QStringLiteral(
        "Moves the (renamed) file into one of your library folders, or into any other folder, for example one where "
        "you edit files in another program before they go into the library. Subtitles and .nfo files move with it, "
        "and the move can be undone from Track Record.")));
    auto* modes = new QHBoxLayout;
    m_libraryMode = new QRadioButton(QStringLiteral("A library folder"));
    m_libraryMode->setObjectName(QStringLiteral("move-step-library-folder"));
    m_otherMode = new QRadioButton(QStringLiteral("Another folder"));
    m_otherMode->setObjectName(QStringLiteral("move-step-other-folder"));
    modes->addWidget(m_libraryMode);
    modes->addWidget(m_otherMode);
    modes->addStretch(1);
    col->addLayout(modes);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    col->addLayout(m_rows);
    setContent(body);
    useSaveAndCancel();
    // Connected to clicked, which setChecked() does not emit. redraw() sets both buttons, so with
    // toggled it would call itself again.
    connect(m_libraryMode, &QRadioButton::clicked, this, [this] { setOtherFolder(false); });
    connect(m_otherMode, &QRadioButton::clicked, this, [this] { setOtherFolder(true); });
    connect(&m_roots, &LibraryRootsLive::changed, this, &MoveToLibraryStepEditor::redraw);
    redraw();
}

// A chooseFolder() that is still waiting holds its own copy of the flag's pointer and learns from
// it that the dialog is gone.
MoveToLibraryStepEditor::~MoveToLibraryStepEditor()
{
    *m_alive = false;
}

// Writes only the key of the active mode: {"destinationDir": ...} or {"libraryRootId": 4}. The
// choice made in the other mode stays in its member while the dialog is open, but is not saved.
Json MoveToLibraryStepEditor::answer() const
{
    Json j = Json::object();
    if (m_otherFolder)
        j["destinationDir"] = m_folder;
    else if (m_rootId)
        j["libraryRootId"] = *m_rootId;
    return j;
}

void MoveToLibraryStepEditor::chooseRoot(qint64 id)
{
    m_rootId = id;
    redraw();
}

// Changes the mode alone; m_rootId and m_folder are kept, so switching back and forth loses
// neither choice.
void MoveToLibraryStepEditor::setOtherFolder(bool other)
{
    m_otherFolder = other;
    redraw();
}

// Asks for a folder without blocking the dialog. A cancelled or empty pick leaves the earlier
// folder in place.
QCoro::Task<> MoveToLibraryStepEditor::chooseFolder()
{
    if (!m_chooser)
        co_return;
    // Copied into the coroutine before the wait, as m_alive itself goes away with the dialog.
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> picked =
        co_await m_chooser->chooseFolder(QStringLiteral("Pick the folder files are moved to"));
    // The flag has to be tested before any member is touched, since the dialog may have been
    // closed while the folder chooser was open.
    if (!*alive || !picked || picked->isEmpty())
        co_return;
    m_folder = *picked;
    redraw();
}

// Rebuilds the rows from the members, so a handler changes its member first and then calls this.
// It also decides whether Save is enabled, and leaves in m_state the message shown in place of the
// roots, or nothing.
void MoveToLibraryStepEditor::redraw()
{
    clearEditorRows(m_rows);
    m_libraryMode->setChecked(!m_otherFolder);
    m_otherMode->setChecked(m_otherFolder);
    m_state.clear();
    const std::optional<QList<db::LibraryRoot>>& roots = m_roots.rows();
    // No list yet means it is still loading or has failed, and the error text tells which. An
    // empty list is a different case, handled further down.
    if (!roots) {
        m_state = m_roots.error().isEmpty() ? QStringLiteral("Loading library roots…")
                                            : QStringLiteral("Could not load library roots: ") + m_roots.error();
        QLabel* l = bodyText(m_state, 9, TextTone::Muted);
        l->setMinimumHeight(120);
        l->setAlignment(Qt::AlignCenter);
        m_rows->addWidget(l);
        setPrimaryEnabled(false);
        return;
    }
    // A saved root that has since been removed is dropped, so it cannot be saved again unseen.
    // This can be judged only now that the list is loaded; before that, any id would seem unknown.
    if (m_rootId &&
        std::none_of(roots->begin(), roots->end(), [&](const db::LibraryRoot& r) { return r.id == *m_rootId; }))
        m_rootId.reset();
    if (!m_otherFolder) {
        if (roots->isEmpty()) {
            m_state = QStringLiteral(
                "No library roots configured. Add one in Settings → Library before using this "
                "step.");
            m_rows->addWidget(boxedEditorText(m_state));
        }
        for (const db::LibraryRoot& r : *roots) {
            // Copied because r refers to an entry of the list, while the callback runs later, when
            // the list may have been replaced.
            const qint64 id = r.id;
            m_rows->addWidget(new EditorRootRow(r, m_rootId == id, [this, id] { chooseRoot(id); }));
        }
        // A root has to be chosen before saving; after the check above, that root is sure to be in
        // the list.
        setPrimaryEnabled(m_rootId.has_value());
        return;
    }
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    auto* choose = new KitButton(QStringLiteral("Choose folder"));
    choose->setObjectName(QStringLiteral("move-step-choose-folder"));
    // The task is not awaited: the coroutine runs on by itself after the click, which is why it
    // guards itself with the m_alive flag.
    connect(choose, &QPushButton::clicked, this, [this] { chooseFolder(); });
    row->addWidget(choose, 0, Qt::AlignTop);
    QLabel* folder = m_folder.isEmpty() ? bodyText(QStringLiteral("No folder chosen yet."), 9.5, TextTone::Warning)
                                        : bodyText(m_folder, 9.5, TextTone::Primary);
    folder->setObjectName(QStringLiteral("move-step-folder"));
    row->addWidget(folder, 1);
    m_rows->addWidget(line);
    m_rows->addWidget(bodyText(QStringLiteral("Files land in this folder as they are, without the show or film folders "
                                              "a library move makes. A file with the same name already there stops "
                                              "the step for that file; nothing is replaced."),
                               9, TextTone::Muted));
    // In this mode the folder alone decides; a chosen library root plays no part.
    setPrimaryEnabled(!m_folder.isEmpty());
}

// Draws its rows once before the servers are known, then again when load() is done. Ids selected
// earlier are kept in m_selected meanwhile, so the boxes can be ticked when they appear.
NotifyServersStepEditor::NotifyServersStepEditor(const Json& settings, LoadServers load, QWidget* parent)
    : StepSettingsEditor(QStringLiteral("Notify media servers — settings"), parent)
{
    setMaximumSize(560, 600);
    // Only a non-empty serverIds array switches to chosen servers, so {"serverIds": [3, 7]} ticks
    // two, while a missing key or an empty array means all. Entries that are not integers are
    // skipped, because get<qint64>() is meant for numbers.
    if (settings.is_object())
        if (const auto ids = settings.find("serverIds"); ids != settings.end() && ids->is_array() && !ids->empty()) {
            m_all = false;
            for (const Json& v : *ids)
                if (v.is_number_integer())
                    m_selected.insert(v.get<qint64>());
        }
    QVBoxLayout* col = beginScrollingBody();
    col->addWidget(bodyText(QStringLiteral(
        "Triggers a library rescan on the selected Plex / Jellyfin servers so they index the (renamed, moved) file.")));
    m_allMode = new QRadioButton(QStringLiteral("Notify every configured server (recommended)"));
    m_allMode->setObjectName(QStringLiteral("notify-step-all"));
    m_someMode = new QRadioButton(QStringLiteral("Notify selected servers only"));
    m_someMode->setObjectName(QStringLiteral("notify-step-selected"));
    col->addWidget(m_allMode);
    col->addWidget(m_someMode);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    col->addLayout(m_rows);
    endScrollingBody(QSize(440, 260));
    useSaveAndCancel();
    connect(m_allMode, &QRadioButton::clicked, this, [this] { setNotifyAll(true); });
    connect(m_someMode, &QRadioButton::clicked, this, [this] { setNotifyAll(false); });
    redraw();
    // The parameter hides the method of the same name, hence the this->. Without a loader the
    // dialog keeps its loading text until showServers() is called.
    if (load)
        this->load(std::move(load));
}

// Tells a load() that is still waiting not to touch the dialog any more.
NotifyServersStepEditor::~NotifyServersStepEditor()
{
    *m_alive = false;
}

// The loader is taken by value so that it lives in the coroutine while its own task is awaited.
// Success ends in showServers(), failure in a message in m_state.
QCoro::Task<> NotifyServersStepEditor::load(LoadServers load)
{
    const std::shared_ptr<bool> alive = m_alive;
    QList<ServerChoice> servers;
    QString failure;
    // An exception is turned into text here, so both outcomes pass the same m_alive check before a
    // member is used.
    try {
        servers = co_await load();
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!*alive)
        co_return;
    if (!failure.isEmpty()) {
        // m_servers stays unset after a failure, which makes redraw() show this text in place of
        // the list.
        m_state = QStringLiteral("Could not load servers: ") + failure;
        redraw();
        co_return;
    }
    showServers(servers);
}

// Setting m_servers ends the loading state, even with an empty list: redraw() then says that no
// servers are configured. Clearing m_state drops an earlier loading or error text.
void NotifyServersStepEditor::showServers(QList<ServerChoice> servers)
{
    m_servers = std::move(servers);
    m_state.clear();
    redraw();
}

// The mode for all servers is saved as an object without serverIds, which is also how the
// constructor recognises it.
Json NotifyServersStepEditor::answer() const
{
    Json j = Json::object();
    if (m_all || m_selected.isEmpty())
        return j;
    QList<qint64> ids(m_selected.begin(), m_selected.end());
    // A QSet has no fixed order; sorting makes the same selection give the same Json, for example
    // [3, 7] whichever was ticked first.
    std::sort(ids.begin(), ids.end());
    Json list = Json::array();
    for (qint64 id : ids)
        list.push_back(id);
    j["serverIds"] = std::move(list);
    return j;
}

// The ticked servers stay in m_selected while all are notified, so they return when the user
// switches back.
void NotifyServersStepEditor::setNotifyAll(bool all)
{
    m_all = all;
    redraw();
}

// Updates the set without a redraw: the box already shows its new state, and rebuilding the rows
// would remove it while it is still sending its signal.
void NotifyServersStepEditor::setChecked(qint64 id, bool on)
{
    if (on)
        m_selected.insert(id);
    else
        m_selected.remove(id);
}

// Shows one of three things: the loading or error text while m_servers is unset, a hint when the
// list is empty, or a row per server. The mode buttons are set in all three cases.
void NotifyServersStepEditor::redraw()
{
    clearEditorRows(m_rows);
    m_allMode->setChecked(m_all);
    m_someMode->setChecked(!m_all);
    if (!m_servers) {
        // An error left by load() goes before the loading text.
        QLabel* l = bodyText(m_state.isEmpty() ? QStringLiteral("Loading servers…") : m_state, 9, TextTone::Muted);
        l->setMinimumHeight(120);
        l->setAlignment(Qt::AlignCenter);
        m_rows->addWidget(l);
        if (m_state.isEmpty())
            m_state = QStringLiteral("Loading servers…");
        return;
    }
    if (m_servers->isEmpty()) {
        m_state = QStringLiteral(
            "No media servers configured. Add one in Settings → Media Servers before this step "
            "will do anything.");
        m_rows->addWidget(boxedEditorText(m_state));
        return;
    }
    auto* list = new QFrame;
    list->setFrameShape(QFrame::StyledPanel);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < m_servers->size(); ++i) {
        const ServerChoice& s = (*m_servers)[i];
        if (i > 0)
            rows->addWidget(new Divider(Qt::Horizontal));
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(10, 6, 10, 6);
        auto* box = new QCheckBox;
        box->setObjectName(QStringLiteral("notify-step-server-") + QString::number(s.id));
        // Under "every server" the boxes are clear and disabled, but m_selected is not changed by
        // that: the signal is connected only after the state has been set.
        box->setChecked(!m_all && m_selected.contains(s.id));
        box->setEnabled(!m_all);
        // Copied for the callback, since s refers into m_servers, which showServers() replaces.
        const qint64 id = s.id;
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) { setChecked(id, on); });
        line->addWidget(box);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        const TextTone tone = m_all ? TextTone::Muted : TextTone::Primary;
        // A server without a name is shown by its address, so the row is never left without a
        // title.
        texts->addWidget(bodyText(s.name.isEmpty() ? s.url : s.name, 10, tone, QFont::DemiBold));
        texts->addWidget(bodyText(s.serverType + QStringLiteral(" · ") + s.url, 9, TextTone::Muted));
        line->addLayout(texts, 1);
        rows->addWidget(row);
    }
    m_rows->addWidget(list);
}

// Languages come from two places, the check boxes tracked in m_checked and the free text in
// m_extra, and are joined only in answer(). The other options are written to m_options as they
// change.
SubtitleGenerateStepEditor::SubtitleGenerateStepEditor(const Json& settings, const QList<SpeechModelChoice>& models,
                                                       QWidget* parent)
    : StepSettingsEditor(QStringLiteral("Generate subtitles — settings"), parent),
      m_options(SubtitleGenerateOptions::read(settings))
{
    setMaximumSize(600, 720);
    QVBoxLayout* col = beginScrollingBody();
    col->addWidget(
        bodyText(QStringLiteral("Runs Whisper ASR on the file to produce SRT sidecar(s) in the requested "
                                "language(s). One pass per language, serially.")));
    col->addWidget(bodyText(QStringLiteral("Languages"), 10.5, TextTone::Primary, QFont::DemiBold));
    auto* boxes = new QWidget;
    auto* flow = new FlowLayout(boxes, 10);
    for (const SubtitleLanguage& l : subtitleStepLanguages()) {
        // An empty label marks a language that is not offered for generation, so it gets no check
        // box.
        if (!*l.generationLabel)
            continue;
        const QString code = QString::fromLatin1(l.code);
        auto* box = new QCheckBox(QString::fromUtf8(l.generationLabel));
        box->setObjectName(QStringLiteral("subtitle-step-language-") + code);
        box->setChecked(m_options.languages.contains(code));
        // The signal is connected below, after the box was set, so the languages already saved
        // have to be entered in m_checked by hand.
        if (box->isChecked())
            m_checked.insert(code);
        connect(box, &QCheckBox::toggled, this, [this, code](bool on) {
            if (on)
                m_checked.insert(code);
            else
                m_checked.remove(code);
        });
        flow->addWidget(box);
        m_boxes.push_back({code, box});
    }
    col->addWidget(boxes);
    m_extra = new QLineEdit(m_options.otherLanguagesText());
    m_extra->setObjectName(QStringLiteral("subtitle-step-extra-codes"));
    m_extra->setPlaceholderText(QStringLiteral("comma-separated, e.g. tr, vi, pl"));
    col->addWidget(new SettingsLabeledRow(QStringLiteral("Extra codes"), m_extra, kLabelWidth));
    col->addWidget(new Divider(Qt::Horizontal));
    QList<ChoiceItem> items{{QVariant(), QStringLiteral("Use the default ASR model"), {}}};
    // The id is added in brackets so that models with the same name can be told apart: the name
    // "Base" with the id "b1" reads "Base [b1]".
    for (const auto& [id, name] : models)
        items.push_back({id, name + QStringLiteral(" [") + id + QLatin1Char(']'), {}});
    m_model = shrinkable(new ChoiceBox(
        items, optionalValue(m_options.modelProfileId), [this](QVariant v) { m_options.modelProfileId = fromValue(v); },
        PelComboWidth::fill, QStringLiteral("Use the default ASR model")));
    m_model->setObjectName(QStringLiteral("subtitle-step-model"));
    col->addWidget(new SettingsLabeledRow(QStringLiteral("ASR model"), m_model, kLabelWidth));
    col->addWidget(checkBox(QStringLiteral("Skip files that aren't video"), m_options.skipIfNotVideo,
                            "step-skip-non-video", [this](bool on) { m_options.skipIfNotVideo = on; }));
    col->addWidget(checkBox(QStringLiteral("Skip languages whose .srt sidecar already exists"), m_options.skipIfExists,
                            "step-skip-existing", [this](bool on) { m_options.skipIfExists = on; }));
    endScrollingBody(QSize(500, 320));
    useSaveAndCancel();
}

// Gives null for a code without a check box, which includes the codes typed into the extra field.
QCheckBox* SubtitleGenerateStepEditor::languageBox(const QString& code) const
{
    for (const auto& [c, box] : m_boxes)
        if (c == code)
            return box;
    return nullptr;
}

// Works on a copy, so m_options.languages keeps the languages as loaded while the dialog is open.
// The ticked and typed codes are joined here; the set drops duplicates.
Json SubtitleGenerateStepEditor::answer() const
{
    SubtitleGenerateOptions out = m_options;
    const QStringList codes = SubtitleGenerateOptions::languagesFrom(m_checked, m_extra->text());
    out.languages = QSet<QString>(codes.begin(), codes.end());
    return out.toSettings();
}

// Saving needs a target language, but the error for it stays hidden until the user has tried to
// save; done() and redraw() see to that together.
SubtitleTranslateStepEditor::SubtitleTranslateStepEditor(const Json& settings, QWidget* parent)
    : StepSettingsEditor(QStringLiteral("Translate subtitles — settings"), parent),
      m_options(SubtitleTranslateOptions::read(settings))
{
    setMaximumSize(560, 640);
    QVBoxLayout* col = beginScrollingBody();
    col->addWidget(bodyText(QStringLiteral(
        "Translates an SRT sidecar from the source language to the target language using the on-device MADLAD-400 "
        "translation engine. The translated sidecar is written alongside the source file.")));
    auto* engine =
        new NoticeBar(NoticeSeverity::Info, QStringLiteral("On-device translation engine"),
                      QStringLiteral("Subtitle translation is not in this release. Steps configured here are "
                                     "saved now; this step is skipped when the pipeline runs."));
    engine->setClosable(false);
    col->addWidget(engine);
    auto* accuracy = new NoticeBar(
        NoticeSeverity::Warning, QStringLiteral("Check translations before you rely on them"),
        QStringLiteral("Machine translation is not 100% accurate. Names, slang, jokes and lines that depend on context "
                       "can come out wrong, so read a translated subtitle before you share it or rely on it."));
    accuracy->setObjectName(QStringLiteral("translate-accuracy-note"));
    accuracy->setClosable(false);
    col->addWidget(accuracy);
    col->addWidget(bodyText(QStringLiteral("Source language"), 10.5, TextTone::Primary, QFont::DemiBold));
    col->addWidget(
        bodyText(QStringLiteral("The language of the subtitle file next to the video. \"Detect from the "
                                "file name\" reads it from names like example.en.srt.")));
    // Only the source list has "auto", because the target must be a definite language.
    QList<ChoiceItem> sources{{QStringLiteral("auto"), QStringLiteral("Detect from the file name"), {}}};
    QList<ChoiceItem> targets;
    for (const SubtitleLanguage& l : subtitleStepLanguages()) {
        sources.push_back({QString::fromLatin1(l.code), QString::fromUtf8(l.translationLabel), {}});
        targets.push_back({QString::fromLatin1(l.code), QString::fromUtf8(l.translationLabel), {}});
    }
    m_source = shrinkable(new ChoiceBox(
        sources, m_options.sourceLang,
        [this](QVariant v) { m_options.sourceLang = v.isValid() ? v.toString() : QStringLiteral("auto"); },
        PelComboWidth::fill, QStringLiteral("Detect from the file name")));
    m_source->setObjectName(QStringLiteral("translate-step-source"));
    col->addWidget(new SettingsLabeledRow(QStringLiteral("Source"), m_source, kLabelWidth));
    col->addWidget(new Divider(Qt::Horizontal));
    col->addWidget(bodyText(QStringLiteral("Target language"), 10.5, TextTone::Primary, QFont::DemiBold));
    col->addWidget(bodyText(QStringLiteral("The language to translate into.")));
    m_target = shrinkable(new ChoiceBox(
        targets, optionalValue(m_options.targetLang),
        [this](QVariant v) {
            m_options.targetLang = fromValue(v);
            // Redrawn on each choice, so the error disappears as soon as a target is picked.
            redraw();
        },
        PelComboWidth::fill, QStringLiteral("Choose a language")));
    m_target->setObjectName(QStringLiteral("translate-step-target"));
    col->addWidget(new SettingsLabeledRow(QStringLiteral("Target"), m_target, kLabelWidth));
    m_problem = bodyText(QStringLiteral("Choose the language to translate into."), 9.5, TextTone::Error);
    col->addWidget(m_problem);
    col->addWidget(new Divider(Qt::Horizontal));
    col->addWidget(checkBox(QStringLiteral("Skip videos that already have a subtitle in the target language"),
                            m_options.skipIfExists, "step-skip-existing",
                            [this](bool on) { m_options.skipIfExists = on; }));
    endScrollingBody(QSize(460, 360));
    useSaveAndCancel();
    // Hides the error label on opening, as no save has been tried yet.
    redraw();
}

// toSettings() may give no value; an empty object is returned then, so the caller gets an object
// in that case too.
Json SubtitleTranslateStepEditor::answer() const
{
    return m_options.toSettings().value_or(Json::object());
}

// Asks isHidden(), not isVisible(), because a label also counts as not visible while its dialog is
// not shown; isHidden() reflects what redraw() decided.
QString SubtitleTranslateStepEditor::targetProblem() const
{
    return m_problem->isHidden() ? QString() : m_problem->text();
}

void SubtitleTranslateStepEditor::redraw()
{
    m_problem->setVisible(m_saveAttempted && !m_options.targetLang);
}

// Stops the dialog from closing when Save is pressed without a target: it records the attempt,
// shows the error and returns without calling the base class. Cancel and a complete form go on to
// the base class, so the user can still leave without choosing.
void SubtitleTranslateStepEditor::done(int r)
{
    if (r == QDialog::Accepted && result() == Result::Primary && !m_options.targetLang) {
        m_saveAttempted = true;
        redraw();
        return;
    }
    StepSettingsEditor::done(r);
}

// Shows the dialog and waits for its end. An empty optional means that nothing is to be saved,
// which differs from an empty Json object, a valid answer of several steps.
QCoro::Task<std::optional<Json>> askStepEditor(StepSettingsEditor* editor)
{
    ScopedDialog<StepSettingsEditor> dialog(editor);
    const ContentDialog::Result result = co_await askAwaited(dialog.get());
    // The pointer is tested as well as the result, because the dialog can disappear during the
    // wait.
    if (result != ContentDialog::Result::Primary || !dialog.get())
        co_return std::nullopt;
    // Read into a local first, while the dialog still exists; the answer must not depend on it
    // once the coroutine ends.
    const Json answer = dialog->answer();
    co_return answer;
}

}  // namespace pel
