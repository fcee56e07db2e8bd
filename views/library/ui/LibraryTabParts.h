// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small pieces the two library tabs share: the title, the view buttons, the
// muted hint and the list views themselves.

#include "views/library/ui/LibraryDelegates.h"

#include <QString>

class QLabel;
class QListView;
class QToolButton;
class QWidget;

namespace pel::views {

QLabel* tabTitle(const QString& text, QWidget* parent);
QLabel* mutedLabel(const QString& text, QWidget* parent);
QToolButton* viewModeButton(const QString& icon, const QString& toolTip, QWidget* parent);
void markActive(QToolButton* button, bool active);
// A list of painted rows; or a grid of painted cards of one size.
QListView* rowList(const QString& objectName, LibraryDelegate* delegate, QWidget* parent);
QListView* cardGrid(const QString& objectName, LibraryDelegate* delegate, QSize cell, QWidget* parent);

}  // namespace pel::views
