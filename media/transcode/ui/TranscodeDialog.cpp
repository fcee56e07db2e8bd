// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ui/TranscodeDialog.h"

#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "database/access/AppDatabase.h"
#include "media/transcode/TranscodeQueueService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

namespace transcode_dialog {

// Runs the dialog where a user picks a conversion profile, an output mode and what happens to the
// original, plus two small dialogs that collect a new storage tier or remote source. The controls
// themselves hold the working state: changes to the profile or a radio group run refresh(), and
// choice() turns that state into the result. Boxes match their lists by position, so a list and
// its box must be filled together. Entries added from inside the dialog are saved, read back from
// the database and used to rebuild the storage rows, with a check after each wait that the dialog
// still exists.
QLabel* noteLabel(const QString& text, QWidget* parent, const char* name)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setObjectName(QLatin1String(name));
    // Changes a copy of the palette and sets it on this label alone, so a caller can recolour its
    // note afterwards, as the delete warning does.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, pal.color(QPalette::PlaceholderText));
    label->setPalette(pal);
    return label;
}

}  // namespace transcode_dialog

using namespace transcode_dialog;

// Builds every control first, then sets the starting profile, then connects the signals, and calls
// refresh() last. refresh() reads nearly all the members created here, so a signal connected
// earlier could reach a pointer that is not set yet.
TranscodeDialog::TranscodeDialog(TranscodeDialogInputs inputs, QWidget* parent)
    : ContentDialog(QStringLiteral("Shrink & Convert"), parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("transcode-dialog"));
    // Row i of the profile box stands for m_offered[i]; choice() relies on this, so the list must
    // not be reordered or filtered after the box is filled.
    m_offered = convertibleProfiles(m_inputs.all, m_inputs.capabilities);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new KitLabel(m_inputs.estimate.fileName, KitLabel::Role::Primary, 11, body));
    layout->addWidget(noteLabel(m_inputs.estimate.recommendation, body, "transcode-recommendation"));

    layout->addWidget(new KitLabel(QStringLiteral("Profile:"), KitLabel::Role::Secondary, 10, body));
    m_profile = new ComboBox(body);
    m_profile->setObjectName(QStringLiteral("transcode-profile"));
    m_profile->setPlaceholderText(QStringLiteral("Select a profile..."));
    for (const TranscodeProfile& p : m_offered)
        m_profile->addItem(profileOptionLabel(p, m_inputs.capabilities));
    layout->addWidget(m_profile);
    if (hiddenCount() > 0)
        layout->addWidget(noteLabel(hiddenProfilesNote(hiddenCount()), body, "transcode-hidden-note"));
    // This label and the encoder line start empty; refresh() fills them for the selected profile
    // and hides them when there is nothing to say.
    m_codecHint = noteLabel(QString(), body, "transcode-codec-hint");
    layout->addWidget(m_codecHint);
    m_encoderLine = noteLabel(QString(), body, "transcode-encoder-line");
    layout->addWidget(m_encoderLine);

    layout->addWidget(new KitLabel(QStringLiteral("Output mode:"), KitLabel::Role::Secondary, 10, body));
    // The button ids are the enum values, which lets checkedId() be cast straight back to the mode
    // in choice() and refresh().
    m_mode = new QButtonGroup(this);
    auto* replace = new QRadioButton(QStringLiteral("Replace original"), body);
    auto* version = new QRadioButton(QStringLiteral("Keep both (new version)"), body);
    m_mode->addButton(replace, int(TranscodeOutputMode::replaceOriginal));
    m_mode->addButton(version, int(TranscodeOutputMode::spawnVersion));
    // One button is checked from the start, and an exclusive group keeps one checked, so
    // checkedId() does not return -1 here.
    replace->setChecked(true);
    auto* modes = new QHBoxLayout;
    modes->addWidget(replace);
    modes->addWidget(version);
    modes->addStretch(1);
    layout->addLayout(modes);
    m_tag = new TextBox(QStringLiteral("Version tag (e.g. HEVC, SDR, 720p)"), body);
    m_tag->setObjectName(QStringLiteral("transcode-version-tag"));
    layout->addWidget(m_tag);

    // The whole original-file section sits in one widget so that refresh() can hide it with a
    // single call when both files are kept.
    m_originals = new QWidget(body);
    auto* originals = new QVBoxLayout(m_originals);
    originals->setContentsMargins(0, 0, 0, 0);
    originals->addWidget(new KitLabel(QStringLiteral("Original file:"), KitLabel::Role::Secondary, 10, m_originals));
    // Same scheme as the mode group: each id is an OriginalRetention value, and keepLocal is
    // checked in the loop below as the default.
    m_retention = new QButtonGroup(this);
    const std::pair<const char*, OriginalRetention> choices[] = {
        {"Keep in _originals/ folder", OriginalRetention::keepLocal},
        {"Move to storage tier", OriginalRetention::moveToTier},
        {"Move to remote storage", OriginalRetention::moveToSource},
        {"Move to custom folder", OriginalRetention::moveToCustomPath},
        {"Delete original (not recommended)", OriginalRetention::delete_},
    };
    for (const auto& [text, retention] : choices) {
        auto* button = new QRadioButton(QString::fromUtf8(text), m_originals);
        m_retention->addButton(button, int(retention));
        originals->addWidget(button);
        if (retention == OriginalRetention::keepLocal)
            button->setChecked(true);
    }
    // The tier and source rows are lasting containers; their contents are thrown away and rebuilt
    // by fillStorageRows(), while the containers keep their place in the section.
    m_tierRow = new QWidget(m_originals);
    auto* tierRow = new QVBoxLayout(m_tierRow);
    tierRow->setContentsMargins(0, 0, 0, 0);
    originals->addWidget(m_tierRow);
    m_sourceRow = new QWidget(m_originals);
    auto* sourceRow = new QVBoxLayout(m_sourceRow);
    sourceRow->setContentsMargins(0, 0, 0, 0);
    originals->addWidget(m_sourceRow);
    // Needs both rows and their layouts to exist already, since it clears and fills the two
    // together.
    fillStorageRows();
    m_folder = new TextBox(QStringLiteral("/path/to/originals"), m_originals);
    m_folder->setObjectName(QStringLiteral("transcode-custom-folder"));
    originals->addWidget(m_folder);
    m_structure = new QCheckBox(QStringLiteral("Preserve folder structure"), m_originals);
    m_structure->setChecked(true);
    originals->addWidget(m_structure);
    m_deleteWarning = noteLabel(QStringLiteral("Warning: The original file will be permanently deleted after "
                                               "transcoding."),
                                m_originals, "transcode-delete-warning");
    // One line: a wrapped label inside the nested section is given one line's height.
    m_deleteWarning->setWordWrap(false);
    // Replaces the muted note colour set by noteLabel() with the theme's error colour.
    QPalette warning = m_deleteWarning->palette();
    warning.setColor(QPalette::WindowText, toQColor(KitTheme::of(this).errorForeground()));
    m_deleteWarning->setPalette(warning);
    originals->addWidget(m_deleteWarning);
    layout->addWidget(m_originals);
    // Room the choices leave (Keep both hides the original-file section) goes
    // below them, not between them.
    layout->addStretch(1);

    setContent(body);
    setPrimaryButtonText(QStringLiteral("Start transcode"));
    setCloseButtonText(QStringLiteral("Cancel"));
    // The preselected value is a position in m_offered, hence also a row of the box. With no value
    // the index becomes -1, which shows the placeholder and leaves the primary button disabled.
    if (const std::optional<qsizetype> start =
            preselectedProfile(m_offered, m_inputs.lastUsedProfileId, m_inputs.estimate.recommendedProfileId))
        m_profile->setCurrentIndex(int(*start));
    else
        m_profile->setCurrentIndex(-1);
    connect(m_profile, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    // idToggled fires for the button switched off as well as the one switched on, so one click can
    // run refresh() twice. That works because refresh() recomputes everything from the current
    // controls and keeps no running state.
    connect(m_mode, &QButtonGroup::idToggled, this, [this] { refresh(); });
    connect(m_retention, &QButtonGroup::idToggled, this, [this] { refresh(); });
    refresh();
}

// Rebuilds both storage rows from m_inputs. It serves the constructor and also
// refreshStorageChoices(), so it must cope with rows that already have contents. Any tier or
// source selected before is cleared by the rebuild.
void TranscodeDialog::fillStorageRows()
{
    // takeAt() hands over the layout item but does not delete the widget it holds, so both are
    // deleted here. Without the widget delete, old boxes and buttons would remain as children of
    // the row.
    for (QWidget* row : {m_tierRow, m_sourceRow})
        while (QLayoutItem* item = row->layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    // The old boxes have just been deleted. Null also marks an empty list, where a note is shown
    // instead of a box, and choice() tests for it.
    m_tier = nullptr;
    m_source = nullptr;
    auto* tierRow = static_cast<QVBoxLayout*>(m_tierRow->layout());
    if (m_inputs.tiers.isEmpty()) {
        tierRow->addWidget(noteLabel(QStringLiteral("No storage tiers configured yet."), m_tierRow, "no-tiers"));
    } else {
        m_tier = new ComboBox(m_tierRow);
        m_tier->setObjectName(QStringLiteral("transcode-tier"));
        m_tier->setPlaceholderText(QStringLiteral("Select storage tier…"));
        for (const db::StorageTier& t : m_inputs.tiers)
            m_tier->addItem(QStringLiteral("%1 (%2)").arg(t.name, t.mountPath));
        // No tier is chosen on the user's behalf: at index -1 choice() writes no storageTierId.
        m_tier->setCurrentIndex(-1);
        tierRow->addWidget(m_tier);
    }
    auto* sourceRow = static_cast<QVBoxLayout*>(m_sourceRow->layout());
    if (m_inputs.sources.isEmpty()) {
        sourceRow->addWidget(noteLabel(QStringLiteral("No remote sources configured yet."), m_sourceRow, "no-sources"));
    } else {
        m_source = new ComboBox(m_sourceRow);
        m_source->setObjectName(QStringLiteral("transcode-source"));
        m_source->setPlaceholderText(QStringLiteral("Select remote source…"));
        for (const db::StorageSourceConfig& src : m_inputs.sources)
            m_source->addItem(QStringLiteral("%1 (%2)").arg(src.name, src.sourceType));
        m_source->setCurrentIndex(-1);
        sourceRow->addWidget(m_source);
    }
    // Adding an entry needs somewhere to save it, so the two add buttons exist only when a
    // database was supplied.
    if (m_inputs.database) {
        auto* addTier = new KitButton(QStringLiteral("Add new storage tier…"), KitButton::Kind::Standard, m_tierRow);
        addTier->setObjectName(QStringLiteral("transcode-add-tier"));
        // A clicked handler cannot await, so the task is handed to QCoro::connect with this dialog
        // as context and nothing to do on completion; the prompt refreshes the rows itself.
        connect(addTier, &QPushButton::clicked, this, [this] { QCoro::connect(promptAddStorageTier(), this, [] {}); });
        tierRow->addWidget(addTier, 0, Qt::AlignLeft);
        auto* addSource =
            new KitButton(QStringLiteral("Add new remote source…"), KitButton::Kind::Standard, m_sourceRow);
        addSource->setObjectName(QStringLiteral("transcode-add-source"));
        connect(addSource, &QPushButton::clicked, this,
                [this] { QCoro::connect(promptAddRemoteSource(), this, [] {}); });
        sourceRow->addWidget(addSource, 0, Qt::AlignLeft);
    }
}

// Reloads tiers and sources, then rebuilds the rows. Without a database it leaves the current
// lists alone.
QCoro::Task<> TranscodeDialog::refreshStorageChoices()
{
    if (!m_inputs.database)
        co_return;
    QPointer<TranscodeDialog> self(this);
    // The pointer is copied to a local because the dialog may be destroyed during the first query;
    // reading m_inputs for the second would then touch a dead object.
    db::AppDatabase* database = m_inputs.database;
    QList<db::StorageTier> tiers = co_await database->allStorageTiers();
    QList<db::StorageSourceConfig> sources = co_await database->allStorageSourceConfigs();
    if (!self)
        co_return;
    // No wait lies between replacing the lists and refilling the boxes, so no event can call
    // choice() while a box row points into a different list.
    m_inputs.tiers = std::move(tiers);
    m_inputs.sources = std::move(sources);
    fillStorageRows();
    // The new rows may differ in height and have lost their selection, so visibility and window
    // height are worked out again.
    refresh();
}

// Asks for a tier, saves it, then reloads the rows. Cancelling ends it before anything is saved.
QCoro::Task<> TranscodeDialog::promptAddStorageTier()
{
    QPointer<TranscodeDialog> self(this);
    ScopedDialog<AddStorageTierDialog> ask(new AddStorageTierDialog(this));
    const ContentDialog::Result result = co_await askAwaited(ask.get());
    // The wait may outlast either dialog: the prompt is a child of this one, and Qt deletes
    // children with their parent. self is tested before m_inputs because reading the member needs
    // a living dialog.
    if (result != ContentDialog::Result::Primary || !self || !ask.get() || !m_inputs.database)
        co_return;
    const QString name = ask->name();
    const QString mount = ask->mountPath();
    const QString type = ask->tierType();
    co_await saveNewStorageTier(*m_inputs.database, m_inputs.guard, name, mount, type);
    // Saving is another wait, so self is tested again. If the dialog has gone by then, the reload
    // is skipped.
    if (self)
        co_await self->refreshStorageChoices();
}

// Follows the same steps as promptAddStorageTier(), with an optional connection string added.
QCoro::Task<> TranscodeDialog::promptAddRemoteSource()
{
    QPointer<TranscodeDialog> self(this);
    ScopedDialog<AddRemoteSourceDialog> ask(new AddRemoteSourceDialog(this));
    const ContentDialog::Result result = co_await askAwaited(ask.get());
    if (result != ContentDialog::Result::Primary || !self || !ask.get() || !m_inputs.database)
        co_return;
    // The fields are copied to locals before the save begins, so the values passed on are those
    // present when the prompt was accepted.
    const QString name = ask->name();
    const QString mount = ask->mountPath();
    const QString type = ask->sourceType();
    const std::optional<QString> connection = ask->connectionString();
    co_await saveNewStorageSource(*m_inputs.database, name, mount, type, connection);
    if (self)
        co_await self->refreshStorageChoices();
}

namespace transcode_dialog {

// Two labelled boxes that must hold text before the primary button works.
QLineEdit* addField(QVBoxLayout* layout, const QString& label, const QString& placeholder, const char* name,
                    QWidget* parent)
{
    layout->addWidget(new KitLabel(label, KitLabel::Role::Secondary, 10, parent));
    auto* box = new TextBox(placeholder, parent);
    box->setObjectName(QLatin1String(name));
    layout->addWidget(box);
    return box;
}

// Adds a caption and a box whose rows show a readable name but carry a key as item data. For
// example, the pair "hdd" and "HDD" displays HDD, while currentData() returns "hdd". The start
// argument is a key, not a shown name.
ComboBox* addKinds(QVBoxLayout* layout, const QString& label, const QList<std::pair<QString, QString>>& kinds,
                   const QString& start, const char* name, QWidget* parent)
{
    layout->addWidget(new KitLabel(label, KitLabel::Role::Secondary, 10, parent));
    auto* box = new ComboBox(parent);
    box->setObjectName(QLatin1String(name));
    for (const auto& [key, shown] : kinds)
        box->addItem(shown, key);
    // findData() returns -1 for a key not in kinds, which would leave the box with no selection;
    // start therefore has to be one of the keys.
    box->setCurrentIndex(box->findData(start));
    layout->addWidget(box);
    return box;
}

}  // namespace transcode_dialog

// Collects a name, a mount path and a tier type. It saves nothing itself; promptAddStorageTier()
// reads the accessors after the dialog is accepted.
AddStorageTierDialog::AddStorageTierDialog(QWidget* parent) : ContentDialog(QStringLiteral("Add storage tier"), parent)
{
    setObjectName(QStringLiteral("add-storage-tier"));
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    m_name = addField(layout, QStringLiteral("Name:"), QStringLiteral("e.g. Fast SSD, Archive HDD"), "tier-name", body);
    m_mount = addField(layout, QStringLiteral("Mount path:"), QStringLiteral("/mnt/ssd or D:\\FastDrive"), "tier-mount",
                       body);
    m_type = addKinds(layout, QStringLiteral("Tier type:"),
                      {{QStringLiteral("ssd"), QStringLiteral("SSD")},
                       {QStringLiteral("hdd"), QStringLiteral("HDD")},
                       {QStringLiteral("network"), QStringLiteral("Network")},
                       {QStringLiteral("jfs"), QStringLiteral("JuiceFS")}},
                      QStringLiteral("hdd"), "tier-type", body);
    setContent(body);
    setPrimaryButtonText(QStringLiteral("Add tier"));
    setCloseButtonText(QStringLiteral("Cancel"));
    // Reads the fields through the accessors, so m_name and m_mount must both be set before its
    // first call. The type is not checked because a row is selected from the start.
    const auto follow = [this] { setPrimaryEnabled(!name().isEmpty() && !mountPath().isEmpty()); };
    connect(m_name, &QLineEdit::textChanged, this, follow);
    connect(m_mount, &QLineEdit::textChanged, this, follow);
    // textChanged does not fire for boxes that are merely created empty, so this first call is
    // what disables the button at the start.
    follow();
}

QString AddStorageTierDialog::name() const
{
    return m_name->text();
}

QString AddStorageTierDialog::mountPath() const
{
    return m_mount->text();
}

// Returns the stored key, such as "ssd", not the text shown in the box.
QString AddStorageTierDialog::tierType() const
{
    return m_type->currentData().toString();
}

// Works like the tier dialog, with a further field for a connection string.
AddRemoteSourceDialog::AddRemoteSourceDialog(QWidget* parent)
    : ContentDialog(QStringLiteral("Add remote source"), parent)
{
    setObjectName(QStringLiteral("add-remote-source"));
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    m_name = addField(layout, QStringLiteral("Name:"), QStringLiteral("e.g. NAS Originals, Archive Server"),
                      "source-name", body);
    m_type = addKinds(layout, QStringLiteral("Source type:"),
                      {{QStringLiteral("smb"), QStringLiteral("SMB")},
                       {QStringLiteral("nfs"), QStringLiteral("NFS")},
                       {QStringLiteral("webdav"), QStringLiteral("WebDAV")},
                       {QStringLiteral("jfs"), QStringLiteral("JuiceFS")}},
                      QStringLiteral("smb"), "source-type", body);
    m_mount =
        addField(layout, QStringLiteral("Mount path:"), QStringLiteral("/mnt/nas or Z:\\NAS"), "source-mount", body);
    m_connection = addField(layout, QStringLiteral("Connection string (optional):"),
                            QStringLiteral("UNC path, Redis URL, etc."), "source-connection", body);
    setContent(body);
    setPrimaryButtonText(QStringLiteral("Add source"));
    setCloseButtonText(QStringLiteral("Cancel"));
    // The connection string is left out of this test because it is optional; name and mount path
    // must both hold text.
    const auto follow = [this] { setPrimaryEnabled(!name().isEmpty() && !mountPath().isEmpty()); };
    connect(m_name, &QLineEdit::textChanged, this, follow);
    connect(m_mount, &QLineEdit::textChanged, this, follow);
    follow();
}

QString AddRemoteSourceDialog::name() const
{
    return m_name->text();
}

QString AddRemoteSourceDialog::mountPath() const
{
    return m_mount->text();
}

QString AddRemoteSourceDialog::sourceType() const
{
    return m_type->currentData().toString();
}

// Turns an empty box into nullopt, so callers can tell "not given" from a given value without
// testing for an empty string.
std::optional<QString> AddRemoteSourceDialog::connectionString() const
{
    const QString text = m_connection->text();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Reads the controls into a result, or returns nullopt when no profile is selected. refresh() uses
// it for the hints and the primary button, and ask() uses it for the final answer, so it must stay
// free of side effects. Fields of hidden rows are read too; the mode and retention values tell
// which of them apply.
std::optional<TranscodeDialogChoice> TranscodeDialog::choice() const
{
    const int index = m_profile->currentIndex();
    if (index < 0 || index >= m_offered.size())
        return std::nullopt;
    TranscodeDialogChoice c;
    c.profile = m_offered.at(index);
    c.mode = static_cast<TranscodeOutputMode>(m_mode->checkedId());
    c.versionTag = m_tag->text();
    c.policy.retention = static_cast<OriginalRetention>(m_retention->checkedId());
    // The box row indexes the list it was filled from: with the second tier selected,
    // currentIndex() is 1 and tiers.at(1).id is taken. The null test covers the case of no
    // configured tiers.
    if (m_tier && m_tier->currentIndex() >= 0)
        c.policy.storageTierId = m_inputs.tiers.at(m_tier->currentIndex()).id;
    if (m_source && m_source->currentIndex() >= 0)
        c.policy.storageSourceId = m_inputs.sources.at(m_source->currentIndex()).id;
    // An empty box leaves customFolder at its default instead of storing an empty path.
    if (!m_folder->text().isEmpty())
        c.policy.customFolder = m_folder->text();
    c.policy.keepFolderStructure = m_structure->checkState() != Qt::Unchecked;
    return c;
}

// Goes through the box, so a changed index triggers refresh() just as a user's pick does; -1
// clears the choice.
void TranscodeDialog::chooseProfile(int index)
{
    m_profile->setCurrentIndex(index);
}

// The mode must be one of the two registered in the constructor, because button() returns null for
// an unknown id.
void TranscodeDialog::chooseMode(TranscodeOutputMode mode)
{
    m_mode->button(int(mode))->setChecked(true);
}

// Requires a retention value that has a button in the group, for the same reason as chooseMode().
void TranscodeDialog::chooseRetention(OriginalRetention retention)
{
    m_retention->button(int(retention))->setChecked(true);
}

// Brings hints, visible sections, the primary button and the window height in line with the
// controls. It can be called repeatedly, and has to run after anything that changes the selection
// or rebuilds the storage rows.
void TranscodeDialog::refresh()
{
    const std::optional<TranscodeDialogChoice> c = choice();
    // Empty both when no profile is selected and when the profile names no target codec; either
    // way the two hint lines below are hidden.
    const std::optional<QString> codec = c ? c->profile.targetVideoCodec : std::nullopt;
    const QString hint = codec ? codecHint(*codec) : QString();
    m_codecHint->setText(hint);
    m_codecHint->setVisible(!hint.isEmpty());
    QString encoder;
    const std::optional<GpuCapabilities>& caps = m_inputs.capabilities;
    // The first case is a codec that cannot be encoded at all. The second is one that can, but for
    // which the profile asks for GPU acceleration and pickEncoder() finds nothing. With unknown
    // capabilities neither applies, so no statement about encoders is shown.
    if (codec && caps && !caps->canEncode(*codec))
        encoder = QStringLiteral("⚠ ") + missingEncoderMessage(*codec);
    else if (codec && caps && c->profile.useGpuAcceleration && !caps->pickEncoder(*codec))
        encoder = processorEncodingNote(*codec);
    m_encoderLine->setText(encoder);
    m_encoderLine->setVisible(!encoder.isEmpty());

    const bool replacing = m_mode->checkedId() == int(TranscodeOutputMode::replaceOriginal);
    m_tag->setVisible(!replacing);
    m_originals->setVisible(replacing);
    // The rows inside the original-file section are set even while that section is hidden. Qt
    // remembers the setting, so switching back to Replace shows the right row at once.
    const auto retention = static_cast<OriginalRetention>(m_retention->checkedId());
    m_tierRow->setVisible(retention == OriginalRetention::moveToTier);
    m_sourceRow->setVisible(retention == OriginalRetention::moveToSource);
    m_folder->setVisible(retention == OriginalRetention::moveToCustomPath);
    // Folder structure matters for the three choices that move the original elsewhere; the option
    // is hidden for keeping it locally and for deleting it.
    m_structure->setVisible(retention == OriginalRetention::moveToTier ||
                            retention == OriginalRetention::moveToSource ||
                            retention == OriginalRetention::moveToCustomPath);
    m_deleteWarning->setVisible(retention == OriginalRetention::delete_);
    setPrimaryEnabled(c.has_value());
    // Comes last because it measures the layout, which depends on the texts and visibility set
    // above.
    fitHeight();
}

void TranscodeDialog::showEvent(QShowEvent* event)
{
    ContentDialog::showEvent(event);
    // The width is settled once the window is shown; the height follows it.
    QTimer::singleShot(0, this, [this] { fitHeight(); });
}

// Resizes the window to the height its visible contents need at the current width. It does nothing
// before the dialog is shown, which is why showEvent() schedules a call of its own.
void TranscodeDialog::fitHeight()
{
    // A window keeps its height when sections hide or show; it follows the
    // choices instead, so that the sections neither spread apart nor overlap.
    if (!isVisible() || !layout())
        return;
    // Sections just hidden have not told their layouts yet (that is posted).
    for (QLayout* l : findChildren<QLayout*>())
        l->invalidate();
    layout()->activate();
    // Wrapped labels need more height as the width shrinks, so the height is asked for at the
    // present width. With a minimum of 300, a needed height of 420 gives 420, while 250 gives 300.
    resize(width(), std::max(minimumHeight(), layout()->totalHeightForWidth(width())));
}

// Shows the dialog and waits for the answer. The result is nullopt if the user does not accept, if
// the dialog has gone by the time the wait ends, or if choice() has no profile.
QCoro::Task<std::optional<TranscodeDialogChoice>> TranscodeDialog::ask(QWidget* parent, TranscodeDialogInputs inputs)
{
    ScopedDialog<TranscodeDialog> dialog(new TranscodeDialog(std::move(inputs), parent));
    const ContentDialog::Result result = co_await askAwaited(dialog.get());
    if (result != ContentDialog::Result::Primary || !dialog.get())
        co_return std::nullopt;
    // The selection is read from the live controls, so this has to happen while the dialog still
    // exists.
    const std::optional<TranscodeDialogChoice> picked = dialog->choice();
    co_return picked;
}

}  // namespace pel
