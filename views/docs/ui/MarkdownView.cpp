// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/docs/ui/MarkdownView.h"

#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/SettingsPieces.h"
#include "views/docs/MarkdownText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pel {

namespace markdown_view {

// Turns a Markdown document into a column of widgets, a few lines per event-loop turn. Setting a
// document discards the old body widget, splits the text into logical lines and builds the first
// batch; a zero-interval timer then calls `buildLines` until `m_next` reaches the end of
// `m_lines`. Each line is classified once and becomes spacing, a divider or labels made by the
// helpers here. `m_body`, `m_column`, `m_lines` and `m_next` belong together, so `rebuild`
// replaces them all before any line is made.
QString inlineHtml(const QString& text)
{
    QString html;
    // Each piece is escaped before it is wrapped in markup, so a document holding `a < b` or `<b>`
    // shows those characters instead of having them read as tags by the rich text label.
    for (const MarkdownPiece& piece : renderMarkdownInline(text))
        html += piece.bold ? QStringLiteral("<span style=\"font-weight:600;\">") + piece.text.toHtmlEscaped() +
                                 QStringLiteral("</span>")
                           : piece.text.toHtmlEscaped();
    return QStringLiteral("<div style=\"line-height:145%;\">") + html + QStringLiteral("</div>");
}

QLabel* label(const QString& content, Qt::TextFormat format)
{
    // Made without a parent: adding the label to a layout under `m_body` hands it over, and it is
    // then deleted together with that body.
    auto* l = new QLabel;
    l->setTextFormat(format);
    l->setText(content);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QLabel* heading(const QString& text, int pixels)
{
    // Plain text, so characters such as `<` in a heading need no escaping here, unlike the rich
    // text lines.
    QLabel* l = label(text, Qt::PlainText);
    l->setObjectName(QStringLiteral("markdownHeading"));
    QFont f = l->font();
    f.setPixelSize(pixels);
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    const AppPalette& p = KitTheme::current().palette();
    l->setStyleSheet(QStringLiteral("color: %1;").arg(toQColor(p.primaryTextColor()).name(QColor::HexArgb)));
    return l;
}

}  // namespace markdown_view

MarkdownView::MarkdownView(const QString& document, QWidget* parent) : QWidget(parent), m_document(document)
{
    setObjectName(QStringLiteral("markdownView"));
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    // The lines keep their own height; a taller view leaves the space below them.
    m_outer->addStretch(1);
    // Single shot with no delay: each turn of `buildLines` starts the timer again only if lines
    // are left, and pending events get their chance between two turns.
    m_more.setSingleShot(true);
    m_more.setInterval(0);
    connect(&m_more, &QTimer::timeout, this, [this] { buildLines(kTextLinesPerTurn); });
    rebuild();
}

void MarkdownView::setDocument(const QString& document)
{
    m_document = document;
    rebuild();
}

void MarkdownView::finishBuilding()
{
    // The total is at least the number of lines still waiting, so the count can't stop the loop
    // early.
    buildLines(m_lines.size());
}

void MarkdownView::rebuild()
{
    // A turn pending for the old document must not run on into the new one.
    m_more.stop();
    // Takes the old column and its labels along, and is harmless on the first call, when the
    // pointer is still null.
    delete m_body;
    m_body = new QWidget(this);
    // Index 0 keeps the body above the stretch that the constructor added.
    m_outer->insertWidget(0, m_body);
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_lines = joinMarkdownLines(m_document);
    m_next = 0;
    buildLines(kTextLinesPerTurn);
}

void MarkdownView::buildLines(qsizetype textLines)
{
    // Also reached from `finishBuilding`, where a turn may still be pending; the timer is started
    // again below only when needed.
    m_more.stop();
    QVBoxLayout* col = m_column;
    const QColor muted = toneColor(TextTone::Secondary);
    qsizetype made = 0;
    // Spacing and rules cost nothing to lay out; only text lines are counted.
    for (; m_next < m_lines.size() && made < textLines; ++m_next) {
        const MarkdownLine l = classifyMarkdownLine(m_lines[m_next]);
        // With a limit of 1 and the lines heading, gap, paragraph, the first turn makes the
        // heading and stops; the next one takes the gap and the paragraph together.
        if (l.kind != MarkdownLineKind::gap && l.kind != MarkdownLineKind::rule)
            ++made;
        switch (l.kind) {
            case MarkdownLineKind::gap: col->addSpacing(8); break;
            case MarkdownLineKind::rule:
                col->addSpacing(6);
                col->addWidget(new Divider(Qt::Horizontal, m_body));
                col->addSpacing(6);
                break;
            case MarkdownLineKind::heading1:
                col->addSpacing(4);
                col->addWidget(markdown_view::heading(l.text, 18));
                col->addSpacing(6);
                break;
            case MarkdownLineKind::heading2:
                col->addSpacing(10);
                col->addWidget(markdown_view::heading(l.text, 15));
                col->addSpacing(4);
                break;
            case MarkdownLineKind::heading3:
                col->addSpacing(8);
                col->addWidget(markdown_view::heading(l.text, 14));
                col->addSpacing(2);
                break;
            case MarkdownLineKind::bullet: {
                auto* row = new QHBoxLayout;
                row->setContentsMargins(12, 0, 0, 0);
                row->setSpacing(0);
                QLabel* dot = markdown_view::label(QStringLiteral("•  "), Qt::PlainText);
                // The shared helper turns wrapping on; the dot has to stay on one line at its
                // natural width, while the body takes the remaining width through its stretch of
                // 1.
                dot->setWordWrap(false);
                dot->setStyleSheet(QStringLiteral("color: %1;").arg(muted.name(QColor::HexArgb)));
                row->addWidget(dot, 0, Qt::AlignTop);
                QLabel* body = markdown_view::label(markdown_view::inlineHtml(l.text), Qt::RichText);
                body->setObjectName(QStringLiteral("markdownBullet"));
                row->addWidget(body, 1, Qt::AlignTop);
                col->addLayout(row);
                col->addSpacing(2);
                break;
            }
            case MarkdownLineKind::paragraph: {
                QLabel* body = markdown_view::label(markdown_view::inlineHtml(l.text), Qt::RichText);
                body->setObjectName(QStringLiteral("markdownParagraph"));
                col->addWidget(body);
                break;
            }
        }
    }
    if (!isComplete())
        m_more.start();
}

}  // namespace pel
