// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/ui/MatchIssueDelegate.h"

#include "core/theme/AppPalette.h"
#include "core/ui/KitTheme.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QToolTip>

namespace pel::matchcheck {

namespace {

// Paints the rows of the match issue list and turns clicks on them into actions. A paint asks the
// button callback what the row offers, lays the buttons out from the right edge and leaves the
// space before them to the header or the issue painter. Clicks and tooltips do not remember what
// was painted: they work out the same rectangles again, so all three must pass buttonRects the
// same font and height. Actions and folding run later from the event loop, on a persistent index.
constexpr int kRowPad = 8;
constexpr int kRowButtonHeight = MatchIssueDelegate::kDesignButtonHeight;
constexpr int kRowButtonGap = 6;
constexpr int kMissingLine = 18;
constexpr int kPillHeight = 18;
const QString kMissingFileText =
    QStringLiteral("This file is no longer on this computer. Scan servers again to clear it, or choose Ignore.");

// A small warning triangle with its exclamation mark.
void drawWarningMark(QPainter* p, const QRect& box, const QColor& colour)
{
    const QRectF b(box);
    // The smaller dimension sets the size, so the triangle stays whole and centred in a box that
    // is not square: 14 by 12 gives a side of 12.
    const double side = std::min(b.width(), b.height());
    const QPointF top(b.center().x(), b.center().y() - side / 2);
    QPainterPath triangle;
    triangle.moveTo(top);
    triangle.lineTo(b.center().x() + side / 2, b.center().y() + side / 2);
    triangle.lineTo(b.center().x() - side / 2, b.center().y() + side / 2);
    triangle.closeSubpath();
    p->fillPath(triangle, colour);
    // This white pen is still set on return, so a caller has to choose its own pen before it draws
    // on.
    p->setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    // With a side of 20 the stroke runs from 7 to 14 below the tip and the dot sits at 17.
    p->drawLine(QPointF(b.center().x(), top.y() + side * 0.35), QPointF(b.center().x(), top.y() + side * 0.7));
    p->drawPoint(QPointF(b.center().x(), top.y() + side * 0.85));
}

using EntryType = MatchIssueModel::EntryType;

QColor toneTint(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// "Plex: Title S01E02"; one number alone is shown on the comparison rows.
QString rowSideText(const std::optional<QString>& title, const std::optional<qint64>& season,
                    const std::optional<qint64>& episode, bool eitherNumber)
{
    // A missing title and an empty one both show as a dash.
    QString text = title && !title->isEmpty() ? *title : QStringLiteral("—");
    // With a season but no episode, eitherNumber adds the number and the strict form leaves the
    // title alone. The tests ask whether a value is present, so season 0 counts.
    if (eitherNumber ? (season || episode) : (season && episode))
        text += u' ' + seasonEpisodeText(season, episode);
    return text;
}

// Points down for an open row and right for a folded one. The painter's state is restored, so the
// caller keeps its pen.
void drawRowChevron(QPainter* p, const QRect& box, bool open, const QColor& colour)
{
    p->save();
    p->setPen(QPen(colour, 1.6));
    const QPointF c = QRectF(box).center();
    if (open)
        p->drawPolyline(QPolygonF({c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)}));
    else
        p->drawPolyline(QPolygonF({c + QPointF(-2, -4), c + QPointF(2, 0), c + QPointF(-2, 4)}));
    p->restore();
}

// Measures the text plus 14 scaled units, half for each end. The metrics must belong to the font
// that is set on the painter when drawRowPill runs, or the text will not fit its badge.
int rowPillWidth(const QFontMetrics& m, const QString& text, const UiScale& scale)
{
    return m.horizontalAdvance(text) + int(scale.space(14));
}

// Draws the text in the painter's current font and leaves the pen in the given colour. A corner
// radius of half the height makes the ends round.
void drawRowPill(QPainter* p, const QRect& box, const QString& text, const QColor& colour)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(box), box.height() / 2.0, box.height() / 2.0);
    p->fillPath(path, toneTint(colour, 40));
    p->setPen(colour);
    p->drawText(box, Qt::AlignCenter, text);
}

// The fonts and extents of a row at the list's scale: as designed in a
// 1280 x 720 window, smaller in a smaller one, like the screen's other texts.
struct RowLook {
    QFont base;
    QFont bold;
    QFont small;
    int buttonHeight = kRowButtonHeight;
    int missingLine = kMissingLine;
    int pillHeight = kPillHeight;
};

RowLook rowLook(const QStyleOptionViewItem& option, const UiScale& scale)
{
    RowLook look;
    // Worked out before the base font, because it is the lower limit for it: if scaling gave the
    // base 6 points while the small font stayed at 7, the base becomes 7.
    look.small = MatchIssueDelegate::detailFont(option.font, scale);
    look.base = option.font;
    // No line is smaller than the row's smallest.
    if (option.font.pointSizeF() > 0)
        look.base.setPointSizeF(std::max(scale.fontSize(option.font.pointSizeF()), look.small.pointSizeF()));
    look.bold = look.base;
    look.bold.setBold(true);
    look.buttonHeight = int(scale.listExtent(kRowButtonHeight));
    look.missingLine = int(scale.listExtent(kMissingLine));
    look.pillHeight = MatchIssueDelegate::pillHeight(QFontMetrics(look.small), scale);
    return look;
}

}  // namespace

QFont MatchIssueDelegate::detailFont(const QFont& listFont, const UiScale& scale)
{
    QFont small = listFont;
    // A font set in pixels reports a point size of -1 and is left as it is. Otherwise the detail
    // text is one point below the scaled list font, but not below the readable minimum.
    if (listFont.pointSizeF() > 0)
        small.setPointSizeF(std::max(kSmallestReadablePoints, scale.fontSize(listFont.pointSizeF()) - 1));
    return small;
}

// A text height of 17 asks for 19 and wins over a scaled height of 18.
int MatchIssueDelegate::pillHeight(const QFontMetrics& metrics, const UiScale& scale)
{
    // The badge keeps room round its text when the floor keeps the text larger than the row's scale.
    return std::max(int(scale.listExtent(kPillHeight)), metrics.height() + 2);
}

// The model is used without a null check from here on, so it must be given. Either callback may be
// empty: rows then have no buttons, or a press does nothing.
MatchIssueDelegate::MatchIssueDelegate(MatchIssueModel* model, ButtonsOf buttons, Pressed pressed, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_buttons(std::move(buttons)), m_pressed(std::move(pressed))
{
    // A row whose file turned out to be gone grows by its warning line.
    connect(model, &MatchIssueModel::presenceLearned, this, [this](const QList<int>& rows) {
        for (int row : rows)
            emit sizeHintChanged(m_model->index(row));
    });
}

// Heights at design size, before scaling and without the warning line, which sizeHint adds. The
// switch has no default, so a compiler can point out a newly added type; the last return serves
// values outside the enum.
int MatchIssueDelegate::rowHeight(EntryType type)
{
    switch (type) {
        case EntryType::serverHeader: return 34;
        case EntryType::sectionHeader: return 46;
        case EntryType::groupHeader: return 32;
        case EntryType::scanBanner: return 92;
        case EntryType::issue: return 68;
    }
    return 68;
}

QSize MatchIssueDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto type = EntryType(index.data(MatchIssueModel::EntryTypeRole).toInt());
    // At design size an issue row grows from 68 to 86. paintIssueRow takes the same amount off
    // again, so both must get it from rowLook.
    const int missing =
        type == EntryType::issue && m_model->localFileMissing(index) ? rowLook(option, m_scale).missingLine : 0;
    // No width of its own: a row is as wide as the list, so that its
    // right-aligned buttons stay in sight in a narrow one.
    return {0, int(m_scale.listExtent(rowHeight(type))) + missing};
}

// Returns one rectangle for each button, in the buttons' order, so that an index fits both lists.
// The metrics must be those of the row's base font, in which the labels are drawn.
QList<QRect> MatchIssueDelegate::buttonRects(const QRect& row, const QList<RowButton>& buttons,
                                             const QFontMetrics& metrics, int buttonHeight)
{
    QList<QRect> rects;
    int right = row.right() - kRowPad;
    const int top = row.center().y() - buttonHeight / 2;
    // Placed from the last button to the first, so the last one sits at the right edge. With right
    // at 491, a label 40 wide gives a button of 60 starting at 431, and the next one ends at 425.
    for (qsizetype i = buttons.size() - 1; i >= 0; --i) {
        const int width = metrics.horizontalAdvance(buttons[i].label) + 20;
        rects.prepend(QRect(right - width, top, width, buttonHeight));
        right -= width + kRowButtonGap;
    }
    return rects;
}

namespace {

// What every row paints the same way: its colours and fonts, and where its
// text ends before the buttons.
struct RowPaint {
    // The palette, look and scale are references to what paint holds or was given, so a RowPaint
    // must not be kept beyond that call.
    const AppPalette& palette;
    QColor tone;
    QColor primary;
    QColor muted;
    const RowLook& look;
    QFontMetrics metrics;
    QFontMetrics boldMetrics;
    QFontMetrics smallMetrics;
    // Comes from paintRowButtons, which therefore has to run before this struct is filled.
    int textRight;
    const UiScale& scale;
};

// The row's buttons, or the turning ring while its action runs; returns
// where the row's text has to stop.
int paintRowButtons(QPainter* p, const QRect& r, const RowButtons& buttons, const QList<QRect>& rects,
                    const AppPalette& palette)
{
    const QColor primary = toQColor(palette.primaryTextColor());
    const QColor muted = toQColor(palette.mutedTextColor());
    // The rectangles run from left to right, so the front one marks where the text must end.
    int textRight = rects.isEmpty() ? r.right() - kRowPad : rects.front().left() - kRowPad;
    if (buttons.busy) {
        // A turning arc, moved on by the screen's timer while a row is busy.
        constexpr int ring = 16;
        const QRectF box(r.right() - kRowPad - ring, r.center().y() - ring / 2.0, ring, ring);
        // Time within the current second becomes an angle, one full turn a second: 250 ms give 90
        // degrees.
        const double angle = double(QDateTime::currentMSecsSinceEpoch() % 1000) * 0.36;
        p->setPen(QPen(toQColor(KitTheme::current().kitAccent()), 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Subtracting the angle from 90 starts at the top and turns clockwise; the negative span
        // draws 100 degrees the same way.
        p->drawArc(box.adjusted(1.5, 1.5, -1.5, -1.5), qRound((90.0 - angle) * 16), -100 * 16);
        // The ring stands in for the buttons, so the text stops 8 + 16 + 8 = 32 before the right
        // edge, however many buttons the row has.
        return r.right() - 2 * kRowPad - ring;
    }
    for (qsizetype i = 0; i < rects.size(); ++i) {
        // Indexed by rectangle, so the rectangles must have been made from this same button list.
        const RowButton& b = buttons.buttons[i];
        QPainterPath path;
        path.addRoundedRect(QRectF(rects[i]), 4, 4);
        const QColor accent = toQColor(KitTheme::current().kitAccent());
        p->fillPath(path, b.primary ? accent : toQColor(palette.controlFillColor()));
        p->setPen(toQColor(palette.borderColor()));
        p->drawPath(path);
        QColor ink = b.primary ? toQColor(contrastingTextColor(KitTheme::current().kitAccent())) : primary;
        // Comes after the primary choice, so a disabled primary button gets the muted label too.
        if (!b.enabled)
            ink = muted;
        p->setPen(ink);
        p->drawText(rects[i], Qt::AlignCenter, b.label);
    }
    return textRight;
}

// The server, kind and show group headers and the scan banner.
void paintHeaderRow(QPainter* p, const QRect& r, const MatchIssueModel::Entry& e, const MatchIssueModel& model,
                    const RowPaint& c)
{
    const QColor& tone = c.tone;
    const QColor& primary = c.primary;
    const QColor& muted = c.muted;
    const QFont& bold = c.look.bold;
    const QFont& small = c.look.small;
    const QFontMetrics& boldMetrics = c.boldMetrics;
    const QFontMetrics& smallMetrics = c.smallMetrics;
    const int textRight = c.textRight;
    // toolTipAt repeats this 28 to find the chevron of a group header. Change both together.
    const int indent = e.type == EntryType::groupHeader ? 28 : 0;
    const int left = r.left() + kRowPad + indent;
    switch (e.type) {
        case EntryType::serverHeader: {
            drawRowChevron(p, QRect(left, r.top(), 14, r.height()), e.open, primary);
            p->setFont(bold);
            p->setPen(toQColor(KitTheme::current().kitAccent()));
            p->drawText(QRect(left + 20, r.top(), textRight - left - 20, r.height()), Qt::AlignVCenter,
                        boldMetrics.elidedText(e.title, Qt::ElideRight, textRight - left - 20));
            break;
        }
        case EntryType::sectionHeader: {
            drawRowChevron(p, QRect(left, r.top(), 14, r.height()), e.open, primary);
            p->fillRect(QRect(left + 20, r.top() + 10, 4, r.height() - 20), tone);
            const int x = left + 32;
            p->setFont(bold);
            p->setPen(tone);
            // The title takes the upper half and the detail the lower. In a row 46 high the title
            // covers 4 to 25 and the detail begins at 25, so they meet without overlapping.
            p->drawText(QRect(x, r.top() + 4, textRight - x, r.height() / 2 - 2), Qt::AlignBottom,
                        boldMetrics.elidedText(e.title, Qt::ElideRight, textRight - x));
            p->setFont(small);
            p->setPen(muted);
            p->drawText(QRect(x, r.top() + r.height() / 2 + 2, textRight - x, r.height() / 2 - 4), Qt::AlignTop,
                        smallMetrics.elidedText(e.detail, Qt::ElideRight, textRight - x));
            break;
        }
        case EntryType::groupHeader: {
            drawRowChevron(p, QRect(left, r.top(), 14, r.height()), e.open, primary);
            int x = left + 20;
            const bool audit = model.layout() == MatchIssueModel::Layout::audit;
            // A badge appears in the audit layout only. With a count of 1 it reads "1 needs" and
            // with 3 "3 need", followed by the entry's detail.
            const QString pill = audit ? QString::number(e.count) +
                                             (e.count == 1 ? QStringLiteral(" needs ") : QStringLiteral(" need ")) +
                                             e.detail
                                       : QString();
            const int pillW = pill.isEmpty() ? 0 : rowPillWidth(smallMetrics, pill, c.scale);
            // The badge keeps its width and the title gives way. With 300 to share and a badge of
            // 100, the title gets at most 192 and is cut with an ellipsis. The lower limit of 0
            // keeps a very narrow list from giving a negative width.
            const int titleW = std::max(0, std::min(boldMetrics.horizontalAdvance(e.title), textRight - x - pillW - 8));
            p->setFont(bold);
            p->setPen(primary);
            p->drawText(QRect(x, r.top(), titleW, r.height()), Qt::AlignVCenter,
                        boldMetrics.elidedText(e.title, Qt::ElideRight, titleW));
            x += titleW + 8;
            if (!pill.isEmpty()) {
                p->setFont(small);
                const int pillH = c.look.pillHeight;
                drawRowPill(p, QRect(x, r.center().y() - pillH / 2, pillW, pillH), pill, tone);
            }
            break;
        }
        case EntryType::scanBanner: {
            const QRect card = r.adjusted(kRowPad, 4, -kRowPad, -4);
            QPainterPath path;
            path.addRoundedRect(QRectF(card), 6, 6);
            p->fillPath(path, toneTint(tone, 36));
            p->setPen(tone);
            p->drawPath(path);
            p->setFont(small);
            p->setPen(primary);
            // The detail wraps over several lines here, while the other headers cut their texts to
            // one line.
            p->drawText(
                QRect(card.left() + kRowPad, card.top() + 4, textRight - card.left() - 2 * kRowPad, card.height() - 8),
                Qt::AlignVCenter | Qt::TextWordWrap, e.detail);
            break;
        }
        // paint sends issue rows to paintIssueRow; the case is there to keep the switch complete.
        case EntryType::issue: break;
    }
}

// An issue row: its kind's stripe and badge, the file, what each side says,
// the recommendation and, when the file is gone, a warning line.
void paintIssueRow(QPainter* p, const QRect& r, const QModelIndex& index, const MatchIssueModel& model,
                   const RowPaint& c)
{
    const QColor& tone = c.tone;
    const QColor& primary = c.primary;
    const QColor& muted = c.muted;
    const QFont& bold = c.look.bold;
    const QFont& small = c.look.small;
    const RowLook& look = c.look;
    const QFontMetrics& metrics = c.metrics;
    const QFontMetrics& boldMetrics = c.boldMetrics;
    const QFontMetrics& smallMetrics = c.smallMetrics;
    const AppPalette& palette = c.palette;
    const int textRight = c.textRight;
    const int indent = 12;
    const int left = r.left() + kRowPad + indent;
    // Without the warning line's height the three text lines stay where they are when a file turns
    // out to be gone: 86 becomes 68 again.
    const int baseHeight = r.height() - (model.localFileMissing(index) ? look.missingLine : 0);
    const ServerMatchIssue* issue = model.issueAt(index);
    // A row without an issue keeps the background and buttons that paint has already drawn, and
    // gets no text.
    if (!issue)
        return;
    p->fillRect(QRect(r.left() + indent, r.top() + 3, 4, r.height() - 6), tone);
    const bool audit = model.layout() == MatchIssueModel::Layout::audit;
    const DisagreementAdvice* advice = model.adviceAt(index);
    // Three lines of the base height; a gone file adds its line below them.
    const int line = (baseHeight - 8) / 3;
    int x = left;
    // Audit rows name the issue type. Comparison rows name the kind of disagreement, and fall back
    // to the issue type when there is no advice.
    const QString badge = audit || !advice ? serverIssueKindLabel(issue->issueType) : enumLabel(advice->kind);
    p->setFont(small);
    const int badgeW = rowPillWidth(smallMetrics, badge, c.scale);
    const int pillH = look.pillHeight;
    // Centred in the first line: a badge of 18 in a line of 20 starts one pixel down.
    drawRowPill(p, QRect(x, r.top() + 4 + (line - pillH) / 2, badgeW, pillH), badge, tone);
    x += badgeW + 8;
    p->setFont(bold);
    p->setPen(primary);
    // Cut in the middle, so that both the start and the end of a long name stay readable.
    p->drawText(QRect(x, r.top() + 4, textRight - x, line), Qt::AlignVCenter,
                boldMetrics.elidedText(index.data().toString(), Qt::ElideMiddle, std::max(0, textRight - x)));
    const QString server = serverKindLabel(issue->serverType);
    const QString sides = audit
                              ? server + QStringLiteral(" has: ") +
                                    rowSideText(issue->serverTitle, issue->serverSeason, issue->serverEpisode, false) +
                                    QStringLiteral("    PEL says: ") +
                                    rowSideText(issue->localTitle, issue->localSeason, issue->localEpisode, false)
                              : server + QStringLiteral(": ") +
                                    rowSideText(issue->serverTitle, issue->serverSeason, issue->serverEpisode, true) +
                                    QStringLiteral("    PEL: ") +
                                    rowSideText(issue->localTitle, issue->localSeason, issue->localEpisode, true);
    p->setFont(look.base);
    p->drawText(QRect(left, r.top() + 4 + line, textRight - left, line), Qt::AlignVCenter,
                metrics.elidedText(sides, Qt::ElideRight, std::max(0, textRight - left)));
    // The first of advice, suggested name and notes that exists fills the third line; with none of
    // them it stays empty. Advice is drawn in the row's tone, the other two muted.
    QString third;
    if (advice)
        third = QStringLiteral("Recommended: ") + adviceActionLabel(advice->recommended, issue->serverType) +
                QStringLiteral(". ") + advice->sentence;
    else if (issue->suggestedName)
        third = QStringLiteral("Rename the file to: ") + *issue->suggestedName;
    else if (issue->notes)
        third = *issue->notes;
    p->setFont(small);
    p->setPen(advice ? tone : muted);
    const int thirdTop = r.top() + 4 + 2 * line;
    p->drawText(QRect(left, thirdTop, textRight - left, line), Qt::AlignVCenter,
                smallMetrics.elidedText(third, Qt::ElideRight, std::max(0, textRight - left)));
    if (model.localFileMissing(index)) {
        const QColor warning = issueToneColour(IssueTone::warning, palette);
        // At design size the added line begins at 64, right below the third one. The mark is inset
        // by 2 at the top and is 6 lower than the line.
        const QRect mark(left, thirdTop + line + 2, 14, look.missingLine - 6);
        drawWarningMark(p, mark, warning);
        p->setPen(warning);
        const int x2 = left + 20;
        p->drawText(QRect(x2, thirdTop + line, textRight - x2, look.missingLine), Qt::AlignVCenter,
                    smallMetrics.elidedText(kMissingFileText, Qt::ElideRight, std::max(0, textRight - x2)));
    }
}

}  // namespace

void MatchIssueDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // entry() is asked by plain row number below, so a row past the model's present count is
    // turned away first.
    if (!index.isValid() || index.row() >= m_model->rowCount())
        return;
    const AppPalette& palette = KitTheme::current().palette();
    const MatchIssueModel::Entry& e = m_model->entry(index.row());
    const RowButtons buttons = m_buttons ? m_buttons(index) : RowButtons{};
    const RowLook look = rowLook(option, m_scale);
    const QFontMetrics metrics(look.base);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    // Selection is shown on issue rows only. Hovering uses the same colour at a lower alpha, so a
    // selected issue row stays the stronger of the two.
    if (e.type == EntryType::issue && (option.state & QStyle::State_Selected))
        p->fillRect(r, toQColor(palette.hoverFillColor()));
    else if (option.state & QStyle::State_MouseOver)
        p->fillRect(r, toneTint(toQColor(palette.hoverFillColor()), 120));
    const QList<QRect> rects = buttonRects(r, buttons.buttons, metrics, look.buttonHeight);
    // The rectangles were measured in the base font and paintRowButtons sets none itself, so it
    // must be set before that call.
    p->setFont(look.base);
    const int textRight = paintRowButtons(p, r, buttons, rects, palette);
    const RowPaint c{palette,
                     issueToneColour(e.tone, palette),
                     toQColor(palette.primaryTextColor()),
                     toQColor(palette.mutedTextColor()),
                     look,
                     metrics,
                     QFontMetrics(look.bold),
                     QFontMetrics(look.small),
                     textRight,
                     m_scale};
    if (e.type == EntryType::issue)
        paintIssueRow(p, r, index, *m_model, c);
    else
        paintHeaderRow(p, r, e, *m_model, c);
    p->setPen(toneTint(toQColor(palette.borderColor()), 90));
    p->drawLine(r.bottomLeft(), r.bottomRight());
    p->restore();
}

bool MatchIssueDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    // Only the release of the left button acts. Returning false leaves the event to the view, and
    // true marks it as handled.
    if (event->type() != QEvent::MouseButtonRelease || !index.isValid())
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    const RowButtons buttons = m_buttons ? m_buttons(index) : RowButtons{};
    const RowLook look = rowLook(option, m_scale);
    const QList<QRect> rects = buttonRects(option.rect, buttons.buttons, QFontMetrics(look.base), look.buttonHeight);
    QPointer<MatchIssueModel> model(m_model);
    const QPersistentModelIndex row(index);
    // A busy row shows its ring instead of buttons, so a click where a button would be must not
    // start another action.
    if (!buttons.busy)
        for (qsizetype i = 0; i < rects.size(); ++i) {
            if (!rects[i].contains(at))
                continue;
            // Takes the click without acting, so that a disabled button on a header does not fold
            // the row beneath it.
            if (!buttons.buttons[i].enabled)
                return true;
            const RowAction action = buttons.buttons[i].action;
            const QPoint global = mouse->globalPosition().toPoint();
            // The callback is copied and the mouse position read now, because the event, and
            // perhaps this delegate, is gone when the timer fires. With the model as context the
            // call is dropped if the model is destroyed first.
            const Pressed pressed = m_pressed;
            // After the view is done with this event: the action may rebuild the list.
            QTimer::singleShot(0, m_model, [pressed, row, action, global] {
                // The persistent index follows its row when others are inserted or removed, and
                // turns invalid if the row itself goes.
                if (pressed && row.isValid())
                    pressed(row, action, global);
            });
            return true;
        }
    // These two types have nothing to fold, so the view gets the click.
    if (EntryType(index.data(MatchIssueModel::EntryTypeRole).toInt()) == EntryType::issue ||
        EntryType(index.data(MatchIssueModel::EntryTypeRole).toInt()) == EntryType::scanBanner)
        return false;
    // Deferred like the actions above. The row number is read when the timer fires, so it is the
    // row's position at that time.
    QTimer::singleShot(0, m_model, [model, row] {
        if (model && row.isValid())
            model->toggle(row.row());
    });
    return true;
}

// Looks at the buttons first and then at a group header's chevron; an empty result means there is
// no tip at this point. The metrics and button height must be the ones the row was painted with.
QString MatchIssueDelegate::toolTipAt(const QRect& row, const QPoint& point, const QModelIndex& index,
                                      const QFontMetrics& metrics, int buttonHeight) const
{
    const RowButtons buttons = m_buttons ? m_buttons(index) : RowButtons{};
    const QList<QRect> rects = buttonRects(row, buttons.buttons, metrics, buttonHeight);
    for (qsizetype i = 0; i < rects.size(); ++i)
        if (rects[i].contains(point))
            return buttons.buttons[i].tooltip;
    if (index.isValid() && index.row() < m_model->rowCount() &&
        m_model->entry(index.row()).type == EntryType::groupHeader) {
        // The chevron as painted, with some room around it.
        const QRect chevron(row.left() + kRowPad + 28 - 4, row.top(), 22, row.height());
        if (chevron.contains(point))
            return m_model->entry(index.row()).open ? QStringLiteral("Fold this show")
                                                    : QStringLiteral("Show each one");
    }
    return {};
}

bool MatchIssueDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    // Fonts and button height are worked out as in paint, so that tips appear over the buttons as
    // drawn. Without a tip of its own the row falls back to the standard handling.
    const RowLook look = rowLook(option, m_scale);
    const QString tip = toolTipAt(option.rect, event->pos(), index, QFontMetrics(look.base), look.buttonHeight);
    if (!tip.isEmpty()) {
        QToolTip::showText(event->globalPos(), tip, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace pel::matchcheck
