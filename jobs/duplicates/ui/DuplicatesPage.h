// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Duplicates page: the groups of the last scan as cards, the scan
// button, filters, sorting, the bulk "Apply recommendations" and the actions
// of one copy. A view over DuplicatesController's state.

#include "jobs/duplicates/DuplicateDeleteNotice.h"
#include "jobs/duplicates/DuplicatePlan.h"
#include "jobs/duplicates/DuplicatesController.h"
#include "jobs/duplicates/DuplicateEnums.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace pel {
class CardList;
struct CardRow;
class KitButton;
class NoticeBar;
}

namespace pel::dup {

struct ConfirmRequest {
    QString title;
    QStringList paragraphs;
    QString confirmText;
    std::optional<QString> checkLabel;  // a check box, ticked at first
};

struct ConfirmAnswer {
    bool yes = false;
    bool checked = false;
};

// One side of the side-by-side compare.
struct DuplicateCompareSide {
    QString path;
    QString displayName;
};

struct DuplicatesPageLinks {
    DuplicatesController* controller = nullptr;  // required
    // None: the kit's dialog.
    std::function<QCoro::Task<ConfirmAnswer>(QWidget* context, ConfirmRequest request)> confirm;
    // The PIN prompt: "" when no lock is set, none when cancelled. None: "".
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString message)> promptPinIfLocked;
    std::function<void(QWidget* context)> openStorageSettings;
    std::function<QDateTime()> now;
    // Hands files to the Sortbay queue: how many it took. None: the button is not shown.
    std::function<QCoro::Task<int>(QStringList paths)> sendToSortbay;
    // The side-by-side player, left and right; its answer is not used. None:
    // no "Compare side by side" button.
    std::function<QCoro::Task<>(QWidget* context, DuplicateCompareSide left, DuplicateCompareSide right)>
        compareSideBySide;
    // Two copies of a group of three or more, in the list's order; none when
    // cancelled. None: the page's own picker.
    std::function<QCoro::Task<QList<DuplicateCopy>>(QWidget* context, QList<DuplicateCopy> copies)> pickTwoToCompare;
};

class DuplicatesPage : public QWidget {
    Q_OBJECT
public:
    explicit DuplicatesPage(DuplicatesPageLinks links, QWidget* parent = nullptr);
    ~DuplicatesPage() override;

    void setFilter(const QString& filter);
    void setQuery(const QString& query);
    void setSort(DupSortMode mode);
    void setFocusPaths(QString label, QSet<QString> paths);
    void setGroupSelected(const QString& key, bool selected);
    const QSet<QString>& selection() const { return m_selection; }

    // Every group of the state as a card model, and the ones shown, in order.
    QList<DuplicateGroupSummary> allSummaries() const;
    QList<DuplicateGroupSummary> shownSummaries() const;
    // The groups Apply acts on: the selected shown ones, else all shown, never
    // one with a copy in a delete run.
    QList<DuplicateGroupSummary> targetedSummaries() const;
    QString applyLabel() const;
    QString applyToolTip() const;
    KitButton* applyButton() const { return m_apply; }
    int builtCards() const { return m_builtCards; }
    // The list of groups: a heading row, then one painted row per group.
    CardList* groupList() const { return m_cards; }
    // An opened group shows its copies and their actions.
    void setCardOpen(const QString& key, bool open);

    QCoro::Task<> applyRecommendations();
    QCoro::Task<> deleteCopy(DuplicateGroupSummary card, DuplicateCopy copy);
    QCoro::Task<> markIntentional(DuplicateGroup group);
    QCoro::Task<> sendToSortbay(DuplicateCopy copy);
    // The two largest side by side, or the two the picker gives.
    QCoro::Task<> compare(DuplicateGroup group);
    void rescan();
    // The notice of a delete request's result, over this page's window.
    void showDeleteResult(const DuplicateDeleteResult& result);

signals:
    void rebuilt();
    void deleteResultShown(const pel::dup::DeleteNoticeText& notice);

private:
    QList<DuplicateGroupSummary> shownOf(QList<DuplicateGroupSummary> all) const;
    // Into `shown`, which must outlive the answer.
    QList<const DuplicateGroupSummary*> targetedOf(const QList<DuplicateGroupSummary>& shown) const;
    static QString applyLabelOf(const PlanTotals& plan);
    static QString applyToolTipOf(const PlanTotals& plan);
    void rebuild();
    // The pieces of the page, top to bottom: a waiting or empty state
    // centred in the column, or the list's heading above the cards.
    void addCentred(QVBoxLayout* column, QWidget* w);
    QWidget* makeBusyBox(const DuplicatesState& s);
    NoticeBar* makeScanErrorBar(const DuplicatesState& s);
    QWidget* makeFirstScanBox();
    QWidget* makeNoneFoundBox();
    NoticeBar* makeFocusBanner(qsizetype shownCount, QWidget* list);
    NoticeBar* makeExplanation(QWidget* list);
    QWidget* makeCountTiles(const QHash<DuplicateGroupType, int>& counts, int total, QWidget* list);
    void showCards(const QList<DuplicateGroupSummary>& shown, QWidget* heading, QVBoxLayout* column);
    CardRow cardRow(const DuplicateGroupSummary& card) const;
    QWidget* makeHeader();
    QWidget* makeCard(const DuplicateGroupSummary& card, bool open);
    QWidget* makeCopyRow(const DuplicateGroupSummary& card, const DuplicateCopy& copy, bool busy);
    QWidget* makeToolbar(const QList<DuplicateGroupSummary>& shown);
    QCoro::Task<ConfirmAnswer> confirm(ConfirmRequest request);
    QCoro::Task<std::optional<QString>> promptPin(QString message);

    DuplicatesPageLinks m_links;
    QString m_filter = QStringLiteral("All");
    QString m_query;
    DupSortMode m_sort = DupSortMode::wastedDesc;
    QSet<QString> m_selection;
    std::optional<QString> m_focusLabel;
    std::optional<QSet<QString>> m_focus;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    CardList* m_cards = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QList<DuplicateGroupSummary> m_shown;  // the rows' groups, after the heading
    QSet<QString> m_open;                  // groups shown opened
    bool m_focusOpened = false;
    int m_builtCards = 0;
    KitButton* m_apply = nullptr;
    QLineEdit* m_search = nullptr;
    bool m_rebuildQueued = false;
};

}  // namespace pel::dup
