// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Vestibra settings page's look, shared by its sections and the kind
// dialog of a new library root: the error colour of its state texts and delete
// buttons, and its labels.

#include "core/ui/SettingsPieces.h"

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace pel {

QColor vestibraErrorColor();
// A wrapping label of `points` in `tone` that follows the window's scale.
QLabel* vestibraLabel(const QString& text, double points, TextTone tone, bool bold = false, QWidget* parent = nullptr);

}  // namespace pel
