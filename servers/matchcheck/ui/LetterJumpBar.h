// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A narrow bar beside a long list: pressing one of its short labels jumps
// the list to that entry. When the bar is too low for every label, labels
// are sampled evenly, the first and the last always shown.

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace pel::matchcheck {

struct JumpEntry {
    QString label;
    int index = 0;
    bool operator==(const JumpEntry&) const = default;
};

inline constexpr int kJumpSlotHeight = 18;
inline constexpr int kJumpBarWidth = 24;

// The positions of the entries shown in `slotCount` slots.
QList<int> sampledJumpPositions(int entries, int slotCount);
// Slots that fit in a height, between 1 and 999.
int jumpSlotsFor(int height, int slotHeight = kJumpSlotHeight);

class LetterJumpBar : public QWidget {
    Q_OBJECT
public:
    explicit LetterJumpBar(QWidget* parent = nullptr);
    void setEntries(QList<JumpEntry> entries);
    void setJump(std::function<void(int index)> jump) { m_jump = std::move(jump); }
    // The entries the slots show at the current height, top to bottom.
    QList<JumpEntry> shownEntries() const;
    // The entry under a point, or none.
    std::optional<JumpEntry> entryAt(const QPoint& point) const;

    QSize sizeHint() const override { return {width(), 200}; }
    // A slot's height at the window's scale.
    int slotHeight() const { return m_slotHeight; }
    // A label's text size at the window's scale: short labels larger.
    double labelPointSize(const QString& label) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRect slotRect(int slot, int count) const;
    QList<JumpEntry> m_entries;
    std::function<void(int)> m_jump;
    int m_hover = -1;
    int m_slotHeight = kJumpSlotHeight;
    double m_fontFactor = 1.0;
};

}  // namespace pel::matchcheck
