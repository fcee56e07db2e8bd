// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/AppSettingsEnums.h"
#include "app/support/AppSupportEnums.h"
#include "core/types/Enums.h"
#include "database/access/DatabaseAccessEnums.h"
#include "jobs/backup/BackupJobEnums.h"
#include "jobs/cleanup/CleanupEnums.h"
#include "jobs/duplicates/DuplicateEnums.h"
#include "jobs/upkeep/UpkeepEnums.h"
#include "library/metadata/MetadataEnums.h"
#include "library/parse/ParseEnums.h"
#include "library/scan/ScanEnums.h"
#include "library/storage/StorageEnums.h"
#include "library/vestibra/VestibraEnums.h"
#include "media/analysis/AnalysisEnums.h"
#include "media/encoding/EncodingEnums.h"
#include "media/player/PlayerEnums.h"
#include "media/tracks/TrackEnums.h"
#include "naming/compliance/ComplianceEnums.h"
#include "naming/rules/RuleEnums.h"
#include "naming/engine/NamingEngineEnums.h"
#include "naming/organise/OrganiseEnums.h"
#include "naming/patterns/PatternEnums.h"
#include "naming/recipes/RecipeEnums.h"
#include "naming/sortbay/SortbayEnums.h"
#include "pipelines/steps/StepEnums.h"
#include "security/notify/NotificationEnums.h"
#include "security/reset/ResetEnums.h"
#include "servers/clients/ClientEnums.h"
#include "servers/health/HealthEnums.h"
#include "servers/matchcheck/MatchCheckEnums.h"
#include "subtitles/alignment/AlignmentEnums.h"
#include "subtitles/balance/AudioBalanceEnums.h"
#include "subtitles/engine/SpeechEngineEnums.h"
#include "subtitles/generation/GenerationEnums.h"
#include "subtitles/models/ModelEnums.h"
#include "subtitles/timing/TimingEnums.h"
#include "support/diag/DiagnosticsEnums.h"
#include "views/docs/DocsEnums.h"
#include "views/tiles/TileEnums.h"
#include "views/home/HomeViewEnums.h"
#include "views/library/LibraryViewEnums.h"
#include "views/review/ReviewEnums.h"

#include <gtest/gtest.h>

#include <QSet>

namespace pel {
namespace {

// What one value of a table reads back as; gathered per type so that the
// assertions below are compiled once, not once per enumeration.
struct ValueFacts {
    QString name;
    // The text used for storage. It equals the name unless the enumeration defines keys of its
    // own.
    QString key;
    // These three flags record round trips: the value is turned into its name, key or position and
    // looked up again. They start as false, so a lookup that was not recorded counts as failed.
    bool byName = false;
    bool byKey = false;
    bool byIndex = false;
    QString text;
};

struct TableFacts {
    // Stays a plain C string because it serves both as the trace label and as the prefix of the
    // expected text form.
    const char* typeName = "";
    QList<ValueFacts> values;
    // Both range flags are true when the lookup gave nothing, which is the wanted result.
    bool belowRangeRefused = false;
    bool pastRangeRefused = false;
};

// Only this part is compiled for each enumeration. It reduces the typed values to strings and
// flags, which expectWellFormed can then check without knowing E.
template <PelEnum E>
TableFacts factsOf()
{
    TableFacts t;
    t.typeName = EnumInfo<E>::typeName;
    for (E v : enumValues<E>()) {
        ValueFacts f;
        f.name = enumName(v);
        f.key = enumKey(v);
        f.byName = enumFromName<E>(f.name) == v;
        // The lookup gives an optional, and an empty optional never equals a value. A key that is
        // not found therefore shows up as false without being read.
        f.byKey = enumFromKey<E>(f.key) == v;
        f.byIndex = enumFromIndex<E>(enumIndex(v)) == v;
        f.text = enumToString(v);
        t.values << f;
    }
    // Valid positions run from 0 to enumCount - 1, so -1 and enumCount are the nearest numbers
    // that must be refused. With seven values, 6 is the last good position and 7 is the first bad
    // one.
    t.belowRangeRefused = enumFromIndex<E>(-1) == std::nullopt;
    t.pastRangeRefused = enumFromIndex<E>(enumCount<E>()) == std::nullopt;
    return t;
}

// Every table: names unique, keys unique, positions match the declaration.
void expectWellFormed(const TableFacts& t)
{
    // The checks run in a shared function, so a failure would point to the same lines for each
    // enumeration. The trace adds the type name to the message.
    SCOPED_TRACE(t.typeName);
    // The sets are local to one table: names and keys must be unique within an enumeration, while
    // two enumerations may both have a value such as ok.
    QSet<QString> names, keys;
    for (const ValueFacts& v : t.values) {
        EXPECT_FALSE(v.name.isEmpty());
        // The lookup has to come before the insert below, otherwise each name would be reported as
        // its own repeat.
        EXPECT_FALSE(names.contains(v.name)) << "repeats " << v.name.toStdString();
        EXPECT_FALSE(keys.contains(v.key)) << "repeats key " << v.key.toStdString();
        names.insert(v.name);
        keys.insert(v.key);
        EXPECT_TRUE(v.byName) << v.name.toStdString();
        EXPECT_TRUE(v.byKey) << v.name.toStdString();
        EXPECT_TRUE(v.byIndex) << v.name.toStdString();
        // Built here from the parts, so that enumToString is checked against the type name and the
        // value name separately gathered.
        EXPECT_EQ(v.text, QLatin1String(t.typeName) + QLatin1Char('.') + v.name);
    }
    EXPECT_TRUE(t.belowRangeRefused);
    EXPECT_TRUE(t.pastRangeRefused);
}

// The comma fold works through the types from left to right, gathering and checking one table
// before it starts on the next. The expectations don't stop the run, so one bad table does not
// hide the others.
template <PelEnum... Es>
void expectAllWellFormed()
{
    (expectWellFormed(factsOf<Es>()), ...);
}

// The types are listed by hand and nothing finds new ones, so a new enumeration has to be added to
// one of these lists to be checked. How they are split over the calls has no effect on the result,
// since each table is checked by itself.
TEST(EnumTest, EveryTableIsWellFormed)
{
    expectAllWellFormed<TvFolderLayout, MovieFolderLayout, OrganiseLayout, OrganiseKind, OrganiseReason, RenameRuleType,
                        RenameRuleScope, PatternCategory, RecipeDateSource, RecipeDateFormat, RecipeIssue,
                        CaptureDateFormat, FileParameterKind, FileNameReason, FolderSuggestionPriority,
                        RegexIssueSeverity, RuleImportSeverity, FileSortMode, RootScanStatus, RootOverlap,
                        ScanExclusionKind, ScanExclusionSource>();
    expectAllWellFormed<StorageProblem, ProbeOutcome, OsErrorKind, IntegrityStatus, LibraryRemovalTable, HomeMoveTable,
                        LibraryDiffChange, LibraryGapKind, FootprintKind, DuplicateGroupType, DupSortMode,
                        LibraryItemChoice, DeleteAuthResult, NameAgreement, ReviewReason, ReviewSection, ReviewView,
                        ReviewSort>();
    expectAllWellFormed<DismissalOutcome, FixMatchKind, MatchIdSite, MatchIdKind, DisagreementKind, AdviceAction,
                        PlexOrderKind, PlexTvdbReason, SeriesCompareStatus, MediaServerCertEvent, ServerFailureKind,
                        NetworkFailureKind, ProxyDegradationState, SupportErrorKind, ServiceNoticeKind, OverallStatus,
                        ComponentStatus, ServiceHealth, TranscodeStatus, TranscodeOutputMode, OriginalRetention>();
    expectAllWellFormed<TranscodeRunPhase, EncodePlace, GpuVendor, HwCodecSupport, AudioHandling, SubtitleHandling,
                        DefaultSubtitlePolicy, QualityVerdict, HdrFormat, SdrPreviewStatus, AudioPresetName,
                        AudioEvenOut, PhotoFormat, PhotoSizeRule, PhotoMetadata, PictureRoute, PictureRendition,
                        HomeMediaGroup, InspectorTab, PelComboWidth, SubtitleGenRunStatus>();
    expectAllWellFormed<SubtitleGenPhase, TessalyRunMode, SubtitlePace, SubtitleEncoding, SegmentKind,
                        MultiSampleVerdict, SubtitleManualAlignApplyOutcome, SubtitleOffsetOutcome,
                        AudioBalanceSeverity, AudioBalanceSensitivity, AudioBalanceBatchStatus, ModelDownloadStatus,
                        ModelDownloadFailureKind, AddModelPhase, ModelRole, ModelTier, ModelPerformanceClass,
                        AsrRecommendationSlot, ModelHardwareFit, WhisperBackend, VulkanLoaderState,
                        PelPlayerLoadPhase>();
    expectAllWellFormed<PipelineTriggerKind, ScheduleCadence, ProcessingState, NotificationEvent, BackupActivity,
                        BackupDue, BackupTrigger, BackupDecryptFailure, CloudProviderType, ResetKind, DbKeyAction,
                        UpdateChannel, UpdateStatus, SignatureCheckResult, DowngradeSchemaVerdict, SelfTestStatus,
                        SettingsCategory, DocsSection, DocCalloutKind, CoachTipPriority, CoachTipTrigger>();
}

TEST(EnumTest, TextFormIsTypeDotName)
{
    EXPECT_EQ(enumToString(TvFolderLayout::showSeason), "TvFolderLayout.showSeason");
    // template and export are C++ keywords, so the enumerators carry a trailing underscore. It
    // must not reach the text form.
    EXPECT_EQ(enumToString(RenameRuleType::template_), "RenameRuleType.template");
    EXPECT_EQ(enumToString(BackupActivity::export_), "BackupActivity.export");
    // An underscore inside an enumerator is part of its name and stays.
    EXPECT_EQ(enumName(SegmentKind::ad_break), "ad_break");
}

TEST(EnumTest, ANumberOutsideTheEnumerationReadsAsUnknown)
{
    // One number below the range, the first one past the end and one far beyond. Taking enumCount
    // keeps the middle case on the edge when values are added.
    for (int n : {-1, enumCount<NotificationEvent>(), 1000}) {
        SCOPED_TRACE(n);
        // The cast does no range check, so the helpers have to cope with a value that matches no
        // enumerator. They answer with the text unknown instead of failing.
        const auto v = NotificationEvent(n);
        EXPECT_EQ(enumName(v), "unknown");
        EXPECT_EQ(enumKey(v), "unknown");
        EXPECT_FALSE(enumHasLabel(v));
        // A null and an empty QString compare equal, so this asks only that the label has no text.
        EXPECT_EQ(enumLabel(v), QString());
    }
}

// One lookup by key. An empty expected value means that the text must be refused.
struct StoredCase {
    const char* text;
    std::optional<TvFolderLayout> expected;
};

// For a keyed enumeration the stored form is the key alone. The name showSeason is refused
// although it names a real value, and Show_Season is refused because case counts. A one-word value
// such as show has the same key and name.
TEST(EnumTest, KeyedEnumsAreLookedUpByKeyOnly)
{
    const StoredCase cases[] = {
        {"show_season", TvFolderLayout::showSeason},
        {"in_place", TvFolderLayout::inPlace},
        {"show", TvFolderLayout::show},
        {"showSeason", std::nullopt},
        {"inPlace", std::nullopt},
        {"Show_Season", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(enumFromKey<TvFolderLayout>(QString::fromUtf8(c.text)), c.expected) << c.text;
    // showSeason is a name and not a key, so the second argument comes back. If names were
    // accepted too, the result would be TvFolderLayout::showSeason.
    EXPECT_EQ(enumFromKeyOr(u"showSeason", TvFolderLayout::inPlace), TvFolderLayout::inPlace);
    EXPECT_EQ(enumKey(TvFolderLayout::showSeason), "show_season");
}

// Pins the exact spelling of stored keys. They follow no single style (drive_attached,
// HashMismatch, OK), so they can't be derived from the names, and a changed key would no longer
// match text stored under the old one.
TEST(EnumTest, StoredKeysAndTexts)
{
    EXPECT_EQ(enumFromKey<PipelineTriggerKind>(u"drive_attached"), PipelineTriggerKind::driveAttached);
    EXPECT_EQ(enumFromKey<PipelineTriggerKind>(u"driveAttached"), std::nullopt);
    EXPECT_EQ(enumKey(IntegrityStatus::hashMismatch), "HashMismatch");
    EXPECT_EQ(enumKey(IntegrityStatus::ok), "OK");
    EXPECT_EQ(enumFromKey<ModelRole>(u"phoneme_alignment"), ModelRole::phonemeAlignment);
    EXPECT_EQ(enumFromKey<ModelRole>(u"phonemeAlignment"), std::nullopt);
    EXPECT_EQ(enumKey(BackupTrigger::beforeRestore), "before_restore");
    EXPECT_EQ(enumKey(AudioPresetName::speechBoost), "speech_boost");
    EXPECT_EQ(enumKey(MovieFolderLayout::yearTitle), "year_title");
    // Unkeyed enumerations store their names.
    EXPECT_EQ(enumKey(TranscodeStatus::analyzing), "analyzing");
}

// enumReadStored never reports a miss: text that matches nothing becomes the default of that
// enumeration. The defaults are pinned because changing one would change how unreadable stored
// text is understood.
TEST(EnumTest, UnknownStoredTextsReadAsTheFixedDefault)
{
    // A text that does match must win over the default, which is standard here.
    EXPECT_EQ(enumReadStored<SubtitlePace>(u"quick"), SubtitlePace::quick);
    for (const char* t : {"", "Quick", "fast", "standard "})
        EXPECT_EQ(enumReadStored<SubtitlePace>(QString::fromUtf8(t)), SubtitlePace::standard) << t;
    EXPECT_EQ(enumReadStored<RenameRuleType>(u"nonsense"), RenameRuleType::template_);
    // The counterpart to the line above: without it, a reader that gave the default for everything
    // would pass for this type.
    EXPECT_EQ(enumReadStored<RenameRuleType>(u"regexReplace"), RenameRuleType::regexReplace);
    EXPECT_EQ(enumReadStored<CaptureDateFormat>(u"x"), CaptureDateFormat::iso);
    EXPECT_EQ(enumReadStored<NotificationEvent>(u"x"), NotificationEvent::renameBatchComplete);
    // Only the capital letter differs from the next case, yet this one falls back to parallel.
    EXPECT_EQ(enumReadStored<TessalyRunMode>(u"Sequential"), TessalyRunMode::parallel);
    EXPECT_EQ(enumReadStored<TessalyRunMode>(u"sequential"), TessalyRunMode::sequential);
    EXPECT_EQ(enumReadStored<UpdateChannel>(u"nightly"), UpdateChannel::stable);
    EXPECT_EQ(enumReadStored<DuplicateGroupType>(u"?"), DuplicateGroupType::both);
    EXPECT_EQ(enumReadStored<GpuVendor>(u"apple"), GpuVendor::none);
    // The capitalised text does not count as operational, so a status that can't be read is shown
    // as unknown and not as good.
    EXPECT_EQ(enumReadStored<OverallStatus>(u"Operational"), OverallStatus::unknown);
}

// Positions come from the order of declaration, so a value inserted before timedOut or degraded,
// or a reordering, breaks these numbers.
TEST(EnumTest, OrderBindingDeclarationOrder)
{
    EXPECT_EQ(enumIndex(ProbeOutcome::timedOut), 6);
    EXPECT_EQ(enumIndex(ServiceHealth::degraded), 3);
    // Labels belong to single values: trash has none while keepLocal of the same enumeration has
    // one. Callers should ask enumHasLabel before showing a label.
    EXPECT_FALSE(enumHasLabel(OriginalRetention::trash));
    EXPECT_EQ(enumLabel(OriginalRetention::keepLocal), "Keep in _originals/ folder");
    EXPECT_EQ(enumLabel(OrganiseLayout::flat), QString());
}

}  // namespace
}  // namespace pel
