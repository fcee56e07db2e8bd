// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPixmap>
#include <QToolButton>
#include <QWidget>

namespace pel::app {

// The shell's own icons (SVG, drawn in one colour) and the product mark.
QPixmap shellIconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
QPixmap productMarkPixmap(int size, qreal devicePixelRatio = 1.0);

// A flat icon button of the top bar, tinted with the theme's text colour,
// with an optional count badge in its corner.
class ShellIconButton : public QToolButton {
    Q_OBJECT
public:
    ShellIconButton(const QString& iconName, const QString& toolTip, QWidget* parent = nullptr);
    void setIconName(const QString& name);
    QString iconName() const { return m_icon; }
    // Empty: no badge.
    void setBadge(const QString& text);
    QString badge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    QString m_icon;
    QString m_badge;
};

// The application icon with the name "Pelorin" beside it.
class ProductMark : public QWidget {
    Q_OBJECT
public:
    explicit ProductMark(int designSize, QWidget* parent = nullptr);
    void setDesignSize(int size);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size;
};

}  // namespace pel::app
