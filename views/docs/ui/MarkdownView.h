// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QVBoxLayout;

namespace pel {

// A Markdown document drawn as a column of headings, rules, bullet rows and
// paragraphs, one element per logical line; anything else shows as typed.
// The caller puts it in a scrolling area.
class MarkdownView : public QWidget {
    Q_OBJECT
public:
    explicit MarkdownView(const QString& document = {}, QWidget* parent = nullptr);
    void setDocument(const QString& document);
    const QString& document() const { return m_document; }

private:
    void rebuild();
    QString m_document;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_outer;
};

}  // namespace pel
