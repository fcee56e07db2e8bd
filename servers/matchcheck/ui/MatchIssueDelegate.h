// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Draws the Match Checker's rows: headers with their fold chevron, count and
// colour, the scan banner, and issue rows with a stripe and badge in their
// kind's colour, what each side says and the row's own buttons. The buttons
// are painted; a press calls back with the row and the action, after the
// view has finished with its mouse event (an action may rebuild the list).

#include "servers/matchcheck/ui/MatchIssueModel.h"

#include "core/theme/UiScale.h"

#include <QFont>
#include <QFontMetrics>
#include <QStyledItemDelegate>

#include <functional>

namespace pel::matchcheck {

enum class RowAction {
    watchHere,
    openOnServer,
    recheck,
    ignore,
    fixOnServer,
    renameFile,
    identify,
    more,
    recheckServer,
    startScan,
    recheckWhenDone,
    fixGroup,
    copyTitle,
};

struct RowButton {
    RowAction action = RowAction::ignore;
    QString label;
    bool primary = false;
    bool enabled = true;
    QString tooltip;
};

struct RowButtons {
    QList<RowButton> buttons;
    bool busy = false;  // an action of this row runs: a turning ring instead of buttons
};

class MatchIssueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using ButtonsOf = std::function<RowButtons(const QModelIndex& index)>;
    using Pressed = std::function<void(QPersistentModelIndex index, RowAction action, QPoint globalPos)>;

    MatchIssueDelegate(MatchIssueModel* model, ButtonsOf buttons, Pressed pressed, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The tooltip at a point of a row: its button's, or a show group's
    // chevron ("Fold this show" open, "Show each one" folded); else empty.
    // `metrics` and `buttonHeight` are the row's at the list's scale.
    QString toolTipAt(const QRect& row, const QPoint& point, const QModelIndex& index, const QFontMetrics& metrics,
                      int buttonHeight = kDesignButtonHeight) const;
    // Where each button of a row lies, right-aligned, in button order.
    static QList<QRect> buttonRects(const QRect& row, const QList<RowButton>& buttons, const QFontMetrics& metrics,
                                    int buttonHeight);
    // A row's height in a 1280 x 720 window; smaller windows scale it.
    static int rowHeight(MatchIssueModel::EntryType type);
    static constexpr int kDesignButtonHeight = 24;
    // The smallest text a row draws, in points, whatever the window's size.
    static constexpr double kSmallestReadablePoints = 7.0;
    // The font of a row's smaller lines (the third line, the kind badges) for
    // the list's font at a scale.
    static QFont detailFont(const QFont& listFont, const UiScale& scale);
    // A kind badge's height for its font's metrics at a scale.
    static int pillHeight(const QFontMetrics& metrics, const UiScale& scale);

    // The list's scale: its rows' fonts and heights follow it. The list lays
    // its rows out again after a change.
    void setScale(const UiScale& scale) { m_scale = scale; }
    const UiScale& scale() const { return m_scale; }

private:
    MatchIssueModel* m_model;
    ButtonsOf m_buttons;
    Pressed m_pressed;
    UiScale m_scale;
};

}  // namespace pel::matchcheck
