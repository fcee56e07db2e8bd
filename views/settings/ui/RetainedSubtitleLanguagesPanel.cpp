// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/settings/ui/RetainedSubtitleLanguagesPanel.h"

#include "core/ui/FlowLayout.h"
#include "core/ui/KitTheme.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/UiScaleScope.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace pel {

namespace {

// A toggle chip: accent-tinted with an accent border while selected.
class LanguageChip : public QAbstractButton {
public:
    // The chip is made checkable with its starting state here; the owner's set stays the source of
    // truth, and rebuild() makes new chips whenever that set changes.
    LanguageChip(const QString& text, bool selected, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(text);
    }
    // Measured with the demi-bold chipFont() whatever the state, plus 12 pixels of room left and
    // right and 6 above and below.
    QSize sizeHint() const override
    {
        const QFontMetrics fm(chipFont());
        return {fm.horizontalAdvance(text()) + 24, fm.height() + 12};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KitTheme& kit = KitTheme::current();
        const AppPalette& pal = kit.palette();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = toQColor(kit.kitAccent());
        QColor fill = accent;
        fill.setAlphaF(kit.isDark() ? 0.28 : 0.16);
        // A pen is drawn centred on its path, so the box is pulled in by half a pixel on each
        // side; otherwise half of the 1-pixel outline would fall outside the widget and be cut
        // off.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(isChecked() ? accent : toQColor(pal.borderColor()), isChecked() ? 1.5 : 1));
        p.setBrush(isChecked() ? fill : toQColor(pal.controlFillColor()));
        // A corner radius of half the height turns the box into a pill.
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        // The focus ring sits 2 pixels inside the outline. Its radius shrinks by the same 2
        // pixels, so both curves stay parallel.
        if (hasFocus()) {
            p.setPen(QPen(accent, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(2, 2, -2, -2), box.height() / 2 - 2, box.height() / 2 - 2);
        }
        // Only this copy of the font gets the lighter weight. An unselected text is thus drawn a
        // little narrower than the space sizeHint() asked for, and centring shares out the
        // difference.
        QFont f = chipFont();
        f.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
        p.setFont(f);
        p.setPen(toQColor(pal.primaryTextColor()));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    // Worked out afresh on each call from the widget's own font and the current scale, so
    // measuring and painting use the same size without a stored copy.
    QFont chipFont() const
    {
        QFont f = font();
        f.setPointSizeF(uiScaleOf(this).fontSize(10.5));
        f.setWeight(QFont::DemiBold);  // sized for the bold form, so a choice does not resize
        return f;
    }
};

}  // namespace

const QList<OfferedSubtitleLanguage>& offeredSubtitleLanguages()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The order here is the order of the chips on the panel.
    static const QList<OfferedSubtitleLanguage> languages = {
        {QStringLiteral("en"), QStringLiteral("English")},    {QStringLiteral("es"), QStringLiteral("Spanish")},
        {QStringLiteral("fr"), QStringLiteral("French")},     {QStringLiteral("de"), QStringLiteral("German")},
        {QStringLiteral("it"), QStringLiteral("Italian")},    {QStringLiteral("pt"), QStringLiteral("Portuguese")},
        {QStringLiteral("nl"), QStringLiteral("Dutch")},      {QStringLiteral("sv"), QStringLiteral("Swedish")},
        {QStringLiteral("no"), QStringLiteral("Norwegian")},  {QStringLiteral("da"), QStringLiteral("Danish")},
        {QStringLiteral("fi"), QStringLiteral("Finnish")},    {QStringLiteral("pl"), QStringLiteral("Polish")},
        {QStringLiteral("cs"), QStringLiteral("Czech")},      {QStringLiteral("hu"), QStringLiteral("Hungarian")},
        {QStringLiteral("ro"), QStringLiteral("Romanian")},   {QStringLiteral("el"), QStringLiteral("Greek")},
        {QStringLiteral("tr"), QStringLiteral("Turkish")},    {QStringLiteral("ru"), QStringLiteral("Russian")},
        {QStringLiteral("uk"), QStringLiteral("Ukrainian")},  {QStringLiteral("ar"), QStringLiteral("Arabic")},
        {QStringLiteral("he"), QStringLiteral("Hebrew")},     {QStringLiteral("hi"), QStringLiteral("Hindi")},
        {QStringLiteral("th"), QStringLiteral("Thai")},       {QStringLiteral("vi"), QStringLiteral("Vietnamese")},
        {QStringLiteral("id"), QStringLiteral("Indonesian")}, {QStringLiteral("ja"), QStringLiteral("Japanese")},
        {QStringLiteral("ko"), QStringLiteral("Korean")},     {QStringLiteral("zh"), QStringLiteral("Chinese")},
    };
    return languages;
}

QString retainedLanguagesSummary(int count)
{
    // An empty choice means that no language is filtered out, not that all are removed, so the
    // text has to say so plainly.
    if (count <= 0)
        return QStringLiteral("None selected - all languages are kept.");
    // A count of 1 gives "Keeping 1 language. Others are...", a count of 3 gives "Keeping 3
    // languages. Others are...".
    return QStringLiteral("Keeping ") + QString::number(count) + QStringLiteral(" language") +
           (count == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(
               ". Others are offered for removal when you scan below, or removed automatically if that "
               "switch is on.");
}

RetainedSubtitleLanguagesPanel::RetainedSubtitleLanguagesPanel(QSet<QString> retained, Change onChange, QWidget* parent)
    : QWidget(parent), m_retained(std::move(retained)), m_onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("retainedSubtitleLanguagesPanel"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("Retained subtitle languages:"), this);
    styleLabel(label, 12, TextTone::Primary, QFont::DemiBold);
    col->addWidget(label);
    m_summary = new QLabel(this);
    m_summary->setWordWrap(true);
    styleLabel(m_summary, 11, TextTone::Secondary);
    col->addWidget(m_summary);
    // The chips get a container with its own layout, so rebuild() can swap them without touching
    // the heading or the summary.
    m_chipArea = new QWidget(this);
    auto* flow = new FlowLayout(m_chipArea, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_chipArea);
    // The stretch takes up spare height; without it the rows above would spread apart in a tall
    // panel.
    col->addStretch(1);
    // Has to come last: rebuild() writes to m_summary and uses the layout of m_chipArea. It does
    // not call m_onChange.
    rebuild();
}

// Replaces the shown set without calling m_onChange, so an owner can call this from its change
// handler without starting a loop.
void RetainedSubtitleLanguagesPanel::setRetained(QSet<QString> retained)
{
    m_retained = std::move(retained);
    rebuild();
}

// Throws away all chips and makes them again from m_retained. Pointers taken earlier from chips()
// must not be used after this, because those buttons are already queued for deletion.
void RetainedSubtitleLanguagesPanel::rebuild()
{
    m_summary->setText(retainedLanguagesSummary(int(m_retained.size())));
    // The owner may set the new set from inside a chip's own click.
    for (QAbstractButton* chip : std::exchange(m_chips, {})) {
        // Deletion waits for the event loop, so the old chip is hidden and taken out of the layout
        // now; otherwise it would stay visible beside its replacement.
        chip->hide();
        m_chipArea->layout()->removeWidget(chip);
        // A direct delete could destroy the button while it is still emitting clicked().
        chip->deleteLater();
    }
    auto addChip = [this](const QString& code, const QString& label) {
        auto* chip = new LanguageChip(label, m_retained.contains(code), m_chipArea);
        // Shows the given set until the owner hands a new one.
        connect(chip, &QAbstractButton::clicked, chip, [chip] { chip->setChecked(!chip->isChecked()); });
        // Slots run in the order they were connected, so the chip has already been flipped back
        // when the owner hears of the click. The code is captured by value because the lambda
        // outlives the parameter.
        connect(chip, &QAbstractButton::clicked, this, [this, code] {
            // Works on a copy and leaves m_retained alone. With {en, fr} shown, a click on fr
            // hands over {en} and a click on de hands over {en, fr, de}; the panel changes once
            // the owner calls setRetained().
            QSet<QString> next = m_retained;
            if (next.contains(code))
                next.remove(code);
            else
                next.insert(code);
            if (m_onChange)
                m_onChange(next);
        });
        m_chipArea->layout()->addWidget(chip);
        m_chips.append(chip);
    };
    QSet<QString> offered;
    for (const OfferedSubtitleLanguage& l : offeredSubtitleLanguages()) {
        offered.insert(l.code);
        addChip(l.code, l.name + QStringLiteral(" (") + l.code + QLatin1Char(')'));
    }
    // Retained codes that are not on offer still get a chip, labelled with the bare code, so they
    // can be seen and switched off. Once removed from the set, such a chip is gone at the next
    // rebuild.
    QStringList extra;
    for (const QString& code : m_retained)
        if (!offered.contains(code))
            extra.append(code);
    // QSet has no fixed iteration order; sorting keeps these chips from changing places between
    // rebuilds.
    std::sort(extra.begin(), extra.end());
    for (const QString& code : extra)
        addChip(code, code);
}

}  // namespace pel
