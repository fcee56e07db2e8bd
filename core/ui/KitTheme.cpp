// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/KitTheme.h"

#include "core/theme/ThemeCatalog.h"
#include "core/ui/KitIcons.h"
#include "core/ui/UiScaleScope.h"

#include <QApplication>

namespace pel {

namespace kit_theme_detail {
// Turns an AppPalette and an accent swatch into the application's QPalette and style sheet, and
// keeps track of which theme is installed. The installed theme is held as a dynamic property of
// the application object, where current() finds it or puts a default one. New colours arrive
// through apply(), called directly, by install() or on each change of a followed ThemeState. It
// stores them, styles the application if this theme is the installed one, and then signals
// changed() so that widgets can redraw. Colours reach Qt through toQColor, and the style sheet
// through css on top of it.
QString css(const ColorF& c)
{
    const QColor q = toQColor(c);
    // Opaque colours are written as #rrggbb. Others keep their alpha as a number from 0 to 255, so
    // black at alpha 128 becomes rgba(0,0,0,128).
    if (q.alpha() == 255)
        return q.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(q.red()).arg(q.green()).arg(q.blue()).arg(q.alpha());
}
}  // namespace kit_theme_detail

// Unpacks one 32-bit value with alpha in the top byte, then red, green and blue: 0x80FF0000 gives
// red 255, green 0, blue 0 and alpha 128.
QColor toQColor(const ColorF& c)
{
    const std::uint32_t v = c.toArgb32();
    return QColor::fromRgb((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, (v >> 24) & 0xFF);
}

namespace kit_theme_detail {
constexpr const char* kInstalledProperty = "pelKitTheme";
constexpr const char* kFallbackName = "pelDefaultKitTheme";

// Null when there is no application object, when the property was never set, or when it has been
// cleared. The property holds a plain QObject pointer, which is why the destructor has to clear
// it.
KitTheme* installed()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app ? qobject_cast<KitTheme*>(app->property(kInstalledProperty).value<QObject*>()) : nullptr;
}
}  // namespace kit_theme_detail

// Starts with the dark palette and accent of a default ThemeChoice, so the getters give usable
// colours before the first apply(). The application is not touched until install().
KitTheme::KitTheme(QObject* parent) : QObject(parent)
{
    const ThemeChoice defaults;
    m_palette = buildAppPalette(defaults, Brightness::Dark);
    m_accent = effectiveAccentSwatch(defaults);
}

KitTheme::~KitTheme()
{
    // Only the installed theme clears the property; one that was replaced earlier must not
    // uninstall its successor. Without an application object installed() is null, so the line
    // below is not reached.
    if (kit_theme_detail::installed() == this)
        QCoreApplication::instance()->setProperty(kit_theme_detail::kInstalledProperty, QVariant());
}

void KitTheme::install()
{
    QCoreApplication* app = QCoreApplication::instance();
    Q_ASSERT(app);
    // The property must be set before apply(), which styles the application only if it finds this
    // theme installed.
    app->setProperty(kit_theme_detail::kInstalledProperty, QVariant::fromValue<QObject*>(this));
    apply(m_palette, m_accent, m_focusGlow);
}

// Needs an application object, since the default theme is found among its children and owned by
// it.
KitTheme& KitTheme::current()
{
    if (KitTheme* theme = kit_theme_detail::installed())
        return *theme;
    QCoreApplication* app = QCoreApplication::instance();
    // Looked up by name so that the default theme is made once. If another theme was installed
    // meanwhile and then destroyed, the same default object is installed again.
    auto* fallback = app->findChild<KitTheme*>(kit_theme_detail::kFallbackName, Qt::FindDirectChildrenOnly);
    if (!fallback) {
        fallback = new KitTheme(app);
        fallback->setObjectName(kit_theme_detail::kFallbackName);
    }
    fallback->install();
    return *fallback;
}

ColorF KitTheme::kitAccent() const
{
    return isDark() ? m_accent[AccentSwatch::Lighter] : m_accent[AccentSwatch::Dark];
}

// A theme that is not installed takes the same path but leaves the application's palette and style
// sheet alone; it still stores the values and signals changed().
void KitTheme::apply(const AppPalette& palette, const AccentSwatch& accent, double focusGlowFactor)
{
    m_palette = palette;
    m_accent = accent;
    m_focusGlow = palette.isDark() ? focusGlowFactor : 0.0;
    // The cache keys contain the colour, so old entries would never be drawn by mistake, but they
    // would fill the cache with colours no longer asked for.
    clearKitIconCache();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // The cast gives null for an application object without widgets, which has no style sheet to
    // set.
    if (app && kit_theme_detail::installed() == this) {
        app->setPalette(qPalette(m_palette, kitAccent()));
        app->setStyleSheet(styleSheet(m_palette, kitAccent()));
        reapplyUiScaleWatchers();
    }
    // Comes last, so that a listener reading current() or the application's palette sees the new
    // values.
    emit changed();
}

void KitTheme::follow(ThemeState* state)
{
    // The lambda reads the state each time it runs. With this theme as the connection's context,
    // the link ends when either object is destroyed. The state must not be null, as it is also
    // read at once to take over its present colours.
    auto reapply = [this, state] { apply(state->currentAppPalette(), state->effectiveAccentSwatch(), m_focusGlow); };
    connect(state, &ThemeState::changed, this, reapply);
    reapply();
}

QPalette KitTheme::qPalette(const AppPalette& p, const ColorF& accent)
{
    QPalette q;
    // Without a colour group, setColor sets the role for the active, inactive and disabled groups
    // alike.
    auto set = [&q](QPalette::ColorRole role, const ColorF& c) { q.setColor(role, toQColor(c)); };
    set(QPalette::Window, p.panelBackgroundColor());
    set(QPalette::WindowText, p.primaryTextColor());
    set(QPalette::Base, p.controlFillColor());
    set(QPalette::AlternateBase, p.subtleFillColor());
    set(QPalette::Text, p.primaryTextColor());
    set(QPalette::Button, p.controlFillColor());
    set(QPalette::ButtonText, p.primaryTextColor());
    set(QPalette::BrightText, p.primaryTextColor());
    set(QPalette::ToolTipBase, p.cardBackgroundColor());
    set(QPalette::ToolTipText, p.primaryTextColor());
    set(QPalette::PlaceholderText, p.mutedTextColor());
    set(QPalette::Highlight, accent);
    set(QPalette::HighlightedText, contrastingTextColor(accent));
    set(QPalette::Link, accent);
    set(QPalette::LinkVisited, accent);
    set(QPalette::Light, p.hoverFillColor());
    set(QPalette::Midlight, p.subtleFillColor());
    set(QPalette::Mid, p.borderColor());
    set(QPalette::Dark, p.strongBorderColor());
    set(QPalette::Shadow, p.shadowColor());
    // Must follow the calls above, which would otherwise overwrite the muted text of disabled
    // controls with the normal text colour.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        q.setColor(QPalette::Disabled, role, toQColor(p.mutedTextColor()));
    return q;
}

// The sheet is a template whose %names are swapped for colours at the end. Rules with pelKind or
// pelSelected match widgets by their dynamic properties. The indicator images come in a light and
// a dark variant, chosen by luminance: a control fill above 0.5 takes the dark arrow.
QString KitTheme::styleSheet(const AppPalette& p, const ColorF& accent)
{
    using kit_theme_detail::css;
    const ColorF onAccent = contrastingTextColor(accent);
    // Hovering moves the accent away from the background: lighter by 0.04 in dark mode, darker by
    // 0.04 in light mode.
    const ColorF accentHover = shiftLightness(accent, p.isDark() ? 0.04 : -0.04);
    QString s = QStringLiteral(R"(
QToolTip { background: %card; color: %text; border: 1px solid %border; padding: 4px; }
QPushButton { background: %control; color: %text; border: 1px solid %border; border-radius: 4px; padding: 5px 12px; }
QPushButton:hover { background: %hover; }
QPushButton:pressed { background: %subtle; color: %secondary; }
QPushButton:disabled { color: %muted; }
QPushButton:focus { border: 1px solid %accent; }
QPushButton[pelKind="accent"] { background: %accent; color: %onaccent; border: 1px solid %accent; }
QPushButton[pelKind="accent"]:hover { background: %accenthover; border-color: %accenthover; }
QPushButton[pelKind="accent"]:disabled { background: %subtle; color: %muted; border-color: %border; }
QPushButton[pelKind="segment"] { padding: 4px 10px; }
QPushButton[pelKind="segment"][pelSelected="true"] { background: %accent; color: #FFFFFF; border: 1px solid %accent; }
QToolButton[pelKind="icon"] { background: transparent; border: none; border-radius: 4px; padding: 2px; }
QToolButton[pelKind="icon"]:hover { background: %hover; }
QToolButton[pelKind="icon"]:pressed { background: %subtle; }
QLineEdit { background: %control; color: %text; border: 1px solid %border; border-bottom: 2px solid %strong; border-radius: 4px; padding: 4px 8px; selection-background-color: %accent; selection-color: %onaccent; }
QLineEdit:hover { background: %hover; }
QLineEdit:focus { border-bottom: 2px solid %accent; }
QLineEdit:disabled { color: %muted; }
QComboBox { background: %control; color: %text; border: 1px solid %border; border-radius: 4px; padding: 4px 8px; }
QComboBox:hover { background: %hover; }
QComboBox:focus { border: 1px solid %accent; }
QComboBox::drop-down { border: none; width: 22px; }
QComboBox::down-arrow { image: url(:/pel/indicators/arrow-%controlink.svg); width: 12px; height: 12px; }
QComboBox QAbstractItemView { background: %card; color: %text; border: 1px solid %border; selection-background-color: %hover; selection-color: %text; outline: none; }
QDialog { background: %panel; }
QRadioButton::indicator { width: 14px; height: 14px; border: 1px solid %secondary; border-radius: 8px; background: %control; }
QRadioButton::indicator:hover, QCheckBox::indicator:hover { border-color: %accent; }
QRadioButton::indicator:checked { border-color: %accent; background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0 %accent, stop:0.5 %accent, stop:0.6 %control, stop:1 %control); }
QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid %secondary; border-radius: 3px; background: %control; }
QCheckBox::indicator:checked { border-color: %accent; background: %accent; image: url(:/pel/indicators/tick-%ink.svg); }
QCheckBox::indicator:indeterminate { border-color: %accent; background: %accent; image: url(:/pel/indicators/dash-%ink.svg); }
QRadioButton::indicator:disabled, QCheckBox::indicator:disabled { border-color: %border; background: %subtle; }
QFrame[pelKind="divider"] { background: %border; border: none; }
)");
    // A drop-down box's arrow takes the ink that reads on a control, so the
    // box does not pass for a text field.
    s.replace(QLatin1String("%controlink"),
              p.controlFillColor().relativeLuminance() > 0.5 ? QLatin1String("dark") : QLatin1String("light"));
    // The mark inside a ticked box takes the ink that reads on the accent.
    s.replace(QLatin1String("%ink"),
              onAccent.relativeLuminance() > 0.5 ? QLatin1String("light") : QLatin1String("dark"));
    // Order matters where one name begins another: with "%accent" first, "%accenthover" would end
    // up as a colour followed by "hover". For the same reason "%controlink" is replaced above,
    // before "%control". A new name that extends an existing one has to stand before it. The
    // values from css contain no percent sign, so replaced text is not replaced again.
    const std::pair<const char*, ColorF> roles[] = {
        {"%accenthover", accentHover},        {"%onaccent", onAccent},         {"%accent", accent},
        {"%card", p.cardBackgroundColor()},   {"%text", p.primaryTextColor()}, {"%secondary", p.secondaryTextColor()},
        {"%muted", p.mutedTextColor()},       {"%border", p.borderColor()},    {"%strong", p.strongBorderColor()},
        {"%control", p.controlFillColor()},   {"%hover", p.hoverFillColor()},  {"%subtle", p.subtleFillColor()},
        {"%panel", p.panelBackgroundColor()},
    };
    for (const auto& [key, colour] : roles)
        s.replace(QLatin1String(key), css(colour));
    return s;
}

// The spec's start and end are fractions of the box: startX 0.5 in a box with left 10 and width
// 200 gives x = 10 + 0.5 * 200 = 110.
QLinearGradient KitTheme::toQGradient(const LinearGradientSpec& spec, const QRectF& box)
{
    QLinearGradient g(box.left() + spec.startX * box.width(), box.top() + spec.startY * box.height(),
                      box.left() + spec.endX * box.width(), box.top() + spec.endY * box.height());
    for (const GradientStop& stop : spec.stops)
        g.setColorAt(stop.position, toQColor(stop.color));
    // Beyond its start and end points the gradient goes on in the colour of the nearest end.
    g.setSpread(QGradient::PadSpread);
    return g;
}

}  // namespace pel
