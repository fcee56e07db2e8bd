// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A set of choices shown as a wrapping row of chips, one of them selected
// (tab strips, filters, views). The row keeps no choice of its own: pressing
// a chip tells the owner, who stores the choice and hands it back.

#include "core/ui/KitControls.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace pel {

class FlowLayout;

// "Videos (12)"; the label alone without a count.
QString choiceChipText(const QString& label, std::optional<int> count);

// A plain button of text size 11; a selected chip is white on the accent.
class ChoiceChip : public KitButton {
    Q_OBJECT
public:
    static constexpr double kDesignFontSize = 11;
    ChoiceChip(const QString& text, bool selected, QWidget* parent = nullptr);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

private:
    bool m_selected = false;
};

// The chips by position; the typed row below maps values onto positions.
class ChoiceChipStrip : public QWidget {
    Q_OBJECT
public:
    struct Chip {
        QString label;
        std::optional<int> count;
    };
    static constexpr double kDesignGap = 8;

    explicit ChoiceChipStrip(QWidget* parent = nullptr);
    int chipCount() const { return int(m_chips.size()); }
    ChoiceChip* chip(int index) const { return m_chips.value(index); }
    bool isEnabledRow() const { return m_enabled; }

protected:
    // Chips are rebuilt only when their texts change.
    void showChips(const QList<Chip>& chips, int selected, bool enabled);
    std::function<void(int index)> m_pressed;

private:
    FlowLayout* m_flow = nullptr;
    QList<ChoiceChip*> m_chips;
    QStringList m_texts;
    bool m_enabled = true;
};

template <typename T>
struct ChoiceChipItem {
    T value;
    QString label;
    std::optional<int> count;
};

template <typename T>
class ChoiceChipRow : public ChoiceChipStrip {
public:
    using Items = QList<ChoiceChipItem<T>>;

    ChoiceChipRow(Items items, std::optional<T> selected, std::function<void(T)> onSelect, bool enabled = true,
                  QWidget* parent = nullptr)
        : ChoiceChipStrip(parent), m_onSelect(std::move(onSelect))
    {
        m_pressed = [this](int index) {
            if (index >= 0 && index < m_items.size() && m_onSelect)
                m_onSelect(m_items[index].value);
        };
        set(std::move(items), selected, enabled);
    }

    // The owner's current items, choice and enabled flag.
    void set(Items items, std::optional<T> selected, bool enabled = true)
    {
        m_items = std::move(items);
        m_selected = selected;
        QList<Chip> chips;
        int chosen = -1;
        for (int i = 0; i < m_items.size(); ++i) {
            chips << Chip{m_items[i].label, m_items[i].count};
            if (selected && chosen < 0 && m_items[i].value == *selected)
                chosen = i;
        }
        showChips(chips, chosen, enabled);
    }
    void setSelected(std::optional<T> selected) { set(m_items, selected, isEnabledRow()); }
    std::optional<T> selected() const { return m_selected; }
    const Items& items() const { return m_items; }

private:
    Items m_items;
    std::optional<T> m_selected;
    std::function<void(T)> m_onSelect;
};

}  // namespace pel
