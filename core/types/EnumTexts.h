// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fixed per-value data of some enumerations beyond the name, key and label:
// second texts, file extensions, widths, durations and orders.

#include "core/types/AppEnums.h"
#include "core/types/BackupEnums.h"
#include "core/types/LibraryEnums.h"
#include "core/types/MatchingEnums.h"
#include "core/types/MediaEnums.h"
#include "core/types/NetworkEnums.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

// Short label of a folder's state; nothing means reachable. A network folder
// that does not answer reads "Network share not answering".
QString storageProblemLabel(std::optional<StorageProblem> problem, bool networkFolder = false);
// The same as a sentence part: "the drive is not connected", "it can be reached".
QString storageProblemSentence(std::optional<StorageProblem> problem, bool networkFolder = false);

// The order reasons are listed, filtered and sorted in (not the declaration order).
const QList<ReviewReason>& reviewReasonPriority();
int reviewReasonRank(ReviewReason reason);
// The long text; the match decision carries its detail in brackets when given.
QString reviewReasonLongText(ReviewReason reason, const std::optional<QString>& matchDetail = std::nullopt);

// The status line of the diagnostics panel for each health value.
QString serviceHealthStatusLine(ServiceHealth health);

// "jpg", "png", "webp", "avif", "ico"; empty for the icon set.
QString photoFormatExtension(PhotoFormat format);

// Folder or file names in the application data folder that make up a footprint
// category (empty for `other`, which is everything else), and the hint under
// its label (empty where there is none).
QStringList footprintKindEntries(FootprintKind kind);
QString footprintKindHint(FootprintKind kind);

// Title and message a failed support call shows (none for `none`). The support
// address fills the unexpected-failure message.
QString supportErrorTitle(SupportErrorKind kind);
QString supportErrorMessage(SupportErrorKind kind, const QString& supportAddress = QString());

// Width in pixels before scaling; -1 for `fill`, which takes the available width.
int pelComboWidth(PelComboWidth width);

// How many days preserved originals are kept; nothing for `forever`.
std::optional<int> retentionDays(RetentionPromptChoice choice);

}  // namespace pel
