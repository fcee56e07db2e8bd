// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>

class QPainter;

namespace pel {

class AppPalette;

// The tick box of a painted list row: a rounded square in the strong border
// colour, filled with the accent and ticked when checked.
void paintRowCheckBox(QPainter* painter, const QRect& rect, bool checked, const AppPalette& palette);

}  // namespace pel
