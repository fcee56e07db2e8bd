// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Duplicates page's look, shared by its sections: whether the page is
// dark, the colour of each kind of group, and its labels.

#include "core/types/LibraryEnums.h"
#include "jobs/duplicates/DuplicateEnums.h"

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace pel::dup {

bool isDark(const QWidget* w);
QColor kindColor(DuplicateGroupType t, bool dark);
// A label at `scale` times the font size, bold or muted when asked.
QLabel* text(const QString& t, QWidget* parent, double scale = 1.0, bool bold = false, bool muted = false);
// A kit icon in `color`, `size` pixels square.
QLabel* iconLabel(const QString& name, const QColor& color, int size, QWidget* parent);

}  // namespace pel::dup
