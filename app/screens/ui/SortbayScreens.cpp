// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/ui/SortbayScreens.h"

#include "app/composition/CompositionRoot.h"
#include "core/ui/AwaitedDialog.h"
#include "media/player/ui/CompareFilesDialog.h"
#include "naming/sortbay/SortbayHub.h"
#include "naming/sortbay/ui/SortbayScreen.h"
#include "security/lock/ui/PinPrompts.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace pel::app {

namespace {

// The Sortbay's comparison is the player's A/B dialog; its preview is not built yet.
class PlayerSortbayComparison final : public sortbay::SortbayPlayer {
public:
    PlayerSortbayComparison(player::PlayerEnvironment environment, ChildProcesses* children)
        : m_environment(std::move(environment)), m_children(children)
    {}

    QCoro::Task<std::optional<QString>> compare(QWidget* context, sortbay::CompareSide a, sortbay::CompareSide b,
                                                bool offerDelete) override
    {
        QPointer<QWidget> alive(context);
        if (!context)
            co_return std::nullopt;
        player::CompareDialogOptions options;
        options.a = playable(a);
        options.b = playable(b);
        options.allowDelete = offerDelete;
        options.children = m_children;
        QPointer<player::CompareFilesDialog> dialog(
            new player::CompareFilesDialog(m_environment, std::move(options), context->window()));
        DialogEndWatch watch(dialog.data());
        dialog->setModal(true);
        dialog->open();
        co_await qCoro(&watch, &DialogEndWatch::ended);
        std::optional<QString> choice;
        if (dialog) {
            choice = dialog->choice();
            dialog->deleteLater();
        }
        if (!alive)
            co_return std::nullopt;
        co_return choice;
    }

    QCoro::Task<> preview(QWidget* context, sortbay::CompareSide) override
    {
        sortbay::noteUnavailable(context, QStringLiteral("The preview"));
        co_return;
    }

private:
    static player::PlayableFile playable(const sortbay::CompareSide& side)
    {
        return side.item ? player::PlayableFile::fromQueueItem(*side.item)
                         : player::PlayableFile::fromPath(side.path, side.displayName);
    }
    player::PlayerEnvironment m_environment;
    ChildProcesses* m_children;
};

// The app lock's check before a Sortbay deletion.
class PinSortbayDeletions final : public sortbay::DeletionAuthorizer {
public:
    explicit PinSortbayDeletions(security::PinService& pins) : m_prompts(pins) {}
    QCoro::Task<bool> authorizeDeletion(QWidget* context, QString prompt) override
    {
        const bool allowed = co_await m_prompts.authorizeDeletion(context, prompt);
        co_return allowed;
    }

private:
    security::PinPrompts m_prompts;
};

// What one open screen borrows, gone with it.
struct ScreenDoors : QObject {
    ScreenDoors(CompositionRoot& root) : player(root.playerEnvironment(), &root.childProcesses()), lock(root.pins()) {}
    PlayerSortbayComparison player;
    PinSortbayDeletions lock;
};

}  // namespace

QWidget* makeSortbayScreen(CompositionRoot& root)
{
    sortbay::SortbayHub* hub = root.sortbayHub();
    if (!hub)
        return nullptr;
    auto* doors = new ScreenDoors(root);
    sortbay::SortbayScreenLinks links = sortbay::sortbayScreenLinks(*hub);
    links.player = &doors->player;
    links.authorizer = &doors->lock;
    auto* screen = new sortbay::SortbayScreen(std::move(links));
    doors->setParent(screen);
    return screen;
}

}  // namespace pel::app
