// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/roots/ui/VestibraLook.h"

#include "core/ui/KitTheme.h"
#include "core/ui/UiScaleScope.h"

#include <QFont>
#include <QLabel>
#include <QList>
#include <QMargins>

#include <utility>

namespace pel {

// The error colour of state texts and the delete buttons.
QColor vestibraErrorColor()
{
    return KitTheme::current().isDark() ? QColor(0xFC, 0xA5, 0xA5) : QColor(0x99, 0x1B, 0x1B);
}

namespace {

// A page's layout asks a wrapped label its height for a few widths many
// times over, and QLabel lays its text out again for each answer: the answers
// are kept until the text or anything else that shapes it changes.
class VestibraTextLabel final : public QLabel {
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override
    {
        const Shape now{text(), font(), wordWrap(), margin(), indent(), contentsMargins()};
        if (!(m_shape == now)) {
            m_shape = now;
            m_known.clear();
        }
        for (const auto& [w, h] : m_known)
            if (w == width)
                return h;
        const int height = QLabel::heightForWidth(width);
        if (m_known.size() >= kKept)
            m_known.removeFirst();
        m_known.append({width, height});
        return height;
    }

private:
    static constexpr qsizetype kKept = 6;
    struct Shape {
        QString text;
        QFont font;
        bool wrap = false;
        int margin = 0;
        int indent = 0;
        QMargins contents;
        bool operator==(const Shape& o) const
        {
            return wrap == o.wrap && margin == o.margin && indent == o.indent && contents == o.contents &&
                   text == o.text && font == o.font;
        }
    };
    mutable Shape m_shape;
    mutable QList<std::pair<int, int>> m_known;  // width, height
};

}  // namespace

QLabel* vestibraLabel(const QString& text, double points, TextTone tone, bool bold, QWidget* parent)
{
    auto* label = new VestibraTextLabel(text, parent);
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
