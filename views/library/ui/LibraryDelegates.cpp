// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/ui/LibraryDelegates.h"

#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "library/metadata/PosterFileProvider.h"
#include "library/parse/ShowFolder.h"
#include "views/library/FilmCardRules.h"
#include "views/library/LibraryTexts.h"
#include "views/library/MatchStatus.h"
#include "views/library/ShowLookups.h"
#include "views/library/ui/LibraryModels.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <QPixmapCache>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace pel::views {

namespace {

// Paints the films, episodes and shows of the library as rows or cards, and works out what a click
// or a hovering pointer hits. Both jobs run through paintEntry: paint draws to the view, while
// hotspots runs the same drawing into a throwaway picture and collects the rectangles, so drawn
// and clickable places come from one calculation. The fixed sizes in sizeHint, checkRect and
// episodeWarningRect repeat offsets used by the painting methods and have to change with them.
// Colours come from the current theme at each paint, and frames, placeholders and scaled posters
// are shared through the pixmap cache.
constexpr int kRowHeight = 66;
constexpr int kHeaderHeight = 34;

// Asked anew for each colour, so the next paint follows a change of theme.
const AppPalette& delegatePalette()
{
    return KitTheme::current().palette();
}
QColor primary()
{
    return toQColor(delegatePalette().primaryTextColor());
}
QColor muted()
{
    return toQColor(delegatePalette().mutedTextColor());
}
QColor accent()
{
    return toQColor(delegatePalette().accentColor());
}
QColor border()
{
    return toQColor(delegatePalette().borderColor());
}
// The first colour is for a dark theme, the second for a light one, so each text colour stands out
// from its background.
QColor pick(const char* dark, const char* light)
{
    return QColor(QLatin1String(delegatePalette().isDark() ? dark : light));
}
QColor amber()
{
    return pick("#FDE047", "#854D0E");
}
QColor green()
{
    return pick("#86EFAC", "#166534");
}
QColor red()
{
    return pick("#FCA5A5", "#991B1B");
}

// The switch has no default label, so a compiler can warn when a new tone is left out; the return
// after it serves a value outside the enumeration.
QColor chipColor(ChipTone tone)
{
    switch (tone) {
        case ChipTone::hdr: return pick("#CE93D8", "#9C27B0");
        case ChipTone::codec: return pick("#80CBC4", "#00897B");
        case ChipTone::audio: return pick("#90CAF9", "#1976D2");
        case ChipTone::good: return green();
        case ChipTone::lowQuality: return amber();
        case ChipTone::oversized: return accent();
        case ChipTone::unknown: return muted();
    }
    return muted();
}

// Works on a copy, so the family and other traits of the view's font carry over and the option's
// font is untouched.
QFont sized(const QFont& base, qreal points, int weight = QFont::Normal)
{
    QFont f = base;
    f.setPointSizeF(points);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The rounded face of a chip in a light tint of `colour`, edged a little darker.
void paintChipFace(QPainter* p, const QRectF& r, const QColor& colour)
{
    QColor fill = colour;
    fill.setAlphaF(0.15);
    QColor edge = colour;
    edge.setAlphaF(0.40);
    p->setPen(edge);
    p->setBrush(fill);
    // The inset of half a pixel keeps the one-pixel outline inside the rectangle.
    p->drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

// A tinted chip; returns its width.
int paintDelegateChip(QPainter* p, int x, int centreY, const QString& text, const QColor& colour, const QFont& base)
{
    // The width is the text plus 5 pixels of padding on each side, so a text of 30 gives a chip of
    // 40. chipWidth and chipRect repeat this font and padding to reserve room and to place
    // hotspots; a change here has to be made there too.
    const QFont f = sized(base, 7.5, QFont::DemiBold);
    const QFontMetrics fm(f);
    const int w = fm.horizontalAdvance(text) + 10;
    const int h = fm.height() + 2;
    const QRectF r(x, centreY - h / 2.0, w, h);
    paintChipFace(p, r, colour);
    p->setFont(f);
    p->setPen(colour);
    p->drawText(r, Qt::AlignCenter, text);
    return w;
}

// Low confidence is tested first, so a film whose status is Matched still gets the amber warning
// when the match is unsure. A status outside the three known words keeps the muted info icon.
void paintMatchIcon(QPainter* p, const QRect& r, const QString& status, bool low)
{
    QString icon = QStringLiteral("info");
    QColor colour = muted();
    if (low || status == QLatin1String("Mismatch")) {
        icon = QStringLiteral("warning");
        colour = amber();
    } else if (status == QLatin1String("Matched")) {
        icon = QStringLiteral("success");
        colour = green();
    } else if (status == QLatin1String("Unmatched")) {
        icon = QStringLiteral("error");
        colour = red();
    }
    // A painter may have no device to ask, in which case a pixel ratio of 1 is used.
    p->drawPixmap(r, kitIconPixmap(icon, colour, r.width(), p->device() ? p->device()->devicePixelRatioF() : 1.0));
}

// Draws only the indicator; no real check box exists. Clicks on it are recognised in editorEvent
// through checkRect.
void paintCheck(QPainter* p, const QRect& r, bool on, const QStyleOptionViewItem& o)
{
    QStyleOptionButton box;
    box.rect = r;
    box.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
    box.palette = o.palette;
    const QWidget* w = o.widget;
    // The view's own style is preferred, so the box looks like the other controls there; the
    // application's style serves when the option names no widget.
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, w);
}

// Gives the width paintDelegateChip will use, for callers that must know whether a chip fits, or
// where it starts, before drawing it.
int chipWidth(const QString& text, const QFont& base)
{
    return QFontMetrics(sized(base, 7.5, QFont::DemiBold)).horizontalAdvance(text) + 10;
}

// The area of a chip `width` wide painted at `x` around `centreY`.
QRect chipRect(int x, int centreY, int width, const QFont& base)
{
    // The height is that of paintDelegateChip, and the position is rounded to whole pixels because
    // hit testing uses a QRect.
    const int h = QFontMetrics(sized(base, 7.5, QFont::DemiBold)).height() + 2;
    return {x, centreY - h / 2, width, h};
}

// A null list means an ordinary paint, where nothing is recorded; callers can therefore call this
// without a check.
void addSpot(QList<LibraryHotspot>* spots, const QRect& rect, const QString& tip, bool opensFixMatch = false)
{
    if (spots)
        spots->append({rect, tip, opensFixMatch});
}

// The duplicates mark: its click leads to the Duplicates page.
void addDuplicatesSpot(QList<LibraryHotspot>* spots, const QRect& rect, const QString& tip)
{
    if (spots)
        spots->append({rect, tip, false, true});
}

// Short chips for the files' problems; with more than one file each chip
// carries its count. A chip that would pass `right` is left out.
int paintAttention(QPainter* p, int x, int centreY, const AttentionFlags& a, const QFont& base, bool counted = false,
                   int right = std::numeric_limits<int>::max())
{
    // A count of 3 gives "3 no subs" when counted, and just "no subs" when not.
    const auto text = [counted](qint64 n, const char* word) {
        return counted ? QStringLiteral("%1 %2").arg(n).arg(QLatin1String(word)) : QString::fromLatin1(word);
    };
    // The order of this list is the order on screen. An empty label marks a problem that is not
    // present.
    const QList<std::pair<QString, QColor>> chips = {
        {a.noSubtitles ? text(a.noSubtitles, "no subs") : QString(), muted()},
        {a.unreadable ? text(a.unreadable, "unplayable") : QString(), red()},
        {a.audio ? text(a.audio, "audio") : QString(), amber()},
        {a.compress ? text(a.compress, "could shrink") : QString(), accent()},
    };
    int used = 0;
    for (const auto& [label, colour] : chips) {
        // A chip that does not fit is skipped, not taken as the end, so a shorter one later in the
        // list can still use the room. With the default limit no chip is left out for want of
        // space.
        if (label.isEmpty() || x + used + chipWidth(label, base) > right)
            continue;
        used += paintDelegateChip(p, x + used, centreY, label, colour, base) + 4;
    }
    // The result includes the gap of 4 after the last chip and is 0 when none was drawn, so
    // callers add it to their position as it is.
    return used;
}

// The mark of a file with duplicate copies: the copy icon and the number of
// copies in a chip of the accent colour; returns its width.
int paintDuplicateMark(QPainter* p, int x, int centreY, int copies, const QFont& base)
{
    const QFont f = sized(base, 7.5, QFont::DemiBold);
    const QFontMetrics fm(f);
    const QString text = QString::number(copies);
    const int icon = 10;
    // Padding, icon, gap and padding add up to 23 besides the digits. paintShowRow and
    // paintShowCard work out the same sum in advance, so the numbers have to agree.
    const int w = 5 + icon + 3 + fm.horizontalAdvance(text) + 5;
    const int h = fm.height() + 2;
    const QRectF r(x, centreY - h / 2.0, w, h);
    paintChipFace(p, r, accent());
    p->drawPixmap(
        QRect(x + 5, centreY - icon / 2, icon, icon),
        kitIconPixmap(QStringLiteral("copy"), accent(), icon, p->device() ? p->device()->devicePixelRatioF() : 1.0));
    p->setFont(f);
    p->setPen(accent());
    p->drawText(QRectF(x + 5 + icon + 3, r.top(), fm.horizontalAdvance(text) + 1, h), Qt::AlignVCenter, text);
    return w;
}

// A poster file scaled to fill its box, kept in the pixmap cache.
bool paintPosterFile(QPainter* p, const QRect& r, const QString& file)
{
    // The box size is part of the key, so one poster shown at two sizes has two entries.
    const QString key = QStringLiteral("library-poster|%1|%2x%3").arg(file).arg(r.width()).arg(r.height());
    QPixmap scaled;
    if (!QPixmapCache::find(key, &scaled)) {
        const QPixmap source(file);
        // A file that cannot be loaded is not cached, so the next paint tries it again. The false
        // result tells the caller to draw a placeholder.
        if (source.isNull())
            return false;
        // Expanding makes the image cover the box on both sides; what sticks out is cropped below.
        scaled = source.scaled(r.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QPixmapCache::insert(key, scaled);
    }
    QPainterPath clip;
    clip.addRoundedRect(QRectF(r), 6, 6);
    // The clip rounds the poster's corners; without save and restore it would also cut off
    // whatever is painted next.
    p->save();
    p->setClipPath(clip);
    // Centres the crop. A source of 200 by 300 for a box of 120 by 150 is scaled to 120 by 180, so
    // the offset is 15 and equal strips are lost at top and bottom.
    const QPoint offset((scaled.width() - r.width()) / 2, (scaled.height() - r.height()) / 2);
    p->drawPixmap(r, scaled, QRect(offset, r.size()));
    p->restore();
    return true;
}

// Draws at `at` what `paint` paints over a `size` area, from an image made
// once per key, size and pixel ratio: the rounded frames and placeholders are
// alike on every card, and tracing their antialiased curves anew for each
// card in view takes most of a frame.
void paintCached(QPainter* p, const QPoint& at, const QSize& size, const QString& key,
                 const std::function<void(QPainter*, const QRect&)>& paint)
{
    const qreal ratio = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    // The key must name whatever the paint function depends on. Size and ratio are added here, but
    // colours and icon names have to be in the caller's part, or an image with the old ones would
    // be reused.
    const QString cacheKey =
        QStringLiteral("library-face|%1|%2x%3@%4").arg(key).arg(size.width()).arg(size.height()).arg(ratio);
    QPixmap face;
    if (!QPixmapCache::find(cacheKey, &face)) {
        // The image holds device pixels while the painting uses logical ones: at a ratio of 2, a
        // face of 120 by 150 is stored as 240 by 300.
        face = QPixmap(size * ratio);
        face.setDevicePixelRatio(ratio);
        // A new pixmap has undefined content; the transparent fill leaves the corners outside the
        // rounded shape see-through.
        face.fill(Qt::transparent);
        QPainter q(&face);
        q.setRenderHint(QPainter::Antialiasing);
        paint(&q, QRect(QPoint(0, 0), size));
        // Painting has to be finished before the pixmap is shared with the cache.
        q.end();
        QPixmapCache::insert(cacheKey, face);
    }
    p->drawPixmap(at, face);
}

// The value includes the alpha channel, so two tints that differ only in opacity get different
// keys.
QString colourKey(const QColor& c)
{
    return QString::number(c.rgba(), 16);
}

// Stands in for a missing or unreadable poster. Both colours are in the key, so a change of theme
// leads to a new image instead of the old one.
void paintPoster(QPainter* p, const QRect& r, const QString& iconName)
{
    const QColor fill = toQColor(delegatePalette().subtleFillColor());
    const QColor tint = muted();
    paintCached(p, r.topLeft(), r.size(),
                QStringLiteral("poster|%1|%2|%3").arg(iconName, colourKey(fill), colourKey(tint)),
                [&](QPainter* q, const QRect& area) {
                    q->setPen(Qt::NoPen);
                    q->setBrush(fill);
                    q->drawRoundedRect(area, 6, 6);
                    const int s = 40;
                    const QRect icon(area.center().x() - s / 2, area.center().y() - s / 2, s, s);
                    q->drawPixmap(icon, kitIconPixmap(iconName, tint, s, q->device()->devicePixelRatioF()));
                });
}

void paintCardFrame(QPainter* p, const QRect& r, bool selected)
{
    const QColor bg = toQColor(delegatePalette().cardBackgroundColor());
    const QColor edge = selected ? accent() : border();
    paintCached(p, r.topLeft(), r.size(),
                QStringLiteral("card|%1|%2|%3").arg(selected ? 1 : 0).arg(colourKey(bg), colourKey(edge)),
                [&](QPainter* q, const QRect& area) {
                    // The selected face is built in two layers: first the opaque card colour, then
                    // the accent at 12 percent. Without the first layer the view's background
                    // would show through the tint.
                    if (selected) {
                        QColor a = edge;
                        a.setAlphaF(0.12);
                        q->setBrush(bg);
                        q->setPen(Qt::NoPen);
                        q->drawRoundedRect(area, 8, 8);
                        q->setBrush(a);
                        q->setPen(QPen(edge, 2));
                        // A pen 2 wide needs an inset of 1 to stay inside the area; the plain
                        // frame below, with a pen of 1, needs half a pixel.
                        q->drawRoundedRect(QRectF(area).adjusted(1, 1, -1, -1), 8, 8);
                    } else {
                        q->setBrush(bg);
                        q->setPen(QPen(edge, 1));
                        q->drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
                    }
                });
}

// Amber is for matches that need a look, and other labels are red. The verification label is
// compared by its beginning because a figure may follow it.
QColor badgeColour(const QString& label)
{
    if (label == QLatin1String("Check match") || label == QLatin1String("Not a show?") ||
        label.startsWith(QLatin1String("Needs verification")))
        return amber();
    return red();
}

// The match badge over a poster's top-right corner, clear of the selection
// box; returns where it is.
QRect paintCornerBadge(QPainter* p, const QRect& inner, const QString& label, const QFont& base)
{
    const QFontMetrics fm(sized(base, 7.5, QFont::DemiBold));
    // The text is fitted to 10 less than the room, which the chip's padding adds back. With an
    // inner width of 132 the chip is at most 96 wide and starts 31 pixels from the left edge, past
    // the selection box, which ends 18 pixels in.
    const int room = inner.width() - 36;
    const QString text = fittedBadgeText(label, fm, room - 10);
    const int w = fm.horizontalAdvance(text) + 10;
    const int x = inner.right() - w - 4;
    paintDelegateChip(p, x, inner.top() + 14, text, badgeColour(label), base);
    return chipRect(x, inner.top() + 14, w, base);
}

}  // namespace

// Tries the forms from fullest to shortest: the whole label, the short wording with its figure,
// then cut words with the figure kept. A label without a figure gets an ordinary ellipsis. "Needs
// verification · 45%" thus becomes "Verify · 45%" when only that fits.
QString fittedBadgeText(const QString& label, const QFontMetrics& fm, int width)
{
    const QString text = fm.elidedText(label, Qt::ElideRight, width);
    // A narrow card cuts the words, not the figure after them ("· 45%").
    const qsizetype dot = label.lastIndexOf(QStringLiteral(" · "));
    // The position is -1 without a separator and 0 when no words stand before it; neither leaves
    // words that could be cut apart from the figure.
    if (text == label || dot <= 0)
        return text;
    // "Needs verification" cut to "Needs verifica…" says less than its short form does.
    const QString verify = QStringLiteral("Needs verification");
    if (label.left(dot) == verify) {
        const QString shortForm = QStringLiteral("Verify") + label.mid(dot);
        if (fm.horizontalAdvance(shortForm) <= width)
            return shortForm;
    }
    // The tail begins with the separator, so its width is taken off first and the words share what
    // remains.
    const QString tail = label.mid(dot);
    return fm.elidedText(label.left(dot), Qt::ElideRight, width - fm.horizontalAdvance(tail)) + tail;
}

// Adds up the card's parts from top to bottom without measuring a font, so each film card has the
// same height whatever its text. The sum is 250.2, rounded up to 251.
int LibraryDelegate::movieCardHeight()
{
    return int(std::ceil(2 * 10 + 150 + 8 + std::max(14.0, 1.3 * 10) + 6 + 2 * 1.3 * 12 + 4 + 1.3 * 10 + 4));
}

// Follows the same pattern with a smaller last line: the icon line is 14, the sum 248.9 and the
// height 249.
int LibraryDelegate::showCardHeight()
{
    const double iconLine = std::max({14.0, 1.3 * 10, 1.3 * 9 + 2});
    return int(std::ceil(2 * 10 + 150 + 8 + iconLine + 6 + 2 * 1.3 * 12 + 4 + 1.3 * 9 + 4));
}

LibraryDelegate::LibraryDelegate(Kind kind, QObject* parent) : QStyledItemDelegate(parent), m_kind(kind) {}

QSize LibraryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString kind = index.data(EntryKindRole).toString();
    // A view may ask for a size before it has a rectangle to offer; 400 then stands in for the
    // width.
    const int width = option.rect.width() > 0 ? option.rect.width() : 400;
    switch (m_kind) {
        case Kind::movieCard:
            if (kind == QLatin1String("header")) {
                // A genre header among the cards takes the widget's width less 40, but no less
                // than 200: a widget 900 wide gives 860. Without a widget it is 600.
                const QWidget* w = option.widget;
                return {w ? std::max(200, w->width() - 40) : 600, kHeaderHeight};
            }
            return {kMovieCardWidth, movieCardHeight()};
        case Kind::showCard: return {kShowCardWidth, showCardHeight()};
        case Kind::showRow: return {width, 56};
        // Film and episode rows share these heights. Their headings, "header" or "season", are
        // lower than the rows.
        default:
            return {width,
                    kind == QLatin1String("header") || kind == QLatin1String("season") ? kHeaderHeight : kRowHeight};
    }
}

// Headers have no box. The empty rectangle returned for them contains no point, so a hit test on
// it fails.
QRect LibraryDelegate::checkRect(const QRect& r, const QModelIndex& index) const
{
    const QString kind = index.data(EntryKindRole).toString();
    if (kind == QLatin1String("header") || kind == QLatin1String("season"))
        return {};
    switch (m_kind) {
        case Kind::movieCard:
        // This is where paintMovieCard and paintShowCard put the box, counted from the entry's
        // outer rectangle and not from the card's frame.
        case Kind::showCard: return {r.left() + 16, r.top() + 16, 16, 16};
        case Kind::showRow: return {r.left() + 8, r.top() + (r.height() - 16) / 2, 16, 16};
        // The row's content starts 6 below its top edge and the box 4 below that, which gives the
        // 10 here; paintFileRow draws it at the same place.
        default: return {r.left() + 4, r.top() + 10, 16, 16};
    }
}

// The 14 is the card's outer margin of 4 plus its padding of 10, and 158 is the poster's height of
// 150 plus a gap of 8. paintMovieCard uses this rectangle for both the icon and its tip.
QRect LibraryDelegate::episodeWarningRect(const QRect& item)
{
    const QRect inner = item.adjusted(14, 14, -14, -14);
    return {inner.right() - 14, inner.top() + 158, 14, 14};
}

// Acts on the release of the left button and leaves other events alone. The targets are tried in a
// fixed order: header or selection box, then the hotspots, then opening the entry.
bool LibraryDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QString kind = index.data(EntryKindRole).toString();
    const bool header = kind == QLatin1String("header") || kind == QLatin1String("season");
    const QPoint at = mouse->position().toPoint();
    // A header responds over its whole area, and through the same callback as a selection box; the
    // callback tells them apart by the index.
    if (header || checkRect(option.rect, index).contains(at)) {
        if (onToggle)
            onToggle(index);
        return true;
    }
    // Finding the hotspots means painting the entry once more, so it is skipped when no callback
    // could use the result.
    if (onFixMatch || onDuplicates || onAddToPlaylist || onRemove || onAllActions) {
        for (const LibraryHotspot& spot : hotspots(option, index)) {
            if (!spot.rect.contains(at))
                continue;
            // Each test also asks whether the callback is set. A spot without one does not swallow
            // the click; the search goes on and may end in opening the entry.
            if (spot.button == LibraryRowButton::addToPlaylist && onAddToPlaylist) {
                onAddToPlaylist(index);
                return true;
            }
            if (spot.button == LibraryRowButton::remove && onRemove) {
                onRemove(index);
                return true;
            }
            if (spot.button == LibraryRowButton::allActions && onAllActions) {
                onAllActions(index, spot.rect);
                return true;
            }
            // Both the Fix match button of a row and the match badge of a card or show row carry
            // this flag, so one test serves them.
            if (spot.opensFixMatch && onFixMatch) {
                onFixMatch(index);
                return true;
            }
            if (spot.opensDuplicates && onDuplicates) {
                onDuplicates(index);
                return true;
            }
        }
    }
    // Spots that only explain something, such as the missing count or the folder hint, end here,
    // so a click on them opens the entry.
    if (onOpen)
        onOpen(index);
    return true;
}

bool LibraryDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index)
{
    if (event && view && event->type() == QEvent::ToolTip && index.isValid()) {
        for (const LibraryHotspot& spot : hotspots(option, index))
            if (spot.rect.contains(event->pos())) {
                // Passing the spot's rectangle makes the tip disappear once the pointer leaves
                // that spot, even while it is still over the same entry.
                QToolTip::showText(event->globalPos(), spot.tip, view->viewport(), spot.rect);
                return true;
            }
    }
    // Elsewhere the base class decides, which shows the model's own tool tip if there is one.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QList<LibraryHotspot> LibraryDelegate::hotspots(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Painting is what places the parts, so the entry is painted once more,
    // into a picture nobody shows.
    QList<LibraryHotspot> spots;
    // Declared before the painter, so that the painter is destroyed first and ends while its
    // picture still exists.
    QPicture scratch;
    QPainter p(&scratch);
    paintEntry(&p, option, index, &spots);
    return spots;
}

void LibraryDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    paintEntry(p, option, index, nullptr);
}

// Shared by paint and hotspots, which differ only in the painter and in whether a list is passed.
// A painting method must place its parts the same way in both cases, or clicks would miss what is
// drawn.
void LibraryDelegate::paintEntry(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                                 Spots* spots) const
{
    // The methods below change pen, brush and font freely; the matching restore hands the painter
    // back to the view as it came.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Cards are left out because they draw a frame of their own inside the rectangle.
    if (option.state & QStyle::State_MouseOver && m_kind != Kind::movieCard && m_kind != Kind::showCard) {
        p->fillRect(option.rect, toQColor(delegatePalette().hoverFillColor()));
    }
    switch (m_kind) {
        case Kind::movieRow: paintMovieRow(p, option, index, spots); break;
        case Kind::movieCard: paintMovieCard(p, option, index, spots); break;
        case Kind::episodeRow: paintEpisodeRow(p, option, index, spots); break;
        case Kind::showRow: paintShowRow(p, option, index, spots); break;
        case Kind::showCard: paintShowCard(p, option, index, spots); break;
    }
    p->restore();
}

// Draws from left to right, each part starting after the measured width of the one before. The
// count arrives as finished text, so films and episodes can share this method.
void LibraryDelegate::paintHeader(QPainter* p, const QStyleOptionViewItem& o, const QString& name, const QString& count,
                                  bool collapsed, bool line) const
{
    const QRect r = o.rect.adjusted(4, 8, 0, -4);
    const int cy = r.center().y();
    p->drawPixmap(QRect(r.left(), cy - 5, 10, 10),
                  kitIconPixmap(collapsed ? QStringLiteral("chevron-right") : QStringLiteral("chevron-down"), muted(),
                                10, p->device() ? p->device()->devicePixelRatioF() : 1.0));
    int x = r.left() + 16;
    const QFont title = sized(o.font, 10, QFont::DemiBold);
    p->setFont(title);
    p->setPen(primary());
    const int tw = QFontMetrics(title).horizontalAdvance(name);
    p->drawText(QRect(x, r.top(), tw + 2, r.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    x += tw + 8;
    const QFont small = sized(o.font, 8.5);
    p->setFont(small);
    p->setPen(muted());
    const int cw = QFontMetrics(small).horizontalAdvance(count);
    p->drawText(QRect(x, r.top(), cw + 2, r.height()), Qt::AlignVCenter | Qt::AlignLeft, count);
    x += cw + 10;
    // A long name may use up the width; then the line is left out instead of being drawn
    // backwards.
    if (line && x < r.right()) {
        p->setPen(QPen(border(), 1));
        p->drawLine(x, cy, r.right() - 8, cy);
    }
}

namespace {
// The trailing buttons one row shows: Fix match only when its match asks for
// a decision, the others whenever the tab can run them.
struct RowButtonSet {
    // Holds both the decision and the text: no value means no button. The tip for all actions
    // works the same way.
    std::optional<QString> fixMatchTip;
    bool addToPlaylist = false;
    bool remove = false;
    std::optional<QString> allActionsTip;
};

// The buttons of a row whose delegate runs them; Fix match only with the
// status text of a match that asks for a decision.
RowButtonSet rowButtonsOf(const LibraryDelegate& delegate, const std::optional<QString>& fixMatchStatus,
                          const QString& allActionsTip)
{
    // A callback that is set counts as the tab's ability to run the action, so a button without an
    // effect is not offered.
    RowButtonSet set;
    if (delegate.onFixMatch && fixMatchStatus)
        set.fixMatchTip = QStringLiteral("Fix match — ") + *fixMatchStatus;
    set.addToPlaylist = bool(delegate.onAddToPlaylist);
    set.remove = bool(delegate.onRemove);
    if (delegate.onAllActions)
        set.allActionsTip = allActionsTip;
    return set;
}

constexpr int kRowButton = 26;
constexpr int kRowButtonGap = 4;
// The extra 10 pixels hold the small chevron that marks this button as opening a menu.
constexpr int kAllActionsButton = kRowButton + 10;

// Paints the row's buttons right-aligned at `right`, centred on `centreY`;
// returns where the leftmost begins (`right` + 1 with none).
int paintRowButtons(QPainter* p, const QStyleOptionViewItem& o, int right, int centreY, const RowButtonSet& set,
                    QList<LibraryHotspot>* spots)
{
    struct Button {
        LibraryRowButton kind;
        QString icon, tip;
        QColor colour;
        int width;
    };
    // The order of the appends is the order on screen, from left to right.
    QList<Button> buttons;
    if (set.fixMatchTip)
        buttons.append({LibraryRowButton::fixMatch, QStringLiteral("refresh"), *set.fixMatchTip, accent(), kRowButton});
    if (set.addToPlaylist)
        buttons.append({LibraryRowButton::addToPlaylist, QStringLiteral("add"), QStringLiteral("Add to playlist"),
                        muted(), kRowButton});
    if (set.remove)
        buttons.append({LibraryRowButton::remove, QStringLiteral("trash"),
                        QStringLiteral("Remove from library, or delete the file"), muted(), kRowButton});
    if (set.allActionsTip)
        buttons.append(
            {LibraryRowButton::allActions, QStringLiteral("menu"), *set.allActionsTip, muted(), kAllActionsButton});
    // A gap is added before each button but the first. All four take 26 + 26 + 26 + 36 and three
    // gaps of 4, which is 126.
    int total = 0;
    for (const Button& b : buttons)
        total += b.width + (total > 0 ? kRowButtonGap : 0);
    // The right edge is itself a pixel of the row, hence the 1: with an edge at 499 and a total of
    // 126 the first button starts at 374 and the last ends at 499.
    const int x = right + 1 - total;
    const bool hovered = o.state & QStyle::State_MouseOver;
    const qreal ratio = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    int at = x;
    for (const Button& b : buttons) {
        const QRect area(at, centreY - kRowButton / 2, b.width, kRowButton);
        // A hovered row shows its buttons' faces; otherwise only their icons.
        if (hovered) {
            p->setPen(QPen(border(), 1));
            p->setBrush(toQColor(delegatePalette().cardBackgroundColor()));
            p->drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        }
        const int icon = 16;
        p->drawPixmap(QRect(area.left() + 5, area.center().y() - icon / 2 + 1, icon, icon),
                      kitIconPixmap(b.icon, b.colour, icon, ratio));
        if (b.kind == LibraryRowButton::allActions)
            p->drawPixmap(QRect(area.right() - 12, area.center().y() - 3, 8, 8),
                          kitIconPixmap(QStringLiteral("chevron-down"), muted(), 8, ratio));
        if (spots) {
            // The kind is what editorEvent goes by. Fix match also sets the flag shared with the
            // badges, which is the one tested for it.
            LibraryHotspot spot{area, b.tip, b.kind == LibraryRowButton::fixMatch, false, b.kind};
            spots->append(spot);
        }
        at += b.width + kRowButtonGap;
    }
    return x;
}

// One layout for films and episodes. The row type only has to offer the file, codec and quality
// fields read below and be accepted by attentionOf; texts that are worded differently for the two
// come ready-made from the caller.
template <class Row>
void paintFileRow(QPainter* p, const QStyleOptionViewItem& o, const Row& row, const QString& title,
                  const QString& details, const QString& pathLine, const QString& status, bool low, bool selected,
                  const LibraryFileFacts& facts, const RowButtonSet& buttons, QList<LibraryHotspot>* spots)
{
    // The inset of 6 above and below leaves 54 of the row's 66 pixels. The buttons are painted
    // first, because the text's right limit depends on where they begin.
    const QRect full = o.rect.adjusted(0, 6, -12, -6);
    const int buttonsLeft = paintRowButtons(p, o, full.right(), full.center().y(), buttons, spots);
    // The text stops short of the buttons.
    const QRect r(full.topLeft(), QPoint(std::min(full.right(), buttonsLeft - 10), full.bottom()));
    // Has to stay at the place checkRect gives for rows, since clicks are tested against that one.
    const QRect check(r.left() + 4, r.top() + 4, 16, 16);
    paintCheck(p, check, selected, o);
    // First among the row's spots: it stands first in the row.
    if (spots)
        spots->prepend({check, QStringLiteral("Select for metadata operations")});
    int x = r.left() + 26;
    paintMatchIcon(p, QRect(x, r.top() + 4, 16, 16), status, low);
    x += 22;
    // Nothing is added when the file has no problems, so the title moves left to follow the match
    // icon.
    x += paintAttention(p, x, r.top() + 12, attentionOf(row, facts.audioFlagged(), facts.shrinkable()), o.font);
    // A path that is not in the map yields 0, so a file without copies gets no mark.
    if (const int copies = facts.copiesByPath().value(row.filePath); copies > 0) {
        // The mark stands 2 pixels in; the 8 added after it covers that offset and a gap of 6
        // before the title.
        const int w = paintDuplicateMark(p, x + 2, r.top() + 12, copies, o.font);
        addDuplicatesSpot(spots, chipRect(x + 2, r.top() + 12, w, o.font), duplicateCountLabel(copies));
        x += w + 8;
    }
    const QFont titleFont = sized(o.font, 10.5);
    p->setFont(titleFont);
    p->setPen(primary());
    const QFontMetrics tm(titleFont);
    p->drawText(QRect(x, r.top(), r.right() - x, 22), Qt::AlignVCenter | Qt::AlignLeft,
                tm.elidedText(title, Qt::ElideRight, r.right() - x));
    const QFont small = sized(o.font, 8.5);
    const QFontMetrics sm(small);
    p->setFont(small);
    p->setPen(muted());
    int dx = x;
    // The details take their natural width, so the chips can follow directly behind, but never
    // more than the row has left.
    const int detailsWidth = std::min(sm.horizontalAdvance(details) + 2, r.right() - x);
    p->drawText(QRect(dx, r.top() + 22, detailsWidth, 16), Qt::AlignVCenter | Qt::AlignLeft,
                sm.elidedText(details, Qt::ElideRight, detailsWidth));
    dx += detailsWidth + 6;
    QList<Chip> chips = formatBadges(row.isHdr, row.hdrFormat, row.videoCodec, row.audioCodec);
    if (auto grade = qualityGradeChip(row.qualityVerdict))
        chips << *grade;
    for (const Chip& c : chips) {
        // Once fewer than 40 pixels remain no further chip is started, which keeps the chips in
        // order with the later ones dropped first.
        if (dx + 40 > r.right())
            break;
        dx += paintDelegateChip(p, dx, r.top() + 30, c.text, chipColor(c.tone), o.font) + 4;
    }
    // The chips leave their own font and colour in the painter, so both are set again for the
    // path.
    p->setFont(small);
    p->setPen(muted());
    // The three bands of 22, 16 and 16 fill the 54 pixels exactly. The cut is made in the middle
    // so that both the start of the path and the file name stay readable.
    p->drawText(QRect(x, r.top() + 38, r.right() - x, 16), Qt::AlignVCenter | Qt::AlignLeft,
                sm.elidedText(pathLine, Qt::ElideMiddle, r.right() - x));
    // The separator uses the entry's full rectangle, so it runs under the buttons and out to both
    // edges.
    p->setPen(QPen(border(), 1));
    p->drawLine(o.rect.left(), o.rect.bottom(), o.rect.right(), o.rect.bottom());
}
}  // namespace

void LibraryDelegate::paintGenreHeader(QPainter* p, const QStyleOptionViewItem& o, const MovieEntry& e) const
{
    paintHeader(p, o, e.genre,
                e.genreCount == 1 ? QStringLiteral("1 film") : QStringLiteral("%1 films").arg(e.genreCount),
                e.collapsed, false);
}

// Holds references into the model, so it is good only within the paint call that obtained it.
struct LibraryDelegate::FilmToPaint {
    const MovieListModel& model;
    int index;  // among the model's films
    const db::FilmListRow& film;
};

// Serves both film layouts. It paints a genre header itself and returns nothing, as it does for an
// index of some other model, so a caller that gets no film has nothing left to do.
std::optional<LibraryDelegate::FilmToPaint> LibraryDelegate::filmToPaint(QPainter* p, const QStyleOptionViewItem& o,
                                                                         const QModelIndex& index) const
{
    const auto* model = qobject_cast<const MovieListModel*>(index.model());
    if (!model)
        return std::nullopt;
    const MovieEntry& e = model->entry(index.row());
    if (e.isHeader) {
        paintGenreHeader(p, o, e);
        return std::nullopt;
    }
    // The list mixes headers with films, so the row number is not the film's position; the entry
    // carries that separately.
    return FilmToPaint{*model, e.film, model->film(e.film)};
}

// Only collects the film's texts and state; paintFileRow does the drawing.
void LibraryDelegate::paintMovieRow(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index,
                                    Spots* spots) const
{
    const std::optional<FilmToPaint> entry = filmToPaint(p, o, index);
    if (!entry)
        return;
    const MovieListModel* model = &entry->model;
    const db::FilmListRow& f = entry->film;
    // The button follows the stored status, so a film counted as matched by
    // its id alone is not offered it.
    const RowButtonSet buttons =
        rowButtonsOf(*this, hasMatchBadge(f) ? std::optional(movieMatchStatusText(f)) : std::nullopt,
                     QStringLiteral("All actions for this movie"));
    paintFileRow(p, o, f, movieRowTitle(f, model->title(entry->index)), movieDetailsLine(f), moviePathLine(f),
                 movieEffectiveStatus(f), movieIsLowConfidence(f), model->isSelected(f.filePath), model->facts(),
                 buttons, spots);
}

void LibraryDelegate::paintEpisodeRow(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index,
                                      Spots* spots) const
{
    const auto* model = qobject_cast<const EpisodeListModel*>(index.model());
    if (!model)
        return;
    const SeasonEntry& e = model->entry(index.row());
    // A season header is painted like a genre header but with a line to the right edge, and its
    // fold state comes from the model, not from the entry.
    if (e.isHeader) {
        paintHeader(p, o, seasonLabel(e.season),
                    e.count == 1 ? QStringLiteral("1 episode") : QStringLiteral("%1 episodes").arg(e.count),
                    model->isFolded(e.season), true);
        return;
    }
    const db::EpisodeListRow& r = model->episode(e.row);
    // Fix match is offered for a status that needs attention and also for a low confidence, so an
    // episode already matched can still have the button.
    const RowButtonSet buttons =
        rowButtonsOf(*this,
                     isAttentionStatus(r.matchStatus) || episodeIsLowConfidence(r) ? std::optional(episodeStatusText(r))
                                                                                   : std::nullopt,
                     QStringLiteral("All actions for this episode"));
    paintFileRow(p, o, r, episodeRowTitle(r), episodeDetailsLine(r), episodePathLine(r), r.matchStatus,
                 episodeIsLowConfidence(r), model->isSelected(r.filePath), model->facts(), buttons, spots);
}

// Works down the card from a fixed poster height. The running position advances by fixed steps and
// font line heights, not by the length of the texts, so the parts line up across neighbouring
// cards.
void LibraryDelegate::paintMovieCard(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index,
                                     Spots* spots) const
{
    const std::optional<FilmToPaint> entry = filmToPaint(p, o, index);
    if (!entry)
        return;
    const MovieListModel* model = &entry->model;
    const db::FilmListRow& f = entry->film;
    const QRect card = o.rect.adjusted(4, 4, -4, -4);
    const bool selected = model->isSelected(f.filePath);
    paintCardFrame(p, card, selected);
    const QRect inner = card.adjusted(10, 10, -10, -10);
    const QRect poster(inner.left(), inner.top(), inner.width(), 150);
    const std::optional<QString> posterFile = model->facts().posterFile(f.posterUrl);
    // The placeholder serves both cases: no poster file is known, or the file could not be loaded.
    if (!posterFile || !paintPosterFile(p, poster, *posterFile))
        paintPoster(p, poster, QStringLiteral("folder"));
    paintCheck(p, QRect(o.rect.left() + 16, o.rect.top() + 16, 16, 16), selected, o);
    // The badge is drawn in both passes, and the rectangle it returns is recorded only when
    // hotspots are being collected.
    if (auto badge = matchBadgeLabel(f))
        addSpot(spots, paintCornerBadge(p, inner, *badge, o.font), matchBadgeTip(*badge, filmUnsureReason(f)), true);
    // The poster's 150 plus a gap of 8; the warning's rectangle uses the same 158.
    int y = inner.top() + 158;
    int x = inner.left();
    paintMatchIcon(p, QRect(x, y, 14, 14), movieEffectiveStatus(f), movieIsLowConfidence(f));
    x += 18;
    if (const int copies = model->facts().copiesByPath().value(f.filePath); copies > 0) {
        const int w = paintDuplicateMark(p, x, y + 7, copies, o.font);
        addDuplicatesSpot(spots, chipRect(x, y + 7, w, o.font), duplicateCountLabel(copies));
        x += w + 4;
    }
    const bool episodeLike = looksLikeTvEpisode(f.fileName(), f.filePath);
    if (episodeLike) {
        const QRect warning = episodeWarningRect(o.rect);
        p->drawPixmap(warning, kitIconPixmap(QStringLiteral("warning"), pick("#FFB74D", "#F57C00"), 14,
                                             p->device() ? p->device()->devicePixelRatioF() : 1.0));
        addSpot(spots, warning, kLooksLikeEpisodeTip);
    }
    // Leaves 4 pixels between the last chip's limit and the warning icon, which starts 14 from the
    // right edge.
    const int chipsEnd = episodeLike ? inner.right() - 18 : inner.right();
    for (const Chip& c : formatBadges(f.isHdr, f.hdrFormat, f.videoCodec, f.audioCodec)) {
        if (x + 40 > chipsEnd)
            break;
        x += paintDelegateChip(p, x, y + 7, c.text, chipColor(c.tone), o.font) + 4;
    }
    y += 20;
    const QFont titleFont = sized(o.font, 9.5, QFont::DemiBold);
    p->setFont(titleFont);
    p->setPen(primary());
    const QFontMetrics tm(titleFont);
    const QRect titleBox(inner.left(), y, inner.width(), 2 * tm.lineSpacing());
    QString title = model->title(entry->index);
    // Two lines at most: wrap, then cut what is left of the second.
    p->drawText(titleBox, Qt::TextWordWrap | Qt::AlignTop,
                tm.elidedText(title, Qt::ElideRight, inner.width() * 2 - tm.averageCharWidth() * 2));
    // Two lines are reserved even for a title that needs one, which keeps the year and resolution
    // at the same height on each card.
    y += 2 * tm.lineSpacing() + 4;
    p->setFont(sized(o.font, 8));
    p->setPen(muted());
    QStringList parts;
    // Absent and empty values are both dropped, so no separator is left dangling: a film with only
    // a year shows just the year.
    for (const std::optional<QString>& part : {std::optional<QString>(f.year), std::optional<QString>(f.resolution)})
        if (part && !part->isEmpty())
            parts << *part;
    const QString sub = parts.join(QStringLiteral(" · "));
    p->drawText(QRect(inner.left(), y, inner.width(), 16), Qt::AlignLeft | Qt::AlignVCenter, sub);
}

// Places the marks from the right edge inwards, each one moving the limit further left; the two
// text lines then get what remains. Widths therefore have to be known before a mark is drawn.
void LibraryDelegate::paintShowRow(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index,
                                   Spots* spots) const
{
    const auto* model = qobject_cast<const ShowListModel*>(index.model());
    if (!model)
        return;
    const ShowItem& s = model->show(index.row());
    const QRect r = o.rect.adjusted(8, 6, -12, -6);
    paintCheck(p, checkRect(o.rect, index), s.selected, o);
    const int x = r.left() + 26;
    int right = r.right();
    p->drawPixmap(QRect(right - 12, r.center().y() - 6, 12, 12),
                  kitIconPixmap(QStringLiteral("chevron-right"), muted(), 12,
                                p->device() ? p->device()->devicePixelRatioF() : 1.0));
    // In a row 800 wide the content ends at 787, so the first mark ends at 767; a badge of 60 then
    // starts at 707 and the next mark ends at 699.
    right -= 20;
    const int cy = r.center().y();
    // Counts the show's episodes with a mismatch. The number only decides whether the warning icon
    // appears and is not displayed.
    const int mismatched = int(std::count_if(s.rows.cbegin(), s.rows.cend(), [](const db::EpisodeListRow* row) {
        return row->matchStatus == QLatin1String("Mismatch");
    }));
    // The badge takes precedence; the plain warning icon is used only for a show that has none.
    if (s.badge) {
        const int w = chipWidth(*s.badge, o.font);
        right -= w;
        paintDelegateChip(p, right, cy, *s.badge, badgeColour(*s.badge), o.font);
        // Only the card gives the unsure note; the row's badge keeps the general sentence.
        addSpot(spots, chipRect(right, cy, w, o.font), matchBadgeTip(*s.badge), true);
        right -= 8;
    } else if (mismatched > 0) {
        right -= 14;
        p->drawPixmap(QRect(right, cy - 7, 14, 14),
                      kitIconPixmap(QStringLiteral("warning"), amber(), 14,
                                    p->device() ? p->device()->devicePixelRatioF() : 1.0));
        right -= 8;
    }
    if (s.missing > 0) {
        const QString text = QStringLiteral("%1 missing").arg(s.missing);
        const int w = chipWidth(text, o.font);
        right -= w;
        paintDelegateChip(p, right, cy, text, amber(), o.font);
        addSpot(spots, chipRect(right, cy, w, o.font), missingEpisodesTip(s.missing));
        right -= 8;
    }
    if (s.duplicates > 0) {
        const QFontMetrics fm(sized(o.font, 7.5, QFont::DemiBold));
        // The 23 is the duplicate mark's width without its digits, worked out here because the
        // mark is placed by its right end.
        const int w = fm.horizontalAdvance(QString::number(s.duplicates)) + 23;
        right -= w;
        paintDuplicateMark(p, right, cy, s.duplicates, o.font);
        addDuplicatesSpot(spots, chipRect(right, cy, w, o.font), duplicatesLinkText(s.duplicates));
        right -= 8;
    }
    const QFont titleFont = sized(o.font, 10.5, QFont::DemiBold);
    p->setFont(titleFont);
    p->setPen(primary());
    p->drawText(QRect(x, r.top(), right - x, 22), Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetrics(titleFont).elidedText(s.name, Qt::ElideRight, right - x));
    const QFont small = sized(o.font, 8.5);
    p->setFont(small);
    p->setPen(toQColor(delegatePalette().secondaryTextColor()));
    // Both text lines stop at the same limit, left of the marks, although the marks are centred
    // between them.
    p->drawText(QRect(x, r.top() + 22, right - x, 18), Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetrics(small).elidedText(showCountsLine(s.rows, s.missing), Qt::ElideRight, right - x));
    p->setPen(QPen(border(), 1));
    p->drawLine(o.rect.left(), o.rect.bottom(), o.rect.right(), o.rect.bottom());
}

// Shares the film card's frame, poster area and title rules. Its icon line differs: facts, issues,
// duplicates and missing episodes compete for one width, and the line leaves out marks that do not
// fit.
void LibraryDelegate::paintShowCard(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index,
                                    Spots* spots) const
{
    const auto* model = qobject_cast<const ShowListModel*>(index.model());
    if (!model)
        return;
    const ShowItem& s = model->show(index.row());
    const QRect card = o.rect.adjusted(4, 4, -4, -4);
    paintCardFrame(p, card, s.selected);
    const QRect inner = card.adjusted(10, 10, -10, -10);
    const QRect poster(inner.left(), inner.top(), inner.width(), 150);
    const std::optional<QString> posterFile = model->facts().showPosterFile(s.key, s.tvdbId, s.tmdbId);
    if (!posterFile || !paintPosterFile(p, poster, *posterFile))
        paintPoster(p, poster, QStringLiteral("home"));
    paintCheck(p, checkRect(o.rect, index), s.selected, o);
    // Unlike the show row, the card passes the episodes' unsure note, so its tip can say more.
    if (s.badge)
        addSpot(spots, paintCornerBadge(p, inner, *s.badge, o.font), matchBadgeTip(*s.badge, unsureNoteOf(s.rows)),
                true);
    int y = inner.top() + 158;
    int x = inner.left();
    p->drawPixmap(QRect(x, y, 14, 14), kitIconPixmap(QStringLiteral("home"), accent(), 14,
                                                     p->device() ? p->device()->devicePixelRatioF() : 1.0));
    x += 18;
    const QFont small = sized(o.font, 8);
    p->setFont(small);
    p->setPen(muted());
    const QString facts = showCardFacts(s.rows);
    const int fw = QFontMetrics(small).horizontalAdvance(facts);
    p->drawText(QRect(x, y, fw + 2, 14), Qt::AlignVCenter | Qt::AlignLeft, facts);
    x += fw + 8;
    // What does not fit the card's width is left to the show page; the
    // duplicates mark and the missing count keep their room before the issue
    // chips take what is left.
    const QString missingText = QString(QChar(0x2212)) + QString::number(s.missing);
    // Room kept for the two later marks, gaps included. With digits 6 wide and a missing text 12
    // wide this is 6 + 10 + 13 + 4 = 33 and 12 + 10 + 4 = 26, so the issue chips must end 59
    // pixels before the edge. A mark that will not be drawn reserves nothing.
    const int kept = (s.duplicates > 0 ? chipWidth(QString::number(s.duplicates), o.font) + 13 + 4 : 0) +
                     (s.missing > 0 ? chipWidth(missingText, o.font) + 4 : 0);
    // Counts are shown here because a show covers several files, while a file row needs only the
    // words.
    x += paintAttention(p, x, y + 7, s.attention, o.font, true, inner.right() - kept);
    // The reserve held back only the issue chips. The facts text before them is not limited, so
    // the room is checked again; the 13 makes up the difference between a chip's width and the
    // mark's.
    if (s.duplicates > 0 && x + chipWidth(QString::number(s.duplicates), o.font) + 13 <= inner.right()) {
        const int w = paintDuplicateMark(p, x, y + 7, s.duplicates, o.font);
        addDuplicatesSpot(spots, chipRect(x, y + 7, w, o.font), duplicatesLinkText(s.duplicates));
        x += w + 4;
    }
    if (s.missing > 0) {
        const QString& text = missingText;
        const int w = chipWidth(text, o.font);
        // Tested on its own, so the missing count can still appear when the wider duplicates mark
        // was left out.
        if (x + w <= inner.right()) {
            paintDelegateChip(p, x, y + 7, text, amber(), o.font);
            addSpot(spots, chipRect(x, y + 7, w, o.font), missingEpisodesTip(s.missing));
        }
    }
    y += 20;
    const QFont titleFont = sized(o.font, 9.5, QFont::DemiBold);
    const QFontMetrics tm(titleFont);
    p->setFont(titleFont);
    p->setPen(primary());
    // The text is cut to about two lines' width less two average characters, an allowance for the
    // room lost where the first line breaks.
    p->drawText(QRect(inner.left(), y, inner.width(), 2 * tm.lineSpacing()), Qt::TextWordWrap | Qt::AlignTop,
                tm.elidedText(s.name, Qt::ElideRight, inner.width() * 2 - tm.averageCharWidth() * 2));
    y += 2 * tm.lineSpacing() + 2;
    // The first episode stands for the whole show when its folder is looked up; a show without
    // episodes gets no folder line.
    if (!s.rows.isEmpty()) {
        const db::EpisodeListRow* first = s.rows.first();
        // The display path is preferred, and the real file path serves when there is none.
        const QString path = first->displayPath.value_or(first->filePath);
        const QString folder = showFolderLabel(path);
        // The folder is shown only when it tells something the show's name does not.
        if (folderHintDiffers(folder, s.name)) {
            QFont italic = sized(o.font, 8);
            italic.setItalic(true);
            p->setFont(italic);
            p->setPen(muted());
            const QRect hint(inner.left(), y, inner.width(), 16);
            p->drawText(hint, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(italic).elidedText(folder, Qt::ElideRight, inner.width()));
            // The line may be cut to the card's width, while its tip is built from the path
            // itself.
            addSpot(spots, hint, showFolderOf(path));
        }
    }
}

}  // namespace pel::views
