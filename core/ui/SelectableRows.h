// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Pieces of the short selectable lists (the naming check's names, the
// cleanup pages' entries) and two small controls other screens share.

#include "core/theme/UiScale.h"
#include "core/ui/KitControls.h"

#include <QFrame>
#include <QWidget>

#include <functional>

class QCheckBox;

namespace pel {

// A focus region around a list: Ctrl+A or Meta+A selects all, Escape clears,
// with exactly those modifiers, while the focus is anywhere inside it.
class SelectAllShortcuts : public QWidget {
    Q_OBJECT
public:
    SelectAllShortcuts(std::function<void()> onSelectAll, std::function<void()> onClearSelection, QWidget* child,
                       QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }
    // Whether a key press is one of the region's, and runs it when it is.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool takeKey(QEvent* event);
    std::function<void()> m_selectAll;
    std::function<void()> m_clear;
    QWidget* m_child;
    bool m_focusTaken = false;
};

// One row of such a list: a check box and the row's content on a rounded
// card, tinted while selected. A tap anywhere on it reports the modifiers.
class SelectableRowCard : public QFrame {
    Q_OBJECT
public:
    // `onTap(shift, controlOrMeta)`; `onCheckBox(shift)`.
    SelectableRowCard(bool selected, std::function<void(bool shift, bool controlOrMeta)> onTap,
                      std::function<void(bool shift)> onCheckBox, QWidget* child, const QString& checkBoxKey,
                      QWidget* parent = nullptr);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QCheckBox* checkBox() const { return m_check; }
    QWidget* child() const { return m_child; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected;
    std::function<void(bool, bool)> m_onTap;
    std::function<void(bool)> m_onCheckBox;
    QCheckBox* m_check;
    QWidget* m_child;
    UiScale m_scale;
};

// The size of a dashboard card: "compact", "standard" or "large".
class CardSizePicker : public QWidget {
    Q_OBJECT
public:
    CardSizePicker(const QString& value, bool enabled, std::function<void(QString)> onChanged,
                   QWidget* parent = nullptr);
    QString value() const;
    ComboBox* box() const { return m_box; }
    static QStringList values();

private:
    ComboBox* m_box;
    std::function<void(QString)> m_onChanged;
};

// A tab of a row of tabs: filled in the accent colour while selected.
class ToggleTabButton : public KitButton {
    Q_OBJECT
public:
    ToggleTabButton(const QString& label, bool selected, std::function<void()> onPressed, QWidget* parent = nullptr);
    bool isSelectedTab() const { return kind() == Kind::Accent; }
    void setSelectedTab(bool selected);
};

}  // namespace pel
