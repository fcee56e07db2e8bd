// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the two library tabs share: the title, the view buttons, the muted
// hint, the list views themselves, and the whole frame of a list page (search
// bar, selection bar, count row, list and cards) with the filters and the
// selection rules both tabs apply.

#include "core/ui/ListFilterBar.h"
#include "views/library/LibraryFileFacts.h"
#include "views/library/LibraryLists.h"
#include "views/library/ui/LibraryDelegates.h"

#include <QFrame>  // ListFilterBar holds a QPointer<QFrame>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QAbstractItemModel;
class QKeySequence;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QListView;
class QMenu;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace pel::views {

QLabel* tabTitle(const QString& text, QWidget* parent);
QLabel* mutedLabel(const QString& text, QWidget* parent);
QToolButton* viewModeButton(const QString& icon, const QString& toolTip, QWidget* parent);
void markActive(QToolButton* button, bool active);
// A list of painted rows; or a grid of painted cards.
QListView* rowList(const QString& objectName, LibraryDelegate* delegate, QWidget* parent);
QListView* cardGrid(const QString& objectName, LibraryDelegate* delegate, QWidget* parent);

// The "Select all" rule: when every listed key is selected the listed keys
// leave the selection, else they all join it. Hidden keys stay as they are.
void toggleAllListed(QSet<QString>& selected, const QStringList& listed);
// The selection keeps only the paths `rows` hold; an empty selection costs
// nothing (a new list of a large library would otherwise hash every path).
template <typename Row>
void keepListedPaths(QSet<QString>& selected, const QList<Row>& rows)
{
    if (selected.isEmpty())
        return;
    QSet<QString> present;
    for (const Row& row : rows)
        present.insert(row.filePath);
    selected.intersect(present);
}
// Ticked when something is listed and all of it is selected, clear when
// nothing is selected, mixed otherwise.
Qt::CheckState selectAllState(int listed, int listedSelected, bool anySelected);

// The filters both tabs offer, in their order: "match status" (while either
// count is above 0), "duplicate status" (while duplicates are above 0),
// "resolution", "codec" and "HDR". Each change writes the filter and calls
// `changed`.
QList<ListFilter> sharedListFilters(ListFilterValues& values, int needsDecision, int matched, int duplicates,
                                    const QStringList& codecChoices, const QStringList& hdrChoices,
                                    std::function<void()> changed);

// A key that works while `scope` or a child of it has the focus.
void addShortcut(QWidget* scope, const QKeySequence& keys, std::function<void()> run);

// Rebuilds the tab after each change of the facts; a tab shown before and now
// out of sight rebuilds once when shown again. A poster that arrives repaints
// the cards, or rebuilds the open page that shows it; queued, since a poster
// already known arrives while the page that asked for it is built.
void followFacts(QWidget* tab, LibraryFileFacts& facts, QListView* cards, std::function<void()> rebuild,
                 std::function<bool()> pageOpen);

// One "Copy" entry that puts the value on the clipboard with its notice.
void addCopyEntry(QMenu* copy, QWidget* context, const QString& label, const QString& value, const QString& word);
// "Detect ad breaks / intros" after the row's own entries and a separator.
inline const QString kDetectAdBreaksEntry = QStringLiteral("Detect ad breaks / intros");
void addDetectAdBreaksEntry(QMenu* menu, QWidget* context, std::function<void()> run);
// Opens a row's menu at `globalAt`, deleted when it closes. A right-click
// outside it closes it and, once that click is done, opens the menu of
// whatever row is under the pointer, as a click on a closed menu would.
void popupRowMenu(QMenu* menu, const QPoint& globalAt);

// The texts and control keys of one tab's list page.
// The count row's way to the subtitle generation panel.
QWidget* subtitleJobsButton(const QString& name, QWidget* parent, std::function<void()> open);

struct ListFrameTexts {
    QString key;  // "movies" or "tv": the control keys start with it
    QString title;
    QString searchHint;
    QString selectAllTip;
    QString rightClickHint;
    QString listTip;
    QString cardsTip;
    QString listName;   // "movies-list"
    QString cardsName;  // "movies-cards"
};

// The header's scan of a tab: a button, and while its scan runs the scan's
// status ("Scanning..." when empty) in its place.
class LibraryScanControl : public QWidget {
    Q_OBJECT
public:
    LibraryScanControl(const QString& text, const QString& objectName, std::function<void()> press,
                       QWidget* parent = nullptr);
    bool scanning() const { return m_scanning; }
    void setScanning(bool on, const QString& status = {});

private:
    bool m_scanning = false;
    QPushButton* m_button = nullptr;
    QLabel* m_status = nullptr;
};

// One muted line, cut with an ellipsis to its width, that lights up under
// the pointer and puts its value on the clipboard when clicked.
class CopyLine : public QWidget {
    Q_OBJECT
public:
    explicit CopyLine(QWidget* parent = nullptr);
    // `word` names the value in the confirmation ("Copied <word>").
    void setLine(const QString& shown, const QString& value, const QString& word);
    const QString& shown() const { return m_shown; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_shown, m_value, m_word;
    bool m_hovered = false;
};

// The list page of a tab, top to bottom: title, search and filters,
// selection bar with the tab's actions, count row with the view buttons, and
// the list, the cards or nothing. The tab owns the state; the frame shows it
// and reports the user's changes through its callbacks.
class LibraryListFrame : public QObject {
    Q_OBJECT
public:
    LibraryListFrame(const ListFrameTexts& texts, QWidget* page, QAbstractItemModel* model,
                     LibraryDelegate* rowDelegate, LibraryDelegate* cardDelegate);

    // The search text, 250 ms after the last keystroke.
    std::function<void(const QString&)> onSearch;
    std::function<void()> onSelectAll;
    std::function<void()> onClear;
    std::function<void(ViewMode)> onViewMode;
    // A right-click on an entry of the list or the cards.
    std::function<void(QListView*, const QPoint&)> onContextMenu;

    // An action of the selection bar (the first one is the accented one); shown
    // only while something is selected.
    QWidget* addAction(const QString& text, const QString& toolTip, std::function<void()> run);
    const QList<QWidget*>& actions() const { return m_actions; }
    // A control of the count row, before the view buttons.
    void addToCountRow(QWidget* widget);
    // A control of the title row, after the title.
    void addToTitleRow(QWidget* widget);
    // A control at the right of the search and filters.
    void addToHeader(QWidget* widget);

    struct Shown {
        int listed = 0;
        int listedSelected = 0;
        int selected = 0;
        QString countText;
        ViewMode mode = ViewMode::cards;
        bool hintShown = false;
    };
    void show(const Shown& shown);

    QVBoxLayout* column() const { return m_column; }
    ListFilterBar* bar() const { return m_bar; }
    QTimer* searchTimer() const { return m_search; }
    QCheckBox* selectAll() const { return m_selectAll; }
    QLabel* selectedLabel() const { return m_selectedCount; }
    QLabel* count() const { return m_count; }
    QListView* list() const { return m_list; }
    QListView* cards() const { return m_cards; }

private:
    QVBoxLayout* m_column = nullptr;
    ListFilterBar* m_bar = nullptr;
    QHBoxLayout* m_headerRow = nullptr;
    QTimer* m_search = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QLabel* m_selectedCount = nullptr;
    QToolButton* m_clear = nullptr;
    QList<QWidget*> m_actions;
    QHBoxLayout* m_selectionRow = nullptr;
    QHBoxLayout* m_countRow = nullptr;
    QHBoxLayout* m_titleRow = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_hint = nullptr;
    QToolButton* m_listButton = nullptr;
    QToolButton* m_cardsButton = nullptr;
    QStackedWidget* m_views = nullptr;
    QListView* m_list = nullptr;
    QListView* m_cards = nullptr;
    QWidget* m_nothing = nullptr;
};

}  // namespace pel::views
