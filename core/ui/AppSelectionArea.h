// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Selectable text across the program's windows: one context menu that offers
// only "Copy" over a text selection (and nothing without one), the selection
// tint in the accent colour, and which window holds the last selection made.
// Installed once, on the application, by the root of the program.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QMenu;

namespace pel {

class AppSelectionArea : public QObject {
    Q_OBJECT
public:
    // The program's one, made on first use and installed on the application.
    static AppSelectionArea& install();
    // None until installed.
    static AppSelectionArea* current();

    // The window of the label that last reported a non-empty selection;
    // none once that selection is empty.
    QWidget* activeArea() const;
    QLabel* activeLabel() const { return m_active; }
    // The menu shown for a right click on `label`: "Copy" alone while it has
    // selected text, else none. The caller owns it.
    static QMenu* contextMenuFor(QLabel* label);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppSelectionArea();
    void tint(QLabel* label) const;
    void noteSelection(QLabel* label);
    QPointer<QLabel> m_active;
};

// Holds `child` and decides whether the texts inside it can be selected and
// copied with the rest of the screen. Labels added to the child later follow
// the switch when the child next shows or lays out.
class SelectionSwitch final : public QWidget {
public:
    SelectionSwitch(bool enabled, QWidget* child, QWidget* parent = nullptr);
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool enabled);
    QWidget* child() const { return m_child; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply() const;
    QPointer<QWidget> m_child;
    bool m_selectable;
};

// The full match reasoning of an item: read-only, selectable, monospaced.
QLabel* makeMatchLogicText(const QString& text, QWidget* parent = nullptr);

}  // namespace pel
