// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ui/TranscodeProfilesTab.h"

#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "media/transcode/ProfileSummary.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>

namespace pel {

namespace profiles_tab {

// Shows custom profiles and built-in presets as one flat list whose headings, placeholders and
// cards are painted by a delegate instead of being child widgets. The tab hands its two inputs to
// the model, which rebuilds every row; the view then asks the delegate for each row's height and
// drawing. A click on a painted button comes back as a row number, which the tab turns into a
// signal carrying that row's profile. Heights and paint positions are worked out separately, so a
// line added to a card has to be added in both places.
constexpr int kProfileHeadingHeight = 34;
constexpr int kProfileLineHeight = 18;
constexpr int kProfilePad = 12;
const QColor kProfileWarning(200, 130, 0);
const QColor kProfileError(220, 70, 60);

const QString kNoCustomProfiles = QStringLiteral(
    "No custom profiles yet. Click \"Create custom profile\" above to fine-tune codec, quality, and audio handling.");

// A description made of spaces counts as none. Both the height and the painting ask here, so they
// agree on whether the line exists, and a true answer also means the optional may be dereferenced.
bool hasDescription(const TranscodeProfile& p)
{
    return p.description && !p.description->trimmed().isEmpty();
}

// Adds up the same optional lines that paint draws, so the two must change together or text runs
// out of its card. A custom profile with a description has three lines: 16 + 3 * 18 + 4 = 74
// pixels. Painting starts 10 pixels below the row's top and uses 54, which leaves 10 at the
// bottom.
int cardHeight(const ProfileCardsModel::Row& row)
{
    int lines = 1;
    if (hasDescription(row.profile))
        ++lines;
    if (row.kind == ProfileCardsModel::Kind::custom)
        ++lines;
    if (row.missingEncoder)
        ++lines;
    return 16 + lines * kProfileLineHeight + 4;
}

}  // namespace profiles_tab

using namespace profiles_tab;

// Builds the complete row list anew on each call: the custom section first, in the order given,
// then the presets in the order orderedPresets returns. Custom rows are stored with missingEncoder
// false whatever the capabilities say, so the dimming and the warning line come up on presets
// alone.
void ProfileCardsModel::setContents(const std::optional<QList<TranscodeProfile>>& custom,
                                    const std::optional<GpuCapabilities>& caps)
{
    QList<Row> rows;
    rows.append(Row{Kind::heading, QStringLiteral("Custom profiles"), {}, false});
    // Three cases are kept apart: no list gives the loading row, an empty list gives the
    // explanatory text, and a filled list gives one card per profile. The heading above stays in
    // all three.
    if (!custom)
        rows.append(Row{Kind::loading, QString(), {}, false});
    else if (custom->isEmpty())
        rows.append(Row{Kind::empty, kNoCustomProfiles, {}, false});
    else
        for (const TranscodeProfile& p : *custom)
            rows.append(Row{Kind::custom, QString(), p, false});
    rows.append(Row{Kind::heading, QStringLiteral("Built-in presets"), {}, false});
    for (const TranscodeProfile& p : orderedPresets(builtInTranscodeProfiles(), caps))
        rows.append(Row{Kind::preset, QString(), p, presetEncoderMissing(p, caps)});
    // The new rows are finished before the reset starts, so the view sees either the old list or
    // the new one. References obtained from rowAt end here, because the old rows are replaced.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ProfileCardsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has children at the root only, so a valid parent reports none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ProfileCardsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    switch (row.kind) {
        case Kind::heading:
        case Kind::empty: return row.text;
        // The loading row is painted as a bare ring; these words give accessibility tools
        // something to read.
        case Kind::loading: return QStringLiteral("Loading custom profiles");
        case Kind::custom:
        case Kind::preset: return row.profile.name;
    }
    return {};
}

// Starts from the same 4 and 2 pixel inset that paint uses for the card, so the drawn icon and the
// clickable area coincide. For a row rect at 0,0 of 400 by 74 the card spans x 4 to 395, and the
// button begins at x = 395 - 12 - 24 = 359, y = 12.
QRect ProfileCardDelegate::deleteButton(const QRect& rowRect)
{
    const QRect card = rowRect.adjusted(4, 2, -4, -2);
    return QRect(card.right() - kProfilePad - 24, card.top() + 10, 24, 24);
}

// Moves the delete button left by its 24 pixels plus a gap of 6. With the delete button at x = 359
// this one starts at 329.
QRect ProfileCardDelegate::editButton(const QRect& rowRect)
{
    return deleteButton(rowRect).translated(-30, 0);
}

QSize ProfileCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ProfileCardsModel*>(index.model());
    const ProfileCardsModel::Row& row = model->rowAt(index.row());
    switch (row.kind) {
        case ProfileCardsModel::Kind::heading: return {option.rect.width(), kProfileHeadingHeight};
        case ProfileCardsModel::Kind::loading: return {option.rect.width(), 32};
        case ProfileCardsModel::Kind::empty: {
            // Measures with the width paint leaves for the text, the row less 12 pixels on each
            // side. The floor of 200 stops a very narrow rect from wrapping the words into a tall
            // column. The 16 added below is the 8 pixels of space above and under the text.
            const int width = std::max(200, option.rect.width() - 2 * kProfilePad);
            const QRect text = option.fontMetrics.boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap, row.text);
            return {option.rect.width(), text.height() + 16};
        }
        default: return {option.rect.width(), cardHeight(row)};
    }
}

// Draws one row according to its kind. The painter is shared with the other rows, so font, pen,
// brush and opacity changes are all undone by the restore at the end; a branch must leave through
// break to reach it.
void ProfileCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ProfileCardsModel*>(index.model());
    const ProfileCardsModel::Row& row = model->rowAt(index.row());
    const QPalette& pal = option.palette;
    const QColor text = pal.color(QPalette::WindowText);
    const QColor secondary = pal.color(QPalette::PlaceholderText);
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    switch (row.kind) {
        case ProfileCardsModel::Kind::heading: {
            QFont bold = option.font;
            bold.setBold(true);
            p->setFont(bold);
            p->setPen(text);
            p->drawText(option.rect.adjusted(kProfilePad - 4, 8, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, row.text);
            break;
        }
        case ProfileCardsModel::Kind::loading: {
            // A small ring standing for the read in progress.
            const QRectF ring(option.rect.left() + kProfilePad, option.rect.center().y() - 8, 16, 16);
            p->setPen(QPen(pal.color(QPalette::Mid), 2));
            p->drawEllipse(ring);
            p->setPen(QPen(pal.color(QPalette::Highlight), 2));
            // Qt counts arc angles in sixteenths of a degree, anticlockwise when positive. This
            // starts at the top and runs 120 degrees clockwise, a third of the ring.
            p->drawArc(ring, 90 * 16, -120 * 16);
            break;
        }
        case ProfileCardsModel::Kind::empty:
            p->setPen(secondary);
            p->drawText(option.rect.adjusted(kProfilePad, 8, -kProfilePad, -8), Qt::AlignLeft | Qt::TextWordWrap,
                        row.text);
            break;
        case ProfileCardsModel::Kind::custom:
        case ProfileCardsModel::Kind::preset: {
            // Stays in force for everything drawn after it in this row, including the card, badges
            // and warning, until the restore.
            if (row.missingEncoder)
                p->setOpacity(0.55);
            const QRect card = option.rect.adjusted(4, 2, -4, -2);
            QPainterPath path;
            path.addRoundedRect(QRectF(card), 6, 6);
            p->fillPath(path, option.state & QStyle::State_MouseOver ? pal.color(QPalette::AlternateBase)
                                                                     : pal.color(QPalette::Base));
            p->setPen(QPen(pal.color(QPalette::Mid), 1));
            p->drawPath(path);
            const bool custom = row.kind == ProfileCardsModel::Kind::custom;
            // The right limit for the text lines. The buttons or badges below move it left as they
            // take their space, so it has to be final before the name is elided.
            int right = card.right() - kProfilePad;
            QFont small = option.font;
            // A 10 point row font gives 8.5 here. The floor of 6 also covers a font sized in
            // pixels, for which Qt reports a point size of -1.
            small.setPointSizeF(std::max(6.0, option.font.pointSizeF() * 0.85));
            if (custom) {
                const QRect edit = editButton(option.rect);
                const QRect del = deleteButton(option.rect);
                p->drawPixmap(edit.adjusted(4, 4, -4, -4), kitIconPixmap(QStringLiteral("pencil"), secondary, 16, dpr));
                p->drawPixmap(del.adjusted(4, 4, -4, -4),
                              kitIconPixmap(QStringLiteral("trash"), kProfileError, 16, dpr));
                right = edit.left() - 8;
            } else {
                // Badges, right to left: the container, then the codec before it.
                QStringList badges;
                if (const std::optional<QString> codec = profileCodecBadge(row.profile))
                    badges << *codec;
                badges << row.profile.outputContainer.toUpper();
                const QFontMetrics sm(small);
                p->setFont(small);
                // Each badge is its text width plus 6 pixels on either side, and the next one ends
                // 6 pixels before it. After the loop the limit lies left of the outermost badge,
                // so the name cannot run under it.
                for (qsizetype i = badges.size() - 1; i >= 0; --i) {
                    const int w = sm.horizontalAdvance(badges[i]) + 12;
                    const QRect badge(right - w, card.top() + 10, w, 20);
                    p->setPen(QPen(pal.color(QPalette::Mid), 1));
                    p->setBrush(pal.color(QPalette::AlternateBase));
                    p->drawRoundedRect(QRectF(badge), 4, 4);
                    p->setBrush(Qt::NoBrush);
                    p->setPen(secondary);
                    p->drawText(badge, Qt::AlignCenter, badges[i]);
                    right = badge.left() - 6;
                }
            }
            const int left = card.left() + kProfilePad;
            int y = card.top() + 8;
            QFont bold = option.font;
            bold.setBold(true);
            p->setFont(bold);
            p->setPen(text);
            const QFontMetrics bm(bold);
            // The 22 pixels held back are room for the warning icon: a gap of 6, the 14 pixel icon
            // and 2 to spare. Eliding with the bold metrics matters because the icon is placed
            // right after the measured name.
            const QString name = bm.elidedText(row.profile.name, Qt::ElideRight, right - left - 22);
            p->drawText(QRect(left, y, right - left, kProfileLineHeight), Qt::AlignLeft | Qt::AlignVCenter, name);
            if (row.missingEncoder)
                p->drawPixmap(QRect(left + bm.horizontalAdvance(name) + 6, y + 2, 14, 14),
                              kitIconPixmap(QStringLiteral("warning"), kProfileWarning, 14, dpr));
            y += kProfileLineHeight;
            p->setFont(option.font);
            if (hasDescription(row.profile)) {
                p->setPen(secondary);
                p->drawText(QRect(left, y, right - left, kProfileLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                            option.fontMetrics.elidedText(*row.profile.description, Qt::ElideRight, right - left));
                // Moves down only when the line was drawn, which matches the count in cardHeight.
                y += kProfileLineHeight;
            }
            if (custom) {
                p->setFont(small);
                p->setPen(secondary);
                p->drawText(
                    QRect(left, y, right - left, kProfileLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(small).elidedText(transcodeProfileSummary(row.profile), Qt::ElideRight, right - left));
                y += kProfileLineHeight;
            }
            if (row.missingEncoder) {
                p->setFont(small);
                p->setPen(kProfileWarning);
                p->drawText(QRect(left, y, right - left, kProfileLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                            missingEncoderLine(row.profile));
            }
            break;
        }
    }
    p->restore();
}

// Acts on mouse release over a custom card and hands other event types to the base class. The
// button rects are computed again from the row rect instead of being remembered by paint, so they
// follow scrolling and resizing. True means the click was used up.
bool ProfileCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto* cards = qobject_cast<const ProfileCardsModel*>(model);
    if (cards->rowAt(index.row()).kind != ProfileCardsModel::Kind::custom)
        return false;
    // The cast relies on the type check above, which has let only mouse releases through.
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (editButton(option.rect).contains(at)) {
        emit editClicked(index.row());
        return true;
    }
    if (deleteButton(option.rect).contains(at)) {
        emit deleteClicked(index.row());
        return true;
    }
    return false;
}

// The edit and delete tips are tried first, then the explanation for a missing encoder, which
// covers the whole card.
bool ProfileCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    const auto* cards = qobject_cast<const ProfileCardsModel*>(index.model());
    const ProfileCardsModel::Row& row = cards->rowAt(index.row());
    QString tip;
    if (row.kind == ProfileCardsModel::Kind::custom && editButton(option.rect).contains(event->pos()))
        tip = QStringLiteral("Edit");
    else if (row.kind == ProfileCardsModel::Kind::custom && deleteButton(option.rect).contains(event->pos()))
        tip = QStringLiteral("Delete");
    else if (row.missingEncoder)
        tip = missingEncoderTooltip(row.profile);
    // Takes down a tip left from the previous spot. Returning true keeps the event from being
    // handled any further.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

TranscodeProfilesTab::TranscodeProfilesTab(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Profiles"), this);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.2);
    title->setFont(big);
    m_create = new KitButton(QStringLiteral("Create custom profile"), KitButton::Kind::Accent, this);
    m_create->setObjectName(QStringLiteral("profiles-create"));
    m_create->setIcon(kitIcon(QStringLiteral("add"), palette().color(QPalette::HighlightedText)));
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_create);
    column->addLayout(header);
    m_model = new ProfileCardsModel(this);
    m_delegate = new ProfileCardDelegate(this);
    m_view = new QListView(this);
    m_view->setObjectName(QStringLiteral("profile-list"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setMouseTracking(true);
    m_view->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_view, 1);
    connect(m_create, &QPushButton::clicked, this, &TranscodeProfilesTab::createRequested);
    // The delegate reports a row number, and the profile is looked up when the click arrives.
    connect(m_delegate, &ProfileCardDelegate::editClicked, this,
            [this](int row) { emit editRequested(m_model->rowAt(row).profile); });
    connect(m_delegate, &ProfileCardDelegate::deleteClicked, this,
            [this](int row) { emit deleteRequested(m_model->rowAt(row).profile); });
    // Puts up the loading row and the presets at once, before the first real contents are handed
    // in.
    m_model->setContents(std::nullopt, std::nullopt);
}

// Neither argument is remembered by the tab, so a caller has to pass both each time: leaving out
// the custom list brings the loading row back.
void TranscodeProfilesTab::setContents(const std::optional<QList<TranscodeProfile>>& custom,
                                       const std::optional<GpuCapabilities>& caps)
{
    m_model->setContents(custom, caps);
}

}  // namespace pel
