// SPDX-License-Identifier: GPL-3.0-or-later
// The scan exclusions section of the Vestibra settings page: the entries that
// keep files and folders out of library scans, added and taken off here.
#include "views/vestibra/ui/VestibraScreen.h"
#include "views/roots/ui/VestibraLook.h"

#include "core/log/Log.h"
#include "core/settings/VestibraSettings.h"
#include "core/state/ui/ProgressDialogRunner.h"
#include "core/settings/PreferencesAccess.h"
#include "core/text/TextSanitizer.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/CoachTipAnchor.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/UiScaleScope.h"
#include "database/access/TableWatch.h"
#include "database/services/LibraryBackupService.h"
#include "jobs/upkeep/ScheduledBackups.h"
#include "library/probe/ScanExclusions.h"
#include "library/scan/ScanSupport.h"
#include "servers/health/ServerConnectionService.h"
#include "views/library/LibraryTexts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace pel {

// Builds the exclusions part of the settings page and keeps its rows in step with the stored
// entries. Adding and removing go the same way: change the preferences, load the list again, sort
// it into m_exclusions and make every row anew, so the rows show what is stored rather than what
// was typed. The section has to exist before rebuildExclusions can do anything, because the layout
// for the rows is made here. The coroutines hold a QPointer to the screen and test it after their
// waits, since the page can be closed while a dialog is open or preferences are written.
void VestibraScreen::addExclusionsSection(QWidget* box, QVBoxLayout* column)
{
    column->addWidget(vestibraLabel(QStringLiteral("Scan exclusions"), 18, TextTone::Primary, true));
    column->addWidget(vestibraLabel(
        QStringLiteral("Files and folders matching these are skipped by library scans. \"Remove and ignore\" lists the "
                       "file, or a show's folder, here so it stays out; each entry says which it is and when it was "
                       "added. Take one off this list and the next scan brings it back. A plain \"Remove from "
                       "library\" adds nothing here. System directories (Windows, Program Files, AppData, "
                       "node_modules, .git, etc.) are always excluded."),
        13, TextTone::Secondary));
    m_exclusionList = new QVBoxLayout;
    column->addLayout(m_exclusionList);
    auto* exclusionLine = new QHBoxLayout;
    m_exclusionInput = new TextBox(QStringLiteral("Path or keyword to exclude (e.g. Downloads, .cache)"), box);
    m_exclusionInput->setObjectName(QStringLiteral("exclusionInput"));
    m_addExclusion = new KitButton(QStringLiteral("Add"), KitButton::Kind::Standard, box);
    m_addExclusion->setObjectName(QStringLiteral("addExclusionButton"));
    connect(m_addExclusion, &QPushButton::clicked, this, [this] { addTypedExclusion(); });
    exclusionLine->addWidget(m_exclusionInput, 1);
    exclusionLine->addWidget(m_addExclusion);
    column->addLayout(exclusionLine);
    column->addWidget(new Divider(Qt::Horizontal, box));
}

namespace {

QString exclusionIconName(ScanExclusionKind kind)
{
    switch (kind) {
        case ScanExclusionKind::folder: return QStringLiteral("folder");
        case ScanExclusionKind::file: return QStringLiteral("file");
        // A pattern leaves the switch and takes the filter icon below.
        case ScanExclusionKind::pattern: break;
    }
    return QStringLiteral("filter");
}

QString exclusionRowName(const ScanExclusionEntry& entry)
{
    // Kind, source and identity key joined by colons. exclusionRow finds a row by this name, so
    // the name given to a row and the one searched for must both come from here.
    return QStringLiteral("scan-exclusion:") + enumName(entry.kind) + u':' + enumName(entry.source) + u':' +
           exclusionIdentityKey(entry);
}

}  // namespace

QWidget* VestibraScreen::exclusionRow(const ScanExclusionEntry& entry) const
{
    const QString name = exclusionRowName(entry);
    // Rows waiting for their deletion have already left m_exclusionRows, so the search cannot
    // return one of them. An entry without a row gives null.
    for (QWidget* row : m_exclusionRows)
        if (row->objectName() == name)
            return row;
    return nullptr;
}

void VestibraScreen::rebuildExclusions()
{
    // There is nothing to fill until addExclusionsSection has made the layout. The entries wait in
    // m_exclusions, and buildLowerSection calls this right after making the section.
    if (!m_exclusionList)
        return;
    // deleteLater keeps a row until control is back in the event loop, so a rebuild that began
    // with a click on a row's own button does not destroy the sender under its signal.
    for (QWidget* row : std::as_const(m_exclusionRows))
        row->deleteLater();
    m_exclusionRows.clear();
    const QColor muted = toneColor(TextTone::Muted);
    for (const ScanExclusionEntry& entry : std::as_const(m_exclusions)) {
        auto* row = new QWidget(m_content);
        row->setObjectName(exclusionRowName(entry));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        auto* icon = new QLabel(row);
        icon->setPixmap(kitIconPixmap(exclusionIconName(entry.kind), muted, 18, devicePixelRatioF()));
        line->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        auto* value = new ElidedTextLabel(entry.value, 1, row);
        value->setObjectName(QStringLiteral("exclusionValue"));
        value->setToolTip(entry.value);
        texts->addWidget(value);
        QString detailText = entry.listLabel();
        // An addedAt below 1 counts as no known time, and the label stands alone. Without the test
        // a 0 would read as a date around the start of 1970.
        if (entry.addedAt >= 1)
            detailText +=
                QStringLiteral(" · Added ") +
                views::formatShortDate(std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(entry.addedAt)));
        auto* detail = vestibraLabel(detailText, 10, TextTone::Muted, false, row);
        detail->setObjectName(QStringLiteral("scan-exclusion-detail:") + exclusionIdentityKey(entry));
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        auto* remove = new IconButton(QStringLiteral("trash"), QStringLiteral("Remove exclusion"), row);
        remove->setObjectName(QStringLiteral("removeExclusionButton"));
        remove->setColorOverride(vestibraErrorColor());
        // The entry is captured by value: m_exclusions is replaced on every reload, and a
        // reference to the loop's entry would dangle.
        connect(remove, &QToolButton::clicked, this, [this, entry] { confirmRemoveExclusion(entry); });
        line->addWidget(remove);
        m_exclusionList->addWidget(row);
        m_exclusionRows << row;
    }
}

QCoro::Task<> VestibraScreen::reloadExclusions()
{
    QPointer<VestibraScreen> self(this);
    const QList<ScanExclusionEntry> stored = co_await ScanExclusions::load(m_services.preferences);
    if (!self)
        co_return;
    m_exclusions = sortScanExclusions(stored);
    rebuildExclusions();
}

QCoro::Task<> VestibraScreen::addTypedExclusion()
{
    QPointer<VestibraScreen> self(this);
    const QString text = m_exclusionInput->text().trimmed();
    if (text.isEmpty())
        co_return;
    const std::optional<ScanExclusionEntry> entry = co_await addTypedScanExclusion(m_services.preferences, text);
    if (!self)
        co_return;
    // No entry coming back is taken as a duplicate. The typed text then stays in the box so that
    // it can be changed; it is cleared only after an entry was added.
    if (!entry) {
        m_notices.notice(NoticeSeverity::Warning, QStringLiteral("Already on the list"),
                         QStringLiteral("That exclusion is already listed."));
        co_return;
    }
    m_exclusionInput->clear();
    co_await reloadExclusions();
    if (!self)
        co_return;
    m_notices.notice(
        NoticeSeverity::Success, QStringLiteral("Exclusion added"),
        QStringLiteral("Listed as \"") + entry->listLabel() + QStringLiteral("\". Scans skip it from now on."));
}

// The entry is a copy held by the coroutine, so it outlasts the row it came from, which the reload
// deletes before the last notice reads its kind.
QCoro::Task<> VestibraScreen::confirmRemoveExclusion(ScanExclusionEntry entry)
{
    QPointer<VestibraScreen> self(this);
    // The folder wording is the default; the two other kinds replace it.
    QString consequence = QStringLiteral("That lets every file under it back in on the next scan.");
    if (entry.kind == ScanExclusionKind::pattern)
        consequence = QStringLiteral("Files and folders matching it are scanned again.");
    else if (entry.kind == ScanExclusionKind::file)
        consequence = QStringLiteral("The next library scan includes it again.");
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Remove exclusion?"), this));
    dialog->setObjectName(QStringLiteral("removeExclusionDialog"));
    dialog->setContentText(QLatin1Char('"') + entry.value + QStringLiteral("\" comes off the exclusions list. ") +
                           consequence);
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    dialog->setPrimaryButtonText(QStringLiteral("Remove"));
    dialog->primaryButton()->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 0 14px; }")
            .arg(QStringLiteral("#dc2626")));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    // Anything but the primary button, such as Cancel, ends here with nothing changed.
    if (!self || answer != ContentDialog::Result::Primary)
        co_return;
    co_await removeScanExclusion(m_services.preferences, entry);
    if (!self)
        co_return;
    co_await reloadExclusions();
    if (!self)
        co_return;
    m_notices.notice(NoticeSeverity::Success, QStringLiteral("Exclusion removed"),
                     entry.kind == ScanExclusionKind::folder
                         ? QStringLiteral("The next scan brings back every file under it.")
                         : QStringLiteral("The next scan includes it again."));
}

}  // namespace pel
