// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The painted rows and cards of the library lists: one delegate per view
// mode, never a widget per row.

#include <QList>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class QFontMetrics;

namespace pel::views {

struct Chip;
struct MovieEntry;

// The buttons at the end of a film or episode row, painted with the row.
enum class LibraryRowButton { none, fixMatch, addToPlaylist, remove, allActions };

// A part of an entry that explains itself: its area and tooltip, and whether
// a click on it opens Fix match, Duplicates or one of the row's buttons.
struct LibraryHotspot {
    QRect rect;
    QString tip;
    bool opensFixMatch = false;
    bool opensDuplicates = false;
    LibraryRowButton button = LibraryRowButton::none;
};

// A match badge's text cut to `width` with an ellipsis, keeping the figure
// after its last " · " whole.
QString fittedBadgeText(const QString& label, const QFontMetrics& fm, int width);

class LibraryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Kind { movieRow, movieCard, showRow, showCard, episodeRow };
    static constexpr int kMovieCardWidth = 200;
    static constexpr int kShowCardWidth = 220;
    static int movieCardHeight();
    static int showCardHeight();

    LibraryDelegate(Kind kind, QObject* parent = nullptr);
    // A click on an entry's box, and a click anywhere else on it (a header's
    // click folds it).
    std::function<void(const QModelIndex&)> onToggle;
    std::function<void(const QModelIndex&)> onOpen;
    // A click on an entry's match badge; none: the click opens the entry.
    std::function<void(const QModelIndex&)> onFixMatch;
    // A click on an entry's duplicates mark; none: the click opens the entry.
    std::function<void(const QModelIndex&)> onDuplicates;
    // The row buttons of film and episode rows; a button without its
    // callback is not drawn. The all-actions drop-down is given where its
    // button is, in the view's viewport, to open its menu below it.
    std::function<void(const QModelIndex&)> onAddToPlaylist;
    std::function<void(const QModelIndex&)> onRemove;
    std::function<void(const QModelIndex&, const QRect& button)> onAllActions;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where an entry's selection box is drawn.
    QRect checkRect(const QRect& item, const QModelIndex& index) const;
    // The badges, chips and marks of an entry that carry their own tooltip,
    // where the entry paints them.
    QList<LibraryHotspot> hotspots(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // Where a film card draws its "looks like a TV episode" warning.
    static QRect episodeWarningRect(const QRect& item);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    using Spots = QList<LibraryHotspot>;
    struct FilmToPaint;
    // The film an entry of a film list stands for; a genre header is painted
    // at once and gives none.
    std::optional<FilmToPaint> filmToPaint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index) const;
    void paintEntry(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index, Spots* spots) const;
    void paintMovieRow(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index, Spots* spots) const;
    void paintEpisodeRow(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index, Spots* spots) const;
    void paintHeader(QPainter* p, const QStyleOptionViewItem& o, const QString& name, const QString& count,
                     bool collapsed, bool line) const;
    void paintGenreHeader(QPainter* p, const QStyleOptionViewItem& o, const MovieEntry& e) const;
    void paintMovieCard(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index, Spots* spots) const;
    void paintShowRow(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index, Spots* spots) const;
    void paintShowCard(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index, Spots* spots) const;

    Kind m_kind;
};

}  // namespace pel::views
