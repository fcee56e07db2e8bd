// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/duplicates/ui/DuplicatesLook.h"

#include "core/ui/KitIcons.h"

#include <QLabel>
#include <QWidget>

namespace pel::dup {

// Decides between dark and light from the widget's own palette and gives each kind of group a
// colour for that mode; callers pass the result of isDark() to kindColor() and hand the colour to
// the labels they build.
bool isDark(const QWidget* w)
{
    return w->palette().color(QPalette::Window).lightness() < 128;
}

QColor kindColor(DuplicateGroupType t, bool dark)
{
    switch (t) {
        case DuplicateGroupType::contentDuplicate: return QColor(dark ? "#FFB74D" : "#F57C00");
        case DuplicateGroupType::namingDuplicate: return QColor(dark ? "#64B5F6" : "#1E88E5");
        case DuplicateGroupType::both: return QColor(dark ? "#FFB0A6" : "#961212");
        case DuplicateGroupType::sameMatch: return QColor(dark ? "#CE93D8" : "#9C27B0");
    }
    return QColor(dark ? "#9E9E9E" : "#757575");
}

QLabel* text(const QString& t, QWidget* parent, double scale, bool bold, bool muted)
{
    auto* l = new QLabel(t, parent);
    QFont f = l->font();
    // At 1.0 the label's own size is left alone; a 10 point font at 1.8 becomes 18 points.
    if (scale != 1.0)
        f.setPointSizeF(f.pointSizeF() * scale);
    f.setBold(bold);
    l->setFont(f);
    if (muted)
        l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}

QLabel* iconLabel(const QString& name, const QColor& color, int size, QWidget* parent)
{
    auto* l = new QLabel(parent);
    // The parent supplies the screen's pixel ratio, which keeps the icon sharp; without one, 1.0
    // is used.
    l->setPixmap(kitIconPixmap(name, color, size, parent ? parent->devicePixelRatioF() : 1.0));
    return l;
}

}  // namespace pel::dup
