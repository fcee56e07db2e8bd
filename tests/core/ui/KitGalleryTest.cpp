// SPDX-License-Identifier: GPL-3.0-or-later
// Renders every control of the kit in both brightnesses at the reference and
// the smallest window, checks sizes and key colours, and keeps the pictures
// under the build folder (tests/gallery/) for a look by eye.
#include "core/ui/AppNotice.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NavigationPane.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/ToggleSwitch.h"
#include "core/ui/UiScaleScope.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>

namespace pel {
namespace {

// Builds one window holding a sample of the kit's controls, then tests its sizes and colours and
// saves pictures of it. Gallery's constructor does the whole setup and shows the window, so the
// theme has to be applied before a Gallery is made. The test then waits for exposure, grabs the
// window once and reads single pixels through pixelAt. The raw pointers are handles for the
// checks: the layouts hand the widgets to Qt parents, and window, declared first, outlives the
// other members. The dialog is rendered last, in a picture of its own.
struct Gallery {
    QWidget window;
    UiScaleScope* scope = new UiScaleScope(&window);
    NavigationPane* nav = new NavigationPane;
    KitButton* standard = new KitButton(QStringLiteral("Standard"));
    KitButton* accent = new KitButton(QStringLiteral("Accent"), KitButton::Kind::Accent);
    KitButton* disabled = new KitButton(QStringLiteral("Disabled"));
    ToggleSwitch* on = new ToggleSwitch(QStringLiteral("On"));
    ToggleSwitch* off = new ToggleSwitch(QStringLiteral("Off"));
    TextBox* text = new TextBox(QStringLiteral("Search the library"));
    ComboBox* combo = new ComboBox;
    ProgressRing* ring = new ProgressRing;
    ProgressRing* spinning = new ProgressRing;
    ProgressBar* bar = new ProgressBar;
    QList<NoticeBar*> notices;

    Gallery(QSize size)
    {
        nav->addHeader(QStringLiteral("Library"));
        nav->addItem(QStringLiteral("tv"), QStringLiteral("TV shows"), QStringLiteral("home"));
        nav->addItem(QStringLiteral("films"), QStringLiteral("Films"), QStringLiteral("folder"));
        nav->addHeader(QStringLiteral("Manage"));
        nav->addItem(QStringLiteral("cleanup"), QStringLiteral("Cleanup"), QStringLiteral("trash"));
        nav->addItem(QStringLiteral("settings"), QStringLiteral("Settings"), QStringLiteral("settings"));
        nav->addStretch();

        auto* page = new QWidget;
        auto* col = new QVBoxLayout(page);
        auto* buttons = new QHBoxLayout;
        // One button is disabled so that the pictures also show that state.
        disabled->setEnabled(false);
        buttons->addWidget(standard);
        buttons->addWidget(accent);
        buttons->addWidget(disabled);
        // A third of the icons go beside the buttons, a third beside the search
        // box and the rest in a row of their own, so the set can grow without
        // widening the narrowest window.
        const QStringList icons = kitIconNames();
        // Rounds up, so the first two groups are filled before the last. With 10 icons, third is
        // 4: indexes 0 to 3 go beside the buttons, 4 to 7 into the next row, and 8 and 9 into the
        // last.
        const qsizetype third = (icons.size() + 2) / 3;
        for (qsizetype i = 0; i < third; ++i)
            buttons->addWidget(new IconButton(icons[i], icons[i]));
        buttons->addStretch(1);
        col->addLayout(buttons);
        auto* row = new QHBoxLayout;
        // The test later looks for the accent colour in this switch's track, so it has to be
        // checked before the window is grabbed.
        on->setChecked(true);
        row->addWidget(on);
        row->addWidget(off);
        row->addWidget(text, 1);
        combo->addItems({QStringLiteral("Ocean (blue)"), QStringLiteral("Forest (green)")});
        row->addWidget(combo);
        // Only this ring gets a value; the one named spinning is left as constructed, so both
        // forms are drawn.
        ring->setValue(0.6);
        row->addWidget(ring);
        row->addWidget(spinning);
        // The second bound matters for small sets. With one icon, third is 1 and 2 * third is 2,
        // so without it index 1 would be read past the end of the list.
        for (qsizetype i = third; i < 2 * third && i < icons.size(); ++i)
            row->addWidget(new IconButton(icons[i], icons[i]));
        col->addLayout(row);
        auto* rest = new QHBoxLayout;
        for (qsizetype i = 2 * third; i < icons.size(); ++i)
            rest->addWidget(new IconButton(icons[i], icons[i]));
        rest->addStretch(1);
        col->addLayout(rest);
        bar->setValue(0.4);
        col->addWidget(bar);
        col->addWidget(new Divider);
        // Error has to stay last, because the test fetches the error notice with notices.last().
        const std::pair<NoticeSeverity, const char*> kinds[] = {{NoticeSeverity::Info, "Scan finished"},
                                                                {NoticeSeverity::Success, "12 files renamed"},
                                                                {NoticeSeverity::Warning, "Server unreachable"},
                                                                {NoticeSeverity::Error, "Rename failed"}};
        for (const auto& [severity, title] : kinds) {
            auto* action = new QWidget;
            auto* al = new QHBoxLayout(action);
            al->setContentsMargins(0, 0, 0, 0);
            al->addWidget(new KitButton(QStringLiteral("Open folder")));
            al->addWidget(dismissAction([] {}));
            auto* n = new NoticeBar(severity, QString::fromUtf8(title), QStringLiteral("Details of what happened."),
                                    action, severity == NoticeSeverity::Error);
            notices << n;
            col->addWidget(n);
        }
        col->addWidget(new CopyableErrorText(QStringLiteral("SocketException: Connection refused (errno 111)"), 11, 3));
        // Takes up the spare height below the controls, which leaves plain page background in the
        // bottom right corner, where the test samples the panel colour.
        col->addStretch(1);

        auto* shell = new QWidget;
        auto* h = new QHBoxLayout(shell);
        // With no margins or spacing here and none in the window's own layout, the pane and the
        // page reach the window's edges. A margin would put something other than the page under
        // the corner pixel.
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        h->addWidget(nav);
        h->addWidget(page, 1);
        scope->setContent(shell);
        auto* wl = new QVBoxLayout(&window);
        wl->setContentsMargins(0, 0, 0, 0);
        wl->addWidget(scope);
        // This is a request, not a guarantee: once shown, the window cannot be smaller than its
        // layout's minimum, so content that is too wide makes it grow.
        window.resize(size);
        window.show();
    }
};

// Reads the colour at a point given in w's own coordinates. root must be an ancestor of w, and img
// a grab of root, or the mapping has no meaning.
QColor pixelAt(const QImage& img, const QWidget* w, const QWidget* root, QPoint local)
{
    // Widget positions are in logical pixels, while the image is indexed in device pixels. A local
    // point (6, 16) in a widget at (300, 20) maps to (306, 36), and at a ratio of 1.5 to (459,
    // 54).
    const QPoint p = w->mapTo(root, local) * img.devicePixelRatio();
    return img.pixelColor(p);
}

struct GalleryCase {
    // Serves as the test's name suffix, the picture file name and the failure message, so it must
    // be unique and hold only letters, digits and underscores.
    const char* name;
    Brightness mode;
    QSize size;
};

class KitGallery : public ::testing::TestWithParam<GalleryCase> {};

TEST_P(KitGallery, RendersWithThemeColoursAndScaledSizes)
{
    const GalleryCase& c = GetParam();
    ThemeChoice choice;
    choice.mode = c.mode;
    const AppPalette palette = buildAppPalette(choice, c.mode);
    // KitTheme::current() is shared between the cases, so each one applies its own palette before
    // it creates any widget.
    KitTheme::current().apply(palette, effectiveAccentSwatch(choice));
    Gallery g(c.size);
    // Sizes and pixels mean little until the window is on screen and laid out. A failed ASSERT
    // leaves the test here, and g is cleaned up as a local.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.window));
    QApplication::processEvents();

    // The scale is read from a widget inside the scope after showing, so the expected sizes follow
    // the factor in force there, not a fixed pixel count.
    const UiScale s = uiScaleOf(g.accent);
    EXPECT_EQ(g.accent->height(), qRound(s.dimension(32))) << c.name;
    EXPECT_GE(g.nav->width(), qRound(s.dimension(200))) << c.name;
    // Catches content too wide for the case: if the controls needed 840 pixels, the 800 wide
    // window would grow and this would fail.
    EXPECT_LE(g.window.size().width(), c.size.width());

    const QImage img = g.window.grab().toImage();
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/gallery");
    // Saving an image does not create directories, so the folder must exist first. mkpath also
    // succeeds when it is already there.
    QDir().mkpath(dir);
    ASSERT_TRUE(img.save(dir + QStringLiteral("/kit-%1.png").arg(QLatin1String(c.name))));

    // Navigation pane in the inset colour, page in the panel colour.
    EXPECT_EQ(pixelAt(img, g.nav, &g.window, {g.nav->width() - 3, g.nav->height() - 3}),
              toQColor(palette.insetBackgroundColor()));
    // Indexes the image directly in device pixels, so no ratio is applied. A 1280x720 grab at
    // ratio 1 is sampled at (1277, 717).
    EXPECT_EQ(img.pixelColor(img.width() - 3, img.height() - 3), toQColor(palette.panelBackgroundColor()));
    // Accent button filled with the kit accent; error notice with the error fill.
    EXPECT_EQ(pixelAt(img, g.accent, &g.window, {6, g.accent->height() / 2}),
              toQColor(KitTheme::current().kitAccent()));
    NoticeBar* error = g.notices.last();
    EXPECT_EQ(pixelAt(img, error, &g.window, {error->width() / 2, error->height() - 4}),
              toQColor(palette.errorBackground()));
    // The switch that is on shows the accent in its track.
    const QRect track = g.on->trackRect();
    // trackRect is taken as relative to the switch, so pixelAt can map it. The point lies 4 pixels
    // in from the left end at mid height, clear of the track's outline.
    EXPECT_EQ(pixelAt(img, g.on, &g.window, {track.left() + 4, track.center().y()}),
              toQColor(KitTheme::current().kitAccent()));

    // Declared after g, so it is destroyed before the window it was given.
    ContentDialog dialog(QStringLiteral("Delete 3 files for good?"), &g.window);
    dialog.setContentText(QStringLiteral("They will not go to the trash."));
    dialog.setPrimaryButtonText(QStringLiteral("Delete"));
    dialog.setSecondaryButtonText(QStringLiteral("Move to trash"));
    dialog.setCloseButtonText(QStringLiteral("Cancel"));
    // show returns at once, where a blocking exec would keep the test from reaching the grab.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QApplication::processEvents();
    ASSERT_TRUE(dialog.grab().save(dir + QStringLiteral("/dialog-%1.png").arg(QLatin1String(c.name))));
    dialog.hide();
}

// Pairs both brightnesses with both window sizes. The last argument turns each case's name into
// the test suffix, so a failure reads as dark_800x500 instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Themes, KitGallery,
                         ::testing::Values(GalleryCase{"dark_1280x720", Brightness::Dark, {1280, 720}},
                                           GalleryCase{"light_1280x720", Brightness::Light, {1280, 720}},
                                           GalleryCase{"dark_800x500", Brightness::Dark, {800, 500}},
                                           GalleryCase{"light_800x500", Brightness::Light, {800, 500}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pel
