// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "pipelines/ui/TranscodeStepEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

using namespace pel;

namespace {

// Tests the transcode step without a panel or a database: first the plain conversion of settings
// to choices and back, then the editor with its controls. An editor test calls fields() for the
// widgets, hands in profiles, encoders and storage places as they would arrive one after another,
// works the controls and reads the outcome from choices(), settings() and isComplete(). The
// widgets are deleted by the test itself while the editor still exists.
TranscodeProfile profileTranscodeEditor(qint64 id, const QString& name, const QString& codec, bool builtIn = false)
{
    TranscodeProfile p;
    p.id = id;
    p.name = name;
    p.targetVideoCodec = codec;
    p.isBuiltIn = builtIn;
    return p;
}

// One built-in profile with a negative id and one ordinary profile, with different codecs, so that
// a limited set of encoders can split them.
const QList<TranscodeProfile> kProfiles{
    profileTranscodeEditor(-1, QStringLiteral("Smaller H.264"), QStringLiteral("h264"), true),
    profileTranscodeEditor(5, QStringLiteral("Tiny AV1"), QStringLiteral("av1"))};

// Offers a software encoder for H.264 and nothing else: the first profile stays usable, on the
// processor, and the AV1 one does not.
GpuCapabilities processorOnly()
{
    GpuCapabilities c;
    c.softwareEncoders = {QStringLiteral("libx264")};
    return c;
}

}  // namespace

TEST(TranscodeStepChoices, ReadAndWrite)
{
    struct Case {
        Json in;
        Json out;
        bool complete;
    };
    // Unknown or fractional input is tidied: 3.9 becomes 3 and "archive" becomes "keep".
    // outputMode follows from originalAfter, with spawnVersion for a version and replaceOriginal
    // for the rest. Only the keys of the chosen way are written, so moveSourceId goes when the
    // target is a tier, and keepFolders and skipIfNotVideo appear here when they are false. A
    // missing profile, a blank version tag or a blank folder makes the choices incomplete.
    const std::vector<Case> cases{
        // An old version step opens as a second version without its tag.
        {Json{{"profileId", 3}, {"outputMode", "spawnVersion"}},
         Json{{"profileId", 3}, {"originalAfter", "version"}, {"outputMode", "spawnVersion"}, {"versionTag", ""}},
         false},
        {Json{{"profileId", 3.9}, {"originalAfter", "archive"}},
         Json{{"profileId", 3}, {"originalAfter", "keep"}, {"outputMode", "replaceOriginal"}}, true},
        {Json{{"profileId", 3}, {"originalAfter", "move"}, {"moveTo", "folder"}, {"moveFolder", "  "}},
         Json{{"profileId", 3},
              {"originalAfter", "move"},
              {"outputMode", "replaceOriginal"},
              {"moveTo", "folder"},
              {"moveFolder", ""}},
         false},
        {Json{{"profileId", 3},
              {"originalAfter", "move"},
              {"moveTo", "tier"},
              {"moveTierId", 2},
              {"moveSourceId", 8},
              {"keepFolders", false}},
         Json{{"profileId", 3},
              {"originalAfter", "move"},
              {"outputMode", "replaceOriginal"},
              {"moveTo", "tier"},
              {"moveTierId", 2},
              {"keepFolders", false}},
         true},
        // Move keys go when the original is kept; a non-Speech-Boost audio key is dropped.
        {Json{{"profileId", 3},
              {"originalAfter", "trash"},
              {"moveTo", "tier"},
              {"moveTierId", 2},
              {"audioPresetId", "loud"},
              {"skipIfNotVideo", false}},
         Json{{"profileId", 3},
              {"originalAfter", "trash"},
              {"outputMode", "replaceOriginal"},
              {"skipIfNotVideo", false}},
         true},
        {Json{{"profileId", 3}, {"audioPresetId", " speech_boost?gain=3 "}},
         Json{{"profileId", 3},
              {"originalAfter", "keep"},
              {"outputMode", "replaceOriginal"},
              {"audioPresetId", "speech_boost?gain=3"}},
         true},
        {Json{{"originalAfter", "keep"}}, Json{{"originalAfter", "keep"}, {"outputMode", "replaceOriginal"}}, false},
    };
    for (const Case& c : cases) {
        const TranscodeStepChoices choices = TranscodeStepChoices::fromSettings(c.in);
        // Compares the texts because JSON equality treats 3 and 3.0 as the same number; the dump
        // also shows that the id is written as a whole number.
        EXPECT_EQ(choices.toSettings().dump(), c.out.dump()) << c.in.dump();
        EXPECT_EQ(choices.isComplete(), c.complete) << c.in.dump();
    }
}

// The profiles this computer cannot encode are hidden and counted; a chosen
// one among them is cleared, and a profile encoded on the processor says so.
TEST(TranscodeStepEditor, EncoderFilterAndProcessorNote)
{
    // The profile is named before any profiles are known; the editor holds on to id 5 and selects
    // it when they arrive.
    TranscodeStepEditor editor(Json{{"profileId", 5}});
    QWidget* fields = editor.fields();
    editor.setProfiles(kProfiles);
    EXPECT_EQ(editor.profileChoice()->count(), 2) << "every profile is offered before the encoders are known";
    EXPECT_EQ(editor.profileChoice()->currentText(), QStringLiteral("Tiny AV1"));
    EXPECT_EQ(editor.profileChoice()->itemText(0), QStringLiteral("Smaller H.264 (built-in)"));
    EXPECT_TRUE(editor.isComplete());

    int changes = 0;
    editor.onChanged = [&changes] { ++changes; };
    editor.setCapabilities(processorOnly());
    // At least one notice is required, not an exact number: the owner has to learn that the chosen
    // profile was cleared, however many updates that takes.
    EXPECT_GE(changes, 1);
    EXPECT_EQ(editor.profileChoice()->count(), 1);
    EXPECT_FALSE(editor.choices().profileId);
    EXPECT_FALSE(editor.isComplete());
    EXPECT_EQ(editor.hiddenLine()->text(),
              QStringLiteral("1 profile hidden — this computer has no encoder for its codec."));
    // With the AV1 profile cleared nothing is chosen, so there is no encoding on the processor to
    // warn about yet.
    EXPECT_TRUE(editor.processorNote()->isHidden());

    editor.profileChoice()->setCurrentIndex(0);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so the
    // test sends it by hand.
    emit editor.profileChoice()->activated(0);
    // The negative number is the real id of the built-in profile, not a mark for "none"; that is
    // an empty optional.
    EXPECT_EQ(editor.choices().profileId, -1);
    EXPECT_TRUE(editor.processorNote()->text().startsWith(QStringLiteral("On the processor, H.264 and HEVC")));
    delete fields;
}

TEST(TranscodeStepEditor, VersionMoveAndTrash)
{
    TranscodeStepEditor editor(Json{{"profileId", -1}, {"outputMode", "spawnVersion"}});
    QWidget* fields = editor.fields();
    // isVisible() is true only if the parents are shown as well, so the checks below need the
    // widgets on screen.
    fields->show();
    editor.setProfiles(kProfiles);
    EXPECT_TRUE(editor.originalOption(QStringLiteral("version"))->isChecked());
    EXPECT_TRUE(editor.versionTagBox()->isVisible());
    EXPECT_FALSE(editor.isComplete());
    editor.versionTagBox()->setText(QStringLiteral(" HEVC "));
    EXPECT_TRUE(editor.isComplete());
    EXPECT_EQ(editor.settings()["versionTag"], "HEVC");

    editor.originalOption(QStringLiteral("move"))->click();
    EXPECT_FALSE(editor.versionTagBox()->isVisible());
    EXPECT_TRUE(editor.tierNote()->isVisible()) << "no tiers yet";
    EXPECT_FALSE(editor.isComplete());
    // The last two values say whether the trash is on and for how many days it keeps files. A tier
    // is now offered, so the note about missing tiers disappears.
    editor.setPlaces({{4, QStringLiteral("Cold"), QStringLiteral("/mnt/cold")}}, {}, false, 30);
    EXPECT_FALSE(editor.tierNote()->isVisible());
    EXPECT_EQ(editor.tierChoice()->itemText(0), QStringLiteral("Cold (/mnt/cold)"));
    editor.tierChoice()->setCurrentIndex(0);
    emit editor.tierChoice()->activated(0);
    EXPECT_TRUE(editor.isComplete());
    EXPECT_EQ(editor.settings()["moveTierId"], 4);

    editor.originalOption(QStringLiteral("trash"))->click();
    EXPECT_TRUE(editor.trashExplanation()->text().startsWith(QStringLiteral(
        "The trash is turned off in Settings → Storage & Backups, so the original is deleted for good.")));
    // Kept for comparison: the style with the trash off must differ from the one after it is
    // turned on.
    const QString danger = editor.trashExplanation()->styleSheet();
    // Updates the explanation while "trash" stays selected, without another click.
    editor.setPlaces({}, {}, true, 14);
    EXPECT_TRUE(editor.trashExplanation()->text().startsWith(QStringLiteral("Kept there for 14 days.")));
    EXPECT_NE(editor.trashExplanation()->styleSheet(), danger) << "only a trash that is off is in the danger colour";
    const Json saved = editor.settings();
    // The tier and the version tag entered earlier must not leak into settings that send the
    // original to the trash.
    EXPECT_EQ(saved.dump(),
              (Json{{"profileId", -1}, {"originalAfter", "trash"}, {"outputMode", "replaceOriginal"}}).dump());
    EXPECT_EQ(editor.save().value(QStringLiteral("originalAfter")).toString(), QStringLiteral("trash"));
    delete fields;
}
