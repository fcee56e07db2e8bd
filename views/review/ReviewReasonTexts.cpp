// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/review/ReviewReasonTexts.h"

namespace pel {

// Holds the one order of the review reasons and their long texts. A reason's rank is its position
// in that list, so moving an entry changes its rank too.
const QList<ReviewReason>& reviewReasonPriority()
{
    static const QList<ReviewReason> order = {ReviewReason::matchNeedsDecision, ReviewReason::groupNameGuessed,
                                              ReviewReason::noEpisodeNumber, ReviewReason::nameFromFolder};
    return order;
}

int reviewReasonRank(ReviewReason reason)
{
    // matchNeedsDecision gives 0 and nameFromFolder 3; a reason left out of the list would give -1
    // and rank before the others.
    return int(reviewReasonPriority().indexOf(reason));
}

QString reviewReasonLongText(ReviewReason reason, const std::optional<QString>& matchDetail)
{
    switch (reason) {
        case ReviewReason::nameFromFolder:
            return QString::fromUtf8("Named after its folder — nothing in the folder said what it was");
        case ReviewReason::noEpisodeNumber:
            return QStringLiteral("No season or episode number could be read from the name");
        case ReviewReason::matchNeedsDecision:
            // An empty detail counts as none, which avoids a text ending in empty brackets.
            if (matchDetail && !matchDetail->isEmpty())
                return QLatin1String("The match needs a decision (") + *matchDetail + QLatin1Char(')');
            return QStringLiteral("The match needs a decision");
        // Falls to the last return, which also serves a value outside the enum.
        case ReviewReason::groupNameGuessed: break;
    }
    return QStringLiteral("The show name came from the folder, not the file");
}

}  // namespace pel
