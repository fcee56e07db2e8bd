// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>

class QVBoxLayout;

namespace pel {

// A Markdown document drawn as a column of headings, rules, bullet rows and
// paragraphs, one element per logical line; anything else shows as typed.
// The caller puts it in a scrolling area.
//
// A document's first lines are made at once and the rest a few a turn after,
// so that shaping and laying out a long text never holds the interface thread
// for long; whoever reads the lines' widgets calls `finishBuilding()` first.
class MarkdownView : public QWidget {
    Q_OBJECT
public:
    // Text lines made in one event-loop turn. One: a turn's cost is that
    // line's own layout plus the refit and repaint of the view, which every
    // turn pays; a second line a turn added more than it saved.
    static constexpr int kTextLinesPerTurn = 1;

    explicit MarkdownView(const QString& document = {}, QWidget* parent = nullptr);
    void setDocument(const QString& document);
    const QString& document() const { return m_document; }
    // Makes the lines still waiting for a turn now.
    void finishBuilding();
    bool isComplete() const { return m_next >= m_lines.size(); }

private:
    void rebuild();
    void buildLines(qsizetype textLines);
    QString m_document;
    QStringList m_lines;
    qsizetype m_next = 0;
    QTimer m_more;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_column = nullptr;
    QVBoxLayout* m_outer;
};

}  // namespace pel
