// SPDX-License-Identifier: GPL-3.0-or-later
// The model choice of the generation dialogs and the slow-hardware note under it.

#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "subtitles/generation/ui/SpeechModelPicker.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/TestSupport.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace pel {
namespace {

// The tests run the picker against a rig that plays the part of the installed-model lookup and the
// add-model step, and records each reported change. The picker gets its installed IDs from a
// coroutine, so a test waits for isLoading() to turn false before it reads the controls. The
// hardware note is tested on its own, first without an outlook and then with one.
ModelProfile whisperModel(const char* id)
{
    ModelProfile p;
    p.profileId = QString::fromUtf8(id);
    p.displayName = QString::fromUtf8(id);
    p.modelFamily = QStringLiteral("whisper");
    return p;
}

// The links and the change callback hold this rig's address, so it must stay in place and outlive
// its pickers. The tests declare it first for that reason.
struct PickerRig {
    QSet<QString> installed;
    // This is read at each add call, so a test can change the answer between two clicks. An empty
    // value means the add step ended without a model.
    std::optional<QString> added;
    int addCalls = 0;
    QStringList changes;

    std::unique_ptr<SpeechModelPicker> open(QList<ModelProfile> profiles, std::optional<QString> selected)
    {
        SpeechModelPickerLinks links;
        // The set is copied when the picker is opened; changing installed later does not reach
        // that picker.
        const QSet<QString> ids = installed;
        links.installedIds = [ids]() -> QCoro::Task<QSet<QString>> { co_return ids; };
        links.addModel = [this](QPointer<QWidget>, QList<ModelProfile>) -> QCoro::Task<std::optional<QString>> {
            ++addCalls;
            co_return added;
        };
        auto picker = std::make_unique<SpeechModelPicker>(links, std::move(profiles), std::move(selected),
                                                          [this](QString id) { changes << id; });
        return picker;
    }
};

TEST(SpeechModelPickerTest, OffersTheInstalledModelsAndMarksTheRecommendedOne)
{
    PickerRig rig;
    rig.installed = {QStringLiteral("whisper-small"), QStringLiteral("whisper-medium")};
    const auto picker =
        rig.open({whisperModel("whisper-tiny"), whisperModel("whisper-medium"), whisperModel("whisper-small")},
                 QStringLiteral("whisper-tiny"));
    QTRY_VERIFY(!picker->isLoading());
    ComboBox* box = picker->box();
    ASSERT_TRUE(box);
    // whisper-tiny is not installed and drops out. The other two keep the order of the profiles,
    // not of the set, and the add line makes three.
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), QStringLiteral("whisper-medium"));
    EXPECT_EQ(box->itemText(1), QStringLiteral("whisper-small  (recommended)"));
    EXPECT_EQ(box->itemText(2), QStringLiteral("Add a model…"));
    EXPECT_EQ(box->itemData(0, TwoLineEntryDelegate::kSecondTextRole).toString(), QStringLiteral("runs on CPU"));
    // A chosen model that is not installed shows the first installed one, silently.
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_TRUE(rig.changes.isEmpty());

    picker->choose(1);
    EXPECT_EQ(rig.changes, QStringList{QStringLiteral("whisper-small")});
    // A card with 8 GB recommends the large turbo model instead.
    picker->setOutlook(SpeechOutlook{true, 8192});
    EXPECT_EQ(picker->box()->itemText(1), QStringLiteral("whisper-small"));
}

TEST(SpeechModelPickerTest, AddingAModelChoosesIt)
{
    PickerRig rig;
    // With no profiles at all the message is there at once, without waiting for a load.
    const auto empty = rig.open({}, std::nullopt);
    ASSERT_TRUE(empty->message());
    EXPECT_EQ(empty->message()->text(), QStringLiteral("No ASR profiles available in the catalog. Tessaly needs at "
                                                       "least one ASR model to be configured."));

    const auto picker = rig.open({whisperModel("whisper-small")}, std::nullopt);
    QTRY_VERIFY(!picker->isLoading());
    ASSERT_TRUE(picker->addButton());
    EXPECT_EQ(picker->message()->text(),
              QStringLiteral("No speech-recognition model is installed yet, so there is nothing to generate with."));
    picker->addButton()->click();
    // Waiting for the call first gives the next check its meaning: the add step has run, yet no
    // change was reported.
    QTRY_COMPARE(rig.addCalls, 1);
    EXPECT_TRUE(rig.changes.isEmpty());  // closed without a model

    // The installed set is still empty, so the reported ID comes from the add step's answer.
    rig.added = QStringLiteral("whisper-small");
    picker->addButton()->click();
    QTRY_COMPARE(rig.changes, QStringList{QStringLiteral("whisper-small")});
}

TEST(SpeechModelHardwareNoteTest, WarnsOnlyBeforeSlowModels)
{
    struct Case {
        const char* id;
        const char* title;  // none: no notice
    };
    const QList<ModelProfile> profiles{whisperModel("whisper-small"), whisperModel("whisper-large-v3"),
                                       whisperModel("whisper-large-v3-turbo")};
    // The turbo ID begins with the whole ID of whisper-large-v3 but expects a milder title, so
    // matching on that prefix alone would fail here.
    for (const Case& c : {Case{"whisper-small", nullptr}, Case{"whisper-large-v3", "Slow on this hardware"},
                          Case{"whisper-large-v3-turbo", "May be slow without a GPU"}}) {
        SpeechModelHardwareNote note(profiles, QString::fromUtf8(c.id));
        EXPECT_EQ(note.notice() != nullptr, c.title != nullptr) << c.id;
        // EXPECT_EQ does not end the test, so a notice that is absent must not be dereferenced.
        if (note.notice() && c.title) {
            EXPECT_EQ(note.notice()->title(), QString::fromUtf8(c.title));
        }
        // A card whose memory is unknown is enough to remove the notice for all three models.
        note.setOutlook(SpeechOutlook{true, std::nullopt});
        EXPECT_FALSE(note.notice()) << c.id;
    }
    // With no profiles and no chosen model there is nothing to warn about.
    SpeechModelHardwareNote none({}, std::nullopt);
    EXPECT_FALSE(none.notice());
}

}  // namespace
}  // namespace pel
