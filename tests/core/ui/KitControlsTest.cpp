// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/theme/ThemeCatalog.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ChoiceChipRow.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NavigationPane.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"
#include "core/ui/UiScaleScope.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace pel {
namespace {

TEST(KitIcons, EveryIconRendersInItsColour)
{
    const QStringList names = kitIconNames();
    EXPECT_GE(names.size(), 17);
    for (const char* needed : {"dismiss", "copy", "info", "success", "warning", "error"})
        EXPECT_TRUE(names.contains(QLatin1String(needed))) << needed;
    for (const QString& name : names) {
        const QImage img = kitIconPixmap(name, QColor(255, 0, 0), 32).toImage();
        int red = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.alpha() > 200) {
                    ++red;
                    EXPECT_GT(c.red(), 200) << name.toStdString();
                    EXPECT_LT(c.green(), 40) << name.toStdString();
                }
            }
        EXPECT_GT(red, 20) << name.toStdString();
    }
    EXPECT_TRUE(kitIconSvg(QStringLiteral("no-such-icon")).isEmpty());
}

// Rendered once per name, colour, size and ratio; a theme change drops them,
// and a caller painting on its copy never changes the next one handed out.
TEST(KitIcons, RenderedIconsAreSharedUntilTheThemeChanges)
{
    KitTheme::current().apply(buildAppPalette({}, Brightness::Light), effectiveAccentSwatch({}));
    EXPECT_EQ(kitIconCacheSize(), 0);
    const QPixmap first = kitIconPixmap(QStringLiteral("trash"), QColor(255, 0, 0), 16, 2.0);
    EXPECT_EQ(first.cacheKey(), kitIconPixmap(QStringLiteral("trash"), QColor(255, 0, 0), 16, 2.0).cacheKey());
    for (const QPixmap& other : {kitIconPixmap(QStringLiteral("trash"), QColor(0, 0, 255), 16, 2.0),
                                 kitIconPixmap(QStringLiteral("trash"), QColor(255, 0, 0, 128), 16, 2.0),
                                 kitIconPixmap(QStringLiteral("trash"), QColor(255, 0, 0), 20, 2.0),
                                 kitIconPixmap(QStringLiteral("trash"), QColor(255, 0, 0), 16, 1.0),
                                 kitIconPixmap(QStringLiteral("copy"), QColor(255, 0, 0), 16, 2.0)})
        EXPECT_NE(other.cacheKey(), first.cacheKey());
    EXPECT_EQ(first.devicePixelRatio(), 2.0);
    EXPECT_EQ(first.size(), QSize(32, 32));

    QPixmap mine = kitIconPixmap(QStringLiteral("copy"), QColor(255, 0, 0), 16);
    mine.fill(Qt::green);
    EXPECT_NE(kitIconPixmap(QStringLiteral("copy"), QColor(255, 0, 0), 16).toImage().pixelColor(0, 0),
              QColor(Qt::green));

    const QIcon icon = kitIcon(QStringLiteral("trash"), QColor(255, 0, 0), 16);
    EXPECT_EQ(icon.cacheKey(), kitIcon(QStringLiteral("trash"), QColor(255, 0, 0), 16).cacheKey());
    EXPECT_GT(kitIconCacheSize(), 0);
    KitTheme::current().apply(buildAppPalette({}, Brightness::Dark), effectiveAccentSwatch({}));
    EXPECT_EQ(kitIconCacheSize(), 0);
    EXPECT_NE(icon.cacheKey(), kitIcon(QStringLiteral("trash"), QColor(255, 0, 0), 16).cacheKey());
}

TEST(KitThemeApply, SetsPaletteAndStyleSheetFromRoles)
{
    const AppPalette light = buildAppPalette({}, Brightness::Light);
    KitTheme::current().apply(light, effectiveAccentSwatch({}));
    EXPECT_EQ(qApp->palette().color(QPalette::Window), toQColor(light.panelBackgroundColor()));
    EXPECT_EQ(qApp->palette().color(QPalette::Highlight).name().toUpper(), QStringLiteral("#0066B4"));
    EXPECT_TRUE(qApp->styleSheet().contains(toQColor(light.borderColor()).name()));
    EXPECT_FALSE(qApp->styleSheet().contains(QLatin1Char('%')));
    KitTheme::current().apply(buildAppPalette({}, Brightness::Dark), effectiveAccentSwatch({}), 2.0);
    EXPECT_EQ(KitTheme::current().focusGlowFactor(), 2.0);
    EXPECT_EQ(KitTheme::current().kitAccent().toHex(), QStringLiteral("#4CA0E0"));
}

// A label sized by the kit keeps its size and weight through theme changes,
// shown or not, in a scaled scope or not.
TEST(KitThemeApply, StyledLabelsKeepTheirSizeThroughAThemeChange)
{
    KitTheme::current().apply(buildAppPalette({}, Brightness::Dark), effectiveAccentSwatch({}));
    QWidget window;
    auto* col = new QVBoxLayout(&window);
    auto* heading = new QLabel(QStringLiteral("Heading"));
    styleLabel(heading, 15, TextTone::Primary, QFont::Bold);
    auto* small = new QLabel(QStringLiteral("Small"));
    styleLabel(small, 8.25, TextTone::Secondary);
    col->addWidget(heading);
    col->addWidget(small);
    // Sized for a small window first, then again for the larger one it becomes.
    window.resize(400, 300);
    window.show();
    QCoreApplication::processEvents();
    const double firstPoints = heading->font().pointSizeF();
    window.resize(1400, 900);
    QCoreApplication::processEvents();
    QTRY_VERIFY_WITH_TIMEOUT(heading->font().pointSizeF() > firstPoints, 2000);
    const double headingPoints = heading->font().pointSizeF();
    const double smallPoints = small->font().pointSizeF();
    ASSERT_GT(headingPoints, smallPoints);
    for (const Brightness b : {Brightness::Light, Brightness::Dark, Brightness::Light}) {
        KitTheme::current().apply(buildAppPalette({}, b), effectiveAccentSwatch({}));
        QCoreApplication::processEvents();
        EXPECT_DOUBLE_EQ(heading->font().pointSizeF(), headingPoints);
        EXPECT_EQ(heading->font().weight(), QFont::Bold);
        EXPECT_DOUBLE_EQ(small->font().pointSizeF(), smallPoints);
    }
    KitTheme::current().apply(buildAppPalette({}, Brightness::Dark), effectiveAccentSwatch({}));
}

// The ring of a radio button and the box of a check box, ticked or not, stand
// out from the panel they sit on in both themes (3:1, as for any control's edge).
TEST(KitThemeApply, ChoiceIndicatorsStandOutFromThePanel)
{
    const auto contrast = [](const QColor& a, const QColor& b) {
        const double x = ColorF::fromRgb8(a.red(), a.green(), a.blue()).relativeLuminance();
        const double y = ColorF::fromRgb8(b.red(), b.green(), b.blue()).relativeLuminance();
        return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
    };
    for (const Brightness b : {Brightness::Dark, Brightness::Light}) {
        const AppPalette palette = buildAppPalette({}, b);
        KitTheme::current().apply(palette, effectiveAccentSwatch({}));
        for (const bool ticked : {false, true}) {
            QWidget panel;
            auto* col = new QVBoxLayout(&panel);
            auto* radio = new QRadioButton(QStringLiteral("Movies"));
            auto* check = new QCheckBox(QStringLiteral("Keep"));
            radio->setChecked(ticked);
            check->setChecked(ticked);
            col->addWidget(radio);
            col->addWidget(check);
            panel.resize(200, 80);
            panel.show();
            QCoreApplication::processEvents();
            for (QAbstractButton* button :
                 {static_cast<QAbstractButton*>(radio), static_cast<QAbstractButton*>(check)}) {
                const QImage shot = button->grab().toImage();
                const QColor background = toQColor(palette.panelBackgroundColor());
                // The indicator sits at the start of the button, before its text.
                double best = 1.0;
                for (int y = 0; y < shot.height(); ++y)
                    for (int x = 0; x < std::min(shot.width(), 20); ++x)
                        best = std::max(best, contrast(shot.pixelColor(x, y), background));
                EXPECT_GE(best, 3.0) << "theme " << int(b) << " ticked " << ticked << ' '
                                     << button->metaObject()->className();
            }
            // A ticked box shows its mark on the accent fill.
            const QImage box = check->grab().toImage();
            const QColor accent = toQColor(KitTheme::current().kitAccent());
            QRect filled;  // the accent box, found by its colour
            for (int y = 0; y < box.height(); ++y)
                for (int x = 0; x < std::min(box.width(), 20); ++x)
                    if (box.pixelColor(x, y) == accent)
                        filled |= QRect(x, y, 1, 1);
            double mark = 1.0;
            for (int y = filled.top() + 2; y < filled.bottom() - 1; ++y)
                for (int x = filled.left() + 2; x < filled.right() - 1; ++x)
                    mark = std::max(mark, contrast(box.pixelColor(x, y), accent));
            if (ticked) {
                EXPECT_GE(mark, 3.0) << "theme " << int(b);
            }
        }
    }
    KitTheme::current().apply(buildAppPalette({}, Brightness::Dark), effectiveAccentSwatch({}));
}

// A drop-down box shows its arrow, in both themes, so it does not pass for a
// text field: the end of the box holds a mark that stands out from its fill.
TEST(KitThemeApply, DropDownBoxesShowTheirArrow)
{
    const auto contrast = [](const QColor& a, const QColor& b) {
        const double x = ColorF::fromRgb8(a.red(), a.green(), a.blue()).relativeLuminance();
        const double y = ColorF::fromRgb8(b.red(), b.green(), b.blue()).relativeLuminance();
        return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
    };
    for (const Brightness b : {Brightness::Dark, Brightness::Light}) {
        const AppPalette palette = buildAppPalette({}, b);
        KitTheme::current().apply(palette, effectiveAccentSwatch({}));
        QWidget panel;
        auto* col = new QVBoxLayout(&panel);
        auto* box = new ComboBox;
        box->addItems({QStringLiteral("1"), QStringLiteral("2")});
        box->setFixedWidth(80);
        col->addWidget(box);
        panel.resize(120, 60);
        panel.show();
        QCoreApplication::processEvents();
        const QImage shot = box->grab().toImage();
        const QColor fill = toQColor(palette.controlFillColor());
        double best = 1.0;
        // The arrow's column, clear of the box's border.
        for (int y = 3; y < shot.height() - 3; ++y)
            for (int x = shot.width() - 20; x < shot.width() - 4; ++x)
                best = std::max(best, contrast(shot.pixelColor(x, y), fill));
        EXPECT_GE(best, 3.0) << "theme " << int(b);
    }
    KitTheme::current().apply(buildAppPalette({}, Brightness::Dark), effectiveAccentSwatch({}));
}

TEST(KitThemeInstall, TheInstalledThemeStylesTheApplicationUntilItGoes)
{
    const AppPalette light = buildAppPalette({}, Brightness::Light);
    const AppPalette dark = buildAppPalette({}, Brightness::Dark);
    KitTheme::current().apply(dark, effectiveAccentSwatch({}));
    {
        KitTheme mine;
        mine.apply(light, effectiveAccentSwatch({}));
        EXPECT_NE(&KitTheme::current(), &mine);
        EXPECT_EQ(qApp->palette().color(QPalette::Window), toQColor(dark.panelBackgroundColor()))
            << "a theme not installed leaves the application alone";
        QSignalSpy changed(&mine, &KitTheme::changed);
        mine.install();
        EXPECT_EQ(&KitTheme::current(), &mine);
        EXPECT_EQ(qApp->palette().color(QPalette::Window), toQColor(light.panelBackgroundColor()));
        EXPECT_EQ(changed.count(), 1);
    }
    // Gone: the application's default one answers again, never the dead one.
    KitTheme& fallback = KitTheme::current();
    EXPECT_EQ(fallback.parent(), qApp);
    EXPECT_EQ(&KitTheme::current(), &fallback);
    EXPECT_EQ(qApp->palette().color(QPalette::Window), toQColor(dark.panelBackgroundColor()));
}

// The clear button comes in a later turn, not in the one that made the box
// (the first in a process loads the image plugins meanwhile); a box gone
// before then leaves nothing behind to run.
TEST(TextBoxClearButton, ComesInALaterTurnAndNotForABoxAlreadyGone)
{
    TextBox box;
    enableClearButton(&box);
    auto* gone = new TextBox;
    enableClearButton(gone);
    delete gone;
    QTRY_VERIFY_WITH_TIMEOUT(box.isClearButtonEnabled(), 5000);
    // Once the plugins are loaded, a box gets its button at once.
    TextBox later;
    enableClearButton(&later);
    EXPECT_TRUE(later.isClearButtonEnabled());
}

TEST(ToggleSwitchClicks, TogglesOnClickAndSpace)
{
    ToggleSwitch t(QStringLiteral("Show feature tips"));
    t.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t));
    QSignalSpy toggled(&t, &QAbstractButton::toggled);
    QTest::mouseClick(&t, Qt::LeftButton, {}, t.trackRect().center());
    EXPECT_TRUE(t.isChecked());
    QTest::keyClick(&t, Qt::Key_Space);
    EXPECT_FALSE(t.isChecked());
    EXPECT_EQ(toggled.count(), 2);
    t.setEnabled(false);
    QTest::mouseClick(&t, Qt::LeftButton, {}, t.trackRect().center());
    EXPECT_FALSE(t.isChecked());
}

TEST(ContentDialogButtons, EachButtonEndsWithItsResult)
{
    struct Case {
        int which;  // 0 primary, 1 secondary, 2 close
        ContentDialog::Result expected;
    };
    for (const Case c : {Case{0, ContentDialog::Result::Primary}, Case{1, ContentDialog::Result::Secondary},
                         Case{2, ContentDialog::Result::None}}) {
        ScopedDialog<ContentDialog> d(new ContentDialog(QStringLiteral("Delete for good?")));
        d->setContentText(QStringLiteral("3 files will be removed."));
        d->setPrimaryButtonText(QStringLiteral("Delete"));
        d->setSecondaryButtonText(QStringLiteral("Move to trash"));
        d->setCloseButtonText(QStringLiteral("Cancel"));
        KitButton* target = c.which == 0 ? d->primaryButton() : c.which == 1 ? d->secondaryButton() : d->closeButton();
        QCoro::Task<ContentDialog::Result> asked = askAwaited(d.get());
        QTRY_VERIFY(target->isVisible());
        QTest::mouseClick(target, Qt::LeftButton);
        EXPECT_EQ(test::await(std::move(asked)), c.expected);
    }
}

TEST(ContentDialogButtons, EmptyTextsHideButtonsAndPrimaryIsAccent)
{
    ContentDialog d(QStringLiteral("Note"));
    d.setCloseButtonText(QStringLiteral("OK"));
    EXPECT_TRUE(d.primaryButton()->isHidden());
    EXPECT_TRUE(d.secondaryButton()->isHidden());
    EXPECT_EQ(d.primaryButton()->kind(), KitButton::Kind::Accent);
    d.setPrimaryButtonText(QStringLiteral("Go"));
    EXPECT_FALSE(d.primaryButton()->isHidden());
}

// A long text once opened in a narrow column of many lines, under a heading
// that repeated the window's title.
TEST(ContentDialogLayout, ALongTextReadsInFewLinesUnderItsHeadingOnly)
{
    const QString text = QStringLiteral(
        "Your current database file will be kept next to the new one with a .bak ending — nothing is deleted. The "
        "app will start with an empty library. If you exported a backup earlier, you can restore it afterwards from "
        "Settings.");
    for (const QSize window : {QSize(1280, 720), QSize(800, 500)}) {
        QWidget owner;
        owner.resize(window);
        ContentDialog dialog(QStringLiteral("Start fresh?"), &owner);
        dialog.setContentText(text);
        dialog.setPrimaryButtonText(QStringLiteral("Start fresh"));
        dialog.setCloseButtonText(QStringLiteral("Cancel"));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.title(), QStringLiteral("Start fresh?"));
        EXPECT_NE(dialog.windowTitle(), dialog.title());
        auto* label = qobject_cast<QLabel*>(dialog.content());
        ASSERT_NE(label, nullptr);
        EXPECT_LE(label->heightForWidth(label->width()) / label->fontMetrics().lineSpacing(), 4) << window.width();
        EXPECT_LE(dialog.width(), window.width()) << window.width();
        dialog.close();
    }
    // A short text keeps the base width.
    ContentDialog small(QStringLiteral("Remove?"));
    small.setContentText(QStringLiteral("Remove it?"));
    small.show();
    EXPECT_EQ(small.minimumWidth(), qRound(uiScaleOf(&small).dimension(ContentDialog::kMinimumWidth)));
}

// Content that grows once the dialog is open (rows that arrive, a longer
// text) gets the height its wrapped lines need instead of being cut off.
TEST(ContentDialogLayout, ContentThatGrowsWhileOpenIsNotCutOff)
{
    ContentDialog dialog(QStringLiteral("Move to library — settings"));
    dialog.setMaximumWidth(360);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(QStringLiteral("Loading…"));
    text->setWordWrap(true);
    col->addWidget(text);
    dialog.setContent(body);
    dialog.setCloseButtonText(QStringLiteral("Cancel"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    text->setText(QString(QStringLiteral("Moves the renamed file into one of your library folders. ")).repeated(6));
    for (int i = 0; i < 3; ++i)
        col->addWidget(new QLabel(QStringLiteral("/srv/media/Films %1").arg(i)));
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    EXPECT_GE(dialog.height(), dialog.layout()->totalHeightForWidth(dialog.width()));
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
}

TEST(EmptyStateLayout, AWrappedMessageInAWideScrollingPageGetsAllItsLines)
{
    // The view is narrower than the page that holds it; its message must be
    // given the height of the lines it wraps to at the view's own width.
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    auto* list = new QWidget(page);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    col->addWidget(list);
    col->addStretch(1);
    scroll.setWidget(page);
    const QString message =
        QString(QStringLiteral("Add a webhook, an SMTP relay or an ntfy topic to hear of it. ")).repeated(3);
    auto* view = new EmptyStateView(QStringLiteral("info"), QStringLiteral("No endpoints yet"), message,
                                    new QPushButton(QStringLiteral("Add your first endpoint")));
    listLayout->addWidget(view);
    scroll.resize(1000, 600);
    scroll.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
    QApplication::processEvents();
    QLabel* text = nullptr;
    for (QLabel* l : view->findChildren<QLabel*>())
        if (l->text() == message)
            text = l;
    ASSERT_NE(text, nullptr);
    EXPECT_LE(text->width(), 480);
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    EXPECT_GT(text->mapTo(page, QPoint(0, 0)).x(), 200) << "the column stays centred in the page";
}

TEST(NavigationPaneClicks, SelectsEntriesAndSignalsChanges)
{
    NavigationPane pane;
    pane.addHeader(QStringLiteral("Library"));
    pane.addItem(QStringLiteral("tv"), QStringLiteral("TV shows"), QStringLiteral("home"));
    pane.addHeader(QStringLiteral("Manage"));
    pane.addItem(QStringLiteral("cleanup"), QStringLiteral("Cleanup"), QStringLiteral("trash"));
    pane.addStretch();
    pane.resize(240, 400);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    EXPECT_EQ(pane.currentKey(), QStringLiteral("tv"));
    QSignalSpy changed(&pane, &NavigationPane::currentChanged);
    QTest::mouseClick(pane.itemWidget(QStringLiteral("cleanup")), Qt::LeftButton);
    EXPECT_EQ(pane.currentKey(), QStringLiteral("cleanup"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toString(), QStringLiteral("cleanup"));
    QTest::mouseClick(pane.itemWidget(QStringLiteral("cleanup")), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(static_cast<QAbstractButton*>(pane.itemWidget(QStringLiteral("cleanup")))->isChecked());
    EXPECT_FALSE(static_cast<QAbstractButton*>(pane.itemWidget(QStringLiteral("tv")))->isChecked());
}

TEST(ProgressIndicators, SpinOnlyWhileUnknownAndVisible)
{
    ProgressRing ring;
    EXPECT_EQ(ring.size(), QSize(ProgressRing::kDefaultSize, ProgressRing::kDefaultSize));
    EXPECT_FALSE(ring.isSpinning());
    ring.show();
    EXPECT_TRUE(ring.isSpinning());
    ring.setValue(1.5);
    EXPECT_EQ(ring.value(), 1.0);
    EXPECT_FALSE(ring.isSpinning());
    ring.setValue(std::nullopt);
    EXPECT_TRUE(ring.isSpinning());
    ring.hide();
    EXPECT_FALSE(ring.isSpinning());
    ProgressBar bar;
    bar.setValue(-1);
    EXPECT_EQ(bar.value(), 0.0);
}

TEST(KitButtonLook, AccentKindIsStyledAndScaled)
{
    QWidget window;
    auto* b = new KitButton(QStringLiteral("Apply"), KitButton::Kind::Accent, &window);
    window.resize(800, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(b->property("pelKind").toString(), QStringLiteral("accent"));
    EXPECT_EQ(b->minimumHeight(), 20);  // 32 x 0.625
    window.resize(1280, 720);
    QApplication::processEvents();
    EXPECT_EQ(b->minimumHeight(), 32);
}

// The scale sets a box's font as it is built; its drop-down list, made only
// when first opened, opens in that font all the same, and follows later changes.
TEST(ComboBoxFont, TheListOpensInTheScaledFont)
{
    QWidget window;
    auto* scope = new UiScaleScope(&window);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* box = new ComboBox(content);
    box->addItems({QStringLiteral("a"), QStringLiteral("b")});
    column->addWidget(box);
    scope->setContent(content);
    auto* wl = new QVBoxLayout(&window);
    wl->addWidget(scope);
    scope->setScale(1.5);
    window.resize(1280, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_DOUBLE_EQ(box->font().pointSizeF(), 15.0);
    box->showPopup();
    EXPECT_DOUBLE_EQ(box->view()->font().pointSizeF(), 15.0);
    box->hidePopup();
    scope->setScale(1.0);
    EXPECT_DOUBLE_EQ(box->font().pointSizeF(), 10.0);
    box->showPopup();
    EXPECT_DOUBLE_EQ(box->view()->font().pointSizeF(), 10.0);
    box->hidePopup();
}

// A wheel turned while the user scrolls a page passes over combo boxes: it
// scrolls the page and leaves the choice alone until the box has the focus.
TEST(ComboBoxWheel, OnlyAFocusedBoxTakesTheWheel)
{
    QScrollArea area;
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* box = new ComboBox;
    box->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    box->setCurrentIndex(1);
    auto* other = new QLineEdit;
    column->addWidget(other);
    column->addWidget(box);
    column->addSpacing(3000);
    area.setWidget(page);
    area.setWidgetResizable(true);
    area.resize(300, 200);
    area.show();
    QApplication::setActiveWindow(&area);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    other->setFocus();

    // Whether the box kept the turn; one it leaves goes on to the page (the
    // application hands a turn of the real wheel to the parents).
    const auto turn = [box] {
        const QPointF at = QPointF(box->rect().center());
        QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        return wheel.isAccepted();
    };
    EXPECT_FALSE(turn()) << "left for the page";
    EXPECT_EQ(box->currentIndex(), 1) << "the choice stays";
    EXPECT_FALSE(box->hasFocus()) << "the wheel does not take the focus";

    box->setFocus();
    EXPECT_TRUE(turn());
    EXPECT_EQ(box->currentIndex(), 2) << "a focused box takes the wheel";
}

// Warning text sits on the window and on cards, not on the yellow warning
// fill: it must read there in both themes (WCAG contrast 4.5 at least).
TEST(KitTextColours, WarningTextReadsOnCardsInBothThemes)
{
    const auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const auto contrast = [&](const QColor& a, const QColor& b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    for (Brightness mode : {Brightness::Dark, Brightness::Light}) {
        SCOPED_TRACE(mode == Brightness::Dark ? "dark" : "light");
        KitTheme::current().apply(buildAppPalette({}, mode), effectiveAccentSwatch({}));
        const AppPalette& p = KitTheme::current().palette();
        for (const ColorF& ground : {p.cardBackgroundColor(), p.panelBackgroundColor()})
            EXPECT_GE(contrast(toneColor(TextTone::Warning), toQColor(ground)), 4.5);
        EXPECT_EQ(toneColor(TextTone::Warning), warningTextColor(mode == Brightness::Dark));
    }
}

TEST(LargeWindow, ShorterSideAtLeast720)
{
    QWidget w;
    w.resize(1280, 720);
    EXPECT_TRUE(isLargeWindow(&w));
    w.resize(2000, 719);
    EXPECT_FALSE(isLargeWindow(&w));
}

TEST(ChoiceChipRow, ShowsCountsSelectsByValueAndLeavesTheChoiceToItsOwner)
{
    KitTheme::current().apply(buildAppPalette({}, Brightness::Light), effectiveAccentSwatch({}));
    enum class View { all, videos, photos, music };
    const ChoiceChipRow<View>::Items items{{View::all, QStringLiteral("All"), std::nullopt},
                                           {View::videos, QStringLiteral("Videos"), 12},
                                           {View::photos, QStringLiteral("Photos"), 0}};
    QList<View> chosen;
    ChoiceChipRow<View> row(items, View::videos, [&chosen](View v) { chosen << v; });
    ASSERT_EQ(row.chipCount(), 3);
    EXPECT_EQ(row.chip(0)->text(), QStringLiteral("All"));
    EXPECT_EQ(row.chip(1)->text(), QStringLiteral("Videos (12)"));
    EXPECT_EQ(row.chip(2)->text(), QStringLiteral("Photos (0)"));
    const auto selection = [&row] {
        QList<bool> out;
        for (int i = 0; i < row.chipCount(); ++i)
            out << row.chip(i)->isSelected();
        return out;
    };
    EXPECT_EQ(selection(), (QList<bool>{false, true, false}));

    // A press tells the owner; the row shows what the owner hands back.
    row.resize(1280, 720);
    row.show();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(row.chip(0)->font().pointSizeF(), uiScaleOf(row.chip(0)).fontSize(11));
    EXPECT_GT(row.chip(0)->font().pointSizeF(), KitButton(QStringLiteral("x")).font().pointSizeF());
    QTest::mouseClick(row.chip(2), Qt::LeftButton);
    EXPECT_EQ(chosen, QList<View>{View::photos});
    EXPECT_EQ(selection(), (QList<bool>{false, true, false}));
    row.setSelected(View::photos);
    EXPECT_EQ(selection(), (QList<bool>{false, false, true}));
    // White on the accent for the selected chip only.
    const QImage selected = row.chip(2)->grab().toImage();
    const QImage plain = row.chip(0)->grab().toImage();
    const QColor accent = toQColor(KitTheme::current().kitAccent());
    const QColor fill = selected.pixelColor(4, selected.height() / 2);
    EXPECT_LE(std::abs(fill.red() - accent.red()) + std::abs(fill.green() - accent.green()) +
                  std::abs(fill.blue() - accent.blue()),
              12);
    EXPECT_NE(plain.pixelColor(4, plain.height() / 2), fill);
    int white = 0;
    for (int y = 0; y < selected.height(); ++y)
        for (int x = 0; x < selected.width(); ++x)
            if (const QColor c = selected.pixelColor(x, y); c.red() > 235 && c.green() > 235 && c.blue() > 235)
                ++white;
    EXPECT_GT(white, 10);

    // A value no item has leaves every chip unselected.
    row.setSelected(View::music);
    EXPECT_EQ(selection(), (QList<bool>{false, false, false}));
    row.setSelected(std::nullopt);
    EXPECT_EQ(selection(), (QList<bool>{false, false, false}));

    // A disabled row disables every chip and tells nobody.
    row.set(items, View::all, false);
    for (int i = 0; i < row.chipCount(); ++i)
        EXPECT_FALSE(row.chip(i)->isEnabled()) << i;
    QTest::mouseClick(row.chip(1), Qt::LeftButton);
    EXPECT_EQ(chosen.size(), 1);
    row.set(items, View::all, true);
    QTest::mouseClick(row.chip(1), Qt::LeftButton);
    EXPECT_EQ(chosen, (QList<View>{View::photos, View::videos}));
}

TEST(ChoiceChipRow, WrapsOntoFurtherLinesWithTheGapBetweenChipsAndLines)
{
    ChoiceChipRow<int>::Items items;
    for (int i = 0; i < 6; ++i)
        items.append({i, QStringLiteral("Choice %1").arg(i), i});
    ChoiceChipRow<int> row(items, 0, [](int) {});
    row.resize(1280, 720);
    row.show();
    QCoreApplication::processEvents();
    const int chipWidth = row.chip(0)->sizeHint().width();
    const int gap = qRound(uiScaleOf(&row).space(8));
    // Room for two chips and the gap between them, not for three.
    const int width = 2 * chipWidth + gap + chipWidth / 2;
    row.layout()->setGeometry(QRect(0, 0, width, row.layout()->heightForWidth(width)));
    const QRect first = row.chip(0)->geometry(), second = row.chip(1)->geometry(), third = row.chip(2)->geometry();
    EXPECT_EQ(second.left() - first.right() - 1, gap);
    EXPECT_EQ(second.top(), first.top());
    EXPECT_EQ(third.left(), first.left());
    EXPECT_EQ(third.top() - first.bottom() - 1, gap);
    EXPECT_EQ(row.chip(5)->geometry().top(), row.chip(4)->geometry().top());
    EXPECT_GT(row.chip(5)->geometry().top(), third.top());
}

}  // namespace
}  // namespace pel
