// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/ui/IgnoredIssueList.h"

#include "core/ui/KitTheme.h"
#include "servers/matchcheck/ui/MatchIssueModel.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace pel::matchcheck {

namespace {

// Shows ignored issues as painted cards and lets the user take one back. The model holds a copy of
// the issues and hands out the file name, a folder line, a line with both titles and the issue's
// id through roles. The delegate paints the first three as text and draws a button that is no real
// widget: a release of the left mouse button inside its rectangle passes the id to the callback.
// Painting and hit testing share the card inset and buttonRect, so they have to change together.
const QString kStopIgnoring = QStringLiteral("Stop ignoring");
constexpr int kCardHeight = 68;
constexpr int kPad = 8;

QString parentFolder(const QString& path)
{
    // Works on the text of the path without reading the disk; a bare file name gives ".".
    return QFileInfo(path).path();
}

}  // namespace

QString ignoredFolderLine(const ServerMatchIssue& issue)
{
    const QString local = issue.localFilePath.value_or(QString());
    if (!local.isEmpty())
        return parentFolder(local);
    return QStringLiteral("on ") + serverKindLabel(issue.serverType) + QStringLiteral(": ") +
           parentFolder(issue.filePath);
}

QString ignoredSaidLine(const ServerMatchIssue& issue)
{
    // The word "nothing" replaces a missing title, while a title that is present but empty shows
    // as empty quotes.
    return serverKindLabel(issue.serverType) + QStringLiteral(" said \"") +
           issue.serverTitle.value_or(QStringLiteral("nothing")) + QStringLiteral("\", PEL said \"") +
           issue.localTitle.value_or(QStringLiteral("nothing")) + QStringLiteral("\"");
}

void IgnoredIssuesModel::setIssues(const QList<ServerMatchIssue>& issues)
{
    // The list is swapped between the two reset calls so that attached views drop their old
    // indexes and read the rows again.
    beginResetModel();
    m_issues = issues;
    endResetModel();
}

int IgnoredIssuesModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no rows below a row, so a valid parent gets zero.
    return parent.isValid() ? 0 : int(m_issues.size());
}

QVariant IgnoredIssuesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_issues.size())
        return {};
    const ServerMatchIssue& issue = m_issues[index.row()];
    switch (role) {
        case Qt::DisplayRole: return QFileInfo(issue.filePath).fileName();
        case FolderRole: return ignoredFolderLine(issue);
        case SaidRole: return ignoredSaidLine(issue);
        case IssueIdRole: return issue.id;
        default: return {};
    }
}

IgnoredIssueDelegate::IgnoredIssueDelegate(std::function<void(qint64)> stopIgnoring, QObject* parent)
    : QStyledItemDelegate(parent), m_stopIgnoring(std::move(stopIgnoring))
{}

QRect IgnoredIssueDelegate::buttonRect(const QRect& card)
{
    // The button keeps its size whatever the card's width: with the card's right edge at 300 its
    // left edge is 300 - 8 - 112 = 180.
    const int width = 112;
    const int height = 26;
    return QRect(card.right() - kPad - width, card.center().y() - height / 2, width, height);
}

void IgnoredIssueDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const KitTheme& theme = KitTheme::current();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The inset leaves a gap between neighbouring cards. The hit test in editorEvent repeats these
    // four numbers.
    const QRect card = option.rect.adjusted(2, 3, -2, -3);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), 6, 6);
    p->fillPath(shape, toQColor(theme.palette().cardBackgroundColor()));
    p->setPen(toQColor(theme.palette().borderColor()));
    p->drawPath(shape);

    const QRect button = buttonRect(card);
    // The width takes off the padding twice, so the text ends 8 pixels before the button.
    const QRect text =
        QRect(card.left() + kPad, card.top() + 4, button.left() - card.left() - 2 * kPad, card.height() - 8);
    // A row 68 high gives a card of 62, a text area of 54 and three lines of 18.
    const int line = text.height() / 3;
    QFont bold = option.font;
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    const QFontMetrics metrics(option.font);
    p->setFont(bold);
    p->setPen(toQColor(theme.palette().primaryTextColor()));
    p->drawText(QRect(text.left(), text.top(), text.width(), line), Qt::AlignVCenter | Qt::AlignLeft,
                boldMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
    p->setFont(option.font);
    p->setPen(toQColor(theme.palette().mutedTextColor()));
    // Cutting in the middle keeps both the start of the path and its last folder readable.
    p->drawText(
        QRect(text.left(), text.top() + line, text.width(), line), Qt::AlignVCenter | Qt::AlignLeft,
        metrics.elidedText(index.data(IgnoredIssuesModel::FolderRole).toString(), Qt::ElideMiddle, text.width()));
    p->setPen(toQColor(theme.palette().secondaryTextColor()));
    p->drawText(QRect(text.left(), text.top() + 2 * line, text.width(), line), Qt::AlignVCenter | Qt::AlignLeft,
                metrics.elidedText(index.data(IgnoredIssuesModel::SaidRole).toString(), Qt::ElideRight, text.width()));

    QPainterPath pill;
    pill.addRoundedRect(QRectF(button), 4, 4);
    p->fillPath(pill, toQColor(theme.palette().controlFillColor()));
    p->setPen(toQColor(theme.palette().borderColor()));
    p->drawPath(pill);
    p->setPen(toQColor(theme.palette().primaryTextColor()));
    p->drawText(button, Qt::AlignCenter, kStopIgnoring);
    p->restore();
}

QSize IgnoredIssueDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The 16 covers the card's inset of 6 and the text's margins of 8, with 2 to spare. A font 20
    // high asks for 76, more than the minimum of 68.
    const int lines = QFontMetrics(option.font).height() * 3 + 16;
    return {320, std::max(kCardHeight, lines)};
}

bool IgnoredIssueDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                       const QModelIndex& index)
{
    // Returning false leaves the event to the view, so presses and clicks beside the button keep
    // their usual effect.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton ||
        !buttonRect(option.rect.adjusted(2, 3, -2, -3)).contains(mouse->position().toPoint()))
        return false;
    // The id is read before the callback starts and the index is not used afterwards, so the
    // callback may replace the model's issues.
    if (m_stopIgnoring)
        m_stopIgnoring(index.data(IgnoredIssuesModel::IssueIdRole).toLongLong());
    return true;
}

}  // namespace pel::matchcheck
