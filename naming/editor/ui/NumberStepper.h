// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

namespace pel {

// A whole number with minus and plus buttons, kept between a minimum and 999;
// a typed number counts once Enter confirms it.
class NumberStepper : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaximum = 999;
    NumberStepper(int value, int minimum, std::function<void(int)> onChange, QWidget* parent = nullptr);

    int value() const { return m_value; }
    // The editor's value: a changed one replaces the text, the same one keeps it.
    void setValue(int value);
    QLineEdit* box() const { return m_box; }
    QToolButton* minusButton() const { return m_minus; }
    QToolButton* plusButton() const { return m_plus; }

private:
    void report(int value);
    int m_value;
    int m_minimum;
    std::function<void(int)> m_onChange;
    QLineEdit* m_box;
    QToolButton* m_minus;
    QToolButton* m_plus;
};

}  // namespace pel
