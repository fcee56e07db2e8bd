// SPDX-License-Identifier: GPL-3.0-or-later
// The painted list and gallery of the Home media page, its jump rail and the
// details panel.
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/UiScaleScope.h"
#include "jobs/cleanup/TrashService.h"
#include "media/pictures/PictureRenders.h"
#include "views/tiles/ui/MediaTileViews.h"
#include "views/home/ui/HomeMediaPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pel::home {

namespace {

// Draws the scrolled list and gallery, the jump rail and the details panel, and turns mouse events
// on them into calls on the page. Sections are flattened into lines, one model row for a header, a
// file or a strip of tiles. The delegate paints a line and the view's hit test finds its parts
// through the same rectangle functions, so what is drawn and what is clicked agree. Painting asks
// the page's thumbs object for pictures, and the view ends its paint by keeping the visible files
// and then closing the frame. An arriving picture repaints just the areas that show it.
constexpr int kRowHeight = 64;
constexpr int kHeaderHeight = 52;
constexpr int kThumbSide = 44;
constexpr int kStackSide = 36;
constexpr int kDateWidth = 78;
constexpr int kSizeWidth = 64;
// The menu icon is inset by 6 on both sides, which leaves 28 - 12 = 16, the size the icon pixmap
// is made in. Change the width and the insets together or the icon is scaled.
constexpr int kMoreWidth = 28;
constexpr int kPickSide = 18;

const AppPalette& pal()
{
    return KitTheme::current().palette();
}
QColor primaryInk()
{
    return toQColor(pal().primaryTextColor());
}
QColor secondaryInk()
{
    return toQColor(pal().secondaryTextColor());
}
QColor accentInk()
{
    return toQColor(pal().accentColor());
}
QColor tintedWithAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

// A kind that is neither of the two tested gets the folder icon, so the result is a usable icon
// name for unknown and empty kinds too.
QString kindIconName(const QString& kind)
{
    if (kind == QLatin1String("Image"))
        return QStringLiteral("home");
    if (kind == QLatin1String("HomeVideo"))
        return QStringLiteral("copy");
    return QStringLiteral("folder");
}

// Whether a file of this kind is shown by its own picture.
bool showsPicture(const db::LibraryMediaItem& file)
{
    // A home video must also have a video file's path. Where this is false, paintThumb and
    // paintTile do not ask the loader, so no load starts for a file that could not give a picture.
    return hasPictureRoute(file) || (file.mediaType == QLatin1String("HomeVideo") && isVideoFile(file.filePath));
}

// The picture cut to a rounded square, or the kind's icon while there is none.
void cutThumb(QPainter& q, HomeMediaThumbs& thumbs, const db::LibraryMediaItem& file, const QImage& image,
              const QRect& box, int side, double radius)
{
    const qreal dpr = q.device() ? q.device()->devicePixelRatioF() : 1.0;
    QPainterPath clip;
    clip.addRoundedRect(QRectF(box), radius, radius);
    q.save();
    q.setClipPath(clip);
    // The fill goes down first because it shows behind the kind's icon and through transparent
    // parts of a picture.
    q.fillRect(box, toQColor(pal().subtleFillColor()));
    if (!image.isNull()) {
        // The picture is scaled until it covers the box and the overhang is clipped. A 96x48
        // picture in a 44x44 box becomes 88x44 and loses about 22 at either side, so it is cropped
        // and not stretched.
        const QSizeF size = QSizeF(image.size()).scaled(QSizeF(box.size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target(QPointF(box.center()) - QPointF(size.width() / 2, size.height() / 2), size);
        q.drawImage(target, image);
    } else {
        const int icon = int(std::min(box.width(), box.height()) * 0.5);
        // Only a failed load of an Image turns into the warning icon. A video without a poster,
        // and a picture still on its way, keep the icon of their kind.
        const QString name =
            showsPicture(file) && thumbs.hasFailed(file, side) && file.mediaType == QLatin1String("Image")
                ? QStringLiteral("warning")
                : kindIconName(file.mediaType);
        const QPixmap pm = kitIconPixmap(name, secondaryInk(), icon, dpr);
        q.drawPixmap(QRect(box.center() - QPoint(icon / 2, icon / 2), QSize(icon, icon)), pm);
    }
    q.restore();
}

// The picture of a file cut to a square, or its kind's icon while there is none.
void paintThumb(QPainter& p, HomeMediaThumbs& thumbs, const QObject* client, const db::LibraryMediaItem& file,
                const QRect& box, int side, double radius)
{
    // Asking is also what starts the load and holds the file's interest, so this call has to
    // happen during the paint even though it often returns null at first.
    const QImage image = showsPicture(file) ? thumbs.image(client, file, side) : QImage();
    // The placeholder is painted directly and not cached: the key below is built from the picture
    // and says nothing of the file's kind or of a failed load, so different icons would share one
    // entry.
    if (image.isNull()) {
        cutThumb(p, thumbs, file, image, box, side, radius);
        return;
    }
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The image's cache key stands for its content, so a reloaded picture gets a fresh entry. The
    // fill colour is included because it is painted behind the picture; a theme change would
    // otherwise leave the old colour in the copies.
    const QString key = QString::number(image.cacheKey()) + u'|' + QString::number(box.width()) + u'x' +
                        QString::number(box.height()) + u'|' + QString::number(radius) + u'|' +
                        QString::number(toQColor(pal().subtleFillColor()).rgba());
    p.drawPixmap(box.topLeft(), thumbs.drawnOnce(key, box, dpr, p.renderHints(), [&](QPainter& q) {
        cutThumb(q, thumbs, file, image, box, side, radius);
    }));
}

// Draws one small label and hands back its width, so the caller can place the next one beside it.
// The width is the text's plus 10, which leaves 5 free at both ends.
void paintChip(QPainter& p, const QString& text, bool emphasised, int x, int y, int* width)
{
    QFont f = p.font();
    // Takes 0.8 of the painter's font, but at least 7 points: 11 gives 8.8, while 8 would give 6.4
    // and is raised to 7. A font sized in pixels reports -1 here and ends at 7 as well.
    f.setPointSizeF(std::max(7.0, f.pointSizeF() * 0.8));
    if (emphasised)
        f.setWeight(QFont::DemiBold);
    const QFontMetrics fm(f);
    const int w = fm.horizontalAdvance(text) + 10;
    const QRect r(x, y, w, fm.height() + 2);
    // The restore below puts the caller's font back. Without it a second chip in the same row
    // would shrink to 0.8 of the first one's size.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(emphasised ? toQColor(pal().noticeHighlightColor()) : toQColor(pal().controlFillColor()));
    p.drawRoundedRect(r, 4, 4);
    p.setFont(f);
    p.setPen(emphasised ? toQColor(pal().warningForeground()) : secondaryInk());
    p.drawText(r, Qt::AlignCenter, text);
    p.restore();
    *width = w;
}

void paintPickBox(QPainter& p, const QWidget* widget, const QRect& r, bool checked)
{
    // Besides the rectangle, only the checked state varies here; no hover or focus state is
    // passed. That is why paintTile can cache the box by size, state and palette.
    QStyleOptionButton option;
    option.rect = r;
    option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    widget->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &p, widget);
}

}  // namespace

// Builds the flat order the model shows. A line holds indexes into `sections`, not files, so it is
// valid just for the list it was made from. A titled section of 7 files at 3 columns gives a
// header and tile lines starting at 0, 3 and 6, the last with one tile; in the list it gives a
// header and 7 file lines.
QList<HomeMediaLine> homeMediaLines(const QList<HomeMediaSection>& sections, const QSet<QString>& folded, bool gallery,
                                    int columns)
{
    QList<HomeMediaLine> lines;
    // The loop below advances by this number, so zero would never end it.
    columns = std::max(1, columns);
    for (int s = 0; s < sections.size(); ++s) {
        const HomeMediaSection& section = sections[s];
        const bool titled = !section.title.isEmpty();
        if (titled)
            lines.append({HomeMediaLine::Type::header, s, 0, 0});
        // Folding applies to titled sections alone. An untitled one has no header to click, so if
        // its key were honoured here its files could not be unfolded again.
        if (titled && folded.contains(section.key))
            continue;
        const int n = int(section.files.size());
        if (gallery) {
            for (int i = 0; i < n; i += columns)
                lines.append({HomeMediaLine::Type::tiles, s, i, std::min(columns, n - i)});
        } else {
            for (int i = 0; i < n; ++i)
                lines.append({HomeMediaLine::Type::file, s, i, 1});
        }
    }
    return lines;
}

void HomeMediaLinesModel::setLines(QList<HomeMediaSection> sections, QSet<QString> folded, bool gallery, int columns,
                                   double lineHeight, double tileHeight)
{
    // Everything changes between the begin and end of the reset, so no reader sees lines that
    // index into other sections. The arguments come by value, which lets relayout pass the model's
    // own sections and folded set back in.
    beginResetModel();
    m_sections = std::move(sections);
    m_folded = std::move(folded);
    m_gallery = gallery;
    m_columns = std::max(1, columns);
    m_lineHeight = lineHeight;
    m_tileHeight = tileHeight;
    // Has to follow the assignments above, as it reads the members and not the moved-from
    // arguments.
    m_lines = homeMediaLines(m_sections, m_folded, m_gallery, m_columns);
    endResetModel();
}

int HomeMediaLinesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant HomeMediaLinesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    // The height is what counts. Painting and hit testing lay a line out in the rectangle the view
    // gives it, and not by the 100 returned as width.
    if (role == Qt::SizeHintRole) {
        const HomeMediaLine& line = m_lines[index.row()];
        switch (line.type) {
            case HomeMediaLine::Type::header: return QSize(100, kHeaderHeight);
            case HomeMediaLine::Type::file: return QSize(100, int(m_lineHeight));
            case HomeMediaLine::Type::tiles: return QSize(100, int(std::lround(m_tileHeight)));
        }
    }
    if (role == Qt::AccessibleTextRole || role == Qt::DisplayRole) {
        const HomeMediaLine& line = m_lines[index.row()];
        const HomeMediaSection& s = m_sections[line.section];
        if (line.type == HomeMediaLine::Type::header)
            return s.title;
        // A strip of tiles is one row and answers with its first file's title. The index is valid
        // because homeMediaLines makes no file or tile line for an empty section.
        return homeMediaTitle(s.files[line.first]);
    }
    return {};
}

// Paints one line: a group or folder header, a file row, or a line of tiles.
class HomeMediaLineDelegate : public QStyledItemDelegate {
public:
    // The delegate holds no state of its own about a line; it reads the view's model, the hover
    // point and the page at paint time. Its mutable members are caches that paint, being const,
    // has to fill.
    HomeMediaLineDelegate(HomeMediaFileView* view, HomeMediaPage* page)
        : QStyledItemDelegate(view), m_view(view), m_page(page)
    {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        return index.data(Qt::SizeHintRole).toSize();
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const HomeMediaLine& line = m_view->lines()->line(index.row());
        const HomeMediaSection& section = m_view->lines()->sections()[line.section];
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        // Must run before any tile is painted, because paintTile puts the look string into its
        // cache key and the caption cache is checked against the font here.
        noteLook();
        QRect r = option.rect;
        if (line.type == HomeMediaLine::Type::header)
            paintHeader(*p, r, line, section);
        else if (line.type == HomeMediaLine::Type::file)
            paintRow(*p, r, section.files[line.first]);
        else
            for (int i = 0; i < line.count; ++i) {
                const QRect tile = m_view->tileRectIn(r, line, i);
                // A paint of the tiles whose pictures arrived leaves the others as they are.
                if (m_view->m_painting.isEmpty() || m_view->m_painting.intersects(tile.adjusted(-2, -2, 2, 2)))
                    paintTile(*p, tile, section.files[line.first + i]);
            }
        p->restore();
    }

private:
    // Leaving the view sets the hover point to (-1, -1), which lies left of the lines, so nothing
    // counts as hovered then.
    bool hovered(const QRect& r) const { return r.contains(m_view->m_hover); }

    void paintHeader(QPainter& p, const QRect& r, const HomeMediaLine&, const HomeMediaSection& section) const
    {
        if (hovered(r))
            p.fillRect(r, toQColor(pal().hoverFillColor()));
        const bool folded = m_view->lines()->folded().contains(section.key);
        const qreal dpr = p.device()->devicePixelRatioF();
        // In the gallery the header starts at the tiles' side padding, so its arrow lines up with
        // the first tile.
        int x = r.left() + (m_view->isGallery() ? int(m_view->metrics().sidePadding) : 8);
        const int cy = r.center().y();
        p.drawPixmap(QRect(x, cy - 8, 16, 16),
                     kitIconPixmap(folded ? QStringLiteral("chevron-right") : QStringLiteral("chevron-down"),
                                   secondaryInk(), 16, dpr));
        x += 22;
        const bool folderHeader = section.folderPath && !m_view->isGallery();
        if (folderHeader) {
            p.drawPixmap(QRect(x, cy - 8, 16, 16), kitIconPixmap(QStringLiteral("folder"), secondaryInk(), 16, dpr));
            x += 22;
        }
        // The fanned stack of the first three files, carded as every folder's stack is.
        const double side = kStackSide;
        const views::ThumbnailStackLayout stack = views::thumbnailStackLayout(int(section.files.size()), side);
        // The callback's `item` indexes the section's files. These pictures load like those of
        // rows, and visitShown reports the header's rectangle for its first files so that their
        // arrival repaints the stack.
        views::paintThumbnailStack(&p, QPointF(x, cy - side / 2), stack, side, 3,
                                   [&](QPainter* q, const QRectF& box, int item) {
                                       paintThumb(*q, m_page->thumbs(), m_view, section.files[item], box.toRect(),
                                                  HomeMediaThumbs::kSmallSide, 3);
                                   });
        x += int(std::ceil(stack.width)) + 10;
        // Without a menu button an empty rectangle at the right edge takes its place, so the
        // title's room is worked out by the same formula in both cases.
        const QRect menu = folderHeader ? m_view->headerMenuRect(r) : QRect(r.right(), r.top(), 0, 0);
        const QString count = homeMediaCountText(int(section.files.size()),
                                                 section.files.isEmpty() ? QString() : section.files[0].mediaType);
        QFont bold = p.font();
        bold.setWeight(QFont::DemiBold);
        // The count is measured in the regular font, before the painter switches to bold for the
        // title.
        const QFontMetrics fmCount(p.font());
        const int countWidth = fmCount.horizontalAdvance(count);
        // The title gets what the count leaves over. With the menu at 500, x at 100 and a count 60
        // wide that is 500 - 100 - 60 - 24 = 316; the 24 includes the gap of 12 between title and
        // count. In a very narrow header it still gets 20.
        const int titleRoom = std::max(20, menu.left() - x - countWidth - 24);
        p.setFont(bold);
        p.setPen(primaryInk());
        const QString title = QFontMetrics(bold).elidedText(section.title, Qt::ElideRight, titleRoom);
        const int titleWidth = QFontMetrics(bold).horizontalAdvance(title);
        p.drawText(QRect(x, r.top(), titleWidth + 2, r.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
        p.setFont(option().font);
        p.setPen(secondaryInk());
        p.drawText(QRect(x + titleWidth + 12, r.top(), countWidth + 4, r.height()), Qt::AlignVCenter, count);
        if (folderHeader)
            p.drawPixmap(menu.adjusted(6, 6, -6, -6), kitIconPixmap(QStringLiteral("menu"), secondaryInk(), 16, dpr));
        p.setPen(toQColor(pal().borderColor()));
        p.drawLine(r.bottomLeft(), r.bottomRight());
    }

    QStyleOptionViewItem option() const
    {
        QStyleOptionViewItem o;
        o.font = m_view->font();
        return o;
    }

    void paintRow(QPainter& p, const QRect& r, const db::LibraryMediaItem& file) const
    {
        const bool current = m_page->openedId() == file.id;
        // The opened file's tint wins over the hover fill, so the row of the details panel stays
        // recognisable under the pointer.
        if (current)
            p.fillRect(r, tintedWithAlpha(accentInk(), 0.15));
        else if (hovered(r))
            p.fillRect(r, toQColor(pal().hoverFillColor()));
        paintPickBox(p, m_view, m_view->pickRectInFile(r), m_page->selection().contains(file.filePath));
        const QRect thumb(r.left() + 34, r.center().y() - kThumbSide / 2, kThumbSide, kThumbSide);
        paintThumb(p, m_page->thumbs(), m_view, file, thumb, HomeMediaThumbs::kSmallSide, 4);
        const QRect more = m_view->moreRectInRow(r);
        // The columns at the right are placed from the edge inwards and the text takes the rest.
        // In a row from 0 with width 600, the menu starts at 563, the size at 491 and the date at
        // 405; the text then runs from 89 to 393.
        const QRect size(more.left() - kSizeWidth - 8, r.top(), kSizeWidth, r.height());
        const QRect date(size.left() - kDateWidth - 8, r.top(), kDateWidth, r.height());
        const int textLeft = thumb.right() + 12;
        const int textRight = date.left() - 12;
        QFont titleFont = m_view->font();
        const QFontMetrics fm(titleFont);
        p.setPen(primaryInk());
        p.setFont(titleFont);
        const QString description = file.description.value_or(QString()).trimmed();
        QStringList chips;
        if (file.resolution && !file.resolution->isEmpty())
            chips << *file.resolution;
        if (file.duration && !file.duration->isEmpty())
            chips << *file.duration;
        const bool chipLine = file.isMissing || !chips.isEmpty();
        // One to three text lines are centred as a block. With a line height of 16, two lines
        // start 17 above the middle and three start 25 above it.
        const int lines = 1 + (chipLine ? 1 : 0) + (description.isEmpty() ? 0 : 1);
        const int lineH = fm.height();
        int y = r.center().y() - lines * (lineH + 1) / 2;
        p.drawText(QRect(textLeft, y, textRight - textLeft, lineH), Qt::AlignVCenter | Qt::AlignLeft,
                   fm.elidedText(homeMediaTitle(file), Qt::ElideRight, textRight - textLeft));
        if (chipLine) {
            y += lineH + 1;
            int x = textLeft;
            int w = 0;
            if (file.isMissing) {
                paintChip(p, QStringLiteral("Missing"), true, x, y, &w);
                x += w + 4;
            }
            for (const QString& chip : chips) {
                paintChip(p, chip, false, x, y, &w);
                x += w + 4;
            }
        }
        p.setFont(titleFont);
        if (!description.isEmpty()) {
            y += lineH + 1;
            p.setPen(secondaryInk());
            p.drawText(QRect(textLeft, y, textRight - textLeft, lineH), Qt::AlignVCenter | Qt::AlignLeft,
                       fm.elidedText(description, Qt::ElideRight, textRight - textLeft));
        }
        p.setPen(secondaryInk());
        const std::optional<QDateTime> when = homeMediaDateOf(file);
        if (when)
            p.drawText(date, Qt::AlignVCenter | Qt::AlignLeft, formatDateYmd(*when));
        if (file.fileSize)
            p.drawText(size, Qt::AlignVCenter | Qt::AlignRight, formatFileSize(*file.fileSize));
        // Cuts the full-height button area down to a 16x16 icon: 6 off both sides of its width of
        // 28, and in a row of 64 another 24 off the top and the bottom.
        p.drawPixmap(more.adjusted(6, (more.height() - 16) / 2, -6, -(more.height() - 16) / 2),
                     kitIconPixmap(QStringLiteral("menu"), secondaryInk(), 16, p.device()->devicePixelRatioF()));
        p.setPen(toQColor(pal().borderColor()));
        p.drawLine(r.bottomLeft(), r.bottomRight());
    }

    void paintTile(QPainter& p, const QRect& tile, const db::LibraryMediaItem& file) const
    {
        HomeMediaThumbs& thumbs = m_page->thumbs();
        const bool current = m_page->openedId() == file.id;
        const bool hover = hovered(tile);
        const bool picked = m_page->selection().contains(file.filePath);
        // The picture area is as high as it is wide, taken from the tile's width. The captions use
        // the height that remains below it.
        const QRect square(tile.left() + 1, tile.top() + 1, tile.width() - 2, tile.width() - 2);
        const QRect pick = m_view->pickRectInFile(tile);
        // Null until the video's stills are made, and the call asks for them, so a hovered video
        // shows its poster first and begins to flip on a later paint.
        const QImage still = hover && file.mediaType == QLatin1String("HomeVideo")
                                 ? thumbs.hoverFrame(file.filePath, m_view->m_flipTick)
                                 : QImage();
        const bool shows = showsPicture(file);
        // While a still is shown the poster is not asked for. The keep call at the end of
        // paintEvent holds its place at the service meanwhile.
        const QImage image =
            still.isNull() && shows ? thumbs.image(m_view, file, HomeMediaThumbs::kLargeSide) : QImage();
        // Paints the part of a tile that can be cached, either straight to the screen or into a
        // pixmap. Whatever it reads must be in the key built below or in m_look, or tiles would
        // show an outdated copy.
        const auto body = [&](QPainter& q) {
            QPainterPath frame;
            frame.addRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            if (current)
                q.fillPath(frame, tintedWithAlpha(accentInk(), 0.15));
            else if (hover)
                q.fillPath(frame, toQColor(pal().hoverFillColor()));
            if (!still.isNull())
                views::paintCoverImage(&q, QRectF(square), still, 6);
            else
                cutThumb(q, thumbs, file, image, square, HomeMediaThumbs::kLargeSide, 6);
            // Stroked after the picture so that the edge lies on top of it. This call and the pick
            // box below use drawnOnce while an outer drawnOnce may be running this body, so that
            // method must bear being entered again.
            paintFrame(q, tile, frame, current);
            // The style draws the same box for every tile; drawn once per look.
            const QString pickKey = QStringLiteral("pick|") + QString::number(pick.width()) + u'x' +
                                    QString::number(pick.height()) + u'|' + QString::number(int(picked)) + u'|' +
                                    QString::number(m_view->palette().cacheKey());
            q.drawPixmap(pick.topLeft(),
                         thumbs.drawnOnce(pickKey, pick, q.device()->devicePixelRatioF(), q.renderHints(),
                                          [&](QPainter& b) { paintPickBox(b, m_view, pick, picked); }));
        };
        if (!still.isNull()) {
            // The flip-book of the hovered video changes with every tick.
            body(p);
        } else {
            // A scrolled gallery paints the same tiles frame after frame: each is
            // drawn once for what it shows and copied after, and drawn again when
            // its picture, its state or the look changes.
            const QString picture = !image.isNull() ? QString::number(image.cacheKey())
                                    : shows && thumbs.hasFailed(file, HomeMediaThumbs::kLargeSide)
                                        ? QStringLiteral("failed")
                                        : QStringLiteral("none");
            // The three states make one digit from 0 to 7: opened is 1, hovered 2, picked 4, so an
            // opened and picked tile gives 5. No path is in the key, so files of one kind that
            // have no picture share a copy. Title, date and the Missing chip are painted outside
            // the pixmap and need no place in the key.
            const QString key = QStringLiteral("tile|") + QString::number(tile.width()) + u'x' +
                                QString::number(tile.height()) + u'|' + picture + u'|' + file.mediaType + u'|' +
                                QChar(u'0' + int(current) + 2 * int(hover) + 4 * int(picked)) + u'|' + m_look;
            // The opened tile's frame is 2 wide around a path half a pixel inside the tile, so it
            // reaches half a pixel past the edge. The margin keeps it from being cut off.
            const QRect around = tile.adjusted(-2, -2, 2, 2);
            p.drawPixmap(around.topLeft(),
                         thumbs.drawnOnce(key, around, p.device()->devicePixelRatioF(), p.renderHints(), body));
        }
        if (file.isMissing) {
            int w = 0;
            // Starts at 34 to clear the pick box, which ends 26 from the tile's left edge.
            paintChip(p, QStringLiteral("Missing"), true, tile.left() + 34, tile.top() + 8, &w);
        }
        const QFontMetrics fm(m_view->font());
        const int textTop = square.bottom() + 5;
        const int textWidth = tile.width() - 16;
        p.setPen(primaryInk());
        p.drawText(QRect(tile.left() + 8, textTop, textWidth, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   elided(fm, homeMediaTitle(file), textWidth));
        const std::optional<QDateTime> when = homeMediaDateOf(file);
        // A file without a date shows its extension, so the second caption line is not left blank
        // for it.
        const QString under = when ? formatDateYmd(*when) : file.extension;
        p.setPen(secondaryInk());
        p.drawText(QRect(tile.left() + 8, textTop + fm.height(), textWidth, fm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, elided(fm, under, textWidth));
    }

    // Every tile of a size has the same frame: stroked once, then copied.
    void paintFrame(QPainter& q, const QRect& tile, const QPainterPath& frame, bool current) const
    {
        const QPen pen(current ? accentInk() : toQColor(pal().borderColor()), current ? 2 : 1);
        // The path is in the coordinates of the tile that happens to be painted first. The key has
        // no position, and tiles of the same size place the stored copy at their own corner.
        const QRect around = tile.adjusted(-2, -2, 2, 2);
        const QString frameKey = QStringLiteral("frame|") + QString::number(tile.width()) + u'x' +
                                 QString::number(tile.height()) + u'|' + QString::number(pen.color().rgba()) + u'|' +
                                 QString::number(pen.widthF());
        const QPixmap edges = m_page->thumbs().drawnOnce(frameKey, around, q.device()->devicePixelRatioF(),
                                                         q.renderHints(), [&](QPainter& b) {
                                                             b.setPen(pen);
                                                             b.setBrush(Qt::NoBrush);
                                                             b.drawPath(frame);
                                                         });
        // Only the band along the edges holds the stroke; the inside is clear.
        const int band = 12;
        // With 24 or less in either direction the four strips would overlap or get a negative
        // length, so the whole pixmap is copied. The band of 12 covers the margin of 2 and the
        // corner radius of 6 with room for the stroke.
        if (around.width() <= 2 * band || around.height() <= 2 * band) {
            q.drawPixmap(around.topLeft(), edges);
            return;
        }
        // Positions on the target are logical, while the source rectangle counts the pixmap's own
        // pixels. At a ratio of 2 a strip at 188 is read from 376.
        const qreal dpr = edges.devicePixelRatio();
        const int w = around.width();
        const int h = around.height();
        // The side strips leave out the corners that the top and bottom strips cover. For 200x240
        // they run from 12 to 228. An overlap would paint the half-transparent edge pixels twice
        // and darken them.
        for (const QRect& piece : {QRect(0, 0, w, band), QRect(0, h - band, w, band),
                                   QRect(0, band, band, h - 2 * band), QRect(w - band, band, band, h - 2 * band)})
            q.drawPixmap(QPointF(around.topLeft() + piece.topLeft()), edges,
                         QRectF(piece.x() * dpr, piece.y() * dpr, piece.width() * dpr, piece.height() * dpr));
    }

    // The colours and style a drawn tile depends on, once a paint.
    void noteLook() const
    {
        // A colour newly used in a tile's cached part has to be added to this string, or a theme
        // change would leave old copies in use.
        const QFont font = m_view->font();
        m_look = QString::number(m_view->palette().cacheKey()) + u'|' +
                 QString::number(toQColor(pal().borderColor()).rgba()) + u'|' + QString::number(accentInk().rgba()) +
                 u'|' + QString::number(toQColor(pal().hoverFillColor()).rgba()) + u'|' +
                 QString::number(toQColor(pal().subtleFillColor()).rgba()) + u'|' +
                 QString::number(secondaryInk().rgba());
        // Caption keys hold just width and text, so fitted captions of another font would be found
        // again if they were not dropped here.
        if (font.key() != m_elidedFont) {
            m_elided.clear();
            m_elidedFont = font.key();
        }
    }

    // Captions fitted to their width; the same few are fitted on every frame.
    QString elided(const QFontMetrics& fm, const QString& text, int width) const
    {
        const QString key = QString::number(width) + u'|' + text;
        if (const auto found = m_elided.constFind(key); found != m_elided.constEnd())
            return *found;
        // Keeps the cache bounded as widths and titles change. It is emptied as a whole, and the
        // captions still in view are fitted again on the next paint.
        if (m_elided.size() >= 4096)
            m_elided.clear();
        const QString fitted = fm.elidedText(text, Qt::ElideRight, width);
        m_elided.insert(key, fitted);
        return fitted;
    }

    HomeMediaFileView* m_view;
    HomeMediaPage* m_page;
    mutable QString m_look;
    mutable QHash<QString, QString> m_elided;
    mutable QString m_elidedFont;
};

// One class serves both looks, and `gallery` is fixed at construction. Metrics get a default
// before the scale watcher is set up, so column and tile sizes are usable from the start.
HomeMediaFileView::HomeMediaFileView(HomeMediaPage* page, bool gallery, QWidget* parent)
    : QListView(parent), m_page(page), m_gallery(gallery), m_model(new HomeMediaLinesModel(this))
{
    setObjectName(gallery ? QStringLiteral("home-media-gallery") : QStringLiteral("home-media-list"));
    setModel(m_model);
    setItemDelegate(new HomeMediaLineDelegate(this, page));
    // Picked files live in the page's selection by path, so they outlast the model resets; the
    // view's own selection would be tied to rows.
    setSelectionMode(QAbstractItemView::NoSelection);
    // scrollToSection sets the scroll bar to an offset in pixels, which needs this mode.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(400);
    // Headers are 52 high, file rows 64 and tile lines as high as the metrics say, so one row's
    // size cannot stand for the others.
    setUniformItemSizes(false);
    verticalScrollBar()->setSingleStep(24);
    m_metrics = galleryMetrics(1.0, 11);
    m_metrics.topPadding = 0;
    watchUiScale(this, [this](const UiScale& s) {
        m_metrics = galleryMetrics(s.widthFactor(), 11);
        m_metrics.topPadding = 0;
        // The tile height can change while the column count stays the same, and relayout returns
        // early on an equal count. Zero matches no real count and forces the new lines.
        m_lastColumns = 0;
        relayout();
    });
    connect(&page->thumbs(), &HomeMediaThumbs::imageReady, this, &HomeMediaFileView::imageArrived);
    connect(&page->selection(), &HomeMediaSelection::changed, viewport(), qOverload<>(&QWidget::update));
    m_flipTimer = new QTimer(this);
    m_flipTimer->setInterval(650);
    // The hovered tile is looked up again on each tick, so the repaint follows the tile now under
    // the pointer if the content has scrolled.
    connect(m_flipTimer, &QTimer::timeout, this, [this] {
        ++m_flipTick;
        viewport()->update(hitAt(m_hover).rect);
    });
}

HomeMediaFileView::~HomeMediaFileView()
{
    // The thumbs object keys its tables by this view's address, so the entries have to go before
    // the address does. The page must still be alive at this point.
    m_page->thumbs().forgetClient(this);
}

int HomeMediaFileView::columnsFor(int width) const
{
    return galleryColumnsFor(width - 2 * m_metrics.sidePadding, m_metrics.tileWidth);
}

void HomeMediaFileView::setSections(const QList<HomeMediaSection>& sections, const QSet<QString>& folded)
{
    // Read before setLines, since the model reset can move the scroll bar. If folding has made the
    // content shorter, the bar limits the old value to its new range.
    const int scroll = verticalScrollBar()->value();
    m_lastColumns = m_gallery ? columnsFor(viewport()->width()) : 1;
    m_model->setLines(sections, folded, m_gallery, m_lastColumns, kRowHeight, m_metrics.tileHeight);
    // The scroll position survives a rebuild (folding, a new read of the rows).
    verticalScrollBar()->setValue(scroll);
}

void HomeMediaFileView::relayout()
{
    const int columns = m_gallery ? columnsFor(viewport()->width()) : 1;
    // Tile widths follow the line's width at paint time, so a resize that leaves the column count
    // alone needs no new lines. In the list the count stays 1, and a resize does not reset the
    // model.
    if (columns == m_lastColumns)
        return;
    m_lastColumns = columns;
    m_model->setLines(m_model->sections(), m_model->folded(), m_gallery, columns, kRowHeight, m_metrics.tileHeight);
}

void HomeMediaFileView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    relayout();
}

void HomeMediaFileView::paintEvent(QPaintEvent* event)
{
    // Lets the delegate skip tiles outside the exposed region. It is valid during the base class's
    // paint alone and cleared after it, so that a paint from elsewhere draws the full line.
    m_painting = event->region();
    QListView::paintEvent(event);
    m_painting = QRegion();
    // What is no longer on screen gives up its place at the thumbnail service.
    HomeMediaThumbs& thumbs = m_page->thumbs();
    // The order matters: a partial paint reaches some of the visible files, and without keep the
    // endFrame call would give up the others although they are still on screen.
    visitShown([&](const db::LibraryMediaItem& file, const QRect&) { thumbs.keep(this, file.filePath); });
    thumbs.endFrame(this);
}

// Reports the files on screen together with the area a new picture would change. Both the end of a
// paint and an arriving picture depend on it, so a place where the delegate draws a picture needs
// its match here.
void HomeMediaFileView::visitShown(
    const std::function<void(const db::LibraryMediaItem& file, const QRect& area)>& visit) const
{
    const QRect area = viewport()->rect();
    const int rows = m_model->rowCount();
    if (area.isEmpty() || rows == 0)
        return;
    // Starts at the line under the viewport's top edge and stops at the first line below its
    // bottom, so the cost grows with what is visible and not with the library. If no line is found
    // there, the walk begins at row 0.
    const QModelIndex top = indexAt(QPoint(area.center().x(), area.top()));
    for (int row = top.isValid() ? top.row() : 0; row < rows; ++row) {
        const QRect r = visualRect(m_model->index(row));
        if (r.top() > area.bottom())
            break;
        if (!r.intersects(area))
            continue;
        const HomeMediaLine& line = m_model->line(row);
        const HomeMediaSection& section = m_model->sections()[line.section];
        switch (line.type) {
            case HomeMediaLine::Type::header:
                // A header fans out the first files of a group of two or more.
                if (section.files.size() >= 2)
                    for (int i = 0; i < std::min<qsizetype>(3, section.files.size()); ++i)
                        visit(section.files[i], r);
                break;
            case HomeMediaLine::Type::file: visit(section.files[line.first], r); break;
            case HomeMediaLine::Type::tiles:
                for (int i = 0; i < line.count; ++i)
                    visit(section.files[line.first + i], tileRectIn(r, line, i).adjusted(-2, -2, 2, 2));
                break;
        }
    }
}

void HomeMediaFileView::imageArrived(const QString& path)
{
    // Only where the picture shows is painted again: a whole viewport per
    // arrival made every decoded tile cost a full frame.
    visitShown([&](const db::LibraryMediaItem& file, const QRect& area) {
        // The walk goes on after a match because a file can be visible twice, in its header's
        // stack and as its own row or tile.
        if (file.filePath == path)
            viewport()->update(area);
    });
}

// The index `i` counts within the line. With a width of 1000, padding 20, spacing 12 and 4 columns
// a tile is (960 - 36) / 4 = 231 wide, and tile 2 starts at 20 + 2 * 243 = 506.
QRect HomeMediaFileView::tileRectIn(const QRect& r, const HomeMediaLine&, int i) const
{
    const double s = m_metrics.spacing;
    const double available = r.width() - 2 * m_metrics.sidePadding;
    // Uses the model's column count and not the line's own, so the tiles of a short last line are
    // as wide as those above it.
    const int columns = std::max(1, m_model->columns());
    const double w = std::max(40.0, (available - (columns - 1) * s) / columns);
    const double left = r.left() + m_metrics.sidePadding + i * (w + s);
    // The line's height includes one spacing, which is taken off here and becomes the gap below
    // the tiles.
    return QRectF(left, r.top(), w, m_metrics.tileHeight - s).toRect();
}

// Expects the rectangle of a tile in the gallery, where the box sits in the top corner, and of a
// row in the list, where it is centred vertically.
QRect HomeMediaFileView::pickRectInFile(const QRect& fileRect) const
{
    if (m_gallery)
        return QRect(fileRect.left() + 8, fileRect.top() + 8, kPickSide, kPickSide);
    return QRect(fileRect.left() + 8, fileRect.center().y() - kPickSide / 2, kPickSide, kPickSide);
}

QRect HomeMediaFileView::moreRectInRow(const QRect& r) const
{
    return QRect(r.right() - kMoreWidth - 8, r.top(), kMoreWidth, r.height());
}

QRect HomeMediaFileView::headerMenuRect(const QRect& r) const
{
    return QRect(r.right() - kMoreWidth - 8, r.center().y() - kMoreWidth / 2, kMoreWidth, kMoreWidth);
}

// Finds what lies under a point in viewport coordinates. The file pointer in the result leads into
// the model's sections and is good only until the next setLines. The rectangle is the area that a
// hover change or a menu refers to, not always the small part that was hit.
HomeMediaFileView::Hit HomeMediaFileView::hitAt(const QPoint& pos) const
{
    Hit hit;
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return hit;
    const QRect r = visualRect(index);
    const HomeMediaLine& line = m_model->line(index.row());
    const HomeMediaSection& section = m_model->sections()[line.section];
    hit.section = line.section;
    if (line.type == HomeMediaLine::Type::header) {
        hit.rect = r;
        // The same condition decides in paintHeader whether the menu icon is drawn, so a click
        // there cannot open a menu that is not shown.
        hit.part = section.folderPath && !m_gallery && headerMenuRect(r).contains(pos) ? Hit::Part::headerMenu
                                                                                       : Hit::Part::header;
        if (hit.part == Hit::Part::headerMenu)
            hit.rect = headerMenuRect(r);
        return hit;
    }
    if (line.type == HomeMediaLine::Type::file) {
        hit.file = &section.files[line.first];
        hit.rect = r;
        // The pick box is tested first and with 4 extra pixels around it, which makes an 18-pixel
        // box a target of 26. The hit keeps the whole row's rectangle.
        if (pickRectInFile(r).adjusted(-4, -4, 4, 4).contains(pos))
            hit.part = Hit::Part::pick;
        else if (moreRectInRow(r).contains(pos)) {
            hit.part = Hit::Part::more;
            hit.rect = moreRectInRow(r);
        } else
            hit.part = Hit::Part::file;
        return hit;
    }
    // A point in the gap between tiles falls through: the result then names the section but has no
    // file and no rectangle.
    for (int i = 0; i < line.count; ++i) {
        const QRect tile = tileRectIn(r, line, i);
        if (!tile.contains(pos))
            continue;
        hit.file = &section.files[line.first + i];
        hit.rect = tile;
        hit.part = pickRectInFile(tile).adjusted(-4, -4, 4, 4).contains(pos) ? Hit::Part::pick : Hit::Part::file;
        return hit;
    }
    return hit;
}

// Searches the lines from the top and returns the first match, in viewport coordinates that may
// lie outside the visible part. Files of a folded section have no line, so they give an empty
// rectangle.
QRect HomeMediaFileView::fileRect(const QString& path) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const HomeMediaLine& line = m_model->line(row);
        if (line.type == HomeMediaLine::Type::header)
            continue;
        const HomeMediaSection& section = m_model->sections()[line.section];
        for (int i = 0; i < line.count; ++i)
            if (section.files[line.first + i].filePath == path) {
                const QRect r = visualRect(m_model->index(row));
                return line.type == HomeMediaLine::Type::file ? r : tileRectIn(r, line, i);
            }
    }
    return {};
}

QRect HomeMediaFileView::pickRect(const QString& path) const
{
    const QRect r = fileRect(path);
    return r.isNull() ? r : pickRectInFile(r);
}

QRect HomeMediaFileView::moreRect(const QString& path) const
{
    const QRect r = fileRect(path);
    return r.isNull() || m_gallery ? QRect() : moreRectInRow(r);
}

// Empty for an untitled section, as that has no header line.
QRect HomeMediaFileView::headerRect(int section) const
{
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->line(row).type == HomeMediaLine::Type::header && m_model->line(row).section == section)
            return visualRect(m_model->index(row));
    return {};
}

void HomeMediaFileView::scrollToSection(int section, bool animated)
{
    QScrollBar* bar = verticalScrollBar();
    const double offset =
        jumpOffsetFor(m_model->sections(), m_model->folded(), section, viewport()->width(), 0, m_metrics);
    // The last sections may be too short to reach the top. With an offset of 5000 and a maximum of
    // 4200 the jump ends at 4200.
    const int target = std::clamp(int(std::lround(offset)), 0, bar->maximum());
    if (!animated) {
        bar->setValue(target);
        return;
    }
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(220);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void HomeMediaFileView::mousePressEvent(QMouseEvent* event)
{
    const Hit hit = hitAt(event->position().toPoint());
    const QPoint global = event->globalPosition().toPoint();
    // A right press opens a file's menu wherever on the row or tile it lands, the pick box
    // included. A header opens one just where it stands for a folder in the list.
    if (event->button() == Qt::RightButton) {
        if (hit.file)
            m_page->showFileMenu(*hit.file, global);
        else if (hit.part == Hit::Part::header || hit.part == Hit::Part::headerMenu) {
            const HomeMediaSection& section = m_model->sections()[hit.section];
            if (section.folderPath && !m_gallery)
                m_page->showFolderMenu(section, global);
        }
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // The press acts at once and is not passed to the base class, so the list view's own press
    // handling does not run beside it.
    switch (hit.part) {
        case Hit::Part::none: break;
        case Hit::Part::header: m_page->toggleFold(m_model->sections()[hit.section].key); break;
        case Hit::Part::headerMenu:
            m_page->showFolderMenu(m_model->sections()[hit.section], viewport()->mapToGlobal(hit.rect.bottomLeft()));
            break;
        case Hit::Part::pick: m_page->selection().toggle(hit.file->filePath); break;
        case Hit::Part::more: m_page->showFileMenu(*hit.file, viewport()->mapToGlobal(hit.rect.bottomLeft())); break;
        case Hit::Part::file: {
            // Copied first because the pointer leads into the model's sections, which a rebuild
            // during the call would replace.
            const db::LibraryMediaItem file = *hit.file;
            m_page->openDetails(file);
            break;
        }
    }
    event->accept();
}

void HomeMediaFileView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

// The first press of a double click has already opened the details, so this comes on top of that.
// The hit is looked up again, since the layout may have changed in between. A double click on the
// pick box or a button opens nothing.
void HomeMediaFileView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const Hit hit = hitAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && hit.part == Hit::Part::file) {
        const db::LibraryMediaItem file = *hit.file;
        m_page->openItem(file);
    }
    event->accept();
}

void HomeMediaFileView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Looked up from the old point before it is overwritten, and against the current layout, so
    // both rectangles are comparable even after a scroll.
    const Hit before = hitAt(m_hover);
    const Hit now = hitAt(pos);
    m_hover = pos;
    // Moves within one row or tile repaint nothing. A gallery tile's pick box shares the tile's
    // rectangle, so crossing it neither repaints nor restarts the flip-book.
    if (before.rect != now.rect) {
        viewport()->update();
        const bool video =
            m_gallery && now.part == Hit::Part::file && now.file && now.file->mediaType == QLatin1String("HomeVideo");
        // Back to the first tick, so that the next video begins its flip-book from the start and
        // not where the last one stopped.
        m_flipTick = 0;
        if (video)
            m_flipTimer->start();
        else
            m_flipTimer->stop();
    }
    viewport()->setCursor(now.part == Hit::Part::none ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void HomeMediaFileView::leaveEvent(QEvent* event)
{
    m_hover = QPoint(-1, -1);
    m_flipTimer->stop();
    viewport()->update();
    QListView::leaveEvent(event);
}

bool HomeMediaFileView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Hit hit = hitAt(help->pos());
        QString tip;
        if (hit.part == Hit::Part::more)
            tip = QStringLiteral("More actions");
        else if (hit.part == Hit::Part::headerMenu)
            tip = QStringLiteral("Folder actions");
        else if (hit.part == Hit::Part::header && m_model->sections()[hit.section].folderPath && !m_gallery)
            tip = *m_model->sections()[hit.section].folderPath;
        else if (hit.file)
            tip = homeMediaShownPath(*hit.file);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        // Returning true keeps the base class from handling the tool tip as well. With no text for
        // the spot, a tip left from the previous one has been hidden above.
        return true;
    }
    return QListView::viewportEvent(event);
}

HomeMediaJumpRail::HomeMediaJumpRail(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("home-media-jump-rail"));
    setFixedWidth(34);
    setMouseTracking(true);
}

void HomeMediaJumpRail::setEntries(QList<HomeMediaJumpEntry> entries)
{
    m_entries = std::move(entries);
    update();
}

void HomeMediaJumpRail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(toQColor(pal().borderColor()));
    p.drawLine(0, 0, 0, height());
    const QList<int> shown = shownPositions();
    // Here `i` is the place on the rail and shown[i] the entry drawn there; the two differ once
    // shownPositions leaves entries out. Places are 18 high, and mouse positions are turned back
    // with the same number.
    for (int i = 0; i < shown.size(); ++i) {
        const QRect cell(1, i * 18, width() - 1, 18);
        const QString text = m_entries[shown[i]].indexText;
        QFont f = font();
        // Labels of three or more characters get a smaller size to fit the narrow rail.
        f.setPointSizeF(text.size() < 3 ? 11 : 9);
        p.setFont(f);
        if (i == m_hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(tintedWithAlpha(accentInk(), 0.18));
            p.drawRoundedRect(cell.adjusted(3, 0, -3, 0), 3, 3);
            p.setPen(accentInk());
        } else {
            p.setPen(secondaryInk());
        }
        p.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
}

void HomeMediaJumpRail::mousePressEvent(QMouseEvent* event)
{
    const QList<int> shown = shownPositions();
    // A press at y 40 gives 40 / 18, so place 2. The check below ignores presses under the last
    // entry.
    const int i = int(event->position().y() / 18);
    if (i >= 0 && i < shown.size())
        emit jumpTo(m_entries[shown[i]].section);
}

void HomeMediaJumpRail::mouseMoveEvent(QMouseEvent* event)
{
    // Holds a place and not an entry. Below the last label it is larger than any place drawn, and
    // nothing is highlighted.
    const int i = int(event->position().y() / 18);
    if (i != m_hover) {
        m_hover = i;
        update();
    }
}

void HomeMediaJumpRail::leaveEvent(QEvent*)
{
    m_hover = -1;
    update();
}

// Gives label and value pairs in the order the details panel shows them. Fields without a value
// are left out, so the panel has no empty rows.
QList<std::pair<QString, QString>> homeMediaDetailFields(const db::LibraryMediaItem& file)
{
    QList<std::pair<QString, QString>> fields;
    // Takes an optional so that plain strings and optional fields go through the same test. Absent
    // and empty values are both dropped here.
    const auto add = [&fields](const QString& label, const std::optional<QString>& value) {
        if (value && !value->isEmpty())
            fields.append({label, *value});
    };
    add(QStringLiteral("Type"),
        file.mediaType == QLatin1String("HomeVideo") ? QStringLiteral("Home video") : file.mediaType);
    add(QStringLiteral("File"), file.fileName);
    add(QStringLiteral("Folder"), homeMediaFolderOf(file));
    add(QStringLiteral("Path"), homeMediaShownPath(file));
    if (file.isMissing)
        add(QStringLiteral("Status"), QStringLiteral("Missing — PEL could not find it where it was indexed"));
    if (file.fileSize)
        add(QStringLiteral("Size"), formatFileSize(*file.fileSize));
    add(QStringLiteral("Resolution"), file.resolution);
    add(QStringLiteral("Duration"), file.duration);
    if (file.dateTaken && file.dateTaken->isValid())
        add(QStringLiteral("Date taken"), formatDateYmd(*file.dateTaken));
    add(QStringLiteral("Artist"), file.artist);
    add(QStringLiteral("Album"), file.album);
    add(QStringLiteral("Genre"), file.genre);
    add(QStringLiteral("Why it is here"), file.description);
    if (file.addedAt && file.addedAt->isValid())
        add(QStringLiteral("Added"), formatDateYmd(*file.addedAt));
    return fields;
}

namespace {

// The preview and its hint: one area that opens the viewer.
class PreviewArea : public QWidget {
public:
    PreviewArea(std::function<void()> onClick, QWidget* parent) : QWidget(parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on release and only inside the area, so a press can be called off by dragging away
        // before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

}  // namespace

HomeMediaDetailsPanel::HomeMediaDetailsPanel(HomeMediaPage* page, QWidget* parent)
    : QWidget(parent), m_page(page), m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("home-media-details"));
    setFixedWidth(300);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll);
}

// Builds the whole content anew for the given file and swaps it in at the end. The file is stored
// first because a later click on the preview reads it in openViewer.
void HomeMediaDetailsPanel::show(const db::LibraryMediaItem& file)
{
    m_file = file;
    // The old preview is deleted with the old content below, and a file without a picture route
    // makes no new one, so the pointer must not be left on it.
    m_preview = nullptr;
    const UiScale s = uiScaleOf(this);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    const views::MediaTileSources tiles = m_page->thumbs().tileSources();
    head->addWidget(
        views::makeKindThumbnail(tiles, file.mediaType, file.filePath, kindIconName(file.mediaType), 40, content), 0,
        Qt::AlignTop);
    auto* title = new QLabel(homeMediaTitle(file), content);
    title->setObjectName(QStringLiteral("home-details-title"));
    title->setWordWrap(true);
    QFont tf = title->font();
    tf.setPointSizeF(s.fontSize(14));
    tf.setBold(true);
    title->setFont(tf);
    // Limits a long wrapped title to about two lines, so it cannot push the fields far down.
    title->setMaximumHeight(QFontMetrics(tf).lineSpacing() * 2 + 2);
    head->addWidget(title, 1);
    auto* close = new IconButton(QStringLiteral("dismiss"), QStringLiteral("Close"), content);
    close->setObjectName(QStringLiteral("home-details-close"));
    HomeMediaPage* page = m_page;
    connect(close, &QAbstractButton::clicked, page, [page] { page->closeDetails(); });
    head->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(head);
    if (hasPictureRoute(file)) {
        auto* area = new PreviewArea([this] { openViewer(); }, content);
        auto* areaColumn = new QVBoxLayout(area);
        areaColumn->setContentsMargins(0, 0, 0, 0);
        m_preview = new views::PicturePreview(tiles, file.mediaType, file.filePath, area);
        m_preview->setObjectName(QStringLiteral("home-details-preview"));
        // Lets clicks on the picture through to the area around it, which holds the click handler;
        // picture and hint then act as one.
        m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
        areaColumn->addWidget(m_preview);
        auto* hint = new QLabel(QStringLiteral("Click to view full size"), area);
        QPalette hp = hint->palette();
        hp.setColor(QPalette::WindowText, accentInk());
        hint->setPalette(hp);
        areaColumn->addWidget(hint);
        column->addWidget(area);
    }
    column->addSpacing(16);
    m_fieldValues = homeMediaDetailFields(file);
    // Spacing follows the scale within limits: a factor of 1 gives 8, a factor of 3 would give 24
    // and is held at 20, and 0.3 gives 3.2, cut to 3.
    const int between = int(std::clamp(8 * s.widthFactor(), 3.2, 20.0));
    const int labelGap = int(std::lround(std::clamp(2 * s.widthFactor(), 0.8, 5.0)));
    for (const auto& [label, value] : m_fieldValues) {
        auto* l = new QLabel(label, content);
        QFont lf = l->font();
        lf.setPointSizeF(s.fontSize(9));
        lf.setWeight(QFont::DemiBold);
        l->setFont(lf);
        QPalette lp = l->palette();
        lp.setColor(QPalette::WindowText, secondaryInk());
        l->setPalette(lp);
        auto* v = new QLabel(value, content);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->setWordWrap(true);
        QFont vf = v->font();
        vf.setPointSizeF(s.fontSize(11));
        v->setFont(vf);
        column->addWidget(l);
        column->addSpacing(labelGap);
        column->addWidget(v);
        column->addSpacing(between);
    }
    column->addStretch(1);
    // The old content goes at once and not later, so show must not be called from a handler of a
    // widget inside it. On the first call there is none, and deleting null does nothing.
    delete m_scroll->takeWidget();
    m_scroll->setWidget(content);
}

void HomeMediaDetailsPanel::openViewer()
{
    if (!m_file)
        return;
    const HomeMediaFilterResult& shown = m_page->filtered();
    QStringList paths = shown.picturePaths;
    // The opened file may not be among the filtered pictures, for example after the filter
    // changed. The viewer then gets this file alone, which also makes sure that the index passed
    // below is not -1.
    if (!paths.contains(m_file->filePath))
        paths = {m_file->filePath};
    QHash<QString, QString> names = shown.namesByPath;
    // Added to a copy of the filter's names, so the viewer has a name for the file in that case
    // too.
    names.insert(m_file->filePath, m_file->fileName);
    showPictureViewer(this, m_page->pictureSources(), names, paths, int(paths.indexOf(m_file->filePath)));
}

}  // namespace pel::home
