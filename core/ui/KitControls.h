// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace pel {

struct UiScale;

// A push button of the kit: standard (control fill) or accent (filled with the
// kit accent). Height and text follow the interface scale.
class KitButton : public QPushButton {
    Q_OBJECT
public:
    enum class Kind { Standard, Accent };
    explicit KitButton(const QString& text, Kind kind = Kind::Standard, QWidget* parent = nullptr);
    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    // Design text size in points, before the interface scale (default 10).
    void setDesignFontSize(double points);
    static constexpr double kDesignHeight = 32;
    static constexpr double kDesignFontSize = 10;

private:
    void applyScale(const UiScale& s);
    Kind m_kind;
    double m_designFontSize = kDesignFontSize;
};

// A flat button showing one kit icon in a role colour, with a tooltip.
class IconButton : public QToolButton {
    Q_OBJECT
public:
    enum class Tint { Primary, Secondary, Muted, Accent };
    IconButton(const QString& iconName, const QString& toolTip, QWidget* parent = nullptr);
    void setTint(Tint tint);
    // A colour of its own instead of a role (icons on a coloured notice bar).
    void setColorOverride(const QColor& color);
    // A fixed icon size in logical pixels instead of the scaled design size.
    void setFixedIconSize(int px);
    QString iconName() const { return m_iconName; }
    static constexpr double kDesignIconSize = 16;

private:
    void refresh();
    QString m_iconName;
    Tint m_tint = Tint::Secondary;
    QColor m_override;
    int m_fixedIconSize = 0;
    int m_iconSize = 16;
};

class TextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TextBox(const QString& placeholder = {}, QWidget* parent = nullptr);
};

// Gives `box` its clear button. The first one in a process reads the style's
// picture, and the first picture read loads every image format plugin (some
// 8 ms): that is done in a later turn of its own, not in the turn that makes
// the screen, and the boxes made before it get their button then. It shows
// only over typed text, so an empty box looks the same meanwhile.
void enableClearButton(QLineEdit* box);

// Takes the mouse wheel only when it has the focus: a wheel turned while the
// user scrolls a page goes on to the page, never changing a choice unseen.
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void showPopup() override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A font change hands the font to the drop-down list, which makes the
    // list; the scale sets the font of every box as it is built, so until the
    // box is measured or opened the list takes the font when it opens.
    mutable bool m_measured = false;
    bool m_listFontPending = false;
};

// A one-pixel line in the border colour.
class Divider : public QFrame {
    Q_OBJECT
public:
    explicit Divider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
};

// A label in a role colour at a design font size (points), kept in step with
// the theme and the interface scale.
class KitLabel : public QWidget {
    Q_OBJECT
public:
    enum class Role { Primary, Secondary, Muted };
    KitLabel(const QString& text, Role role = Role::Primary, double designPointSize = 10, QWidget* parent = nullptr);
};

}  // namespace pel
