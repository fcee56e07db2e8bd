// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QToolButton>
#include <QWidget>

namespace pel::app {

// The shell's own icons (SVG, drawn in one colour) and the product mark.
QPixmap shellIconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
// The product mark is drawn once per size and ratio and kept for the process.
QPixmap productMarkPixmap(int size, qreal devicePixelRatio = 1.0);
// Draws the product mark at these sizes on the pool, so that the first paint
// that shows one finds it drawn. On the interface thread the raster painter
// hands the larger fills of a drawing to the global pool and waits for them,
// which at start-up can mean waiting behind the library's loading.
void prepareProductMarks(const QList<int>& sizes, qreal devicePixelRatio);
// True once the mark at this size and ratio is drawn and kept.
bool productMarkDrawn(int size, qreal devicePixelRatio);
// prepareProductMarks for the marks the program's screens show on a screen of
// this ratio: the home view's and the first-run setup's.
void prepareShownProductMarks(qreal devicePixelRatio);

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
    // The side of the mark beside a name of this size.
    static int iconSize(int designSize) { return int(designSize * 1.25); }
    void setDesignSize(int size);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size;
};

}  // namespace pel::app
