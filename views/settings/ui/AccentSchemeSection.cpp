// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/settings/ui/AccentSchemeSection.h"

#include "core/theme/ThemeState.h"
#include "core/ui/KitTheme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pel {

namespace accent_section_detail {

// Seven small squares, darkest to lightest.
class SwatchStrip : public QWidget {
public:
    SwatchStrip(const AccentSwatch& swatch, QWidget* parent) : QWidget(parent), m_swatch(swatch)
    {
        // Each square takes a step of 14 pixels, 12 painted and 2 of gap, so seven need 98. The
        // last square covers x 84 to 95.
        setFixedSize(7 * 14, 12);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Disabling m_choices in sync also disables this child, and Qt repaints a widget when its
        // enabled state changes, so the strip fades without a call of its own.
        if (!isEnabled())
            p.setOpacity(0.45);
        for (int i = 0; i < 7; ++i)
            p.fillRect(i * 14, 0, 12, 12, toQColor(m_swatch.shades[i]));
    }

private:
    AccentSwatch m_swatch;
};

}  // namespace accent_section_detail

// Builds one row per scheme, then the note, and leaves all state to sync. `state` is used without
// a null check and is not owned, so it must outlive the section.
AccentSchemeSection::AccentSchemeSection(ThemeState* state, Chooser choose, QWidget* parent)
    : QWidget(parent), m_state(state), m_choose(std::move(choose))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_choices = new QWidget(this);
    auto* list = new QVBoxLayout(m_choices);
    list->setContentsMargins(0, 0, 0, 0);
    // Each radio button has its own row widget as parent, and Qt's automatic exclusivity covers
    // only siblings. This group is what limits the choice to one across the rows.
    m_group = new QButtonGroup(this);
    for (const AccentScheme& scheme : accentSchemes()) {
        auto* row = new QWidget(m_choices);
        row->setObjectName(scheme.id);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* radio = new QRadioButton(scheme.label, row);
        radio->setProperty("pelScheme", scheme.id);
        m_group->addButton(radio);
        h->addWidget(radio);
        h->addWidget(new accent_section_detail::SwatchStrip(scheme.swatch, row));
        h->addStretch(1);
        list->addWidget(row);
        // `clicked` comes from user action, not from setChecked, so sync can move the selection
        // without calling m_choose again. The id is captured by value and does not depend on the
        // loop's reference.
        connect(radio, &QRadioButton::clicked, this, [this, id = scheme.id] {
            if (m_choose)
                m_choose(id);
        });
    }
    column->addWidget(m_choices);
    // This spacer must stay the second item of the column, because sync finds it by index 1.
    column->addSpacing(6);
    m_note = new QLabel(QString::fromUtf8(kAccentSchemeLockedNote), this);
    m_note->setWordWrap(true);
    QFont f = m_note->font();
    f.setPointSizeF(11);
    m_note->setFont(f);
    column->addWidget(m_note);
    connect(m_state, &ThemeState::changed, this, &AccentSchemeSection::sync);
    connect(&KitTheme::current(), &KitTheme::changed, this, &AccentSchemeSection::sync);
    // Runs last because it needs the buttons, the spacer and the note to exist.
    sync();
}

QStringList AccentSchemeSection::schemeIds() const
{
    QStringList ids;
    for (QAbstractButton* b : m_group->buttons())
        ids << b->property("pelScheme").toString();
    return ids;
}

QString AccentSchemeSection::checkedId() const
{
    QAbstractButton* b = m_group->checkedButton();
    return b ? b->property("pelScheme").toString() : QString();
}

// Returns the radio button itself, not the row that carries the id as its object name; null for an
// unknown id.
QWidget* AccentSchemeSection::optionFor(const QString& id) const
{
    for (QAbstractButton* b : m_group->buttons())
        if (b->property("pelScheme").toString() == id)
            return b;
    return nullptr;
}

void AccentSchemeSection::sync()
{
    const ThemeChoice& c = m_state->choice();
    const bool enabled = accentSchemeChoiceEnabled(c.colorPaletteId);
    m_choices->setEnabled(enabled);
    m_note->setVisible(!enabled);
    // The gap before the note belongs to it.
    if (auto* gap = layout()->itemAt(1)->spacerItem())
        gap->changeSize(0, enabled ? 0 : 6, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Qt layouts cache their size data, so a spacer resized after being added takes effect only
    // once the layout is invalidated.
    layout()->invalidate();
    QPalette pal = m_note->palette();
    pal.setColor(QPalette::WindowText, toQColor(KitTheme::current().palette().secondaryTextColor()));
    m_note->setPalette(pal);
    // Checking the match unchecks the previous button through the exclusive group. Qt ignores
    // setChecked(false) on the group's checked button, so an id that matches no scheme leaves the
    // old selection standing.
    for (QAbstractButton* b : m_group->buttons())
        b->setChecked(b->property("pelScheme").toString() == c.accentSchemeId);
}

}  // namespace pel
