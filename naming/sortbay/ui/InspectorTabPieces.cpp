// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ui/InspectorTabPieces.h"

#include "core/settings/PreferencesAccess.h"

#include <QFrame>
#include <QScrollArea>
#include <QWidget>

namespace pel::sortbay {

// Builds the labels and the scrolling column the inspector's tabs are laid out with, and reads the
// naming settings. The widgets come back without a parent, so the caller must put them in a layout
// or window, which then owns them.
QLabel* inspectorLabel(const QString& text, double points, TextTone tone, int weight)
{
    auto* l = new QLabel(text);
    styleLabel(l, points, tone, weight);
    l->setWordWrap(true);
    return l;
}

QLabel* selectableLabel(const QString& text, double points, TextTone tone)
{
    QLabel* l = inspectorLabel(text, points, tone);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setWordWrap(true);
    return l;
}

NamingSettings inspectorNamingSettings(const PreferencesAccess* preferences)
{
    // Null preferences are allowed and give default-constructed settings, so a caller needs no
    // check of its own.
    return preferences ? NamingSettingsReader(*preferences).namingSettings() : NamingSettings();
}

// A scrolling column of sections with 16-point margins.
QWidget* tabColumn(QVBoxLayout** columnOut)
{
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // The sections wrap to the panel's width; they never scroll sideways.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(12, 16, 12, 16);
    col->setSpacing(16);
    // The area takes ownership of the inner widget, so the layout handed out is valid only as long
    // as the area lives.
    area->setWidget(inner);
    *columnOut = col;
    return area;
}

}  // namespace pel::sortbay
