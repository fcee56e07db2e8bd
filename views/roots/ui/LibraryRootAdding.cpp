// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/roots/ui/LibraryRootAdding.h"
#include "views/roots/ui/VestibraLook.h"

#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "library/vestibra/LibraryRootTexts.h"
#include "library/vestibra/VtbController.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pel {

// Takes a folder from the chooser to a registered library root, using coroutines that suspend
// while the user or the controller answers. addChosenLibraryRoot asks for the folder, turns away
// one already in `managed`, lets pickLibraryRootKind run the kind dialog, then hands path and kind
// to the controller. The dialog keeps each kind's code on its radio button, and chosenKind and
// choose work from that property. The screen can be destroyed during a wait, so
// addChosenLibraryRoot checks its guards after each one. tellAddedRootScan is a separate step for
// a caller to run once the folder has been added.
QString LibraryRootKindDialog::titleFor(const QString& folderPath)
{
    return QStringLiteral("What is in \"") + rootBaseName(folderPath) + QStringLiteral("\"?");
}

LibraryRootKindDialog::LibraryRootKindDialog(const QString& folderPath, QWidget* parent)
    : ContentDialog(titleFor(folderPath), parent), m_group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("libraryRootKindDialog"));
    setMaximumWidth(520);
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(
        vestibraLabel(QStringLiteral("PEL sorts every file in this folder by what you pick here. You can "
                                     "change it later in Vestibra → Library roots (the folder-list icon at "
                                     "the top right)."),
                      12, TextTone::Secondary));
    auto* tip = new QFrame(content);
    tip->setFrameShape(QFrame::StyledPanel);
    tip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* tipRow = new QHBoxLayout(tip);
    auto* tipIcon = new QLabel(tip);
    tipIcon->setPixmap(kitIconPixmap(QStringLiteral("info"), toQColor(KitTheme::current().kitAccent()), 16));
    tipRow->addWidget(tipIcon, 0, Qt::AlignTop);
    tipRow->addWidget(vestibraLabel(
        QStringLiteral("Best results: one kind per folder. Point a TV folder at your shows only, a Movies folder at "
                       "your films only, and Home media at your own photos and videos. PEL then matches each file "
                       "against the right kind of title. A mixed folder makes PEL guess file by file, and a guess is "
                       "what leads to corrections later. If one folder holds everything, add its TV, Movies and "
                       "personal sub-folders separately instead of the whole thing."),
        10, TextTone::Primary));
    column->addWidget(tip);
    // A button starts checked only if its kind's code equals this value. If none does, the dialog
    // opens without a choice, and accepting it that way makes pickLibraryRootKind return nothing.
    const QString preselected = defaultLibraryRootKind(folderPath);
    for (const LibraryRootKind& kind : libraryRootKinds()) {
        auto* choice = new QRadioButton(kind.label, content);
        choice->setObjectName(QStringLiteral("kind_") + kind.code);
        QFont f = choice->font();
        f.setWeight(QFont::DemiBold);
        choice->setFont(f);
        // The code travels with the button, so the visible label can change without affecting
        // chosenKind or choose, which read this property by the same name.
        choice->setProperty("code", kind.code);
        m_group->addButton(choice);
        column->addWidget(choice);
        auto* description = vestibraLabel(kind.description, 11, TextTone::Secondary);
        description->setContentsMargins(24, 0, 0, 4);
        column->addWidget(description);
        if (kind.code == preselected)
            choice->setChecked(true);
    }
    setContent(content);
    setCloseButtonText(QStringLiteral("Cancel"));
    setPrimaryButtonText(QStringLiteral("Add folder"));
}

QString LibraryRootKindDialog::chosenKind() const
{
    QAbstractButton* b = m_group->checkedButton();
    return b ? b->property("code").toString() : QString();
}

// The group is exclusive, so checking the matching button unchecks the previous one. An unknown
// code matches nothing and leaves the current choice as it was.
void LibraryRootKindDialog::choose(const QString& code)
{
    for (QAbstractButton* b : m_group->buttons())
        if (b->property("code").toString() == code)
            b->setChecked(true);
}

QCoro::Task<std::optional<QString>> pickLibraryRootKind(QWidget* context, QString folderPath)
{
    ScopedDialog<LibraryRootKindDialog> dialog(new LibraryRootKindDialog(folderPath, context));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    // The dialog is a child of `context` and can be destroyed with it during the wait, so the
    // pointer is tested again before chosenKind is called on it.
    if (answer != ContentDialog::Result::Primary || !dialog.get())
        co_return std::nullopt;
    const QString code = dialog->chosenKind();
    if (code.isEmpty())
        co_return std::nullopt;
    co_return code;
}

QCoro::Task<std::optional<AddedLibraryRoot>> addChosenLibraryRoot(QWidget* screen, FolderChooser choose,
                                                                  QString chooserTitle, VtbController* controller,
                                                                  QStringList managed)
{
    // Raw pointers would dangle if the screen or the controller were destroyed while this
    // coroutine is suspended; these guards become null instead.
    QPointer<QWidget> self(screen);
    QPointer<VtbController> roots(controller);
    const std::optional<QString> chosen = co_await choose(screen, chooserTitle);
    if (!self || !chosen || chosen->isEmpty() || !roots)
        co_return std::nullopt;
    const QString path = *chosen;
    const ScreenNotices notices(screen);
    // Checked before the kind dialog, so the user is not asked about a folder that cannot be
    // added. The match is on the exact, case-sensitive path string.
    if (managed.contains(path)) {
        notices.notice(NoticeSeverity::Warning, QStringLiteral("Folder already managed: ") + rootBaseName(path));
        co_return std::nullopt;
    }
    const std::optional<QString> kind = co_await pickLibraryRootKind(screen, path);
    if (!self || !kind || !roots)
        co_return std::nullopt;
    // An empty optional means the folder was added; a value is the reason for refusing it, shown
    // as the notice's detail.
    const std::optional<QString> refusal = co_await roots->addLibraryRoot(path, *kind);
    // Only the screen is tested here because the controller is not used again. If the screen has
    // gone, the result is empty even when the folder was added.
    if (!self)
        co_return std::nullopt;
    if (refusal) {
        notices.notice(NoticeSeverity::Warning, QStringLiteral("That folder was not added"), *refusal);
        co_return std::nullopt;
    }
    co_return AddedLibraryRoot{path, *kind};
}

QCoro::Task<> tellAddedRootScan(ScreenNotices notices, VtbController* controller, QString path, bool onlyWhenSkipped)
{
    if (!controller)
        co_return;
    // The controller is used only before the wait below, so it may go away while the scan runs.
    // With no scan running for the path there is nothing to report.
    const std::optional<QFuture<RootScanResult>> running = controller->runningRootScanResultFor(path);
    if (!running)
        co_return;
    QFuture<RootScanResult> future = *running;
    const RootScanResult result = co_await future;
    // With `onlyWhenSkipped`, a scan that skipped no paths ends silently, while one skipped path
    // is enough for a notice. Without it, the result is reported either way.
    if (onlyWhenSkipped && result.skippedPaths.isEmpty())
        co_return;
    // A notice over a screen that has gone is dropped by the notices themselves.
    notices.notice(rootScanResultSeverity(result), rootScanResultText(result, rootBaseName(path)), {},
                   result.skippedPaths.isEmpty() ? 5000 : 15000);
}

void noteNetworkShareRoot(const ScreenNotices& notices)
{
    notices.notice(NoticeSeverity::Warning, QStringLiteral("This folder is on a network share"),
                   QStringLiteral("This folder is on a network share. Building the index reads every file once, so "
                                  "the first scan is a lot of traffic; later scans only read files that changed."),
                   20000);
}

}  // namespace pel
