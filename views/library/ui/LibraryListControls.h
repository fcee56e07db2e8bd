// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small controls the library's lists and panes share, so that a filter, a
// close button or a group of changes looks and acts the same everywhere.

#include "core/ui/KitControls.h"
#include "database/queries/LibrarySnapshotService.h"

#include <QComboBox>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace pel::views {

// A drop-down of a filter's values; the value that means "any" reads
// "Any " + the filter's noun. Emits valueChanged only for the user's picks.
class FilterByComboBox : public ComboBox {
    Q_OBJECT
public:
    FilterByComboBox(QString noun, QString anyValue, QWidget* parent = nullptr);
    void setValues(const QStringList& values, const QString& current);
    QString value() const;
    const QString& noun() const { return m_noun; }

signals:
    void valueChanged(const QString& value);

private:
    QString m_noun;
    QString m_any;
};

// The X that closes a details pane or side panel.
class PanelCloseButton : public IconButton {
    Q_OBJECT
public:
    explicit PanelCloseButton(std::function<void()> onPressed, QWidget* parent = nullptr);
};

// After the pane's first frame, while it is still shown and its page is the
// current one, the pane takes the keyboard focus; Escape inside it closes it.
void escapeClosesPane(QWidget* pane, std::function<void()> close);

// A collapsible group of the library's changes: the label and count as its
// header, the first 20 lines when open, then how many more there are.
class LibraryChangeGroup : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShownLines = 20;
    LibraryChangeGroup(QString label, QList<db::LibraryDiffEntry> entries, QWidget* parent = nullptr);
    bool expanded() const { return m_expanded; }
    void setExpanded(bool on);
    QToolButton* header() const { return m_header; }
    // The texts listed while open: the lines and the "+ N more" line.
    QStringList listedTexts() const;

private:
    QString m_label;
    QList<db::LibraryDiffEntry> m_entries;
    bool m_expanded = false;
    QToolButton* m_header = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_lines = nullptr;
};

}  // namespace pel::views
