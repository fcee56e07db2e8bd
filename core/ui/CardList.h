// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A long list of selectable cards, one model and one painted delegate for
// every row, under the kit's notice host and select bar: the clean-up pages
// and the duplicates page show their rows with it. A row says what it shows
// (its lines, tags and buttons); the delegate lays every row out the same way,
// so painting, hit-testing and hints agree.

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QListView;
class QStackedLayout;
class QVBoxLayout;

namespace pel {

class AppPalette;
class KitButton;

// One piece of text on a card's line.
struct CardSpan {
    enum class Look { body, title, muted, mono, accent };
    QString text;
    Look look = Look::body;
    std::optional<QColor> color;  // instead of the look's colour
    bool bold = false;
};

// A line of spans, side by side; a line of one span may wrap onto `lines`.
struct CardLine {
    QList<CardSpan> spans;
    int lines = 1;
    Qt::TextElideMode elide = Qt::ElideRight;
    static CardLine of(QString text, CardSpan::Look look = CardSpan::Look::body, int lines = 1,
                       Qt::TextElideMode elide = Qt::ElideRight);
};

// A short coloured text at the card's right, before its buttons.
struct CardTag {
    QString text;
    std::optional<QColor> color;
    bool framed = false;  // a pill with a border in the colour
    QString hint;
};

// A painted button; without text it shows only its icon.
struct CardButton {
    int id = 0;
    QString text;
    QString icon;                     // a kit icon name; empty: none
    std::optional<QColor> iconColor;  // none: the text colour
    QString hint;
    bool enabled = true;
};

struct CardRow {
    QString key;  // the selection's key
    bool checkable = true;
    bool checkEnabled = true;
    // A row without a tick box that lines its text up with those that have one.
    bool checkSpace = false;
    QString leadingIcon;     // a kit icon before the text, in the muted colour
    bool iconSpace = false;  // the room of one, without it
    QString checkHint;
    QList<CardLine> lines;
    QList<CardTag> tags;
    QList<CardButton> buttons;
    std::optional<QString> busyText;  // a working line under the text
    // Extra height below the text, for a page that fills it in itself; the
    // row still lays out its header the same way.
    int extraHeight = 0;
    // A row the page shows with a widget of its own (CardList::setRowWidget):
    // nothing is painted, and the row is that widget's height.
    std::optional<int> ownHeight;
};

// What a click landed on.
struct CardHit {
    enum class Kind { none, check, row, button };
    Kind kind = Kind::none;
    int button = 0;  // the button's id
};

class CardListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    void reset(QList<CardRow> rows);
    // Repaints after the selection or the page's busy state changed.
    void setMarks(const QSet<QString>* selection, bool busy);
    void replaceRow(int row, CardRow value);
    const QList<CardRow>& rows() const { return m_rows; }
    bool selected(const QString& key) const { return m_selection && m_selection->contains(key); }
    bool busy() const { return m_busy; }

private:
    QList<CardRow> m_rows;
    const QSet<QString>* m_selection = nullptr;
    bool m_busy = false;
};

class CardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    struct Part {
        CardHit hit;
        QRect rect;
        QString text;
        QString hint;
    };
    // Where a row's tick box, tags and buttons sit, and the text's room.
    static QList<Part> parts(const QRect& rowRect, const CardRow& row, const QFontMetrics& fm,
                             QRect* textRoom = nullptr);
    static int heightOf(const CardRow& row, const QFont& font);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void hit(int row, pel::CardHit hit, Qt::KeyboardModifiers modifiers);
};

// The notice host, the select bar (its box, the "<n> selected" count and the
// page's buttons), a divider, and the list with a loading and an empty state.
class CardList : public QWidget {
    Q_OBJECT
public:
    // `uniformRows`: every row the same height, so a long list lays out at once.
    explicit CardList(bool uniformRows, QWidget* parent = nullptr);

    CardListModel* model() const { return m_model; }
    CardDelegate* delegate() const { return m_delegate; }
    QListView* view() const { return m_view; }
    QWidget* noticeHost() const { return m_noticeHost; }
    QVBoxLayout* noticeLayout() const;
    QWidget* selectBar() const { return m_selectBar; }
    QCheckBox* selectAllBox() const { return m_selectAll; }
    QLabel* selectedCount() const { return m_selectedCount; }
    // A button at the select bar's end, in the kit's select-bar size.
    void addSelectAction(KitButton* button);
    // A widget between the select bar and the list (a toolbar, a filter line).
    void addAboveList(QWidget* widget);
    void setLoadingState(QWidget* state);
    // The usual loading state: the kit's ring, centred.
    void setLoadingRing();
    void setEmptyState(QWidget* state);
    // A further state of the page's own (a load failure).
    void addState(QWidget* state);
    enum class Shown { loading, empty, list };
    void showState(Shown shown);
    void showState(QWidget* state);
    // The select bar's box and count: none, some or all of `total` ticked.
    void setSelectionCount(int selected, int total);
    // Shows the widget in place of the row, at the list's width and the
    // widget's height for it; for the few rows that hold controls of their
    // own (a heading that scrolls with the list, an opened card). A reset of
    // the model drops these widgets.
    void setRowWidget(int row, QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CardListModel* m_model;
    CardDelegate* m_delegate;
    QListView* m_view = nullptr;
    QWidget* m_noticeHost = nullptr;
    QWidget* m_selectBar = nullptr;
    QHBoxLayout* m_selectLayout = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QLabel* m_selectedCount = nullptr;
    QVBoxLayout* m_column = nullptr;
    int m_aboveAt = 0;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_empty = nullptr;
    int m_rowWidth = 0;
    // Fits the own rows' heights to the list's width.
    void fitRowWidgets();
};

}  // namespace pel
