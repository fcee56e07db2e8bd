// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/settings/ui/VestibraLook.h"

#include "core/ui/KitTheme.h"
#include "core/ui/UiScaleScope.h"

#include <QLabel>

namespace pel {

// The error colour of state texts and the delete buttons.
QColor vestibraErrorColor()
{
    return KitTheme::current().isDark() ? QColor(0xFC, 0xA5, 0xA5) : QColor(0x99, 0x1B, 0x1B);
}

QLabel* vestibraLabel(const QString& text, double points, TextTone tone, bool bold, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSizeF(points);
    f.setBold(bold);
    label->setFont(f);
    // The inputs beside these labels shrink with a small window or the user's
    // zoom; the labels follow the same scale so the page keeps its proportions.
    watchUiScale(label, [label, points](const UiScale& s) {
        QFont scaled = label->font();
        scaled.setPointSizeF(s.fontSize(points));
        label->setFont(scaled);
    });
    label->setWordWrap(true);
    label->setProperty("pelTone", int(tone));
    QPalette p = label->palette();
    const KitTheme& theme = KitTheme::current();
    QColor color = toQColor(theme.palette().primaryTextColor());
    if (tone == TextTone::Secondary)
        color = toQColor(theme.palette().secondaryTextColor());
    else if (tone == TextTone::Muted)
        color = toQColor(theme.palette().mutedTextColor());
    else if (tone == TextTone::Accent)
        color = toQColor(theme.kitAccent());
    else if (tone == TextTone::Error)
        color = vestibraErrorColor();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

}  // namespace pel
