// SPDX-License-Identifier: GPL-3.0-or-later
// The Shrink & Convert questions of a library row: the file dialog's size
// projections, names and tags, its default profile and its choice, and the
// HDR-loss question that is yes only for "Convert anyway".
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "media/transcode/ui/LegendDot.h"
#include "media/transcode/ui/TranscodeDialog.h"
#include "media/transcode/ui/TranscodeDialogs.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Gives each test a fresh set holding the first three built-in profiles in their built-in order,
// with no file facts, preferences or callbacks. Later checks call it again to learn which id a row
// should carry, so its result must stay the same from call to call.
QuickActionInputs inputs()
{
    QuickActionInputs in;
    in.path = QStringLiteral("/lib/Film (2010)/Film.mkv");
    for (const TranscodeProfile& p : builtInTranscodeProfiles().mid(0, 3))
        in.usable << p;
    in.hiddenCount = 2;
    return in;
}

// Facts for a 90-minute 1080p film in which only codec and size vary. An empty codec or a size of
// 0 stands for a file whose facts are not known yet.
QualityAnalysisResult film(const QString& codec, qint64 size)
{
    QualityAnalysisResult f = QualityAnalysisResult::bare(QStringLiteral("/lib/Film.mkv"));
    f.videoCodec = codec;
    f.sizeBytes = size;
    f.width = 1920;
    f.height = 1080;
    f.resolution = QStringLiteral("1920x1080");
    f.durationSeconds = 5400;
    // Integer arithmetic keeps the bitrate in step with the size: 4 GiB is 4294967296 bytes, times
    // 8, over 5400 s, over 1000 gives 6362 kbps. A size of 0 gives 0.
    f.bitrateKbps = size * 8 / 5400 / 1000;
    return f;
}

// Looks a built-in profile up by id, so the tests do not depend on its place in the list. An id
// that is not there yields a default-constructed profile, which shows up as a failed expectation
// and not as a crash.
TranscodeProfile builtInTranscodeDialogs(qint64 id)
{
    for (const TranscodeProfile& p : builtInTranscodeProfiles())
        if (p.id == id)
            return p;
    return {};
}

TEST(FileTranscodeRules, SizeProjectionsTheirTextsAndTheOrder)
{
    // The projections are computed although these capabilities list no encoder; whether a profile
    // can run here is a separate question.
    const GpuCapabilities caps = GpuCapabilities::empty();
    const qint64 gib4 = 4LL * 1024 * 1024 * 1024;
    TranscodeProfile remux = builtInTranscodeDialogs(-2);
    // Only the codec key changes; the target codec of the profile stays. The same H.264 film is
    // expected to shrink further down, so this case proves that "copy" wins over the target codec.
    remux.videoCodecKey = QStringLiteral("copy");
    struct Case {
        const char* name;
        QualityAnalysisResult facts;
        TranscodeProfile profile;
        // Each row of this table sets a note, and the loop dereferences it. A case without one
        // needs its own check outside the loop, as the shrinking film has.
        std::optional<QString> note;
    } cases[] = {
        {"remux", film(QStringLiteral("h264"), gib4), remux, QStringLiteral("Same size; only the container changes")},
        {"unknown codec", film(QString(), gib4), builtInTranscodeDialogs(-2),
         QStringLiteral("Size unknown until the file is read")},
        {"no size", film(QStringLiteral("h264"), 0), builtInTranscodeDialogs(-2),
         QStringLiteral("Size unknown until the file is read")},
        {"already HEVC", film(QStringLiteral("hevc"), gib4), builtInTranscodeDialogs(-2),
         QStringLiteral("Would not shrink this file; it is already HEVC or as compact")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SizeProjection p = projectSize(c.facts, c.profile, caps);
        EXPECT_EQ(p.savingsPercent, 0);
        EXPECT_EQ(p.note, c.note);
        // Without a saving the projection repeats the present size: 4 GiB even when the codec is
        // unknown, and 0 when the size itself is 0.
        EXPECT_EQ(p.projectedBytes, c.facts.sizeBytes.value_or(0));
        EXPECT_EQ(sizeProjectionText(p), *c.note);
    }
    // An H.264 film shrinks under HEVC: a figure below its size and a saving.
    const SizeProjection saves = projectSize(film(QStringLiteral("h264"), gib4), builtInTranscodeDialogs(-2), caps);
    EXPECT_GE(saves.savingsPercent, 1);
    EXPECT_LT(saves.projectedBytes, gib4);
    EXPECT_FALSE(saves.note);
    // The upper figure is optional, so it is checked only when present. It must then be strictly
    // larger, or the text would offer a range that goes nowhere.
    if (saves.upToSavingsPercent) {
        EXPECT_GT(*saves.upToSavingsPercent, saves.savingsPercent);
    }

    SizeProjection shown;
    // Rounds to 1717986918 bytes. The text divides by 1024 three times although it says GB, hence
    // 1.60; dividing by a thousand million would print 1.72.
    shown.projectedBytes = std::llround(1.6 * 1024 * 1024 * 1024);
    shown.savingsPercent = 60;
    shown.upToSavingsPercent = 70;
    EXPECT_EQ(sizeProjectionText(shown), QStringLiteral("About 1.60 GB (\u221260%, and up to \u221270%), an estimate"));
    shown.upToSavingsPercent.reset();
    EXPECT_EQ(sizeProjectionText(shown), QStringLiteral("About 1.60 GB (\u221260%), an estimate"));
    EXPECT_EQ(sizeProjectionText(SizeProjection{}), QStringLiteral("No saving"));

    // Biggest saving first, then remuxes, then what would not shrink; without
    // facts the caller's order stays.
    TranscodeProfile plainRemux;
    // Neither a codec key nor a target codec is set, and the sort still has to treat the profile
    // as a remux.
    plainRemux.id = 5;
    plainRemux.name = QStringLiteral("Container only");
    const QList<TranscodeProfile> offered{builtInTranscodeDialogs(-2), plainRemux, builtInTranscodeDialogs(-1)};
    // For a film that is already HEVC neither built-in saves anything, so the remux moves up from
    // second to first place and the other two follow in their given order, which needs a stable
    // sort.
    const QList<TranscodeProfile> forHevc = sortProfilesForFile(offered, film(QStringLiteral("hevc"), gib4), caps);
    ASSERT_EQ(forHevc.size(), 3);
    EXPECT_EQ(forHevc[0].id, 5);
    EXPECT_EQ(forHevc[1].id, -2);  // ties keep their order
    EXPECT_EQ(forHevc[2].id, -1);
    const QList<TranscodeProfile> forMpeg2 =
        sortProfilesForFile(offered, film(QStringLiteral("mpeg2video"), gib4), caps);
    // Both built-ins shrink MPEG-2, so the remux drops to the end. Which of the two comes first is
    // left open here.
    EXPECT_EQ(forMpeg2.last().id, 5);
    QList<qint64> unsorted;
    for (const TranscodeProfile& p : sortProfilesForFile(offered, std::nullopt, caps))
        unsorted << p.id;
    EXPECT_EQ(unsorted, (QList<qint64>{-2, 5, -1}));
}

TEST(FileTranscodeRules, CopyNamesAndVersionTags)
{
    TranscodeProfile saver = builtInTranscodeDialogs(-2);
    const QString path = QStringLiteral("/lib/Film.mp4");
    // Replacing ignores the tag "x", but the extension still follows the profile's container: .mp4
    // becomes .mkv.
    EXPECT_EQ(outputNamePreview(path, saver, TranscodeOutputMode::replaceOriginal, QStringLiteral("x")),
              QStringLiteral("Film.mkv"));
    EXPECT_EQ(outputNamePreview(path, saver, TranscodeOutputMode::spawnVersion, QStringLiteral(" HEVC ")),
              QStringLiteral("Film [HEVC].mkv"));
    // A tag of nothing but spaces counts as no tag, and the profile's own one takes its place.
    // This is why a blank box is not reported as an error below.
    EXPECT_EQ(outputNamePreview(path, saver, TranscodeOutputMode::spawnVersion, QStringLiteral("  ")),
              QStringLiteral("Film [Space-Saver].mkv"));
    // The rule is about position as well as characters: a dot at the end and a space inside pass,
    // while a leading dot, two dots in a row, a control character such as a tab and the path or
    // wildcard characters fail.
    struct Tag {
        const char* text;
        bool valid;
    } tags[] = {{"HEVC", true},  {"final.", true}, {"720p x265", true}, {".hidden", false}, {"a..b", false},
                {"x/y", false},  {"a\\b", false},  {"a:b", false},      {"a*b", false},     {"a?b", false},
                {"a\"b", false}, {"a<b", false},   {"a|b", false},      {"", false},        {"tab\there", false}};
    for (const Tag& t : tags) {
        SCOPED_TRACE(t.text);
        EXPECT_EQ(isValidVersionTag(QString::fromUtf8(t.text)), t.valid);
    }
    const QString message =
        QStringLiteral("A tag cannot hold any of \\ / : * ? \" < > |, start with a dot, or contain \"..\".");
    EXPECT_EQ(versionTagError(TranscodeOutputMode::spawnVersion, QStringLiteral(" a..b ")), message);
    // The same bad tag is no error when replacing, because the tag is not part of that file name.
    EXPECT_FALSE(versionTagError(TranscodeOutputMode::replaceOriginal, QStringLiteral("a..b")));
    EXPECT_FALSE(versionTagError(TranscodeOutputMode::spawnVersion, QStringLiteral("   ")));
}

TEST(FileTranscodeDialog, StartsOnTheDefaultKeepsATypedTagAndMovesTheStar)
{
    MemoryPreferences prefs;
    // The default has to be in the preferences before the dialog is built, since the selection is
    // checked straight after construction. The preferences are declared first so that they outlive
    // the dialog, which writes to them when a star is clicked.
    IntPreference("transcode_default_profile_id").storeLater(prefs, qint64(-2));
    QuickActionInputs in = inputs();
    in.preferences = &prefs;
    // The arguments are taken by value because a coroutine keeps its parameters in its own frame;
    // references could dangle once it suspends. Only profile -2 gets an estimate, so choosing
    // another one must hide the time label.
    in.estimateTime = [](QString, TranscodeProfile p) -> QCoro::Task<QString> {
        co_return p.id == -2 ? QStringLiteral("~12m") : QString();
    };
    FileTranscodeDialog dialog(in);
    auto* tag = dialog.findChild<QLineEdit*>(QStringLiteral("quick-transcode-tag"));
    auto* replace = dialog.findChild<QRadioButton*>(QStringLiteral("quick-transcode-replace"));
    auto* name = dialog.findChild<QLabel*>(QStringLiteral("quick-transcode-name"));
    auto* error = dialog.findChild<QLabel*>(QStringLiteral("quick-transcode-tag-error"));
    auto* time = dialog.findChild<QLabel*>(QStringLiteral("quick-transcode-time"));
    ASSERT_TRUE(tag && replace && name && error && time);
    ASSERT_EQ(dialog.rows().size(), 3);
    ASSERT_TRUE(dialog.selectedProfile());
    EXPECT_EQ(dialog.selectedProfile()->id, -2);
    std::optional<FileTranscodeChoice> c = dialog.choice();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->mode, TranscodeOutputMode::spawnVersion);  // a version first, whatever the profile
    EXPECT_EQ(c->fileName, QStringLiteral("Film.mkv"));
    EXPECT_TRUE(name->text().startsWith(QStringLiteral("Saves as: Film [")));
    // The estimate comes from a coroutine, so the test runs the event loop until the text and its
    // visibility are both right.
    QTRY_VERIFY(time->text() == QStringLiteral("Estimated time: ~12m") && !time->isHidden());

    // Before typing, another profile brings its own tag; after, the typed one stays.
    tag->setText(QStringLiteral("a..b"));
    EXPECT_FALSE(error->isHidden());
    EXPECT_FALSE(dialog.choice());
    EXPECT_FALSE(dialog.primaryButton()->isEnabled());
    // The bad tag is still in the box; switching to replace makes it irrelevant, which must clear
    // the error and enable the button again without an edit.
    replace->setChecked(true);
    EXPECT_TRUE(error->isHidden());
    EXPECT_TRUE(dialog.primaryButton()->isEnabled());
    EXPECT_EQ(name->text(), QStringLiteral("Replaces the original as: Film.mkv"));
    dialog.findChild<QRadioButton*>(QStringLiteral("quick-transcode-version"))->setChecked(true);
    // The spaces are deliberate: the box keeps them as typed, while the choice read further down
    // carries the trimmed "Small".
    tag->setText(QStringLiteral(" Small "));
    // A click on a row's text chooses it.
    dialog.show();
    // The description has no object name and is recognised by its word wrap; if a row had several
    // wrapping labels, the last one found would be clicked.
    QLabel* description = nullptr;
    for (QLabel* label : dialog.rows()[2]->findChildren<QLabel*>())
        if (label->wordWrap())
            description = label;
    ASSERT_TRUE(description);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The row may lie outside the scrolled area, and a click needs a visible target. The window
    // must already be exposed for the same reason.
    dialog.findChild<QScrollArea*>()->ensureWidgetVisible(description);
    QTest::mouseClick(description, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(dialog.selectedProfile()->id, inputs().usable[2].id);
    EXPECT_EQ(tag->text(), QStringLiteral(" Small "));
    c = dialog.choice();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->profile.id, dialog.selectedProfile()->id);
    EXPECT_EQ(c->versionTag, QStringLiteral("Small"));
    EXPECT_TRUE(time->isHidden());  // this profile's estimate says nothing

    // The star on the default clears it; on another row it moves there.
    int defaultRow = -1;
    for (int i = 0; i < dialog.rows().size(); ++i)
        if (dialog.rows()[i]->star()->text() == QStringLiteral("\u2605"))
            defaultRow = i;
    ASSERT_GE(defaultRow, 0);
    dialog.rows()[defaultRow]->star()->click();
    // The preference is cleared asynchronously, so its absence is waited for. After that no row
    // may be the default, and each tooltip offers to make it so.
    QTRY_VERIFY(!IntPreference("transcode_default_profile_id").stored(prefs));
    for (ProfileOptionRow* row : dialog.rows())
        EXPECT_EQ(row->star()->toolTip(), QStringLiteral("Make this the default profile"));
    dialog.rows()[0]->star()->click();
    const qint64 first = inputs().usable[0].id;  // without facts the rows keep the given order
    QTRY_VERIFY(IntPreference("transcode_default_profile_id").stored(prefs) == first);
    EXPECT_EQ(dialog.rows()[0]->star()->text(), QStringLiteral("\u2605"));
    EXPECT_EQ(dialog.selectedProfile()->id, c->profile.id);  // the star does not choose

    // Nothing to offer, nothing to queue; no facts, the note says so.
    QuickActionInputs none = inputs();
    none.usable.clear();
    FileTranscodeDialog empty(none);
    EXPECT_FALSE(empty.choice().has_value());
    EXPECT_FALSE(empty.primaryButton()->isEnabled());
}

TEST(FileTranscodeDialog, ShowsTheNameOnDiskOnceItIsKnown)
{
    QuickActionInputs in = inputs();
    // Simulates a disk name that differs from the library path only in case. The dialog opens with
    // the path it was given and takes over this one when the coroutine ends; the choice and the
    // preview must both follow.
    in.shownPathOf = [](QString path) -> QCoro::Task<QString> {
        co_return QFileInfo(path).path() + QStringLiteral("/FILM.mkv");
    };
    FileTranscodeDialog dialog(in);
    QTRY_VERIFY(dialog.shownPath().endsWith(QStringLiteral("/FILM.mkv")));
    EXPECT_EQ(dialog.choice()->fileName, QStringLiteral("FILM.mkv"));
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("quick-transcode-name"))->text().contains(u"FILM ["));
}

TEST(HdrLossDialog, OnlyConvertAnywaySaysYes)
{
    for (const char* press : {"hdr-loss-continue", "hdr-loss-cancel", ""}) {
        SCOPED_TRACE(press);
        // A new window for each pass, so findChild() cannot return the dialog of the pass before.
        QWidget window;
        window.show();
        std::optional<bool> answer;
        // Pointers are passed as parameters and not captured: parameters are copied into the
        // coroutine frame, captures stay in the lambda object.
        auto ask = [](std::optional<bool>* into, QWidget* parent) -> QCoro::Task<> {
            *into = co_await confirmHdrLoss(parent, QStringLiteral("The HDR is lost."));
        };
        // A QCoro task starts at once and runs to its first suspension, so the question is already
        // being asked here. The task is kept so that it can be awaited at the end of the pass.
        QCoro::Task<> asking = ask(&answer, &window);
        HdrLossDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            dialog = window.findChild<HdrLossDialog*>(QStringLiteral("hdr-loss-dialog"));
            return dialog && dialog->isVisible();
        }));
        EXPECT_EQ(dialog->title(), QStringLiteral("HDR cannot be kept on this computer"));
        if (*press)
            QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(press)), Qt::LeftButton);
        else
            dialog->reject();
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
        // QByteArray compares the characters; two bare char pointers would be compared by address.
        // Cancel and reject() must both give a definite false, not leave the answer unset.
        EXPECT_EQ(*answer, QByteArray(press) == "hdr-loss-continue");
        // Lets the coroutine finish before the answer and the window it points to go out of scope.
        test::await(std::move(asking));
    }
}

// The analysis list's dialog offers every profile whose codec this computer
// encodes, on the processor too: AV1 through SVT-AV1 without any graphics card.
TEST(TranscodeDialog, OffersWhatThisComputerEncodesAndBuildsThePolicy)
{
    // The only encoders are x264 and SVT-AV1, so AV1 profiles must be offered and HEVC ones
    // counted as hidden.
    GpuCapabilities caps = GpuCapabilities::empty();
    caps.softwareEncoders = {QStringLiteral("libx264")};
    caps.svtAv1 = true;
    TranscodeDialogInputs in;
    in.estimate.filePath = QStringLiteral("/lib/Film.mkv");
    in.estimate.fileName = QStringLiteral("Film.mkv");
    in.estimate.recommendation = QStringLiteral("Convert to AV1");
    in.estimate.recommendedProfileId = -6;
    in.all = builtInTranscodeProfiles();
    in.capabilities = caps;
    in.lastUsedProfileId = 4242;  // gone: the recommended profile is chosen
    db::StorageTier tier;
    tier.id = 7;
    tier.name = QStringLiteral("Archive");
    tier.mountPath = QStringLiteral("/mnt/archive");
    in.tiers = {tier};
    TranscodeDialog dialog(in);
    QStringList names;
    for (const TranscodeProfile& p : dialog.offered())
        names << p.name;
    EXPECT_TRUE(names.contains(QStringLiteral("AV1 Efficient")));
    EXPECT_FALSE(names.contains(QStringLiteral("Space Saver")));  // HEVC: no encoder here
    EXPECT_EQ(dialog.hiddenCount(), in.all.size() - dialog.offered().size());
    EXPECT_GT(dialog.hiddenCount(), 0);
    auto* note = dialog.findChild<QLabel*>(QStringLiteral("transcode-hidden-note"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), hiddenProfilesNote(dialog.hiddenCount()));

    std::optional<TranscodeDialogChoice> c = dialog.choice();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->profile.id, -6);
    // Unlike the library row's dialog, which starts on a new version, this one starts on
    // replacing, with a default-constructed policy for the original.
    EXPECT_EQ(c->mode, TranscodeOutputMode::replaceOriginal);
    EXPECT_EQ(c->policy, OriginalsPolicy{});

    dialog.chooseRetention(OriginalRetention::moveToTier);
    auto* tiers = dialog.findChild<QComboBox*>(QStringLiteral("transcode-tier"));
    ASSERT_TRUE(tiers);
    tiers->setCurrentIndex(0);
    // Found by type alone, so this relies on the folder-structure box being the first check box in
    // the dialog.
    dialog.findChild<QCheckBox*>()->setChecked(false);
    c = dialog.choice();
    EXPECT_EQ(c->policy.retention, OriginalRetention::moveToTier);
    // The policy holds the tier's id, 7, and not its place in the combo box, which is 0.
    EXPECT_EQ(c->policy.storageTierId, 7);
    EXPECT_FALSE(c->policy.keepFolderStructure);
    EXPECT_FALSE(c->policy.customFolder);

    dialog.chooseMode(TranscodeOutputMode::spawnVersion);
    dialog.findChild<QLineEdit*>(QStringLiteral("transcode-version-tag"))->setText(QStringLiteral("AV1"));
    c = dialog.choice();
    EXPECT_EQ(c->mode, TranscodeOutputMode::spawnVersion);
    EXPECT_EQ(c->versionTag, QStringLiteral("AV1"));

    // Nothing chosen, nothing to start.
    TranscodeDialogInputs none = in;
    // Id 0 matches no offered profile, and the last used one is cleared too, so nothing is
    // preselected and there is no choice to return.
    none.estimate.recommendedProfileId = 0;
    none.lastUsedProfileId.reset();
    EXPECT_FALSE(TranscodeDialog(none).choice().has_value());
}

TEST(TranscodeDialog, ProfileLabelsHintsAndNotes)
{
    GpuCapabilities caps = GpuCapabilities::empty();
    TranscodeProfile p;
    p.name = QStringLiteral("Mine");
    p.targetVideoCodec = QStringLiteral("hevc");
    p.useGpuAcceleration = true;
    // Missing capabilities mean "not known yet" and add no warning; empty ones mean a computer
    // known to have no GPU encoder, which does.
    EXPECT_EQ(profileOptionLabel(p, std::nullopt), QStringLiteral("Mine — HEVC"));
    EXPECT_EQ(profileOptionLabel(p, caps), QStringLiteral("Mine — HEVC  (no GPU support)"));
    p.videoCodecKey = QStringLiteral("copy");
    EXPECT_EQ(profileOptionLabel(p, std::nullopt), QStringLiteral("Mine — Remux (no re-encode)"));
    EXPECT_EQ(codecHint(QStringLiteral("AV1")), QStringLiteral("Smallest files; newest codec, slowest to encode."));
    EXPECT_EQ(codecHint(QStringLiteral("mpeg2")), QString());
    EXPECT_EQ(hiddenProfilesNote(0), QString());
    EXPECT_EQ(hiddenProfilesNote(1), QStringLiteral("1 profile hidden — this computer has no encoder for its codec."));
    EXPECT_EQ(hiddenProfilesNote(2),
              QStringLiteral("2 profiles hidden — this computer has no encoder for their codec."));
    EXPECT_TRUE(processorEncodingNote(QStringLiteral("H265")).startsWith(QStringLiteral("On the processor")));
    EXPECT_EQ(processorEncodingNote(QStringLiteral("av1")), QString());
    // With unknown capabilities nothing is filtered out, so the full list is offered until the
    // computer has been examined.
    const QList<TranscodeProfile> offered = convertibleProfiles(builtInTranscodeProfiles(), std::nullopt);
    EXPECT_EQ(offered.size(), builtInTranscodeProfiles().size());
    // The result is an index into the offered list, not an id. The last used profile wins over the
    // recommended one, and an id that matches nothing gives no index.
    EXPECT_EQ(preselectedProfile(offered, offered[2].id, offered[0].id), 2);
    EXPECT_EQ(preselectedProfile(offered, std::nullopt, offered[1].id), 1);
    EXPECT_FALSE(preselectedProfile(offered, std::nullopt, 12345));
}

// Hiding and showing sections keeps the rows at their spacing: the window's
// height follows the choices, so rows neither spread apart nor overlap.
TEST(TranscodeDialog, TheWindowFollowsTheChosenSections)
{
    TranscodeDialogInputs in;
    in.estimate.fileName = QStringLiteral("Film.mkv");
    in.estimate.recommendation = QStringLiteral("Convert to AV1 to save about 4.1 GB (61%).");
    in.all = builtInTranscodeProfiles();
    db::StorageTier tier;
    tier.id = 1;
    tier.name = QStringLiteral("Archive");
    tier.mountPath = QStringLiteral("/mnt/archive");
    in.tiers = {tier};
    QWidget host;
    host.resize(1280, 720);
    host.show();
    // The host owns the dialog and deletes it at the end of the test, so there is no delete here.
    auto* dialog = new TranscodeDialog(in, &host);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* version = dialog->findChild<QLineEdit*>(QStringLiteral("transcode-version-tag"));
    // This button is found by its visible text, so rewording it makes the assertion below fail.
    QRadioButton* keepBoth = nullptr;
    for (QRadioButton* b : dialog->findChildren<QRadioButton*>())
        if (b->text() == QStringLiteral("Keep both (new version)"))
            keepBoth = b;
    ASSERT_TRUE(version && keepBoth);
    // The right height is what the layout needs at the present width, because wrapped labels grow
    // taller as the window narrows, but never less than the dialog's minimum.
    const auto fits = [&] {
        return dialog->height() ==
               std::max(dialog->minimumHeight(), dialog->layout()->totalHeightForWidth(dialog->width()));
    };
    // Positions are mapped to the dialog, since widgets inside different section containers have y
    // values that cannot be compared directly.
    const auto below = [&](QWidget* w) { return w->mapTo(dialog, QPoint(0, 0)).y(); };
    const auto bottom = [&](QWidget* w) { return below(w) + w->height(); };
    // Layout changes settle through the event loop, so each height is waited for before anything
    // is measured; the height kept below would otherwise be a passing one.
    QTRY_VERIFY_WITH_TIMEOUT(fits(), 5000);
    const int replaceHeight = dialog->height();

    dialog->chooseMode(TranscodeOutputMode::spawnVersion);
    QTRY_VERIFY_WITH_TIMEOUT(fits(), 5000);
    EXPECT_LT(dialog->height(), replaceHeight);
    // At most 16 pixels: with the button ending at y 300, the tag box must start at 316 or higher
    // up. A larger gap means the rows were spread over leftover height.
    EXPECT_LE(below(version) - bottom(keepBoth), 16) << "the tag box sits right under the choice";

    dialog->chooseMode(TranscodeOutputMode::replaceOriginal);
    dialog->chooseRetention(OriginalRetention::moveToTier);
    QTRY_VERIFY_WITH_TIMEOUT(fits(), 5000);
    auto* tiers = dialog->findChild<QComboBox*>(QStringLiteral("transcode-tier"));
    auto* structure = dialog->findChild<QCheckBox*>();
    ASSERT_TRUE(tiers && structure);
    // A window that stayed too short would squeeze the combo box below its minimum hint or push it
    // over the check box; these two checks catch one each.
    EXPECT_GE(tiers->height(), tiers->minimumSizeHint().height());
    EXPECT_LE(bottom(tiers), below(structure)) << "the tier box is not covered";
}

TEST(LegendDot, ASevenPixelCircleOfItsColour)
{
    LegendDot dot(QColor(200, 30, 30));
    EXPECT_EQ(dot.size(), QSize(7, 7));
    QImage image(7, 7, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so without this fill the corner's alpha would prove
    // nothing.
    image.fill(Qt::transparent);
    dot.render(&image);
    // Pixel (3, 3) is the middle of 0 to 6. The centre of the corner pixel lies about 4.2 from the
    // middle, outside the radius of 3.5, so it must stay transparent.
    EXPECT_EQ(image.pixelColor(3, 3), QColor(200, 30, 30));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);  // round, not square
    dot.setColor(Qt::blue);
    EXPECT_EQ(dot.color(), QColor(Qt::blue));
}

}  // namespace
}  // namespace pel
