// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/triggers/ui/TriggerEditors.h"

#include "pipelines/triggers/TriggerText.h"

#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace pel {

namespace {

QLabel* wrappedLabel(QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    return l;
}

}  // namespace

const QList<int>& scheduleHourChoices()
{
    static const QList<int> hours{1, 2, 4, 6, 8, 12, 24, 48, 72, 168};
    return hours;
}

TriggerEditorBase::TriggerEditorBase(PipelineTrigger trigger, QString noun, TriggerSave save, QWidget* parent)
    : QWidget(parent), m_trigger(std::move(trigger)), m_noun(std::move(noun)), m_save(std::move(save))
{}

void TriggerEditorBase::saveChanged(const PipelineTrigger& next)
{
    m_trigger = next;
    if (m_save)
        m_save(next);
    refresh();
}

void TriggerEditorBase::setWarning(QLabel* label, bool warning)
{
    // The warning ink sits on the warning fill, which keeps it readable in
    // both themes.
    QPalette p = label->palette();
    const AppPalette& colours = KitTheme::current().palette();
    p.setColor(QPalette::WindowText, toQColor(warning ? colours.warningForeground() : colours.secondaryTextColor()));
    p.setColor(QPalette::Window, toQColor(colours.noticeHighlightColor()));
    label->setPalette(p);
    label->setAutoFillBackground(warning);
    label->setContentsMargins(warning ? QMargins(6, 2, 6, 2) : QMargins());
}

void TriggerEditorBase::setTwoLineText(QLabel* label, const QString& text)
{
    // At most two lines: the text is cut with an ellipsis to what two lines
    // of the label's width hold.
    const QFontMetrics fm(label->font());
    const int width = std::max(label->width(), 200);
    label->setText(fm.elidedText(text, Qt::ElideMiddle, width * 2 - fm.averageCharWidth() * 4));
    label->setToolTip(text);
    label->setMaximumHeight(fm.lineSpacing() * 2 + 2);
}

ScheduleTriggerEditor::ScheduleTriggerEditor(PipelineTrigger trigger, QString noun, TriggerSave save,
                                             TriggerFolderChooser& chooser, QWidget* parent)
    : TriggerEditorBase(std::move(trigger), std::move(noun), std::move(save), parent), m_chooser(chooser)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* intro = wrappedLabel(this);
    intro->setText(QStringLiteral("PEL sweeps the folder below and runs this ") + m_noun +
                   QStringLiteral(" on every file in it."));
    layout->addWidget(intro);

    auto* row = new QHBoxLayout;
    m_cadence = new ComboBox(this);
    m_cadence->addItem(QStringLiteral("Daily at a time"), int(ScheduleCadence::dailyAt));
    m_cadence->addItem(QStringLiteral("Every few hours"), int(ScheduleCadence::intervalHours));
    m_hours = new ComboBox(this);
    for (int h : scheduleHourChoices())
        m_hours->addItem(intervalHoursLabel(h), h);
    m_time = new QTimeEdit(this);
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    row->addWidget(m_cadence);
    row->addWidget(m_hours);
    row->addWidget(m_time);
    row->addStretch(1);
    layout->addLayout(row);

    auto* folderRow = new QHBoxLayout;
    m_chooseFolder = new KitButton(QStringLiteral("Choose folder"), KitButton::Kind::Standard, this);
    m_folder = wrappedLabel(this);
    folderRow->addWidget(m_chooseFolder);
    folderRow->addWidget(m_folder, 1);
    layout->addLayout(folderRow);

    connect(m_cadence, &QComboBox::activated, this, [this](int index) {
        const auto cadence = ScheduleCadence(m_cadence->itemData(index).toInt());
        if (cadence != m_trigger.cadence)
            saveChanged(m_trigger.copyWith({.cadence = cadence}));
    });
    connect(m_hours, &QComboBox::activated, this, [this](int index) {
        saveChanged(m_trigger.copyWith({.intervalHours = m_hours->itemData(index).toInt()}));
    });
    // Saving redraws the panel, so a save per keystroke would drop the focus
    // after the first digit; the typed time saves once it is finished.
    connect(m_time, &QTimeEdit::editingFinished, this, [this] {
        const QTime t = m_time->time();
        const int minutes = t.hour() * 60 + t.minute();
        if (minutes != m_trigger.dailyAtMinutes)
            saveChanged(m_trigger.copyWith({.dailyAtMinutes = minutes}));
    });
    connect(m_chooseFolder, &QPushButton::clicked, this, [this] { chooseFolder(); });
    refresh();
}

void ScheduleTriggerEditor::refresh()
{
    const QSignalBlocker a(m_cadence), b(m_hours), c(m_time);
    const bool daily = m_trigger.cadence == ScheduleCadence::dailyAt;
    m_cadence->setCurrentIndex(daily ? 0 : 1);
    m_hours->setVisible(!daily);
    m_time->setVisible(daily);
    const int shown = scheduleHourChoices().contains(m_trigger.intervalHours) ? m_trigger.intervalHours : 24;
    m_hours->setCurrentIndex(int(scheduleHourChoices().indexOf(shown)));
    const int m = std::clamp(m_trigger.dailyAtMinutes, 0, 1439);
    m_time->setTime(QTime(m / 60, m % 60));
    if (m_trigger.folder.isEmpty()) {
        m_folder->setText(QStringLiteral("No folder chosen yet: the schedule skips until one is set."));
        m_folder->setToolTip({});
        setWarning(m_folder, true);
    } else {
        setTwoLineText(m_folder, m_trigger.folder);
        setWarning(m_folder, false);
    }
}

QCoro::Task<> ScheduleTriggerEditor::chooseFolder()
{
    QPointer<ScheduleTriggerEditor> self(this);
    const std::optional<QString> folder =
        co_await m_chooser.chooseFolder(QStringLiteral("Pick the folder this schedule sweeps"));
    if (!self || !folder || folder->isEmpty())
        co_return;
    saveChanged(m_trigger.copyWith({.folder = *folder}));
}

NewFilesTriggerEditor::NewFilesTriggerEditor(PipelineTrigger trigger, QString noun, TriggerSave save,
                                             TriggerFolderChooser& chooser, LibraryRootsLive& roots, QWidget* parent)
    : TriggerEditorBase(std::move(trigger), std::move(noun), std::move(save), parent),
      m_chooser(chooser),
      m_roots(roots)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* intro = wrappedLabel(this);
    intro->setText(QStringLiteral("Runs this ") + m_noun +
                   QStringLiteral(" on files the library scans add: the hourly rescan, and any folder you scan by "
                                  "hand. Only files added after the trigger was made or switched on count, and a "
                                  "file this ") +
                   m_noun + QStringLiteral(" already ran on is left alone, so its own output never starts it again."));
    layout->addWidget(intro);

    auto* row = new QHBoxLayout;
    m_folders = new ComboBox(this);
    m_folders->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_folders->setMinimumWidth(280);
    m_other = new KitButton(QStringLiteral("Choose another folder\u2026"), KitButton::Kind::Standard, this);
    m_other->setObjectName(QStringLiteral("trigger-other-folder-") + QString::number(m_trigger.id));
    row->addWidget(m_folders, 1);
    row->addWidget(m_other);
    layout->addLayout(row);

    m_outside = wrappedLabel(this);
    m_outside->setText(QStringLiteral(
        "This folder is not in the library, so PEL looks at the files in it every 15 minutes and counts those that "
        "arrived since the last check. A folder with more than 20000 files is skipped; use a schedule for one that "
        "large."));
    setWarning(m_outside, false);
    m_noRoots = wrappedLabel(this);
    m_noRoots->setText(QStringLiteral("No library folders yet. Add one in Vestibra \u2192 Library, and its new files "
                                      "will start this ") +
                       m_noun + QLatin1Char('.'));
    setWarning(m_noRoots, true);
    layout->addWidget(m_outside);
    layout->addWidget(m_noRoots);

    connect(m_folders, &QComboBox::activated, this, [this](int index) {
        const QString folder = m_folders->itemData(index).toString();
        if (folder != m_trigger.folder)
            saveChanged(m_trigger.copyWith({.folder = folder}));
    });
    connect(m_other, &QPushButton::clicked, this, [this] { chooseFolder(); });
    connect(&m_roots, &LibraryRootsLive::changed, this, [this] { refresh(); });
    refresh();
}

void NewFilesTriggerEditor::refresh()
{
    const QSignalBlocker block(m_folders);
    const QStringList roots = m_roots.paths().value_or(QStringList());
    m_folders->clear();
    m_folders->addItem(QStringLiteral("Any library folder"), QString());
    for (const QString& r : roots)
        m_folders->addItem(r, r);
    if (!m_trigger.folder.isEmpty() && !roots.contains(m_trigger.folder))
        m_folders->addItem(m_trigger.folder, m_trigger.folder);
    m_folders->setCurrentIndex(std::max(0, m_folders->findData(m_trigger.folder)));
    const bool outside = isOutsideLibrary(m_trigger.folder, roots);
    m_outside->setVisible(outside);
    m_noRoots->setVisible(roots.isEmpty() && !outside);
}

QCoro::Task<> NewFilesTriggerEditor::chooseFolder()
{
    QPointer<NewFilesTriggerEditor> self(this);
    const std::optional<QString> folder =
        co_await m_chooser.chooseFolder(QStringLiteral("Pick the folder to watch for new files"));
    if (!self || !folder || folder->isEmpty())
        co_return;
    saveChanged(m_trigger.copyWith({.folder = *folder}));
}

DriveTriggerEditor::DriveTriggerEditor(PipelineTrigger trigger, QString noun, TriggerSave save, DrivePicker& picker,
                                       AttachedDrives& attached, QWidget* parent)
    : TriggerEditorBase(std::move(trigger), std::move(noun), std::move(save), parent),
      m_picker(picker),
      m_drives(attached)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_text = wrappedLabel(this);
    layout->addWidget(m_text);
    auto* row = new QHBoxLayout;
    m_change = new KitButton(QStringLiteral("Change drive or folder"), KitButton::Kind::Standard, this);
    m_change->setObjectName(QStringLiteral("trigger-change-drive-") + QString::number(m_trigger.id));
    m_attached = wrappedLabel(this);
    setWarning(m_attached, false);
    row->addWidget(m_change);
    row->addWidget(m_attached, 1);
    layout->addLayout(row);
    connect(m_change, &QPushButton::clicked, this, [this] { changeDrive(); });
    connect(&m_drives, &AttachedDrives::changed, this, [this] { refresh(); });
    refresh();
}

void DriveTriggerEditor::refresh()
{
    const QString where = m_trigger.folder.isEmpty()
                              ? QStringLiteral("the drive")
                              : QLatin1Char('"') + m_trigger.folder + QStringLiteral("\" on the drive");
    m_text->setText(QStringLiteral("Runs this ") + m_noun + QStringLiteral(" on every file in ") + where +
                    QStringLiteral(" each time the drive with serial ") + m_trigger.serial +
                    QStringLiteral(" is attached, whatever letter or place it gets. A file this ") + m_noun +
                    QStringLiteral(" already ran on is left alone. PEL looks for the drive every 10 seconds while it "
                                   "is open."));
    const std::optional<RemovableDrive> drive = m_drives.find(m_trigger.serial, m_trigger.partition);
    setTwoLineText(m_attached, drive ? QStringLiteral("Attached now at ") + drive->mountPoint + QLatin1Char('.')
                                     : QStringLiteral("Not attached now. Attach it to change the folder."));
}

QCoro::Task<> DriveTriggerEditor::changeDrive()
{
    QPointer<DriveTriggerEditor> self(this);
    const std::optional<DriveChoice> choice = co_await m_picker.pickDrive();
    if (!self || !choice)
        co_return;
    saveChanged(m_trigger.copyWith({.folder = choice->folder,
                                    .serial = choice->drive.serial,
                                    .label = describeRemovableDrive(choice->drive),
                                    .partition = choice->drive.partition}));
}

QWidget* makeTriggerEditor(const PipelineTrigger& trigger, const QString& noun, TriggerSave save,
                           TriggerFolderChooser& chooser, DrivePicker& picker, AttachedDrives& attached,
                           LibraryRootsLive& roots, QWidget* parent)
{
    switch (trigger.kind) {
        case PipelineTriggerKind::schedule:
            return new ScheduleTriggerEditor(trigger, noun, std::move(save), chooser, parent);
        case PipelineTriggerKind::newFiles:
            return new NewFilesTriggerEditor(trigger, noun, std::move(save), chooser, roots, parent);
        case PipelineTriggerKind::driveAttached:
            return new DriveTriggerEditor(trigger, noun, std::move(save), picker, attached, parent);
    }
    return nullptr;
}

}  // namespace pel
