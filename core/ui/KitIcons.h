// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace pel {

// The kit's SVG icons (core/ui/icons), drawn in one colour. Names: add, check,
// chevron-down, chevron-left, chevron-right, copy, dismiss, error, eye, folder, home, info, menu,
// plug, refresh, search, settings, shield, success, trash, warning.
QStringList kitIconNames();
// Empty when the name is unknown.
QByteArray kitIconSvg(const QString& name);
// Rendered once per name, colour, size and ratio, then shared (interface thread only).
QPixmap kitIconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
QIcon kitIcon(const QString& name, const QColor& color, int size = 16);
// Drops the rendered icons; the theme does it on every change, as the colours change with it.
void clearKitIconCache();
// Pixmaps and icons held, for tests.
int kitIconCacheSize();

}  // namespace pel
