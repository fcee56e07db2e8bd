// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/ui/StorageBackupsPage.h"

#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/TrashSettings.h"
#include "core/settings/VestibraSettings.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/RevealInFileManager.h"
#include "core/ui/RowSelection.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"
#include "core/ui/UiScaleScope.h"
#include "database/services/LibraryBackupService.h"
#include "jobs/cleanup/AppFootprint.h"
#include "jobs/cleanup/SubtitleCleanupSettings.h"
#include "jobs/cleanup/SubtitleCleanupSweeps.h"
#include "jobs/cleanup/TrashService.h"
#include "jobs/duplicates/DuplicateScan.h"
#include "jobs/duplicates/DuplicateSettings.h"
#include "jobs/ui/BackupButtons.h"
#include "jobs/ui/CloudDestinationsSection.h"
#include "jobs/ui/FootprintSection.h"
#include "media/transcode/PreservedRetention.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

namespace {

// Shows and changes the settings for trash, duplicate reviews, scheduled backups and subtitle
// clean-up, and starts backups and subtitle scans by hand. The constructor builds the sections,
// redraw fills their widgets from the stored preferences, and loadRetentions then reveals them. A
// user's change goes the other way: a setter stores it and calls redraw again, so a refused or
// cancelled change falls back to the stored value. While redraw sets widgets, m_drawing keeps
// their signals from being taken for user changes. Setters and scans are coroutines that can
// outlive the page, hence the QPointer tests after their waits.
constexpr auto kTrashEnabled = TrashSettings::enabled;
constexpr auto kTrashDays = TrashSettings::retentionDays;
// Milliseconds of rest after the last slider change before the trash retention is stored.
constexpr int kTrashSaveDelayMs = 400;
constexpr auto kScheduleEnabled = VestibraSettings::backupScheduleEnabled;
constexpr auto kScheduleHours = VestibraSettings::backupScheduleIntervalHours;
// This page only reads the last run and the last problem, to show them; it never stores either.
constexpr TextPreference kLastRun{"backup_schedule_last_run"};
constexpr TextPreference kLastProblem{"backup_schedule_last_problem"};
constexpr BoolPreference kAutoEncrypt{"backup_auto_encrypt"};
constexpr auto kBackupFolder = VestibraSettings::backupFolder;
constexpr auto kBakFiles = SubtitleCleanupSettings::cleanBakFiles;
constexpr auto kBakDays = SubtitleCleanupSettings::bakRetentionDays;
constexpr auto kOrphans = SubtitleCleanupSettings::cleanOrphans;
constexpr auto kLanguages = SubtitleCleanupSettings::retainedLanguages;
constexpr auto kAutoLanguages = SubtitleCleanupSettings::autoLanguages;

// Tries the ISO form with milliseconds, then the one without. Empty or unreadable text gives none,
// which callers treat as "no known time" and not as an error.
std::optional<QDateTime> parseTime(const QString& text)
{
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    return at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
}

// Not a coroutine: the reveal's default options must not sit in a coroutine frame.
QCoro::Task<bool> revealFolder(const std::function<QCoro::Task<bool>(QString)>& reveal, const QString& folder)
{
    // A reveal function from the links takes precedence; without one the desktop's file manager is
    // used.
    return reveal ? reveal(folder) : revealInFileManager(folder);
}

QString minuteText(const QDateTime& at)
{
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QLabel* plain(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    styleLabel(label, 11, TextTone::Primary);
    return label;
}

QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new SettingsHint(text, parent);
    label->setWordWrap(true);
    return label;
}

// The range is set here, before the callers connect their handlers, so the jump of the value from
// 0 to the lower bound does not reach a save handler.
QSlider* daySlider(int from, int to, QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(from, to);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    return slider;
}

// The first number is what gets stored, in hours: weekly is 7 × 24 = 168 and monthly is 30 × 24 =
// 720. A new choice needs its hours here and nothing else, as the box is filled from this list.
const QList<QPair<int, QString>>& intervalChoices()
{
    static const QList<QPair<int, QString>> choices = {{24, QStringLiteral("Daily (24 hours)")},
                                                       {48, QStringLiteral("Every 2 days")},
                                                       {168, QStringLiteral("Weekly (7 days)")},
                                                       {336, QStringLiteral("Every 2 weeks")},
                                                       {720, QStringLiteral("Monthly (30 days)")}};
    return choices;
}

}  // namespace

// Adds a rough age to the time, always rounded down: 59 minutes give "59m ago", 90 give "1h ago"
// and 1500 give "1d ago", since 1500 / 1440 is 1. Text that is not a time is returned as it is, so
// the page still shows what was stored.
QString formatBackupTime(const QString& text, const QDateTime& now)
{
    const std::optional<QDateTime> at = parseTime(text);
    if (!at)
        return text;
    const qint64 minutes = at->secsTo(now) / 60;
    QString age;
    if (minutes < 60)
        age = QStringLiteral("%1m ago").arg(minutes);
    else if (minutes >= 24 * 60)
        age = QStringLiteral("%1d ago").arg(minutes / (24 * 60));
    else
        age = QStringLiteral("%1h ago").arg(minutes / 60);
    return minuteText(*at) + QStringLiteral(" (") + age + QLatin1Char(')');
}

// Gives none when no automatic backup can come, because the schedule is off or has no folder.
// Otherwise the next run is the last run plus the interval: Monday 10:00 with 48 hours gives
// Wednesday 10:00. A missing or unreadable last run, or a next time already reached, counts as
// due.
std::optional<QString> nextAutomaticBackupText(bool enabled, const QString& folder, int intervalHours,
                                               const QString& lastRun, bool backgroundPaused, const QDateTime& now)
{
    if (!enabled || folder.isEmpty())
        return std::nullopt;
    if (const std::optional<QDateTime> last = parseTime(lastRun)) {
        // Widened to 64 bits before the multiplication, so a large stored number of hours does not
        // overflow an int when turned into seconds.
        const QDateTime next = last->addSecs(qint64(intervalHours) * 3600);
        if (next > now)
            return QStringLiteral("Next automatic backup: ") + minuteText(next);
    }
    // A due backup has no fixed time: it waits either for the pause to end or for the next of the
    // 15-minute checks.
    return backgroundPaused ? QStringLiteral("Next automatic backup: when background work is resumed")
                            : QStringLiteral("Next automatic backup: within 15 minutes");
}

// Builds each section once, top to bottom, and then fills them. redraw uses the widgets of the
// trash, review, schedule and subtitle sections without testing them, so these sections must exist
// before it is called.
StorageBackupsPage::StorageBackupsPage(StorageBackupsLinks links, PreferencesAccess& preferences,
                                       db::LibraryBackupService& backups, QWidget* parent)
    : QWidget(parent), m_links(std::move(links)), m_preferences(preferences), m_backups(backups)
{
    setObjectName(QStringLiteral("storageBackupsPage"));
    m_languages = [&] {
        // Held in a named list because both iterators must come from the same object; two separate
        // reads would give iterators into two different lists.
        const QStringList list = kLanguages.stored(m_preferences).value_or(QStringList());
        return QSet<QString>(list.begin(), list.end());
    }();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_ring = new ProgressRing(32, 3, this);
    m_ring->setObjectName(QStringLiteral("storageLoadingRing"));
    outer->addWidget(m_ring, 0, Qt::AlignHCenter | Qt::AlignTop);
    m_sections = new QWidget(this);
    outer->addWidget(m_sections, 1);
    auto* column = new QVBoxLayout(m_sections);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // Without a data folder there is nothing to measure, so neither the service nor its section is
    // made.
    if (!m_links.appDataFolder.isEmpty()) {
        m_footprintService = std::make_unique<AppFootprint>(m_links.appDataFolder);
        m_footprint = new FootprintSection(m_footprintService.get(), m_sections);
        column->addWidget(m_footprint);
    }
    // The section is optional twice over: the link may be unset, and the function may return null.
    if (m_links.makePreservedOriginalsSection)
        if (QWidget* kept = m_links.makePreservedOriginalsSection(m_sections))
            column->addWidget(kept);
    column->addWidget(trashSection());
    column->addWidget(reviewsSection());
    column->addWidget(scheduleSection());
    m_cloud = new CloudDestinationsSection(m_preferences, {m_links.secure, {}, m_links.clock}, m_sections);
    column->addWidget(m_cloud);
    column->addWidget(subtitleSection());
    column->addStretch(1);
    redraw();
    // Hidden before loadRetentions starts. QCoro runs a task at once up to its first wait, so
    // without a loader link the call below finishes on the spot and shows the sections; hiding
    // them afterwards would leave the page blank.
    m_sections->setVisible(false);
    loadRetentions();
}

// Gets the retention of each tool in days, then swaps the loading ring for the sections. The page
// opens even if loading fails; the list of retentions is then empty.
QCoro::Task<> StorageBackupsPage::loadRetentions()
{
    // A copy of the shared flag outlives the page. The destructor sets it to false, so the code
    // after the wait can tell that the members are gone without touching them.
    const std::shared_ptr<bool> alive = m_alive;
    QList<int> days;
    if (m_links.loadToolRetentions) {
        try {
            days = co_await m_links.loadToolRetentions();
        } catch (const std::exception& e) {
            // The fields keep their initial values; the page still opens.
            logLine(QStringLiteral("StorageBackupsPage"), QStringLiteral("retentions: ") + errorText(e));
        }
    } else {
        // Without a loader the periods come straight from the preferences. Hours become whole
        // days, so 720 gives 30, and a tool without a period is marked with -1.
        for (const QString& tool : media::retentionSources()) {
            const media::RetentionPeriod period = media::preservedOriginalsRetentionFor(m_preferences, tool);
            days << (period ? int(period->count() / 24) : -1);
        }
    }
    if (!*alive)
        co_return;
    m_toolRetentions = days;
    m_loading = false;
    m_ring->setVisible(false);
    m_sections->setVisible(true);
}

// Settles what is still pending while the members exist: the delayed trash setting is stored,
// running loads are told that the page is gone, and the footprint section is deleted by hand. Qt
// would delete that child only after the members, the service among them, were destroyed.
StorageBackupsPage::~StorageBackupsPage()
{
    // A change still waiting for its save is kept when the page closes first.
    if (m_trashSave && m_trashSave->isActive())
        kTrashDays.store(m_preferences, qint64(std::clamp(m_trashDays->value(), 7, 90)));
    *m_alive = false;
    // The section reads the service; it goes first.
    delete m_footprint;
}

// The clock link lets the caller supply the time; the ages and the next backup time in redraw are
// all worked out from this one source.
QDateTime StorageBackupsPage::now() const
{
    return m_links.clock ? m_links.clock() : QDateTime::currentDateTime();
}

// The switch stores at once, while the slider stores after a pause. Both handlers ignore changes
// made by redraw.
QWidget* StorageBackupsPage::trashSection()
{
    auto* section = new SettingsSection(QStringLiteral("Trash (deleted files)"), this);
    m_trash =
        new ToggleSwitch(QStringLiteral("Move deleted files to trash instead of deleting them immediately"), section);
    m_trash->setObjectName(QStringLiteral("trashSwitch"));
    connect(m_trash, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_drawing)
            setTrashEnabled(on);
    });
    section->addWidget(m_trash);
    auto* row = new QWidget(section);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(plain(QStringLiteral("Keep trashed files for"), row));
    m_trashDays = daySlider(7, 90, row);
    m_trashDays->setObjectName(QStringLiteral("trashDays"));
    m_trashDaysText = plain(QString(), row);
    // Not held back by m_drawing: the number beside the slider must follow it whoever moves it.
    connect(m_trashDays, &QSlider::valueChanged, this,
            [this](int days) { m_trashDaysText->setText(QStringLiteral("%1d").arg(days)); });
    // Saved a moment after the last change, so keys and the wheel count as much as a drag does.
    m_trashSave = new QTimer(this);
    // Single shot, and start() on a running timer begins the wait anew, so a drag ends in one
    // save. Changes at 0, 300 and 600 ms are stored once, at 1000 ms, with the last value.
    m_trashSave->setSingleShot(true);
    m_trashSave->setInterval(kTrashSaveDelayMs);
    connect(m_trashSave, &QTimer::timeout, this, [this] { setTrashRetentionDays(m_trashDays->value()); });
    connect(m_trashDays, &QSlider::valueChanged, this, [this] {
        if (!m_drawing)
            m_trashSave->start();
    });
    line->addWidget(m_trashDays, 1);
    line->addWidget(m_trashDaysText);
    section->addWidget(row);
    section->addWidget(
        note(QStringLiteral("Deleted files move to a hidden \".pel-trash\" folder inside the same library "
                            "root, so the move is instant even on network drives. After the retention "
                            "window they're permanently removed by the daily cleanup. Restore a file "
                            "any time from Track Record before then."),
             section));
    return section;
}

// Only the frame is built here; redraw writes the count of marked groups and switches the button
// off when there are none.
QWidget* StorageBackupsPage::reviewsSection()
{
    auto* section = new SettingsSection(QStringLiteral("Duplicate reviews"), this);
    m_reviews = plain(QString(), section);
    m_reviews->setWordWrap(true);
    section->addWidget(m_reviews);
    m_resetReviews = new KitButton(QStringLiteral("Reset all"), KitButton::Kind::Standard, section);
    m_resetReviews->setObjectName(QStringLiteral("resetReviews"));
    connect(m_resetReviews, &QPushButton::clicked, this, [this] { clearDuplicateReviews(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_resetReviews);
    buttons->addStretch(1);
    section->body()->addLayout(buttons);
    section->addWidget(note(QStringLiteral("Resets the per-group acknowledgements stored when you clicked \"Mark as "
                                           "intentional\" on a resolution-variant duplicate group. Existing files are "
                                           "untouched — only the hide-from-scan list is cleared."),
                            section));
    return section;
}

// Lays out the switch, the interval, the status lines, the folder and the encryption switch. The
// labels start empty, as redraw supplies their texts and decides which of them are visible.
QWidget* StorageBackupsPage::scheduleSection()
{
    auto* section = new SettingsSection(QStringLiteral("Backup schedule"), this);
    section->addWidget(
        note(QStringLiteral(
                 "Automatically back up your library on a schedule. Backups are saved to the backup folder below. "
                 "PEL checks every 15 minutes while it is open, so a backup that fell due while it was closed is "
                 "made soon after the next start. The newest 10 automatic backups are kept; backups you make "
                 "with Back up now are never deleted."),
             section));
    m_automatic = new ToggleSwitch(QStringLiteral("Enable automatic backups"), section);
    m_automatic->setObjectName(QStringLiteral("automaticBackups"));
    // toggled also fires when redraw calls setChecked. Without the test, filling the page would
    // store settings and could even ask for the PIN.
    connect(m_automatic, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_drawing)
            setAutomaticBackups(on);
    });
    section->addWidget(m_automatic);
    QList<ChoiceItem> items;
    for (const auto& [hours, label] : intervalChoices())
        items.append({QVariant(hours), label, {}, true});
    m_intervalRow = new QWidget(section);
    auto* intervalLine = new QHBoxLayout(m_intervalRow);
    intervalLine->setContentsMargins(0, 0, 0, 0);
    intervalLine->addWidget(plain(QStringLiteral("Backup interval:"), m_intervalRow));
    // The 168 is only a starting value; redraw replaces it with the stored interval before the
    // page is shown.
    m_interval = new ChoiceBox(
        items, QVariant(168), [this](QVariant v) { setBackupScheduleInterval(v.toInt()); }, PelComboWidth::standard, {},
        m_intervalRow);
    intervalLine->addWidget(m_interval);
    intervalLine->addStretch(1);
    section->addWidget(m_intervalRow);
    m_lastRun = plain(QString(), section);
    m_nextRun = plain(QString(), section);
    m_problem = plain(QString(), section);
    m_problem->setWordWrap(true);
    m_problem->setObjectName(QStringLiteral("backupProblem"));
    section->addWidget(m_lastRun);
    section->addWidget(m_nextRun);
    section->addWidget(m_problem);
    auto* folderRow = new QHBoxLayout;
    m_folderText = plain(QString(), section);
    m_folderText->setTextFormat(Qt::PlainText);
    m_folderButton = new QPushButton(section);
    m_folderButton->setCursor(Qt::PointingHandCursor);
    // The same size as the lines above it, which follow the interface scale.
    watchUiScale(m_folderButton, [button = m_folderButton](const UiScale& scale) {
        QFont font = button->font();
        font.setPointSizeF(scale.fontSize(11));
        button->setFont(font);
    });
    m_folderButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; "
                       "color: palette(link); text-decoration: underline; padding: 0; }"));
    m_folderButton->setToolTip(QStringLiteral("Click to open in file browser"));
    m_folderButton->setObjectName(QStringLiteral("backupFolderLink"));
    connect(m_folderButton, &QPushButton::clicked, this, [this] { openBackupFolder(); });
    m_changeFolder = new KitButton(QStringLiteral("Change…"), KitButton::Kind::Standard, section);
    m_changeFolder->setObjectName(QStringLiteral("changeBackupFolder"));
    connect(m_changeFolder, &QPushButton::clicked, this, [this] { chooseBackupFolder(); });
    // One of the two is shown; it takes the room, so the button keeps its size.
    folderRow->addWidget(m_folderText, 1);
    folderRow->addWidget(m_folderButton, 1);
    folderRow->addWidget(m_changeFolder);
    section->body()->addLayout(folderRow);
    m_encrypt = new ToggleSwitch(QStringLiteral("Auto-encrypt backups"), section);
    m_encrypt->setObjectName(QStringLiteral("autoEncrypt"));
    connect(m_encrypt, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_drawing)
            setBackupEncryption(on);
    });
    section->addWidget(m_encrypt);
    section->addWidget(note(
        QStringLiteral("When on, every backup (automatic or Back up now) is saved encrypted with your backup recovery "
                       "key, and no unencrypted copy is kept beside it. Restoring on this computer opens it without "
                       "asking; on another computer, Restore asks for the key. Export database now in Vestibra still "
                       "saves an unencrypted file wherever you choose."),
        section));
    auto* buttons = new QHBoxLayout;
    // The restore button is wired straight to the link, so the restore flow runs outside this
    // page; only Back up now is handled here.
    const BackupButtonPair backups = addBackupButtons(
        *buttons, section, this, [this] { backUpNow(); }, m_links.restoreFromBackup);
    backups.backUp->setObjectName(QStringLiteral("backUpNow"));
    backups.restore->setObjectName(QStringLiteral("restoreFromBackup"));
    buttons->addStretch(1);
    section->body()->addLayout(buttons);
    return section;
}

// The switches and the retention slider share one handler that saves the whole group. The scan
// buttons appear only with a cleanup service, but the switches are offered either way.
QWidget* StorageBackupsPage::subtitleSection()
{
    auto* section = new SettingsSection(QStringLiteral("Subtitle backup cleanup"), this);
    section->addWidget(
        note(QStringLiteral(
                 "When you Apply an audio-sync offset to a subtitle file, the original is kept beside it as a .bak "
                 "file so the change is reversible. These accumulate over time. Enable auto-cleanup to delete "
                 "backups older than the retention window. The live subtitle file is never touched."),
             section));
    // Kept in one place so that each control gets the same guard against redraw. It captures only
    // the page pointer and is copied into each connection.
    const auto stored = [this] {
        if (!m_drawing)
            saveSubtitleCleanup();
    };
    m_bak = new ToggleSwitch(QStringLiteral("Auto-delete subtitle .bak files past retention"), section);
    m_bak->setObjectName(QStringLiteral("cleanBakFiles"));
    connect(m_bak, &QAbstractButton::toggled, this, stored);
    section->addWidget(m_bak);
    m_bakRow = new QWidget(section);
    auto* bakLine = new QHBoxLayout(m_bakRow);
    bakLine->setContentsMargins(0, 0, 0, 0);
    bakLine->addWidget(plain(QStringLiteral("Retention window:"), m_bakRow));
    m_bakDays = daySlider(1, 365, m_bakRow);
    m_bakDays->setObjectName(QStringLiteral("bakDays"));
    m_bakDaysText = plain(QString(), m_bakRow);
    // The label is updated first and in every case; the save is left out while redraw moves the
    // slider.
    connect(m_bakDays, &QSlider::valueChanged, this, [this, stored](int days) {
        m_bakDaysText->setText(QStringLiteral("%1d").arg(days));
        stored();
    });
    bakLine->addWidget(m_bakDays, 1);
    bakLine->addWidget(m_bakDaysText);
    section->addWidget(m_bakRow);
    m_orphans =
        new ToggleSwitch(QStringLiteral("Move orphan subtitles (no video left) to the trash automatically"), section);
    m_orphans->setObjectName(QStringLiteral("cleanOrphans"));
    connect(m_orphans, &QAbstractButton::toggled, this, stored);
    section->addWidget(m_orphans);
    section->addWidget(
        note(QStringLiteral(
                 "A subtitle is an orphan when no video it belongs to is left: its name is not a video's name (or "
                 "a video's name followed by a dot, like episode.en.srt for episode.mkv), and it is not in a Subs "
                 "folder beside a video. Orphans go to the PEL trash, and Undo in Track Record puts each one "
                 "back."),
             section));
    if (m_links.makeLanguagesPanel) {
        // The callback is handed to a panel made elsewhere, so it holds a guarded pointer and does
        // nothing if it is called after the page has gone.
        QPointer<StorageBackupsPage> self(this);
        section->addWidget(m_links.makeLanguagesPanel(
            m_languages,
            [self](QSet<QString> retained) {
                if (!self)
                    return;
                // The new set is put in place before the save, because saveSubtitleCleanup reads
                // m_languages and takes no argument.
                self->m_languages = std::move(retained);
                self->saveSubtitleCleanup();
            },
            section));
    }
    section->addWidget(note(
        QStringLiteral("With languages chosen, the scan below offers every subtitle whose name says it is in another "
                       "language. The language is read from the end of the name, after the video's own name, so a word "
                       "like \"End\" or \"HDR\" in a title is never taken for one. Files whose name does not clearly "
                       "say a language are left alone — we'd rather keep something ambiguous than remove it. en / eng, "
                       "ja / jpn and the like match each other."),
        section));
    if (m_links.cleanup) {
        auto* scans = new QWidget(section);
        // Wraps in a narrow window rather than widen the page past its edge.
        auto* row = new FlowLayout(scans, 6);
        row->setContentsMargins(0, 0, 0, 0);
        // The doubled ampersand shows as a single one; Qt reads a lone ampersand in a button text
        // as the mark of a keyboard shortcut.
        m_bakScan = new QPushButton(QStringLiteral("Scan && purge backups now"), scans);
        m_bakScan->setObjectName(QStringLiteral("scanSubtitleBaks"));
        connect(m_bakScan, &QPushButton::clicked, this, [this] { scanSubtitleBaks(); });
        m_orphanScan = new QPushButton(QStringLiteral("Scan for orphan subtitles"), scans);
        m_orphanScan->setObjectName(QStringLiteral("scanOrphanSubtitles"));
        connect(m_orphanScan, &QPushButton::clicked, this, [this] { scanOrphanSubtitles(); });
        m_languageScan = new QPushButton(QStringLiteral("Scan for language-mismatch subtitles"), scans);
        m_languageScan->setObjectName(QStringLiteral("scanLanguageMismatches"));
        connect(m_languageScan, &QPushButton::clicked, this, [this] { scanLanguageMismatches(); });
        row->addWidget(m_bakScan);
        row->addWidget(m_orphanScan);
        row->addWidget(m_languageScan);
        section->addWidget(scans);
    }
    m_autoLanguages = new ToggleSwitch(
        QStringLiteral("Also remove subtitles in other languages automatically when Vestibra opens"), section);
    m_autoLanguages->setObjectName(QStringLiteral("autoLanguages"));
    connect(m_autoLanguages, &QAbstractButton::toggled, this, stored);
    section->addWidget(m_autoLanguages);
    section->addWidget(note(
        QStringLiteral("The backup clean-up runs at most once a day. The orphan and language clean-ups, when switched "
                       "on, run each time Vestibra opens. Everything they remove goes to the PEL trash with a Track "
                       "Record row, so it can be put back, and is noted in the Audit log."),
        section));
    return section;
}

// Brings every widget in line with the stored preferences, using a default where nothing is
// stored. The setters call it after storing, and also after a refusal, which is what flips a
// switch back. It must not return early, or m_drawing would stay set and later user changes would
// be ignored.
void StorageBackupsPage::redraw()
{
    const PreferencesAccess& p = m_preferences;
    m_drawing = true;
    const bool trashOn = kTrashEnabled.stored(p).value_or(true);
    m_trash->setChecked(trashOn);
    // Clamped while still 64 bits wide and only then narrowed, so an outsized stored number ends
    // at 90 instead of wrapping. Nothing stored means 30 days.
    m_trashDays->setValue(int(std::clamp<qint64>(kTrashDays.stored(p).value_or(30), 7, 90)));
    // Written out here as well, because a slider whose value does not change sends no signal and
    // would leave the text empty or old.
    m_trashDaysText->setText(QStringLiteral("%1d").arg(m_trashDays->value()));
    m_trashDays->setEnabled(trashOn);

    // The count comes from the preferences on each call, so the text and the button follow a reset
    // without any bookkeeping here.
    const int acks = int(dup::readDuplicateGroupAcks(p).size());
    m_reviews->setText(acks > 0 ? QString::number(acks) +
                                      QStringLiteral(" duplicate group(s) marked as intentional — they're hidden from "
                                                     "future scans.")
                                : QStringLiteral("No duplicate groups marked as intentional."));
    m_resetReviews->setEnabled(acks > 0);

    const bool automatic = kScheduleEnabled.stored(p).value_or(false);
    const qint64 storedHours = kScheduleHours.stored(p).value_or(168);
    // Zero or a negative interval would make every backup due at once in the text below, so it is
    // shown as a week, 168 hours.
    const int hours = storedHours >= 1 ? int(storedHours) : 168;
    const QString folder = kBackupFolder.stored(p).value_or(QString());
    const QString lastRun = kLastRun.stored(p).value_or(QString());
    m_automatic->setChecked(automatic);
    m_interval->setSelectedValue(QVariant(hours));
    m_intervalRow->setEnabled(automatic);
    m_intervalRow->setStyleSheet(automatic ? QString() : QStringLiteral("color: palette(mid);"));
    m_lastRun->setText(QStringLiteral("Last automatic backup: ") +
                       (lastRun.isEmpty() ? QStringLiteral("Never") : formatBackupTime(lastRun, now())));
    // The pause is asked for only when its link is set; without one, background work counts as
    // running.
    const std::optional<QString> next = nextAutomaticBackupText(
        automatic, folder, hours, lastRun, m_links.backgroundPaused && m_links.backgroundPaused(), now());
    m_nextRun->setText(next.value_or(QString()));
    m_nextRun->setVisible(next.has_value());
    QString problem;
    // An old problem says nothing useful once the schedule is off, so it is read only while
    // automatic backups are on. Empty or damaged text, or JSON that is not an object, leaves the
    // line hidden.
    if (automatic) {
        if (const std::optional<Json> parsed = parseJson(kLastProblem.stored(p).value_or(QString()));
            parsed && parsed->is_object()) {
            problem = QStringLiteral("Last attempt ") + formatBackupTime(jsonText(*parsed, "at"), now()) +
                      QStringLiteral(": ") + jsonText(*parsed, "message");
            if (const QString detail = jsonText(*parsed, "detail"); !detail.isEmpty())
                problem += QLatin1Char('\n') + detail;
        }
    }
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    // A window colour with a lightness under 128, half of the scale, counts as dark and selects
    // the matching warning colour.
    m_problem->setStyleSheet(
        QStringLiteral("color: %1;").arg(warningTextColor(palette().window().color().lightness() < 128).name()));
    // Exactly one of the label and the link is visible: plain text while no folder is set, a
    // clickable path once there is one.
    if (folder.isEmpty()) {
        m_folderText->setText(QStringLiteral("Backup folder: Not configured"));
        m_folderText->show();
        m_folderButton->hide();
        m_changeFolder->setText(QStringLiteral("Choose…"));
    } else {
        m_folderText->hide();
        // Cut in the middle, so the start of the path and the folder's own name both stay
        // readable. Only the shown text is shortened; openBackupFolder reads the full path from
        // the preferences.
        m_folderButton->setText(
            fontMetrics().elidedText(QStringLiteral("Backup folder: ") + folder, Qt::ElideMiddle, 480));
        m_folderButton->show();
        m_changeFolder->setText(QStringLiteral("Change…"));
    }
    m_encrypt->setChecked(kAutoEncrypt.stored(p).value_or(false));

    const bool bakOn = kBakFiles.stored(p).value_or(false);
    m_bak->setChecked(bakOn);
    // Setting the slider fires its handler, which updates the label but saves nothing, because
    // m_drawing is still set.
    m_bakDays->setValue(int(std::clamp<qint64>(kBakDays.stored(p).value_or(30), 1, 365)));
    m_bakDaysText->setText(QStringLiteral("%1d").arg(m_bakDays->value()));
    m_bakRow->setEnabled(bakOn);
    m_orphans->setChecked(kOrphans.stored(p).value_or(false));
    m_autoLanguages->setChecked(kAutoLanguages.stored(p).value_or(false));
    m_drawing = false;
}

// 0 is success and 1 a warning; every other number is shown as an error.
void StorageBackupsPage::showNotice(const QString& message, int severity)
{
    const NoticeSeverity s = severity == 0   ? NoticeSeverity::Success
                             : severity == 1 ? NoticeSeverity::Warning
                                             : NoticeSeverity::Error;
    ScreenNotices(this).notice(s, message);
}

// Asks for the PIN before a protected change. Without the link there is no PIN to ask for and the
// change goes ahead. The refusal text is handed along so that the prompt can say what stayed as it
// was.
QCoro::Task<bool> StorageBackupsPage::allowed(QString action, QString refusal)
{
    if (!m_links.requirePinFor)
        co_return true;
    const bool ok = co_await m_links.requirePinFor(this, action, refusal, false);
    co_return ok;
}

// Called after a setting has been stored. A failing audit is logged and not passed on, so it
// cannot make a stored change look as if it had failed.
QCoro::Task<> StorageBackupsPage::audit(QString setting, Json value)
{
    if (!m_links.auditSettingChange)
        co_return;
    try {
        co_await m_links.auditSettingChange(setting, value);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("storage_backups"),
                QStringLiteral("storage_backups: audit of ") + setting + QStringLiteral(" failed: ") + errorText(e));
    }
}

// The pointer is taken before the wait, and redraw also enables or disables the day slider to
// match the new state.
QCoro::Task<> StorageBackupsPage::setTrashEnabled(bool on)
{
    QPointer<StorageBackupsPage> self(this);
    co_await kTrashEnabled.store(m_preferences, on);
    if (self)
        redraw();
}

// Clamped to the slider's own range, as the destructor does, so both ways of saving store only 7
// to 90 days.
QCoro::Task<> StorageBackupsPage::setTrashRetentionDays(int days)
{
    QPointer<StorageBackupsPage> self(this);
    co_await kTrashDays.store(m_preferences, qint64(std::clamp(days, 7, 90)));
    if (self)
        redraw();
}

QCoro::Task<> StorageBackupsPage::clearDuplicateReviews()
{
    QPointer<StorageBackupsPage> self(this);
    // Counted again at the click, since the marks may have changed after the page was drawn. With
    // none left, no dialog is opened.
    const int acks = int(dup::readDuplicateGroupAcks(m_preferences).size());
    if (acks == 0)
        co_return;
    {
        // The inner block ends the life of this dialog before the preference is removed and the
        // closing message is made.
        ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Reset duplicate reviews?"), this));
        dialog->setContentText(QString::number(acks) +
                               QStringLiteral(" duplicate group(s) you marked as intentional will reappear in the next "
                                              "scan. This can't be undone — you'd need to mark each one again to hide "
                                              "it."));
        dialog->setPrimaryButtonText(QStringLiteral("Reset all"));
        dialog->setCloseButtonText(QStringLiteral("Cancel"));
        if (co_await askAwaited(dialog.get()) != ContentDialog::Result::Primary || !self)
            co_return;
    }
    // Drops the whole preference instead of storing an empty list, which takes away all marks in
    // one step.
    co_await DuplicateSettings::groupAcks.remove(m_preferences);
    if (!self)
        co_return;
    // Redrawn before the last dialog opens, so the page behind it already shows that no group is
    // marked.
    redraw();
    ScopedDialog<ContentDialog> done(new ContentDialog(QStringLiteral("Duplicate reviews cleared"), this));
    done->setContentText(
        QStringLiteral("All marked-as-intentional groups will appear again the next time you run a "
                       "duplicate scan from Vestibra → Duplicates."));
    done->setCloseButtonText(QStringLiteral("Close"));
    co_await askAwaited(done.get());
}

namespace {
QString pluralS(qint64 n)
{
    return n == 1 ? QString() : QStringLiteral("s");
}
}  // namespace

// Reports both sides of an incomplete move. With 3 of 5 moved, 2 are left and the text says "2
// could not be moved and were left where they are"; when all were moved, that sentence is dropped.
QString StorageBackupsPage::subtitleTrashSummary(qint64 moved, qint64 found)
{
    const qint64 left = found - moved;
    QString summary = QStringLiteral("Moved %1 subtitle file%2 to the trash. ")
                          .arg(moved)
                          .arg(moved == 1 ? QString() : QStringLiteral("s"));
    if (left >= 1)
        summary += left == 1 ? QStringLiteral("1 could not be moved and was left where it is. ")
                             : QStringLiteral("%1 could not be moved and were left where they are. ").arg(left);
    return summary + QStringLiteral("Undo in Track Record puts any of them back.");
}

// The flag stops a second scan from starting and the buttons show it. They are tested for null
// because they exist only with a cleanup service.
void StorageBackupsPage::setScanBusy(bool busy)
{
    m_scanBusy = busy;
    for (QPushButton* b : {m_bakScan, m_orphanScan, m_languageScan})
        if (b)
            b->setEnabled(!busy);
}

// Asks a question, or shows a plain message when confirm is empty: the dialog then has just a
// Close button and callers ignore the answer. An ask function in the links replaces the dialog
// entirely.
QCoro::Task<bool> StorageBackupsPage::askUser(QString title, QString text, QString confirm)
{
    if (m_links.ask) {
        const bool yes = co_await m_links.ask(this, title, text, confirm);
        co_return yes;
    }
    ScopedDialog<ContentDialog> dialog(new ContentDialog(title, this));
    dialog->setContentText(text);
    if (!confirm.isEmpty())
        dialog->setPrimaryButtonText(confirm);
    dialog->setCloseButtonText(confirm.isEmpty() ? QStringLiteral("Close") : QStringLiteral("Cancel"));
    const ContentDialog::Result r = co_await askAwaited(dialog.get());
    co_return r == ContentDialog::Result::Primary;
}

// Lists at most 15 files, each as its name followed by its folder, so the dialog stays readable.
// With 18 paths, 15 lines are followed by "…and 3 more.".
QString StorageBackupsPage::trashList(const QStringList& paths) const
{
    QStringList lines;
    for (const QString& path : paths.mid(0, 15)) {
        // With no slash the index is -1, so the whole text is the name and the folder stays empty.
        // A file directly under "/" has index 0 and also shows no folder.
        const qsizetype slash = path.lastIndexOf(u'/');
        lines << path.mid(slash + 1) + QStringLiteral("   ") + (slash > 0 ? path.left(slash) : QString());
    }
    if (paths.size() > 15)
        lines << QStringLiteral("…and %1 more.").arg(paths.size() - 15);
    // Asked from the trash service, so the text names the retention that the service itself
    // reports.
    const qint64 days = TrashService::retentionDays(m_preferences);
    lines << QStringLiteral(
                 "They go to the PEL trash in your library, kept for %1 days. Undo in Track Record puts any "
                 "of them back.")
                 .arg(days);
    return lines.join(u'\n');
}

// Finds the .bak files, keeps those that have reached the retention window, and deletes them after
// a yes. Unlike the two other scans this one deletes for good, so it has its own texts and does
// not go through sweepSubtitles.
QCoro::Task<> StorageBackupsPage::scanSubtitleBaks()
{
    QPointer<StorageBackupsPage> self(this);
    // A shared copy keeps the service alive through the waits below, even if the page and its
    // links go first.
    const std::shared_ptr<LibraryCleanupService> cleanup = m_links.cleanup;
    if (!cleanup || m_scanBusy)
        co_return;
    setScanBusy(true);
    // Read once at the start, so the question, the selection and the result speak of the same
    // window even if the slider is moved meanwhile.
    const int days = m_bakDays->value();
    std::optional<QString> failure;
    try {
        const QList<SubtitleBakCandidate> found = co_await cleanup->findSubtitleBaks();
        if (!self)
            co_return;
        QList<SubtitleBakCandidate> eligible;
        qint64 bytes = 0;
        for (const SubtitleBakCandidate& c : found)
            if (c.ageDays >= days) {
                // An age equal to the window counts: with 30 days, files aged 30 and 45 are taken
                // and one aged 12 is not. The sizes are added for these files only.
                eligible << c;
                bytes += c.sizeBytes;
            }
        // Nothing found and nothing old enough are told apart, because only in the second case
        // does a shorter window help.
        if (found.isEmpty()) {
            co_await askUser(QStringLiteral("No subtitle backups found"),
                             QStringLiteral("There are no `.srt.bak` / `.ass.bak` / `.vtt.bak` files under any library "
                                            "root. Nothing to clean up."),
                             QString());
        } else if (eligible.isEmpty()) {
            co_await askUser(QStringLiteral("No backups past the retention window"),
                             QStringLiteral("Found %1 subtitle backup file%2, but none are older than %3 day%4. Lower "
                                            "the retention window if you want to clean these up.")
                                 .arg(found.size())
                                 .arg(pluralS(found.size()))
                                 .arg(days)
                                 .arg(pluralS(days)),
                             QString());
        } else {
            const bool yes = co_await askUser(
                QStringLiteral("Delete subtitle backups?"),
                QStringLiteral("Delete %1 subtitle .bak file%2 (%3) older than %4 day%5?\n\nEach .bak is the original "
                               "subtitle from before an audio-sync offset was applied — deleting it removes the "
                               "ability to revert that specific offset. The live subtitle file is NOT touched.")
                    .arg(eligible.size())
                    .arg(pluralS(eligible.size()))
                    .arg(dup::formatBytes(bytes))
                    .arg(days)
                    .arg(pluralS(days)),
                QStringLiteral("Delete"));
            if (yes && self) {
                // The checked list itself is passed on, so no file is deleted that the question
                // did not count.
                const int removed = co_await cleanup->deleteSubtitleBaks(eligible, QStringLiteral("manual_purge"));
                if (self)
                    co_await askUser(QStringLiteral("Done"),
                                     QStringLiteral("Removed %1 of %2 eligible backup file%3.")
                                         .arg(removed)
                                         .arg(eligible.size())
                                         .arg(pluralS(eligible.size())),
                                     QString());
            }
        }
    } catch (const std::exception& e) {
        // Only noted here, as co_await is not allowed inside a catch block; endScan shows the
        // message afterwards.
        failure = errorText(e);
    }
    co_await endScan(self, failure);
}

// The common end of the scans. The buttons are released after the failure message is closed, so no
// new scan starts behind it, and the page is tested again because it may have closed while the
// message was open.
QCoro::Task<> StorageBackupsPage::endScan(QPointer<StorageBackupsPage> self, std::optional<QString> failure)
{
    if (!self)
        co_return;
    if (failure)
        co_await self->askUser(QStringLiteral("Scan failed"),
                               QStringLiteral("The scan could not complete: ") + *failure, QString());
    if (self)
        self->setScanBusy(false);
}

// The shared course of the orphan and language scans: find, ask with a list, move to the trash,
// report. A candidate type needs only a path and a sizeBytes. The callables are taken by value, so
// they live in the coroutine's frame through each wait.
template <typename Candidate>
QCoro::Task<> StorageBackupsPage::sweepSubtitles(std::function<QCoro::Task<QList<Candidate>>()> find,
                                                 std::function<QCoro::Task<int>(QList<Candidate>)> trash,
                                                 SweepTexts texts)
{
    QPointer<StorageBackupsPage> self(this);
    // Set before the first wait; the callers test m_scanBusy just before, so no other click can
    // slip in between.
    setScanBusy(true);
    std::optional<QString> failure;
    try {
        const QList<Candidate> found = co_await find();
        if (!self)
            co_return;
        if (found.isEmpty()) {
            co_await askUser(texts.noneTitle, texts.noneText, QString());
        } else {
            qint64 bytes = 0;
            QStringList paths;
            for (const Candidate& c : found) {
                bytes += c.sizeBytes;
                paths << c.path;
            }
            const QString message = texts.question(found.size(), bytes);
            // The question names the count and size and the list below it shows the files, so the
            // user sees what would be moved before agreeing.
            const bool yes = co_await askUser(texts.askTitle, message + QStringLiteral("\n\n") + trashList(paths),
                                              QStringLiteral("Move to trash"));
            if (yes && self) {
                const int moved = co_await trash(found);
                // The number actually moved is compared with the number found, so a partial result
                // is reported as one.
                const QString summary = subtitleTrashSummary(moved, found.size());
                if (self)
                    co_await askUser(QStringLiteral("Done"), summary, QString());
            }
        }
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    co_await endScan(self, failure);
}

// Supplies only the texts and the two service calls; sweepSubtitles does the rest. The service is
// captured as a shared pointer, so both calls keep it alive.
QCoro::Task<> StorageBackupsPage::scanOrphanSubtitles()
{
    const std::shared_ptr<LibraryCleanupService> cleanup = m_links.cleanup;
    if (!cleanup || m_scanBusy)
        co_return;
    SweepTexts texts;
    texts.noneTitle = QStringLiteral("No orphan subtitles found");
    texts.noneText = QStringLiteral(
        "Every subtitle sidecar under your library roots has a matching video file. "
        "Nothing to clean up.");
    texts.askTitle = QStringLiteral("Move orphan subtitles to the trash?");
    // One text serves both numbers: "this subtitle file … beside it" for a single file, "these 4
    // subtitle files … beside them" for four.
    texts.question = [](qsizetype count, qint64 bytes) {
        const bool one = count == 1;
        return (one ? QStringLiteral("No video was found for this subtitle file")
                    : QStringLiteral("No video was found for these %1 subtitle files").arg(count)) +
               QStringLiteral(" (%1): none beside ").arg(dup::formatBytes(bytes)) +
               (one ? QStringLiteral("it") : QStringLiteral("them")) +
               QStringLiteral(", and none beside a Subs folder ") +
               (one ? QStringLiteral("it is") : QStringLiteral("they are")) +
               QStringLiteral(
                   " in. Use this after you have moved or removed videos and want to drop the subtitles "
                   "they left behind.");
    };
    const std::function<QCoro::Task<QList<OrphanSubtitleCandidate>>()> find = [cleanup] {
        return cleanup->findOrphanSubtitles();
    };
    const std::function<QCoro::Task<int>(QList<OrphanSubtitleCandidate>)> trash =
        [cleanup](QList<OrphanSubtitleCandidate> found) {
            return cleanup->trashOrphanSubtitles(std::move(found), QStringLiteral("manual_orphan_purge"));
        };
    co_await sweepSubtitles(find, trash, std::move(texts));
}

// Works like the orphan scan, but needs at least one retained language first: with an empty list,
// there would be nothing to compare a file's language with.
QCoro::Task<> StorageBackupsPage::scanLanguageMismatches()
{
    const std::shared_ptr<LibraryCleanupService> cleanup = m_links.cleanup;
    if (!cleanup || m_scanBusy)
        co_return;
    // In their stored order, as the message names them.
    const QStringList retained = kLanguages.stored(m_preferences).value_or(QStringList());
    if (retained.isEmpty()) {
        co_await askUser(
            QStringLiteral("Pick at least one language to keep first"),
            QStringLiteral("Choose them under \"Retained subtitle languages\" above. A subtitle whose name "
                           "says it is in another language is then offered for removal; one whose name "
                           "does not clearly say is left alone."),
            QString());
        co_return;
    }
    SweepTexts texts;
    texts.noneTitle = QStringLiteral("No language-mismatched subtitles found");
    texts.noneText = QStringLiteral(
        "Every detected subtitle in your library is in one of the retained languages. "
        "Nothing to clean up.");
    texts.askTitle = QStringLiteral("Move subtitles in other languages to the trash?");
    // Takes a copy of the list, so the question names the languages as they were when the scan was
    // started.
    texts.question = [retained](qsizetype count, qint64 bytes) {
        const bool one = count == 1;
        return QStringLiteral(
                   "%1 subtitle file%2 (%3) %4 in a language that is not on your list (%5). Files whose "
                   "name does not clearly say a language are left alone.")
            .arg(count)
            .arg(one ? QString() : QStringLiteral("s"))
            .arg(dup::formatBytes(bytes))
            .arg(one ? QStringLiteral("is") : QStringLiteral("are"))
            .arg(retained.join(QStringLiteral(", ")));
    };
    const std::function<QCoro::Task<QList<LanguageMismatchCandidate>>()> find = [cleanup] {
        return cleanup->findLanguageMismatches();
    };
    const std::function<QCoro::Task<int>(QList<LanguageMismatchCandidate>)> trash =
        [cleanup](QList<LanguageMismatchCandidate> found) {
            return cleanup->trashLanguageMismatches(std::move(found), QStringLiteral("manual_language_mismatch_purge"));
        };
    co_await sweepSubtitles(find, trash, std::move(texts));
}

// Switching on needs a backup folder, and switching off needs the PIN. A refusal in either case
// redraws the page, which puts the switch back to the stored state.
QCoro::Task<> StorageBackupsPage::setAutomaticBackups(bool on)
{
    QPointer<StorageBackupsPage> self(this);
    if (on && kBackupFolder.stored(m_preferences).value_or(QString()).isEmpty()) {
        showNotice(QStringLiteral("Choose a backup folder first. Automatic backups are saved there; uploading to a "
                                  "cloud destination is not available yet."),
                   1);
        redraw();
        co_return;
    }
    // The order of the two tests matters: when switching on, the first one fails and the PIN is
    // never asked for.
    if (!on && !co_await allowed(QStringLiteral("switch automatic backups off"),
                                 QStringLiteral("Automatic backups are still on"))) {
        if (self)
            redraw();
        co_return;
    }
    co_await kScheduleEnabled.store(m_preferences, on);
    // Recorded only once the value is stored, so the audit does not name a change that was
    // refused.
    co_await audit(kScheduleEnabled.name(), on);
    if (self)
        redraw();
}

// The redraw afterwards also works out the time of the next backup from the new interval.
QCoro::Task<> StorageBackupsPage::setBackupScheduleInterval(int hours)
{
    QPointer<StorageBackupsPage> self(this);
    co_await kScheduleHours.store(m_preferences, qint64(hours));
    if (self)
        redraw();
}

// Unlike the folder picked in backUpNow, this one is stored and so becomes the place for scheduled
// backups as well. The desktop's own chooser gets the present folder as its starting point.
QCoro::Task<> StorageBackupsPage::chooseBackupFolder()
{
    QPointer<StorageBackupsPage> self(this);
    const QString current = kBackupFolder.stored(m_preferences).value_or(QString());
    std::optional<QString> chosen;
    if (m_links.chooseFolder)
        chosen = co_await m_links.chooseFolder(this, QStringLiteral("Choose a new backup folder"));
    else
        chosen = co_await chooseFolder(this, QStringLiteral("Choose a new backup folder"), current);
    // Cancelling leaves the stored folder alone and shows nothing.
    if (!self || !chosen || chosen->isEmpty())
        co_return;
    co_await kBackupFolder.store(m_preferences, *chosen);
    if (!self)
        co_return;
    redraw();
    showNotice(QStringLiteral("Backup folder set to ") + *chosen, 0);
}

QCoro::Task<> StorageBackupsPage::openBackupFolder()
{
    QPointer<StorageBackupsPage> self(this);
    const QString folder = kBackupFolder.stored(m_preferences).value_or(QString());
    if (folder.isEmpty()) {
        showNotice(QStringLiteral("Backup folder not configured. Use Change… to pick one."), 1);
        co_return;
    }
    // The folder may have been removed or its drive unplugged since it was chosen; this gives a
    // clear reason instead of a general failure to open.
    if (!QFileInfo(folder).isDir()) {
        showNotice(QStringLiteral("Backup folder no longer exists on disk: ") + folder, 2);
        co_return;
    }
    const bool shown = co_await revealFolder(m_links.reveal, folder);
    if (self && !shown)
        showNotice(QStringLiteral("Could not open the backup folder: ") + folder, 2);
}

// Shows the key and returns true only for the enabling button. When askRecoveryKey is set, it
// answers in place of the dialog.
QCoro::Task<bool> StorageBackupsPage::showRecoveryKeyDialog(QString key)
{
    if (askRecoveryKey) {
        const bool answer = co_await askRecoveryKey(key);
        co_return answer;
    }
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Save your backup recovery key"), this));
    auto* content = new QWidget(dialog.get());
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(
        QStringLiteral(
            "Encrypted backups can only be opened with this key. It lives in this computer’s secure storage - "
            "if this machine is lost, the key is lost with it. Store a copy somewhere else (password "
            "manager, printed note) so you can restore on a new or different computer."),
        content);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* keyLine = new QHBoxLayout;
    auto* field = new QPlainTextEdit(key, content);
    field->setReadOnly(true);
    field->setMaximumHeight(field->fontMetrics().lineSpacing() * 2 + 16);
    auto* copy = new IconButton(QStringLiteral("copy"), QStringLiteral("Copy key"), content);
    QObject::connect(copy, &QToolButton::clicked, content,
                     [content, key] { copyToClipboardWithNotice(content, key, QStringLiteral("recovery key")); });
    keyLine->addWidget(field, 1);
    keyLine->addWidget(copy);
    column->addLayout(keyLine);
    auto* stored = new QCheckBox(QStringLiteral("I stored this key outside this computer"), content);
    column->addWidget(stored);
    dialog->setContent(content);
    dialog->setPrimaryButtonText(QStringLiteral("Enable encrypted backups"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    // Starts disabled and follows the checkbox, so encryption cannot be confirmed before the user
    // states that the key is stored elsewhere; clearing the box disables it again.
    dialog->setPrimaryEnabled(false);
    ContentDialog* d = dialog.get();
    QObject::connect(stored, &QCheckBox::toggled, d, [d](bool on) { d->setPrimaryEnabled(on); });
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    co_return answer == ContentDialog::Result::Primary;
}

// Switching on goes through the PIN, the key and the user's confirmation before anything is
// stored; switching off needs the PIN alone. Each step that says no redraws the page, so the
// switch returns to its stored state.
QCoro::Task<> StorageBackupsPage::setBackupEncryption(bool on)
{
    QPointer<StorageBackupsPage> self(this);
    // The texts differ because the PIN guards different things: seeing the key when switching on,
    // and giving up encryption when switching off.
    const QString action =
        on ? QStringLiteral("show the backup recovery key") : QStringLiteral("switch backup encryption off");
    const QString refusal =
        on ? QStringLiteral("The recovery key was not shown") : QStringLiteral("Backup encryption is still on");
    const bool ok = co_await allowed(action, refusal);
    if (!self)
        co_return;
    if (!ok) {
        redraw();
        co_return;
    }
    if (on) {
        std::optional<QString> key;
        if (m_links.recoveryKey)
            key = co_await m_links.recoveryKey();
        if (!self)
            co_return;
        // Without a key that can be shown, encryption stays off; otherwise the user could end up
        // with backups and no key to keep for them.
        if (!key) {
            showNotice(QStringLiteral("The backup recovery key could not be read from this computer's secure storage."),
                       2);
            redraw();
            co_return;
        }
        const bool confirmed = co_await showRecoveryKeyDialog(*key);
        if (!self)
            co_return;
        if (!confirmed) {
            redraw();
            co_return;
        }
    }
    co_await kAutoEncrypt.store(m_preferences, on);
    co_await audit(kAutoEncrypt.name(), on);
    if (self)
        redraw();
}

// Makes one backup at once, in the stored folder or in one the user picks now. A folder picked
// here serves this backup only and is not stored.
QCoro::Task<> StorageBackupsPage::backUpNow()
{
    QPointer<StorageBackupsPage> self(this);
    QString folder = kBackupFolder.stored(m_preferences).value_or(QString()).trimmed();
    if (folder.isEmpty()) {
        std::optional<QString> chosen;
        if (m_links.chooseFolder)
            chosen = co_await m_links.chooseFolder(this, QStringLiteral("Choose where to save the backup"));
        else
            chosen = co_await chooseFolder(this, QStringLiteral("Choose where to save the backup"));
        if (!self || !chosen || chosen->isEmpty())
            co_return;
        folder = *chosen;
    }
    // The shared gate keeps this backup apart from other backup and restore work; without one, the
    // page's own gate still stops a second click from starting a parallel backup.
    backup::BackupOperationGate* gate = m_links.gate ? m_links.gate : &m_ownGate;
    if (!gate->tryStart(BackupActivity::backup)) {
        ScreenNotices(this).notice(NoticeSeverity::Warning, QStringLiteral("Wait a moment"),
                                   backup::BackupOperationGate::busySentence(*gate->running()));
        co_return;
    }
    std::optional<QString> failure;
    QString made;
    try {
        made = co_await m_backups.backUp(folder);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // Reached after success and after failure, because the exception was caught above, and placed
    // before the page test, so a closed page does not leave the shared gate taken.
    gate->finish();
    if (!self)
        co_return;
    if (failure) {
        ScreenNotices(this).overlay();  // the first notice of this window puts up its layer
        postAppNotice(this, QStringLiteral("Could not back up the library"),
                      QStringLiteral("Check that the backup folder exists and can be written to, then try again."),
                      *failure);
        co_return;
    }
    QString message = made;
    // Whether the backup is encrypted is read from the file that was written and not from the
    // setting, so the notice describes the actual result.
    if (QFileInfo::exists(QDir(made).filePath(QStringLiteral("library_export.pel.enc"))))
        message += QStringLiteral("\nEncrypted with your backup recovery key.");
    ScreenNotices(this).notice(NoticeSeverity::Success, QStringLiteral("Backup saved"), message);
}

// Saves the whole subtitle group whichever control changed. The values are read from the widgets
// before the first wait, so a page that closes between two stores does not matter to the remaining
// ones.
QCoro::Task<> StorageBackupsPage::saveSubtitleCleanup()
{
    QPointer<StorageBackupsPage> self(this);
    // Bound to the preferences object itself, so the later stores do not reach through the page to
    // find it.
    PreferencesAccess& p = m_preferences;
    const bool bak = m_bak->isChecked();
    const int days = std::clamp(m_bakDays->value(), 1, 365);
    const bool orphans = m_orphans->isChecked();
    const bool autoLanguages = m_autoLanguages->isChecked();
    QStringList languages(m_languages.begin(), m_languages.end());
    // A QSet has no fixed order; sorting makes the same choice always store the same list.
    languages.sort();
    // All five are written every time, so the clean-up never reads a half-saved set.
    co_await kBakFiles.store(p, bak);
    co_await kBakDays.store(p, qint64(days));
    co_await kOrphans.store(p, orphans);
    co_await kLanguages.store(p, languages);
    co_await kAutoLanguages.store(p, autoLanguages);
    if (self)
        redraw();
}

}  // namespace pel
