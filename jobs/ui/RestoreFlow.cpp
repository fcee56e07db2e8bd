// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/ui/RestoreFlow.h"

#include "core/state/ui/ProgressDialogRunner.h"
#include "core/types/PelError.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "jobs/backup/BackupOperationGate.h"
#include "jobs/backup/BackupContainer.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace pel::backup {

// Named, not anonymous: the flow's coroutine frames hold these types.
namespace restore_flow {

// Walks the user through restoring a library backup and reports how it ended. restoreFromBackup is
// the coroutine that drives the rest: it asks for a folder or a file, locates and opens the
// backup, asks for confirmation, then runs the restore job and posts a notice. The helpers in
// restore_flow cover single questions, waits and texts, and RecoveryKeyDialog comes up when this
// computer's own key does not open an encrypted backup. The screen can close during a wait, so it
// travels as a QPointer and is tested again before it is used.
const QString kOpening = QStringLiteral("Opening the backup…");

// Trailing slashes go first, so "/backups/may/" gives "may". A lone "/" survives the size check
// and gives an empty name; a path without a slash comes back whole, because lastIndexOf returns -1
// and mid then starts at 0.
QString lastSegment(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

// The day a backup was made, as its export time says.
std::optional<QString> madeDate(const LibraryExportDocument& envelope)
{
    // A missing or non-text export time is no error: the confirmation text then simply leaves the
    // date out.
    const auto it = envelope.object.find("exportedAt");
    if (it == envelope.object.end() || !it->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(it->get<std::string>());
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    // A time with a zone is read as UTC; one without stands as written.
    const QDate day = at.timeSpec() == Qt::LocalTime ? at.date() : at.toUTC().date();
    // For example, 01:30 on the 5th written with the offset +03:00 is 22:30 UTC on the 4th, so the
    // day shown is the 4th.
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// An error notice over the screen's page, putting up the notice layer first
// when nothing has been shown there yet, so a refusal is never dropped.
void postFlowError(QWidget* screen, const QString& title, const QString& nextStep,
                   const std::optional<QString>& error = std::nullopt)
{
    ScreenNotices(screen).overlay();
    postAppNotice(screen, title, nextStep, error);
}

void showNothingRestored(QWidget* screen, const QString& reason)
{
    postFlowError(screen, QStringLiteral("Nothing was restored"), reason);
}

enum class SourceKind { folder, file };

// The primary button means a folder and the secondary a file; every other way of closing the
// dialog gives none, which ends the flow without a notice.
QCoro::Task<std::optional<SourceKind>> askSource(QWidget* screen)
{
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Restore from a backup"), screen));
    dialog->setContentText(QStringLiteral(
        "Choose the folder your backups are saved to (the newest backup in it is used), one backup folder inside "
        "it, or a backup file: an export, or an encrypted .pel.enc file. Nothing is replaced until you confirm."));
    dialog->setPrimaryButtonText(QStringLiteral("Choose a folder…"));
    dialog->setSecondaryButtonText(QStringLiteral("Choose a file…"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result result = co_await askAwaited(dialog.get());
    if (result == ContentDialog::Result::Primary)
        co_return SourceKind::folder;
    if (result == ContentDialog::Result::Secondary)
        co_return SourceKind::file;
    co_return std::nullopt;
}

QCoro::Task<bool> confirmRestore(QWidget* screen, const BackupFileRef& reference, const LibraryExportDocument& envelope)
{
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Replace your library?"), screen));
    dialog->setContentText(restoreConfirmationText(reference, envelope));
    dialog->setPrimaryButtonText(QStringLiteral("Replace library"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    co_return answer == ContentDialog::Result::Primary;
}

// Opens with `key` behind the progress dialog.
QCoro::Task<LibraryExportDocument> openWithProgress(QWidget* screen, BackupFileRef reference,
                                                    std::optional<QString> key, ErrorJournal* journal)
{
    // The callable holds its own copies of the reference and the key, so opening does not lean on
    // the caller's variables while the progress dialog is up.
    std::function<QCoro::Task<LibraryExportDocument>()> open = [reference, key, journal] {
        return openBackupFile(reference, key, journal);
    };
    LibraryExportDocument opened = co_await runWithProgressDialog(std::move(open), kOpening, screen);
    co_return opened;
}

// The opened envelope; none when the user cancelled the key dialog or the
// screen closed. Failures other than key problems reach the caller.
QCoro::Task<std::optional<LibraryExportDocument>> askRecoveryKeyAndOpen(QPointer<QWidget> screen,
                                                                        BackupFileRef reference, ErrorJournal* journal)
{
    // Made once, outside the loop, so a wrong key leaves the typed text in the field and the user
    // can correct it instead of starting over.
    ScopedDialog<RecoveryKeyDialog> dialog(new RecoveryKeyDialog(screen));
    while (screen && dialog.get()) {
        const ContentDialog::Result answer = co_await askAwaited(dialog.get());
        // The dialog can go together with the screen while it waits, so both are tested before the
        // key field is read.
        if (!screen || !dialog.get() || answer != ContentDialog::Result::Primary)
            co_return std::nullopt;
        const QString key = dialog->keyField()->text();
        try {
            LibraryExportDocument opened = co_await openWithProgress(screen, reference, key, journal);
            co_return opened;
        } catch (const BackupOpenError& e) {
            // Only a key problem is worth another try. A failure of another kind leaves the loop
            // and is reported by restoreFromBackup.
            if (!e.keyProblem())
                throw;
            if (dialog.get())
                dialog->setError(e.message());
        }
    }
    co_return std::nullopt;
}

}  // namespace restore_flow

using namespace restore_flow;

QString restoreConfirmationText(const BackupFileRef& reference, const LibraryExportDocument& envelope)
{
    QString text = QStringLiteral("This backup holds %1 episodes and %2 movies in %3 library folders")
                       .arg(envelope.count("libraryEpisodes"))
                       .arg(envelope.count("libraryMovies"))
                       .arg(envelope.count("libraryRoots"));
    // The sentence is built piece by piece: the date joins before the full stop, and a backup
    // without a readable export time still gives a complete sentence.
    if (const std::optional<QString> day = madeDate(envelope))
        text += QStringLiteral(", made ") + *day;
    text += QLatin1Char('.');
    if (reference.chosenFolder)
        text += QStringLiteral("\n\nIt is the newest backup in the folder you chose: ") +
                lastSegment(QFileInfo(reference.path).path()) + QLatin1Char('.');
    text += QStringLiteral(
        "\n\nEverything in your library now is replaced with it. A copy of your library as it is now is saved first, "
        "so you can go back. Your media files on disk are not touched.");
    return text;
}

QString restoredText(const BackupFileRef& reference, const LibraryExportDocument& envelope, const QString& undoFolder)
{
    // The two texts go into one arg call, which fills %3 and %4 in a single pass, so a percent
    // sign and digit inside a backup's name is not taken for a placeholder.
    return QStringLiteral(
               "%1 episodes and %2 movies from %3. Your library as it was is saved in %4; restore that to "
               "go back.")
        .arg(envelope.count("libraryEpisodes"))
        .arg(envelope.count("libraryMovies"))
        .arg(lastSegment(reference.path), undoFolder);
}

// Builds the masked key field, the button that reveals it and a hidden error line. The dialog does
// not check the key itself: askRecoveryKeyAndOpen reads the field, tries the key and hands a
// refusal back through setError.
RecoveryKeyDialog::RecoveryKeyDialog(QWidget* parent)
    : ContentDialog(QStringLiteral("This backup is encrypted"), parent)
{
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* text = new QLabel(QStringLiteral("Enter the backup recovery key you saved when you turned on \"Auto-encrypt "
                                           "backups\" in Settings → Storage & Backups."),
                            content);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* line = new QHBoxLayout;
    m_key = new TextBox(QStringLiteral("Backup recovery key"), content);
    m_key->setObjectName(QStringLiteral("recoveryKeyField"));
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    auto* show = new KitButton(QStringLiteral("Show"), KitButton::Kind::Standard, content);
    show->setObjectName(QStringLiteral("showRecoveryKey"));
    show->setToolTip(QStringLiteral("Shows the key while pressed"));
    // The key is readable only between press and release; the release puts the mask back.
    connect(show, &QPushButton::pressed, m_key, [this] { m_key->setEchoMode(QLineEdit::Normal); });
    connect(show, &QPushButton::released, m_key, [this] { m_key->setEchoMode(QLineEdit::Password); });
    line->addWidget(m_key, 1);
    line->addWidget(show);
    column->addLayout(line);
    m_error = new QLabel(content);
    m_error->setObjectName(QStringLiteral("recoveryKeyError"));
    m_error->setWordWrap(true);
    const QColor errorColour = KitTheme::current().isDark() ? QColor(252, 165, 165) : QColor(153, 27, 27);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(errorColour.name()));
    m_error->hide();
    column->addWidget(m_error);
    setContent(content);
    setPrimaryButtonText(QStringLiteral("Open backup"));
    setCloseButtonText(QStringLiteral("Cancel"));
    // Enter in the field emits the same signal as the primary button, so the key can be sent
    // without the mouse.
    connect(m_key, &QLineEdit::returnPressed, this, [this] { emit primaryClicked(); });
}

// An empty text hides the line again, so it takes no room while there is nothing to say.
void RecoveryKeyDialog::setError(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// Runs the steps in order, each able to end the flow: source, path, locating, opening, confirming,
// restoring. Cancelling ends it silently, while failures are posted as notices. The job is not
// started before confirmRestore has answered yes.
QCoro::Task<> restoreFromBackup(QPointer<QWidget> screen, RestoreFlowLinks links)
{
    if (!screen)
        co_return;
    const std::optional<SourceKind> kind = co_await askSource(screen);
    if (!screen || !kind)
        co_return;
    const FolderChooser folderChooser =
        links.chooseFolder
            ? links.chooseFolder
            : FolderChooser([](QWidget* parent, QString title) { return chooseFolder(parent, std::move(title)); });
    const FolderChooser fileChooser =
        links.chooseFile
            ? links.chooseFile
            : FolderChooser([](QWidget* parent, QString title) { return chooseFileToOpen(parent, std::move(title)); });
    std::optional<QString> chosen;
    if (*kind == SourceKind::folder)
        chosen = co_await folderChooser(screen, QStringLiteral("Choose a backup folder"));
    else
        chosen = co_await fileChooser(screen, QStringLiteral("Choose a backup file"));
    // The trimmed text only decides whether anything was chosen; the path itself is passed on
    // unchanged, since spaces can be part of a name.
    if (!screen || !chosen || chosen->trimmed().isEmpty())
        co_return;

    BackupFileRef reference;
    try {
        reference = locateBackup(*chosen);
    } catch (const BackupOpenError& e) {
        showNothingRestored(screen, e.message());
        co_return;
    }

    std::optional<LibraryExportDocument> envelope;
    try {
        if (!reference.encrypted) {
            envelope = co_await openWithProgress(screen, reference, std::nullopt, links.journal);
        } else {
            // This computer's key is tried first, so a backup made here opens without a question.
            // None, or a key that does not fit, leaves the envelope empty and leads to the key
            // dialog.
            std::optional<QString> own;
            if (links.computerKey)
                own = co_await links.computerKey();
            if (!screen)
                co_return;
            if (own) {
                try {
                    envelope = co_await openWithProgress(screen, reference, own, links.journal);
                } catch (const BackupOpenError& e) {
                    // A key problem is swallowed here on purpose, as the user can still type
                    // another key; anything else goes to the outer handlers.
                    if (!e.keyProblem())
                        throw;
                }
            }
            if (!envelope && screen) {
                envelope = co_await askRecoveryKeyAndOpen(screen, reference, links.journal);
                // Still empty after the dialog means that the user cancelled or the screen closed,
                // so no notice is due.
                if (!envelope)
                    co_return;
            }
        }
    } catch (const BackupOpenError& e) {
        if (screen)
            showNothingRestored(screen, e.message());
        co_return;
    } catch (const std::exception& e) {
        if (screen)
            postFlowError(screen, QStringLiteral("Could not open that backup"),
                          QStringLiteral("Nothing was replaced. Try another backup."), errorText(e));
        co_return;
    }
    if (!screen || !envelope)
        co_return;
    if (!co_await confirmRestore(screen, reference, *envelope) || !screen)
        co_return;

    // The callables below are copied into one another; sharing one document keeps each copy from
    // duplicating the whole library. The envelope itself stays here for the result text.
    const auto document = std::make_shared<LibraryExportDocument>(*envelope);
    BackupOperationGate* gate = links.gate;
    std::function<QCoro::Task<QString>()> job = [links, document, reference]() {
        return runRestoreJob(links.job, *document, reference);
    };
    // Nests the layers from the outside in: the gate, then the library operation, then the restore
    // job. A link that is not set drops its layer, so with neither set the job runs directly.
    std::function<QCoro::Task<QString>()> guarded = [gate, job, links]() -> QCoro::Task<QString> {
        std::function<QCoro::Task<QString>()> inner = job;
        if (links.asLibraryOperation) {
            auto wrap = links.asLibraryOperation;
            inner = [wrap, job] { return wrap(job); };
        }
        if (!gate) {
            const QString made = co_await inner();
            co_return made;
        }
        const QString made = co_await gate->run(BackupActivity::restore, std::move(inner));
        co_return made;
    };
    try {
        // The text that the job returns names the place of the saved earlier library, which the
        // success notice shows as the way back.
        const QString undo =
            co_await runWithProgressDialog(std::move(guarded), QStringLiteral("Restoring the library…"), screen);
        if (screen)
            ScreenNotices(screen).notice(NoticeSeverity::Success, QStringLiteral("Library restored"),
                                         restoredText(reference, *envelope, undo));
    } catch (const BackupBusy& busy) {
        // Another operation holding the gate is a matter of waiting, so it becomes a warning and
        // not a failed restore.
        if (screen)
            ScreenNotices(screen).notice(NoticeSeverity::Warning, QStringLiteral("Wait a moment"), busy.toString());
    } catch (const std::exception& e) {
        if (screen)
            postFlowError(screen, QStringLiteral("The restore did not happen"),
                          QStringLiteral("Nothing was replaced: your library is as it was. Try again, or restore a "
                                         "different backup."),
                          errorText(e));
    }
}

}  // namespace pel::backup
