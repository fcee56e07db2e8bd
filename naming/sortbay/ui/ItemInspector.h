// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The right-hand panel of the Sortbay's Smart view: nothing selected, the
// bulk selection bar for several items, or one item with its commands and
// its Match, Details, Tracks and Rename tabs.

#include "core/types/MediaEnums.h"
#include "naming/sortbay/SortbayEnums.h"
#include "core/types/ValueTypes.h"
#include "database/schema/Records.h"
#include "naming/sortbay/ui/FindEpisodeSection.h"
#include "naming/sortbay/ui/NamingRulesPanel.h"
#include "naming/sortbay/ui/VersionConflictCard.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace pel {
class IconButton;
class KitButton;
class PreferencesAccess;
}  // namespace pel

namespace pel::sortbay {

class ShowMappingSearchPane;
class SortbayListActions;
class SortbayState;

// `inner` in the middle of its area, as an empty state or a message stands.
QWidget* centredInArea(QWidget* inner);

// A titled block of a tab: an explanation under the title, a control at the
// title's right, an optional warning tint, and its content.
class InspectorSection : public QFrame {
    Q_OBJECT
public:
    InspectorSection(const QString& title, const QString& explanation = {}, QWidget* control = nullptr,
                     bool warning = false, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return m_content; }
    QString title() const { return m_title; }
    QLabel* explanationLabel() const { return m_explanation; }

private:
    QString m_title;
    QLabel* m_explanation = nullptr;
    QVBoxLayout* m_content = nullptr;
};

struct ItemInspectorLinks {
    SortbayState* state = nullptr;
    SortbayListActions* actions = nullptr;
    const PreferencesAccess* preferences = nullptr;  // none: the naming defaults
    std::function<void(db::MediaItem)> preview;
    std::function<void(db::MediaItem)> revealFolder;
    std::function<void(db::MediaItem)> compareExisting;
    std::function<void(db::MediaItem)> compareOther;
    std::function<void(db::MediaItem)> pickEpisode;
    // The searches of Find episode; without a search only the episode picker is offered.
    FindEpisodeLinks findEpisode;
    // The audio and subtitle tracks of a file, read as it is shown; none shows that they cannot be read here.
    std::function<QWidget*(QString path)> trackList;
    // Where the item would go, for the version comparison; none: unknown.
    std::function<std::optional<QString>(const db::MediaItem&)> targetPathOf;
    VersionConflictLinks quality;
    // The Rename tab's rule settings; its re-proposal is the inspector's.
    NamingRulesLinks rules;
    // Each asks first; both work on the ticked shown items.
    std::function<QCoro::Task<>()> removeSelection;
    std::function<QCoro::Task<>()> approveAndRenameSelection;
    // None: the desktop's browser.
    std::function<void(QString address)> openAddress;
    // "Analyze content": the episode the file's content names, or none; without it the entry is not offered.
    std::function<QCoro::Task<std::optional<ContentAnalysisResult>>(qint64 id)> identifyByContent;
    // "Accept match" of the analysis card.
    std::function<QCoro::Task<>(qint64 id, ContentAnalysisResult result)> acceptAnalysis;
    // After a rule change: the rules' name for one file, and the queue's rule-built names worked out again
    // (started, not awaited).
    std::function<QCoro::Task<std::optional<QString>>(db::MediaItem item)> ruleBuiltName;
    std::function<void()> reapplyNamingRules;
};

// "N items selected" and what can be done to all of them at once.
class BulkSelectionBar : public QWidget {
    Q_OBJECT
public:
    BulkSelectionBar(const ItemInspectorLinks& links, QWidget* parent = nullptr);
    QLabel* heading() const { return m_heading; }
    KitButton* markReadyButton() const { return m_markReady; }
    KitButton* rescanButton() const { return m_rescan; }
    KitButton* removeButton() const { return m_remove; }
    void refresh();

private:
    const ItemInspectorLinks& m_links;
    QLabel* m_heading = nullptr;
    KitButton* m_markReady = nullptr;
    KitButton* m_rescan = nullptr;
    KitButton* m_remove = nullptr;
};

class ItemInspector : public QWidget {
    Q_OBJECT
public:
    enum class Shows { nothing, several, missing, item };

    explicit ItemInspector(ItemInspectorLinks links, QWidget* parent = nullptr);

    Shows shows() const { return m_shows; }
    std::optional<qint64> shownItemId() const { return m_shownId; }
    const std::optional<db::MediaItem>& item() const { return m_item; }
    InspectorTab currentTab() const { return m_tab; }
    void showInspectorTab(InspectorTab tab);

    // The texts of the boxes the tabs share; they outlive the tabs' widgets.
    QString seasonText() const { return m_season; }
    QString episodeText() const { return m_episode; }
    QString partText() const { return m_part; }
    QString nameText() const { return m_name; }
    QString versionTagText() const { return m_versionTag; }

    // Parts, for tests and the render shots.
    QLabel* messageLabel() const { return m_message; }
    BulkSelectionBar* bulkBar() const { return m_bulk; }
    QPushButton* tabButton(InspectorTab tab) const { return m_tabButtons[size_t(tab)]; }
    // The built content of a tab for the shown item, or none.
    QWidget* tabContent(InspectorTab tab) const { return m_tabContent[size_t(tab)]; }
    QList<KitButton*> commandButtons() const { return m_commands; }
    IconButton* moreButton() const { return m_more; }
    QStringList moreEntries() const;

    // The actions behind the tabs' buttons; each stops quietly when the inspector goes.
    void fillNameFromNumbers();
    QCoro::Task<bool> saveTypedName();
    QCoro::Task<> applyTypedName();
    QCoro::Task<> renameNowFromEditor();
    QCoro::Task<> saveVersionTag(std::optional<QString> tag);
    QCoro::Task<> confirmAndRemoveInspected();
    // A detected show or film version picked: the manual match with it.
    QCoro::Task<> chooseVersion(QJsonObject candidate, bool show);
    // Find episode's apply: the show and numbers, asking about related files first when wanted.
    QCoro::Task<> applyFoundEpisode(Json show, qint64 season, qint64 episode, bool askRelated);
    // "TV" or "Movie" for an item of unknown kind.
    QCoro::Task<> chooseKind(QString kind);
    bool matchBusy() const { return m_matchBusy; }
    // "Apply show to related files…": the other files of the folder asked for, then matched with this show.
    QCoro::Task<> applyShowToRelatedFiles();
    bool applyingRelated() const { return m_applyingRelated; }
    // "Analyze content": identifies the shown episode from its content and shows the answer on the Match tab.
    QCoro::Task<> identifyEpisodeByContentForItem();
    // "Accept match" of the analysis card, then the card goes.
    QCoro::Task<> acceptAnalysisResult();
    void dropAnalysisResult();
    bool analysing() const { return m_analysing; }
    const std::optional<ContentAnalysisResult>& analysisResult() const { return m_analysis; }
    // After a rule setting changed: the rule-built names of the queue are worked out again.
    QCoro::Task<> reproposeRuleBasedNames();

private:
    void refresh();
    void honourRequest();
    void loadItem(const db::MediaItem& item);
    void buildItemView();
    void buildTab(InspectorTab tab);
    void dropTabs();
    QWidget* buildDetailsTab(const db::MediaItem& item);
    QWidget* buildMatchTab(const db::MediaItem& item);
    InspectorSection* buildKindQuestion();
    InspectorSection* buildVersionsSection(const db::MediaItem& item,
                                           const std::shared_ptr<QPointer<FindEpisodeSection>>& findSection,
                                           ShowMappingSearchPane*& mapping);
    ShowMappingSearchPane* buildShowMappingPane(const std::shared_ptr<QPointer<FindEpisodeSection>>& findSection);
    QComboBox* buildVersionList(const db::MediaItem& item, const QList<QJsonObject>& ranked, bool tv);
    InspectorSection* buildFindEpisodeSection(const db::MediaItem& item, ShowMappingSearchPane* mapping,
                                              const std::shared_ptr<QPointer<FindEpisodeSection>>& findSection);
    QWidget* buildTracksTab(const db::MediaItem& item);
    QWidget* buildRenameTab(const db::MediaItem& item);
    void refreshRenameControls();
    void launch(QCoro::Task<> task);
    void setMatchBusy(bool busy);
    void setApplyingRelated(bool applying);
    void refreshMoreButton();
    // After the stored analysis answer changed: the tabs that show it are built again.
    void rebuildTabs();

    ItemInspectorLinks m_links;
    Shows m_shows = Shows::nothing;
    int m_selectedCount = -1;
    std::optional<qint64> m_shownId;
    std::optional<db::MediaItem> m_item;
    InspectorTab m_tab = InspectorTab::match;
    QString m_season, m_episode, m_part, m_name, m_versionTag, m_lastProposal;

    QStackedWidget* m_pages = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_messagePage = nullptr;
    BulkSelectionBar* m_bulk = nullptr;
    QWidget* m_itemPage = nullptr;
    QList<KitButton*> m_commands;
    IconButton* m_more = nullptr;
    std::array<QPushButton*, 4> m_tabButtons{};
    QStackedWidget* m_tabs = nullptr;
    std::array<QPointer<QWidget>, 4> m_tabContent{};
    std::array<QWidget*, 4> m_tabSlots{};

    // The Rename tab's live parts, while it is built.
    QPointer<QLineEdit> m_nameBox;
    QPointer<QLabel> m_savedAs;
    QPointer<KitButton> m_useProposed;
    QPointer<KitButton> m_apply;
    QPointer<KitButton> m_renameNow;
    QPointer<QLabel> m_unchangedNote;
    // The Match tab's apply in progress, shown by the ring of its versions section.
    bool m_matchBusy = false;
    QPointer<QWidget> m_versionsRing;
    bool m_applyingRelated = false;
    bool m_analysing = false;
    std::optional<ContentAnalysisResult> m_analysis;
    QPointer<QWidget> m_relatedRing;
    QPointer<QWidget> m_relatedButton;
};

}  // namespace pel::sortbay
