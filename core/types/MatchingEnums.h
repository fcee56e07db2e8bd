// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of identification, review and matching.

#include "core/types/Enum.h"

namespace pel {

// How well a candidate's name agrees with the title searched for: one of the candidate's names equals it (blanks ignored); a name agrees only …
enum class NameAgreement { exact, dressed, loneResult, none };
template <>
struct EnumInfo<NameAgreement> {
    static constexpr const char* typeName = "NameAgreement";
    static constexpr EnumEntry entries[] = {
        {"exact"},
        {"dressed"},
        {"loneResult"},
        {"none"},
    };
};

// Why an item waits in the needs-review queue: the name came from the folder; no season or episode number was found; its match needs a …
enum class ReviewReason { nameFromFolder, noEpisodeNumber, matchNeedsDecision, groupNameGuessed };
template <>
struct EnumInfo<ReviewReason> {
    static constexpr const char* typeName = "ReviewReason";
    static constexpr EnumEntry entries[] = {
        {"nameFromFolder", nullptr, "Named after its folder"},
        {"noEpisodeNumber", nullptr, "No season or episode number"},
        {"matchNeedsDecision", nullptr, "The match needs a decision"},
        {"groupNameGuessed", nullptr, "The show name came from the folder"},
    };
};

// Which section of the review queue an item belongs to.
enum class ReviewSection { tv, movies };
template <>
struct EnumInfo<ReviewSection> {
    static constexpr const char* typeName = "ReviewSection";
    static constexpr EnumEntry entries[] = {
        {"tv"},
        {"movies"},
    };
};

// Filter of the review queue.
enum class ReviewView { all, tv, movies };
template <>
struct EnumInfo<ReviewView> {
    static constexpr const char* typeName = "ReviewView";
    static constexpr EnumEntry entries[] = {
        {"all"},
        {"tv"},
        {"movies"},
    };
};

// Sort of the review queue.
enum class ReviewSort { show, name, reason, added };
template <>
struct EnumInfo<ReviewSort> {
    static constexpr const char* typeName = "ReviewSort";
    static constexpr EnumEntry entries[] = {
        {"show"},
        {"name"},
        {"reason"},
        {"added"},
    };
};

// What a review entry fixes.
enum class ReviewFixKind { episode, show, movie };
template <>
struct EnumInfo<ReviewFixKind> {
    static constexpr const char* typeName = "ReviewFixKind";
    static constexpr EnumEntry entries[] = {
        {"episode"},
        {"show"},
        {"movie"},
    };
};

// How the user dismissed a review item; stored with the dismissal.
enum class DismissalOutcome { accepted, ignored };
template <>
struct EnumInfo<DismissalOutcome> {
    static constexpr const char* typeName = "DismissalOutcome";
    static constexpr EnumEntry entries[] = {
        {"accepted"},
        {"ignored"},
    };
};

// What the fix-match dialog treats the file as.
enum class FixMatchKind { show, movie, episode, homeVideo };
template <>
struct EnumInfo<FixMatchKind> {
    static constexpr const char* typeName = "FixMatchKind";
    static constexpr EnumEntry entries[] = {
        {"show"},
        {"movie"},
        {"episode"},
        {"homeVideo"},
    };
};

// Which metadata site an identifier belongs to.
enum class MatchIdSite { tvdb, tmdb };
template <>
struct EnumInfo<MatchIdSite> {
    static constexpr const char* typeName = "MatchIdSite";
    static constexpr EnumEntry entries[] = {
        {"tvdb"},
        {"tmdb"},
    };
};

// What an identifier names.
enum class MatchIdKind { episode, show, movie };
template <>
struct EnumInfo<MatchIdKind> {
    static constexpr const char* typeName = "MatchIdKind";
    static constexpr EnumEntry entries[] = {
        {"episode"},
        {"show"},
        {"movie"},
    };
};

// Mode of the Match Checker: "Your server's own matches" or "Where PEL and your server disagree".
enum class CheckerMode { serverAudit, vsLocal };
template <>
struct EnumInfo<CheckerMode> {
    static constexpr const char* typeName = "CheckerMode";
    static constexpr EnumEntry entries[] = {
        {"serverAudit", nullptr, "Your server's own matches"},
        {"vsLocal", nullptr, "Where PEL and your server disagree"},
    };
};

// How the program's match and a media server's match of one file disagree; labels "Wrong episode number", "Different titles", "Not identified …
enum class DisagreementKind { wrongEpisode, differentTitles, notIdentified, looseMatch, spellingOnly };
template <>
struct EnumInfo<DisagreementKind> {
    static constexpr const char* typeName = "DisagreementKind";
    static constexpr EnumEntry entries[] = {
        {"wrongEpisode", nullptr, "Wrong episode number"},   {"differentTitles", nullptr, "Different titles"},
        {"notIdentified", nullptr, "Not identified in PEL"}, {"looseMatch", nullptr, "Loose match"},
        {"spellingOnly", nullptr, "Spelling only"},
    };
};

// The action advised for a disagreement.
enum class AdviceAction { fixOnServer, renameFile, watchHere, ignore, identify };
template <>
struct EnumInfo<AdviceAction> {
    static constexpr const char* typeName = "AdviceAction";
    static constexpr EnumEntry entries[] = {
        {"fixOnServer"}, {"renameFile"}, {"watchHere"}, {"ignore"}, {"identify"},
    };
};

// Result of comparing a show's episode order on a Plex server with the library's.
enum class PlexOrderKind { differs, cannotTell, same };
template <>
struct EnumInfo<PlexOrderKind> {
    static constexpr const char* typeName = "PlexOrderKind";
    static constexpr EnumEntry entries[] = {
        {"differs"},
        {"cannotTell"},
        {"same"},
    };
};

// Why a Plex library may number episodes differently from TheTVDB: it uses the legacy agent, the library's episode ordering, or per-show overrides.
enum class PlexTvdbReason { legacyAgent, libraryOrdering, showOverrides };
template <>
struct EnumInfo<PlexTvdbReason> {
    static constexpr const char* typeName = "PlexTvdbReason";
    static constexpr EnumEntry entries[] = {
        {"legacyAgent"},
        {"libraryOrdering"},
        {"showOverrides"},
    };
};

// Result of comparing a show's episodes with the metadata service's list: none missing; some missing; no series match (no TheTVDB identifier …
enum class SeriesCompareStatus { allPresent, hasMissing, noSeriesMatch, lookupFailed, episodeListNotCached };
template <>
struct EnumInfo<SeriesCompareStatus> {
    static constexpr const char* typeName = "SeriesCompareStatus";
    static constexpr EnumEntry entries[] = {
        {"allPresent"}, {"hasMissing"}, {"noSeriesMatch"}, {"lookupFailed"}, {"episodeListNotCached"},
    };
};

}  // namespace pel
