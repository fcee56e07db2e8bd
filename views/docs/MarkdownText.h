// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The small Markdown subset the legal texts are drawn with: logical lines
// (soft-wrapped lines joined, list items taking their indented lines) and
// the inline rules (links show their text, double asterisks mark bold).

#include <QList>
#include <QString>
#include <QStringList>

namespace pel {

QStringList joinMarkdownLines(const QString& text);

struct MarkdownPiece {
    QString text;
    bool bold = false;
    bool operator==(const MarkdownPiece&) const = default;
};
// The pieces of one paragraph; the last one is plain (and may be empty).
QList<MarkdownPiece> renderMarkdownInline(const QString& text);

// How one logical line is drawn.
enum class MarkdownLineKind { gap, rule, heading1, heading2, heading3, bullet, paragraph };
struct MarkdownLine {
    MarkdownLineKind kind = MarkdownLineKind::paragraph;
    QString text;  // without its marker
};
MarkdownLine classifyMarkdownLine(const QString& line);

}  // namespace pel
