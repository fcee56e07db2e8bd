// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The order and long texts of the reasons an item waits for review.

#include "views/review/ReviewEnums.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

// The order reasons are listed, filtered and sorted in (not the declaration order).
const QList<ReviewReason>& reviewReasonPriority();
int reviewReasonRank(ReviewReason reason);
// The long text; the match decision carries its detail in brackets when given.
QString reviewReasonLongText(ReviewReason reason, const std::optional<QString>& matchDetail = std::nullopt);

}  // namespace pel
