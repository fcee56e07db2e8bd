// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every tab of the item inspector is built with: its labels, its
// scrolling column and the naming settings its names are made with.

#include "core/ui/SettingsPieces.h"
#include "naming/engine/NamingSettings.h"

#include <QFont>
#include <QLabel>
#include <QString>
#include <QVBoxLayout>

namespace pel {
class PreferencesAccess;
}

namespace pel::sortbay {

// A wrapping label in the kit's type, and one whose text can be selected.
QLabel* inspectorLabel(const QString& text, double points, TextTone tone = TextTone::Primary,
                       int weight = QFont::Normal);
QLabel* selectableLabel(const QString& text, double points, TextTone tone = TextTone::Primary);

// The naming settings the preferences hold; the defaults without them.
NamingSettings inspectorNamingSettings(const PreferencesAccess* preferences);

// A scrolling column of sections with 16-point margins.
QWidget* tabColumn(QVBoxLayout** columnOut);

}  // namespace pel::sortbay
