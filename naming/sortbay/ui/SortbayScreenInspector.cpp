// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ui/SortbayScreenInspector.h"

#include "core/ui/KitControls.h"
#include "naming/sortbay/SortbayQueue.h"
#include "naming/sortbay/ui/ItemInspector.h"
#include "naming/sortbay/ui/SortbayScreen.h"

#include <QHBoxLayout>

namespace pel::sortbay {

std::optional<QString> inspectedTargetPath(const db::MediaItem& item, const std::function<FolderLayouts()>& layouts)
{
    return targetPath(item, layouts ? layouts() : FolderLayouts());
}

QWidget* SortbayScreen::buildSmartView()
{
    // Outside the screen until whole, as the screen itself is made outside
    // its window: inside, the body would measure it and the screen's first
    // show would polish it before its parts are there.
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("smart-rename"));
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The queue's column joins in front of these in a later turn.
    row->addWidget(new Divider(Qt::Vertical));
    ItemInspectorLinks links;
    linkInspector(links);
    m_inspector = new ItemInspector(std::move(links), view);
    row->addWidget(m_inspector, 1);
    return view;
}

// What the inspector may ask of the screen, the queue and the app.
void SortbayScreen::linkInspector(ItemInspectorLinks& l)
{
    l.state = m_links.state;
    l.actions = m_links.actions;
    l.preferences = m_links.preferences;
    QPointer<SortbayScreen> self(this);
    l.preview = [self](db::MediaItem item) {
        if (self)
            self->launch(self->previewQueueItem(std::move(item)));
    };
    l.revealFolder = [self](db::MediaItem item) {
        if (self)
            self->launch(self->revealInspectedFile(std::move(item)));
    };
    if (SortbayQueue* queue = m_links.queue)
        linkInspectorToQueue(l, queue);
    l.compareExisting = [self](db::MediaItem item) {
        if (self)
            self->launch(self->showClashComparison(std::move(item)));
    };
    l.compareOther = [self](db::MediaItem item) {
        if (self)
            self->launch(self->compareWithOtherFile(std::move(item)));
    };
    l.pickEpisode = [self](db::MediaItem item) {
        if (self)
            self->launch([](QPointer<SortbayScreen> s, db::MediaItem i) -> QCoro::Task<> {
                if (s)
                    co_await s->pickEpisodeForItem(i);
            }(self, std::move(item)));
    };
    // The coroutines take the screen as a parameter: a captured one would go with the link.
    l.trackList = m_links.trackList;
    l.findEpisode = m_links.findEpisode;
    l.rules.preferences = m_links.preferences;
    l.rules.profiles = m_links.profiles;
    l.rules.kinds = m_links.kinds;
    SortbayScreenExits* exits = &m_exits;
    l.rules.openSettings = [exits](SettingsCategory category) { exits->openSettings(category); };
    l.quality = m_links.quality;
    l.targetPathOf = [self](const db::MediaItem& item) -> std::optional<QString> {
        if (!self)
            return std::nullopt;
        return inspectedTargetPath(item, self->m_links.folderLayouts);
    };
    l.removeSelection = [self] {
        return [](QPointer<SortbayScreen> s) -> QCoro::Task<> {
            if (s)
                co_await s->confirmAndRemoveSelection();
        }(self);
    };
    l.approveAndRenameSelection = [self] {
        return [](QPointer<SortbayScreen> s) -> QCoro::Task<> {
            if (s)
                co_await s->approveAndRenameSelection();
        }(self);
    };
}

// Each link holds the queue by a guarded pointer, in case the queue goes first.
void SortbayScreen::linkInspectorToQueue(ItemInspectorLinks& l, SortbayQueue* queue)
{
    QPointer<SortbayScreen> self(this);
    QPointer<SortbayQueue> q(queue);
    l.identifyByContent = [q](qint64 id) -> QCoro::Task<std::optional<ContentAnalysisResult>> {
        return [](QPointer<SortbayQueue> queue, qint64 id) -> QCoro::Task<std::optional<ContentAnalysisResult>> {
            std::optional<ContentAnalysisResult> found;
            if (queue)
                found = co_await queue->identifyEpisodeByContent(id);
            co_return found;
        }(q, id);
    };
    l.ruleBuiltName = [q](db::MediaItem item) -> QCoro::Task<std::optional<QString>> {
        return [](QPointer<SortbayQueue> queue, db::MediaItem item) -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> name;
            if (queue)
                name = co_await queue->ruleBuiltNameFor(std::move(item));
            co_return name;
        }(q, std::move(item));
    };
    l.reapplyNamingRules = [self, q] {
        if (self && q)
            self->launch([](QPointer<SortbayQueue> queue) -> QCoro::Task<> {
                if (queue)
                    (void)co_await queue->reapplyNamingRulesToQueue();
            }(q));
    };
    l.acceptAnalysis = [q](qint64 id, ContentAnalysisResult result) -> QCoro::Task<> {
        return [](QPointer<SortbayQueue> queue, qint64 id, ContentAnalysisResult result) -> QCoro::Task<> {
            if (queue)
                co_await queue->acceptContentAnalysisMatch(id, std::move(result));
        }(q, id, std::move(result));
    };
}

}  // namespace pel::sortbay
