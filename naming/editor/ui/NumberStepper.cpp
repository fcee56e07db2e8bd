// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/editor/ui/NumberStepper.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

namespace pel {

NumberStepper::NumberStepper(int value, int minimum, std::function<void(int)> onChange, QWidget* parent)
    : QWidget(parent), m_value(value), m_minimum(minimum), m_onChange(std::move(onChange))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_minus = new QToolButton(this);
    m_minus->setText(QStringLiteral("\u2212"));
    m_minus->setFixedSize(32, 32);
    m_box = new QLineEdit(QString::number(value), this);
    m_box->setFixedSize(64, 32);
    m_box->setAlignment(Qt::AlignCenter);
    QFont f = m_box->font();
    f.setPointSizeF(14);
    f.setWeight(QFont::DemiBold);
    m_box->setFont(f);
    m_plus = new QToolButton(this);
    m_plus->setText(QStringLiteral("+"));
    m_plus->setFixedSize(32, 32);
    row->addWidget(m_minus);
    row->addWidget(m_box);
    row->addWidget(m_plus);
    row->addStretch();
    connect(m_minus, &QToolButton::clicked, this, [this] { report(m_value - 1); });
    connect(m_plus, &QToolButton::clicked, this, [this] { report(m_value + 1); });
    connect(m_box, &QLineEdit::returnPressed, this, [this] {
        bool ok = false;
        const int typed = m_box->text().trimmed().toInt(&ok);
        if (!ok) {
            m_box->setText(QString::number(m_value));
            return;
        }
        report(typed);
    });
}

void NumberStepper::setValue(int value)
{
    // The same value again leaves what the user is typing alone.
    if (value == m_value)
        return;
    m_value = value;
    m_box->setText(QString::number(value));
}

void NumberStepper::report(int value)
{
    value = std::clamp(value, m_minimum, kMaximum);
    m_value = value;
    m_box->setText(QString::number(value));
    if (m_onChange)
        m_onChange(value);
}

}  // namespace pel
