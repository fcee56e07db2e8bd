// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace pel {

// A pressable card of the first-run setup: symbol, bold title and a line of
// description; the selected one is ringed in the accent colour and checked.
// It keeps no choice of its own: the page says whether it is selected.
class SetupChoiceCard : public QAbstractButton {
    Q_OBJECT
public:
    SetupChoiceCard(const QString& iconName, const QString& title, const QString& description,
                    QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString title() const { return m_title; }
    // How far the card has gone from the plain look (0) to the selected one (1).
    double selectedLook() const { return m_look; }
    static constexpr int kLookChangeMs = 150;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRect textArea(int width) const;

    QString m_icon;
    QString m_title;
    QString m_description;
    bool m_selected = false;
    bool m_hover = false;
    double m_look = 0;
    QVariantAnimation* m_lookChange;
};

}  // namespace pel
