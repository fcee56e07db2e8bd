// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Enumerations of notify, with their stored keys and texts.

#include "core/types/Enum.h"

namespace pel {

// Events that services raise for notifications; labels "Rename batch complete", "Rename error", "Enrichment failed", "Watchfolder started", …
enum class NotificationEvent {
    // These names also go out as text: enumName() puts them into the webhook payload, the ntfy
    // title and the mail subject. Renaming one changes what receivers match on.
    renameBatchComplete,
    renameError,
    enrichmentFailed,
    watchfolderStarted,
    watchfolderComplete,
    storageTierThreshold,
    integrityFlagged,
    duplicateDetected,
    libraryScanComplete,
    bingeDetected,
    modelDownloadComplete,
    subtitleGenerationComplete,
    transcodeComplete,
    backgroundJobFinished,
    storageUnreachable
};
template <>
struct EnumInfo<NotificationEvent> {
    static constexpr const char* typeName = "NotificationEvent";
    // Not used for names that arrive through NotificationService::notify(): an unknown name gives
    // an empty optional there and is dropped, so it does not turn into this event.
    static constexpr NotificationEvent fallback = NotificationEvent::renameBatchComplete;
    // A row holds no enumerator, so its position is what ties it to one: the rows stand in the
    // order of the enumerators. A new event needs its row at the same place in both lists.
    static constexpr EnumEntry entries[] = {
        {"renameBatchComplete", nullptr, "Rename batch complete"},
        {"renameError", nullptr, "Rename error"},
        {"enrichmentFailed", nullptr, "Enrichment failed"},
        {"watchfolderStarted", nullptr, "Watchfolder started"},
        {"watchfolderComplete", nullptr, "Watchfolder complete"},
        {"storageTierThreshold", nullptr, "Storage tier threshold"},
        {"integrityFlagged", nullptr, "Integrity flagged"},
        {"duplicateDetected", nullptr, "Duplicate detected"},
        {"libraryScanComplete", nullptr, "Library scan complete"},
        {"bingeDetected", nullptr, "Binge detected"},
        {"modelDownloadComplete", nullptr, "Model download finished"},
        {"subtitleGenerationComplete", nullptr, "Subtitle generation finished"},
        {"transcodeComplete", nullptr, "Transcode finished"},
        {"backgroundJobFinished", nullptr, "Background job finished"},
        {"storageUnreachable", nullptr, "Folder can't be reached"},
    };
};

}  // namespace pel
