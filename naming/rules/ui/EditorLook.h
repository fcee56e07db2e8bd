// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small shared pieces of the rule editors and tools: the two fixed check
// colours, theme colours as QColor, monospaced fonts.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

namespace pel {

QColor successGreen();
QColor errorRed();
QColor themeAccent();
QColor themeMuted();
QColor themePrimaryText();
QColor themePanel();
QColor themeCard();
QColor themeControlFill();
QColor themeBorder();
QColor themeWarningInk();
QString cssColor(const QColor& c);
QFont monoFont(double points = 10);
// A kit icon drawn once per name, colour and size (cards repeat the same few).
QPixmap cachedIconPixmap(const QString& name, const QColor& color, int size);
// A label of the given size and colour.
QLabel* makeLabel(const QString& text, double points, const QColor& color = {}, int weight = -1,
                  QWidget* parent = nullptr);

}  // namespace pel
