// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/screens/ui/ModelDialogs.h"

#include "core/settings/PreferenceKey.h"
#include "core/theme/ThemeState.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "subtitles/models/InstalledModels.h"
#include "subtitles/models/ModelTerms.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace pel {
namespace {

// Checks the terms agreement and the model removal dialogs, first through their plain functions
// and texts, then by opening real dialogs and clicking them. A test that awaits a dialog has to
// queue its answer beforehand with a zero timer, because the await runs the event loop in which
// that answer fires. Agreements are kept in an in-memory store under the licence string, so
// profiles built here with the same licence share one agreement. The last test renders the dialogs
// to image files when an environment variable names a folder.
ModelProfile gemma(bool withExtras = true)
{
    ModelProfile p;
    p.profileId = QStringLiteral("gemma-3");
    p.displayName = QStringLiteral("Gemma 3");
    p.license = QStringLiteral("gemma-terms");
    if (withExtras) {
        p.licenseUrl = QStringLiteral("https://ai.google.dev/gemma/terms");
        p.attributionText = QStringLiteral("Gemma is provided under and subject to the Gemma Terms of Use.");
    }
    return p;
}

TEST(ModelTermsTest, OnlyTheNamedLicenceNeedsAgreement)
{
    MemoryPreferences prefs;
    ModelProfile other = gemma();
    other.license = QStringLiteral("unknown");
    EXPECT_FALSE(needsTermsAcceptance(other));
    // With nothing stored, a licence that needs no agreement already counts as accepted, so
    // callers can test this one function alone.
    EXPECT_TRUE(modelTermsAccepted(prefs, other));
    EXPECT_FALSE(modelTermsAccepted(prefs, gemma()));
    // The key is a fixed prefix plus the licence string. Changing either part would orphan stored
    // agreements, and users would be asked again.
    EXPECT_EQ(modelTermsKey(QStringLiteral("gemma-terms")).name(), QStringLiteral("ai_terms_accepted_gemma-terms"));
    test::await(recordModelTermsAccepted(&prefs, QStringLiteral("gemma-terms")));
    ModelProfile second = gemma();
    // Only the profile id differs from the model above, which shows that the agreement belongs to
    // the licence and not to the model.
    second.profileId = QStringLiteral("gemma-2");
    EXPECT_TRUE(modelTermsAccepted(prefs, second));
}

TEST(ModelTermsTest, DialogTextsAndTheAgreementBox)
{
    ModelTermsDialog dialog(gemma());
    EXPECT_EQ(dialog.title(), QStringLiteral("Gemma Terms of Use"));
    EXPECT_EQ(dialog.bodyLabel()->accessibleName(),
              QStringLiteral("Gemma 3 is provided by its author under the Gemma Terms of Use, not under an open-source "
                             "licence. Downloading and using it means you agree to those terms, including the "
                             "Prohibited Use Policy they reference. PEL runs the model entirely on this computer and "
                             "sends nothing back to its author."));
    // ASSERT rather than EXPECT, since the link label is dereferenced right below and a null
    // pointer would end the whole test program.
    ASSERT_NE(dialog.attributionLabel(), nullptr);
    ASSERT_NE(dialog.linkLabel(), nullptr);
    EXPECT_EQ(dialog.linkLabel()->accessibleName(), QStringLiteral("Read the Gemma Terms of Use"));
    EXPECT_EQ(dialog.agreementBox()->text(), QStringLiteral("I have read the terms and agree to them"));
    EXPECT_EQ(dialog.primaryButton()->text(), QStringLiteral("Agree and download"));
    EXPECT_EQ(dialog.closeButton()->text(), QStringLiteral("Cancel"));
    EXPECT_LE(dialog.maximumWidth(), 520);

    dialog.show();
    EXPECT_FALSE(dialog.primaryButton()->isEnabled());
    // Sends a real mouse event 4 pixels from the left edge at half height, so the hit area of the
    // box is tested too. The click() further down bypasses hit testing.
    QTest::mouseClick(dialog.agreementBox(), Qt::LeftButton, {}, QPoint(4, dialog.agreementBox()->height() / 2));
    EXPECT_TRUE(dialog.agreementBox()->isChecked());
    EXPECT_TRUE(dialog.primaryButton()->isEnabled());
    // Unticking has to disable the button again: it follows the current state of the box, not the
    // fact that it was once ticked.
    dialog.agreementBox()->click();
    EXPECT_FALSE(dialog.primaryButton()->isEnabled());

    ModelTermsDialog plain(gemma(false));
    // A profile without attribution or link yields null pointers here, not empty labels, so users
    // of these getters must check them.
    EXPECT_EQ(plain.attributionLabel(), nullptr);
    EXPECT_EQ(plain.linkLabel(), nullptr);
}

// Clicks a button of the first terms dialog that opens.
void answerTermsDialog(bool agree)
{
    // Fires on the first pass of the event loop, which happens inside the caller's await. Call
    // this before starting the await, or nothing answers the dialog.
    QTimer::singleShot(0, [agree] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<ModelTermsDialog*>(w); d && d->isVisible()) {
                if (agree) {
                    // The box comes first: the primary button is disabled until it is ticked, and
                    // click() on a disabled button does nothing.
                    d->agreementBox()->click();
                    d->primaryButton()->click();
                } else {
                    d->closeButton()->click();
                }
                // Leaves after one dialog, which also skips the failure below. That line is
                // reached only when no visible terms dialog was found.
                return;
            }
        ADD_FAILURE() << "no terms dialog";
    });
}

TEST(ModelTermsTest, EnsureStoresOnlyAnAgreement)
{
    MemoryPreferences prefs;
    QWidget screen;
    screen.show();
    answerTermsDialog(false);
    EXPECT_FALSE(test::await(ensureModelTermsAccepted(&screen, &prefs, gemma())));
    // A refusal is not remembered, so the next call asks again, as the following step relies on.
    EXPECT_TRUE(prefs.values.isEmpty());

    answerTermsDialog(true);
    EXPECT_TRUE(test::await(ensureModelTermsAccepted(&screen, &prefs, gemma())));
    EXPECT_EQ(BoolPreference("ai_terms_accepted_gemma-terms").stored(prefs), true);
    // Agreed once: no dialog for the next model under the same terms.
    EXPECT_TRUE(test::await(ensureModelTermsAccepted(&screen, &prefs, gemma())));

    MemoryPreferences fresh;
    // With the screen hidden the answer is no, without a dialog: no click is queued here, and
    // nothing may be stored.
    screen.hide();
    EXPECT_FALSE(test::await(ensureModelTermsAccepted(&screen, &fresh, gemma())));
    EXPECT_TRUE(fresh.values.isEmpty());
}

TEST(RemoveModelDialogTest, TextsForOneFileOrMany)
{
    ModelProfile single;
    single.displayName = QStringLiteral("Whisper Small");
    QWidget screen;
    // The dialog has a parent and a unique_ptr. This works because it is declared after the screen
    // and so destroyed first, which takes it off the parent's child list before the parent deletes
    // its children.
    std::unique_ptr<ContentDialog> dialog(makeRemoveModelDialog(single, &screen));
    EXPECT_EQ(dialog->title(), QStringLiteral("Remove model?"));
    EXPECT_EQ(dialog->primaryButton()->text(), QStringLiteral("Remove"));
    EXPECT_EQ(dialog->closeButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(
        removeModelQuestion(single),
        QStringLiteral("This will delete the downloaded file for \"Whisper Small\". You can re-download it later."));
    // The wording turns on whether the list of files is empty, not on its length: no entries give
    // "file" and "it", and a single entry already gives "files" and "them".
    single.files = {ModelFile{}};
    EXPECT_EQ(removeModelQuestion(single),
              QStringLiteral("This will delete the downloaded files for \"Whisper Small\". "
                             "You can re-download them later."));

    screen.show();
    // The dialog made above still exists but was never shown, so the visibility test keeps this
    // click for the one that confirmModelRemoval opens.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<ContentDialog*>(w); d && d->isVisible())
                d->primaryButton()->click();
    });
    EXPECT_TRUE(test::await(confirmModelRemoval(&screen, single)));
    // Dismissing the dialog without pressing a button must count as a no, so that closing it
    // cannot delete a model.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<ContentDialog*>(w); d && d->isVisible())
                d->reject();
    });
    EXPECT_FALSE(test::await(confirmModelRemoval(&screen, single)));
}

// Pictures of both dialogs over a window, for a look by eye; written only when asked for.
TEST(ModelDialogPictures, BothThemesAndSizes)
{
    const QString folder = qEnvironmentVariable("PEL_SHOTS_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "PEL_SHOTS_DIR not set";
    QDir().mkpath(folder);
    ThemeState theme;
    KitTheme::current().follow(&theme);
    ModelProfile removable;
    removable.displayName = QStringLiteral("Whisper Large v3 Turbo");
    for (const Brightness mode : {Brightness::Light, Brightness::Dark}) {
        theme.setThemeMode(mode);
        for (const QSize size : {QSize(1280, 720), QSize(800, 500)}) {
            for (const char* which : {"terms", "remove"}) {
                QWidget window;
                window.resize(size);
                window.setAutoFillBackground(true);
                window.show();
                std::unique_ptr<ContentDialog> dialog(QLatin1String(which) == QLatin1String("terms")
                                                          ? new ModelTermsDialog(gemma(), &window)
                                                          : makeRemoveModelDialog(removable, &window));
                dialog->show();
                // Lets pending layout and paint events run, so that both grabs see the finished
                // state.
                QApplication::processEvents();
                // A grab holds only the widget and its children inside the window, so the dialog,
                // a window of its own, is grabbed separately and drawn on top.
                QImage picture = window.grab().toImage();
                const QImage top = dialog->grab().toImage();
                QPainter painter(&picture);
                // Black at alpha 90 of 255 darkens the window by about 35 percent before the
                // dialog is drawn over it.
                painter.fillRect(picture.rect(), QColor(0, 0, 0, 90));
                // Centres the dialog: one 520 pixels wide in a 1280 pixel window starts at (1280 -
                // 520) / 2 = 380.
                painter.drawImage((picture.width() - top.width()) / 2, (picture.height() - top.height()) / 2, top);
                painter.end();
                // Gives names such as terms-dark-1280x720.png, eight pictures in all: two themes,
                // two sizes and two dialogs.
                picture.save(QStringLiteral("%1/%2-%3-%4x%5.png")
                                 .arg(folder, QLatin1String(which),
                                      mode == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                 .arg(size.width())
                                 .arg(size.height()));
            }
        }
    }
}

}  // namespace
}  // namespace pel
