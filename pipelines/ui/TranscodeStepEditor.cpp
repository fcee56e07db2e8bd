// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/ui/TranscodeStepEditor.h"

#include "pipelines/steps/TranscodeStep.h"

#include "media/encoding/AudioTune.h"
#include "media/transcode/ConversionActions.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "database/access/AppDatabase.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

namespace {

// Edits the settings of one transcode step: saved JSON is read into a TranscodeStepChoices,
// controls change that object, and toSettings() writes JSON back out. Control handlers and the
// setters for profiles, places and encoders all end in refresh(), which redraws the controls from
// m_choices and then calls onChanged. The widgets are made on the first fields() call, so loaded
// data may arrive before or after them. Loads run as coroutines that share the m_alive flag with
// the editor and check it after each wait before touching the editor.
std::optional<qint64> wholeNumber(const Json& settings, const char* key)
{
    const auto it = settings.find(key);
    if (it == settings.end() || !it->is_number())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<qint64>();
    const double d = it->get<double>();
    if (!std::isfinite(d) || d > 9.0e18 || d < -9.0e18)
        return std::nullopt;
    return qint64(d);
}

// A missing key or a value that is not a boolean counts as true. This pairs with toSettings(),
// which writes such a switch only when it is off.
bool notFalse(const Json& settings, const char* key)
{
    const auto it = settings.find(key);
    return it == settings.end() || !it->is_boolean() || it->get<bool>();
}

QString textOf(const Json& settings, const char* key)
{
    const auto it = settings.find(key);
    return it != settings.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QString inkName(const ColorF& c)
{
    return toQColor(c).name(QColor::HexArgb);
}

QLabel* note(const QString& text)
{
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(inkName(KitTheme::current().palette().mutedTextColor())));
    return l;
}

// The minimum label width lines up the controls of rows stacked under each other. The control
// takes the spare width, while `extra`, such as a Browse button, keeps its natural size.
QWidget* row(const QString& label, QWidget* control, QWidget* extra = nullptr)
{
    auto* w = new QWidget;
    auto* line = new QHBoxLayout(w);
    line->setContentsMargins(0, 0, 0, 0);
    auto* l = new QLabel(label);
    l->setMinimumWidth(110);
    line->addWidget(l);
    line->addWidget(control, 1);
    if (extra)
        line->addWidget(extra);
    return w;
}

// The position in this array is also the radio button's id in m_after, and build() orders its
// titles, explanations and extra rows the same way. Reordering one without the others would store
// the wrong choice: id 2 has to stay "move".
const char* const kAfterValues[] = {"keep", "version", "move", "trash"};

// Refills the box from scratch and selects by id, not by position. With places 3 and 5 and a
// chosen id of 5, `current` is taken before the add, when the count is 1, so the second entry is
// selected.
void fillPlaces(QComboBox* box, const QList<TranscodePlace>& places, std::optional<qint64> chosen)
{
    box->clear();
    int current = -1;
    for (const TranscodePlace& p : places) {
        if (chosen && *chosen == p.id)
            current = box->count();
        box->addItem(p.name + QStringLiteral(" (") + p.mountPath + QLatin1Char(')'), p.id);
    }
    // A chosen id the list does not hold shows the placeholder but stays chosen.
    box->setCurrentIndex(current);
}

}  // namespace

// Reads leniently: settings that are not an object give the defaults, and a field with an unusable
// value falls back on its own without spoiling the others.
TranscodeStepChoices TranscodeStepChoices::fromSettings(const Json& settings)
{
    TranscodeStepChoices c;
    if (!settings.is_object())
        return c;
    c.profileId = wholeNumber(settings, "profileId");
    c.originalAfter = transcodeOriginalAfter(settings).value_or(QStringLiteral("keep"));
    c.versionTag = textOf(settings, "versionTag");
    const QString audio = textOf(settings, "audioPresetId").trimmed();
    // The id is kept as it was spelled in the settings, apart from outer spaces, as long as it
    // parses as Speech Boost. Other presets are dropped, since the audio box has no entry for
    // them.
    if (parseAudioPresetName(audio) == AudioPresetName::speechBoost)
        c.audioPresetId = audio;
    c.skipIfNotVideo = notFalse(settings, "skipIfNotVideo");
    const QString to = textOf(settings, "moveTo");
    if (to == QLatin1String("tier") || to == QLatin1String("source") || to == QLatin1String("folder"))
        c.moveTo = to;
    c.moveTierId = wholeNumber(settings, "moveTierId");
    c.moveSourceId = wholeNumber(settings, "moveSourceId");
    c.moveFolder = textOf(settings, "moveFolder");
    c.keepFolders = notFalse(settings, "keepFolders");
    return c;
}

// Checks just the fields the current choice uses. With "move" to a tier, an empty folder does not
// matter but a missing tier id does; "keep" and "trash" need nothing beyond the profile. Text made
// of spaces counts as empty.
bool TranscodeStepChoices::isComplete() const
{
    if (!profileId)
        return false;
    if (originalAfter == QLatin1String("version"))
        return !versionTag.trimmed().isEmpty();
    if (originalAfter == QLatin1String("move")) {
        if (moveTo == QLatin1String("tier"))
            return moveTierId.has_value();
        if (moveTo == QLatin1String("source"))
            return moveSourceId.has_value();
        return !moveFolder.trimmed().isEmpty();
    }
    return true;
}

// Writes the fields that apply to the current choice and leaves out the rest, though m_choices
// still holds them, so switching back in the editor brings them up again. Moving to tier 4 with
// folders kept gives originalAfter "move", outputMode "replaceOriginal", moveTo "tier" and
// moveTierId 4, plus the profile.
Json TranscodeStepChoices::toSettings() const
{
    Json out = Json::object();
    if (profileId)
        out["profileId"] = *profileId;
    out["originalAfter"] = originalAfter.toStdString();
    const bool version = originalAfter == QLatin1String("version");
    // outputMode follows from originalAfter and is not a choice of its own, so the two cannot
    // disagree in what is written.
    out["outputMode"] = version ? "spawnVersion" : "replaceOriginal";
    if (version)
        out["versionTag"] = versionTag.trimmed().toStdString();
    if (originalAfter == QLatin1String("move")) {
        out["moveTo"] = moveTo.toStdString();
        if (moveTo == QLatin1String("tier") && moveTierId)
            out["moveTierId"] = *moveTierId;
        if (moveTo == QLatin1String("source") && moveSourceId)
            out["moveSourceId"] = *moveSourceId;
        if (moveTo == QLatin1String("folder"))
            out["moveFolder"] = moveFolder.trimmed().toStdString();
        if (!keepFolders)
            out["keepFolders"] = false;
    }
    if (!audioPresetId.isEmpty())
        out["audioPresetId"] = audioPresetId.toStdString();
    if (!skipIfNotVideo)
        out["skipIfNotVideo"] = false;
    return out;
}

// The built-in profiles come first, then the custom ones in id order, so the list does not depend
// on the order the database returns. Rows marked built-in are skipped because those profiles are
// already in the list. The shared pointer is held by the coroutine, which keeps the database alive
// across the wait.
QCoro::Task<QList<TranscodeProfile>> transcodeStepProfiles(std::shared_ptr<db::AppDatabase> database)
{
    QList<TranscodeProfile> out = builtInTranscodeProfiles();
    QList<db::TranscodeProfileRow> rows = co_await database->customTranscodeProfiles();
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    for (const db::TranscodeProfileRow& r : rows)
        if (!r.isBuiltIn)
            out.push_back(TranscodeProfile::fromRow(r));
    co_return out;
}

TranscodeStepEditor::TranscodeStepEditor(const Json& settings, TranscodeStepLoads loads)
    : m_choices(TranscodeStepChoices::fromSettings(settings)), m_loads(std::move(loads))
{}

// Coroutines still waiting hold their own reference to this flag. Clearing it tells them, when
// they resume, that `this` must not be used.
TranscodeStepEditor::~TranscodeStepEditor()
{
    *m_alive = false;
}

QWidget* TranscodeStepEditor::fields()
{
    if (!m_fields)
        build();
    return m_fields;
}

// Flattens the settings into a variant map with booleans, whole numbers and strings. Values of
// other types are left out, so a new kind of setting needs its own branch here.
QVariantMap TranscodeStepEditor::save()
{
    QVariantMap out;
    const Json s = settings();
    for (auto it = s.begin(); it != s.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (it->is_boolean())
            out.insert(key, it->get<bool>());
        else if (it->is_number_integer())
            out.insert(key, it->get<qint64>());
        else if (it->is_string())
            out.insert(key, QString::fromStdString(it->get<std::string>()));
    }
    return out;
}

// Needs the controls to exist, as build() creates m_after. A value that is not in kAfterValues
// gives a null pointer.
QRadioButton* TranscodeStepEditor::originalOption(const QString& value) const
{
    for (int i = 0; i < 4; ++i)
        if (value == QLatin1String(kAfterValues[i]))
            return qobject_cast<QRadioButton*>(m_after->button(i));
    return nullptr;
}

// Creates the controls once, connects them, and ends with a refresh() that fills them in. Texts
// are set before the connections are made, so they do not report a change.
void TranscodeStepEditor::build()
{
    m_fields = new QWidget;
    auto* col = new QVBoxLayout(m_fields);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(
        note(QStringLiteral("Runs FFmpeg with one of your transcode profiles, then does what you pick below "
                            "with the original file.")));
    m_profile = new QComboBox;
    m_profile->setPlaceholderText(QStringLiteral("Pick a transcode profile…"));
    col->addWidget(row(QStringLiteral("Profile"), m_profile));
    m_hidden = note(QString());
    col->addWidget(m_hidden);
    m_cpuNote = note(QString());
    col->addWidget(m_cpuNote);

    auto* heading = new QLabel(QStringLiteral("After transcoding, the original file…"));
    QFont bold = heading->font();
    bold.setWeight(QFont::DemiBold);
    heading->setFont(bold);
    col->addWidget(heading);
    m_after = new QButtonGroup(m_fields);
    const QString titles[] = {QStringLiteral("Is kept in an _originals folder next to the new file"),
                              QStringLiteral("Stays in the library as a second version"),
                              QStringLiteral("Is moved to another place"), QStringLiteral("Is moved to the PEL trash")};
    const QString explanations[] = {
        QStringLiteral("Listed under Cleanup → Preserved originals, where you can delete it, or have it deleted after "
                       "the days set in Settings → Storage & Backups."),
        QStringLiteral("The new file is added beside it, with a version tag in its name."),
        QStringLiteral("A storage tier, a remote storage or a folder of your own."), QString()};
    for (int i = 0; i < 4; ++i) {
        auto* option = new QRadioButton(titles[i]);
        m_after->addButton(option, i);
        col->addWidget(option);
        QLabel* explanation = note(explanations[i]);
        explanation->setContentsMargins(24, 0, 0, 4);
        col->addWidget(explanation);
        // The trash explanation starts empty because its wording depends on the trash setting and
        // the retention days; refresh() fills it in.
        if (i == 3)
            m_trashText = explanation;
        if (i == 1) {
            m_versionTag = new QLineEdit;
            m_versionTag->setPlaceholderText(QStringLiteral("e.g. HEVC, SDR, 720p"));
            m_versionTag->setText(m_choices.versionTag);
            m_versionRow = row(QStringLiteral("Version tag"), m_versionTag);
            m_versionRow->setContentsMargins(24, 0, 0, 4);
            col->addWidget(m_versionRow);
        }
        if (i == 2) {
            m_moveBlock = new QWidget;
            m_moveBlock->setContentsMargins(24, 0, 0, 4);
            auto* move = new QVBoxLayout(m_moveBlock);
            move->setContentsMargins(0, 0, 0, 0);
            m_moveTo = new QComboBox;
            m_moveTo->addItem(QStringLiteral("A storage tier"), QStringLiteral("tier"));
            m_moveTo->addItem(QStringLiteral("A remote storage"), QStringLiteral("source"));
            m_moveTo->addItem(QStringLiteral("A folder"), QStringLiteral("folder"));
            move->addWidget(row(QStringLiteral("Move it to"), m_moveTo));
            m_tierNote =
                note(QStringLiteral("No storage tier set up yet. Shrink & Convert can add one when you "
                                    "choose where its originals go; or pick a folder here instead."));
            move->addWidget(m_tierNote);
            m_tier = new QComboBox;
            m_tier->setPlaceholderText(QStringLiteral("Pick a storage tier…"));
            m_tierRow = row(QStringLiteral("Storage tier"), m_tier);
            move->addWidget(m_tierRow);
            m_sourceNote =
                note(QStringLiteral("No remote storage set up yet. Shrink & Convert can add one when you "
                                    "choose where its originals go; or pick a folder here instead."));
            move->addWidget(m_sourceNote);
            m_source = new QComboBox;
            m_source->setPlaceholderText(QStringLiteral("Pick a remote storage…"));
            m_sourceRow = row(QStringLiteral("Remote storage"), m_source);
            move->addWidget(m_sourceRow);
            m_folder = new QLineEdit;
            m_folder->setPlaceholderText(QStringLiteral("Pick a folder…"));
            m_folder->setText(m_choices.moveFolder);
            // Without a folder chooser there is no button, and the path can still be typed.
            QPushButton* browseButton = nullptr;
            if (m_loads.chooseFolder)
                browseButton = new KitButton(QStringLiteral("Browse…"));
            m_folderRow = row(QStringLiteral("Folder"), m_folder, browseButton);
            move->addWidget(m_folderRow);
            m_keepFolders = new QCheckBox(QStringLiteral("Keep show and season folders"));
            move->addWidget(m_keepFolders);
            col->addWidget(m_moveBlock);
            if (browseButton)
                QObject::connect(browseButton, &QPushButton::clicked, m_fields, [this] { browse(); });
        }
    }
    m_audio = new QComboBox;
    m_audio->addItem(QStringLiteral("The profile's own audio"), QString());
    // The entry carries the saved spelling of the preset when there is one, so picking it again
    // does not rewrite the id. "speech_boost" is used when nothing was saved.
    m_audio->addItem(QStringLiteral("Speech Boost: clearer dialogue"),
                     m_choices.audioPresetId.isEmpty() ? QStringLiteral("speech_boost") : m_choices.audioPresetId);
    col->addWidget(row(QStringLiteral("Audio"), m_audio));
    m_skip = new QCheckBox(QStringLiteral("Skip files that aren't video"));
    col->addWidget(m_skip);
    col->addStretch(1);

    // refresh() sets the check boxes, and that emits toggled like a click does. The flag stops
    // those signals from starting another refresh inside the running one.
    const auto changed = [this] {
        if (!m_refreshing)
            refresh();
    };
    // activated and idClicked fire on user action alone, so refilling the boxes in refresh()
    // cannot overwrite a stored id. textChanged and toggled also fire on changes made by code.
    // With m_fields as context, the connections end with the widget.
    QObject::connect(m_profile, &QComboBox::activated, m_fields, [this, changed](int i) {
        m_choices.profileId = m_profile->itemData(i).toLongLong();
        changed();
    });
    QObject::connect(m_after, &QButtonGroup::idClicked, m_fields, [this, changed](int id) {
        m_choices.originalAfter = QString::fromLatin1(kAfterValues[id]);
        changed();
    });
    QObject::connect(m_versionTag, &QLineEdit::textChanged, m_fields, [this, changed](const QString& t) {
        m_choices.versionTag = t;
        changed();
    });
    QObject::connect(m_moveTo, &QComboBox::activated, m_fields, [this, changed](int i) {
        m_choices.moveTo = m_moveTo->itemData(i).toString();
        changed();
    });
    QObject::connect(m_tier, &QComboBox::activated, m_fields, [this, changed](int i) {
        m_choices.moveTierId = m_tier->itemData(i).toLongLong();
        changed();
    });
    QObject::connect(m_source, &QComboBox::activated, m_fields, [this, changed](int i) {
        m_choices.moveSourceId = m_source->itemData(i).toLongLong();
        changed();
    });
    QObject::connect(m_folder, &QLineEdit::textChanged, m_fields, [this, changed](const QString& t) {
        m_choices.moveFolder = t;
        changed();
    });
    QObject::connect(m_keepFolders, &QCheckBox::toggled, m_fields, [this, changed](bool on) {
        m_choices.keepFolders = on;
        changed();
    });
    QObject::connect(m_audio, &QComboBox::activated, m_fields, [this, changed](int i) {
        m_choices.audioPresetId = m_audio->itemData(i).toString();
        changed();
    });
    QObject::connect(m_skip, &QCheckBox::toggled, m_fields, [this, changed](bool on) {
        m_choices.skipIfNotVideo = on;
        changed();
    });
    refresh();
}

// Leaves out profiles whose target codec this machine cannot encode and counts them for the note.
// Until the capabilities are known everything is offered, and a profile without a target codec is
// offered regardless.
QList<TranscodeProfile> TranscodeStepEditor::offered(int* hidden) const
{
    QList<TranscodeProfile> out;
    int n = 0;
    for (const TranscodeProfile& p : m_profiles) {
        if (m_capabilities && p.targetVideoCodec && !m_capabilities->canEncode(*p.targetVideoCodec)) {
            ++n;
            continue;
        }
        out.push_back(p);
    }
    if (hidden)
        *hidden = n;
    return out;
}

// Safe to call before the controls exist: the chosen profile is still checked and onChanged still
// runs. The text fields are not written here, so the cursor stays put while the user types.
void TranscodeStepEditor::refresh()
{
    int hidden = 0;
    const QList<TranscodeProfile> profiles = offered(&hidden);
    const auto chosen = std::find_if(profiles.begin(), profiles.end(),
                                     [&](const TranscodeProfile& p) { return p.id == m_choices.profileId; });
    // A chosen profile that is no longer offered is dropped, which makes the choices incomplete
    // until another is picked. An empty list means the profiles have not arrived yet, so a saved
    // id is kept until there is something to check it against.
    if (!m_profiles.isEmpty() && chosen == profiles.end())
        m_choices.profileId.reset();
    if (m_fields) {
        m_refreshing = true;
        m_profile->clear();
        for (const TranscodeProfile& p : profiles) {
            if (m_choices.profileId == p.id)
                m_profile->setCurrentIndex(-1);
            m_profile->addItem(p.name + (p.isBuiltIn ? QStringLiteral(" (built-in)") : QString()), p.id);
        }
        m_profile->setCurrentIndex(m_choices.profileId ? m_profile->findData(*m_choices.profileId) : -1);
        m_hidden->setText(hiddenProfilesNote(hidden));
        m_hidden->setVisible(hidden > 0);
        QString cpu;
        // The processor note appears once the capabilities are known and the profile either does
        // not use the GPU or has no GPU encoder for its codec.
        if (m_capabilities && chosen != profiles.end()) {
            const QString codec = chosen->targetVideoCodec.value_or(QString());
            if (!chosen->useGpuAcceleration || !m_capabilities->pickEncoder(codec))
                cpu = processorEncodingNote(codec);
        }
        m_cpuNote->setText(cpu);
        m_cpuNote->setVisible(!cpu.isEmpty());
        for (int i = 0; i < 4; ++i)
            if (m_choices.originalAfter == QLatin1String(kAfterValues[i]))
                m_after->button(i)->setChecked(true);
        const AppPalette& palette = KitTheme::current().palette();
        const QString lock = QStringLiteral(
            " Saving a pipeline that does this asks for your PIN or password when one "
            "is set.");
        m_trashText->setText(
            m_trashOn
                ? QStringLiteral("Kept there for %1 days. Put it back from Cleanup → Trash, or with Undo in Track "
                                 "Record.")
                          .arg(m_retentionDays) +
                      lock
                : QStringLiteral("The trash is turned off in Settings → Storage & Backups, so the original is "
                                 "deleted for good.") +
                      lock);
        // The warning colour needs both conditions: the trash is off and "trash" is the chosen
        // option, as only then would saving lead to originals being deleted for good.
        const bool danger = !m_trashOn && m_choices.originalAfter == QLatin1String("trash");
        m_trashText->setStyleSheet(
            QStringLiteral("color: %1;").arg(inkName(danger ? palette.errorForeground() : palette.mutedTextColor())));
        const bool version = m_choices.originalAfter == QLatin1String("version");
        const bool move = m_choices.originalAfter == QLatin1String("move");
        m_versionRow->setVisible(version);
        m_moveBlock->setVisible(move);
        m_moveTo->setCurrentIndex(m_moveTo->findData(m_choices.moveTo));
        const bool tier = m_choices.moveTo == QLatin1String("tier");
        const bool source = m_choices.moveTo == QLatin1String("source");
        // With nothing set up, a note takes the place of the box. If tiers arrive later through
        // setPlaces(), the next refresh swaps them.
        m_tierNote->setVisible(tier && m_tiers.isEmpty());
        m_tierRow->setVisible(tier && !m_tiers.isEmpty());
        m_sourceNote->setVisible(source && m_sources.isEmpty());
        m_sourceRow->setVisible(source && !m_sources.isEmpty());
        m_folderRow->setVisible(m_choices.moveTo == QLatin1String("folder"));
        fillPlaces(m_tier, m_tiers, m_choices.moveTierId);
        fillPlaces(m_source, m_sources, m_choices.moveSourceId);
        m_keepFolders->setChecked(m_choices.keepFolders);
        m_audio->setCurrentIndex(m_choices.audioPresetId.isEmpty() ? 0 : 1);
        m_skip->setChecked(m_choices.skipIfNotVideo);
        m_refreshing = false;
    }
    // Runs after every refresh, including those from the setters and from the first fields() call,
    // not just after a user's change.
    if (onChanged)
        onChanged();
}

void TranscodeStepEditor::setProfiles(QList<TranscodeProfile> profiles)
{
    m_profiles = std::move(profiles);
    refresh();
}

void TranscodeStepEditor::setPlaces(QList<TranscodePlace> tiers, QList<TranscodePlace> sources, bool trashOn,
                                    qint64 retentionDays)
{
    m_tiers = std::move(tiers);
    m_sources = std::move(sources);
    m_trashOn = trashOn;
    m_retentionDays = retentionDays;
    refresh();
}

void TranscodeStepEditor::setCapabilities(GpuCapabilities capabilities)
{
    m_capabilities = std::move(capabilities);
    refresh();
}

// The place loads start only when all three functions are given, because their results are applied
// together. Profiles are not loaded here; they come in through setProfiles(). The tasks are not
// awaited, so each one handles its own errors.
void TranscodeStepEditor::startLoads()
{
    if (m_loads.tiers && m_loads.sources && m_loads.trash)
        loadPlaces();
    if (m_loads.capabilities)
        loadCapabilities();
}

// The flag and the load functions are copied into the coroutine, since the members go away with
// the editor. Results are applied after the last wait, so if one load fails the editor keeps all
// its earlier places and trash settings, and the failure is logged.
QCoro::Task<> TranscodeStepEditor::loadPlaces()
{
    const std::shared_ptr<bool> alive = m_alive;
    const TranscodeStepLoads loads = m_loads;
    try {
        QList<TranscodePlace> tiers = co_await loads.tiers();
        if (!*alive)
            co_return;
        QList<TranscodePlace> sources = co_await loads.sources();
        if (!*alive)
            co_return;
        const std::pair<bool, qint64> trash = co_await loads.trash();
        if (!*alive)
            co_return;
        setPlaces(std::move(tiers), std::move(sources), trash.first, trash.second);
    } catch (...) {
        logLine(QStringLiteral("TranscodeStepEditor"),
                QStringLiteral("could not read the storage places: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> TranscodeStepEditor::loadCapabilities()
{
    const std::shared_ptr<bool> alive = m_alive;
    const TranscodeStepLoads loads = m_loads;
    try {
        GpuCapabilities capabilities = co_await loads.capabilities();
        // Applying the result can hide profiles and clear the chosen one, as setCapabilities()
        // refreshes.
        if (*alive)
            setCapabilities(std::move(capabilities));
    } catch (...) {
        logLine(QStringLiteral("TranscodeStepEditor"),
                QStringLiteral("could not read the encoders: ") + errorText(std::current_exception()));
    }
}

// The chooser is copied so that it outlives the editor during the wait. A cancelled choice leaves
// the folder as it was.
QCoro::Task<> TranscodeStepEditor::browse()
{
    const std::shared_ptr<bool> alive = m_alive;
    const auto choose = m_loads.chooseFolder;
    const std::optional<QString> picked = co_await choose(m_fields, QStringLiteral("Choose where originals go"));
    if (!*alive || !picked || !m_fields)
        co_return;
    // Setting the text fires textChanged, and that handler stores the path and refreshes, so
    // m_choices needs no separate update.
    m_folder->setText(*picked);
}

}  // namespace pel
