// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the user is told when a duplicate delete request ends.

#include "core/types/NoticeSeverity.h"
#include "jobs/duplicates/DuplicatesController.h"

namespace pel::dup {

struct DeleteNoticeText {
    enum class Kind { appNotice, bar };
    Kind kind = Kind::bar;
    NoticeSeverity severity = NoticeSeverity::Success;
    QString headline;
    QString next;  // the app notice's next step
    std::optional<QString> detail;
    QStringList lines;       // the bar's lines, in order
    QStringList smallLines;  // reason summaries and the error, in small type
    int durationMs = 5000;
};

DeleteNoticeText deleteNoticeText(const DuplicateDeleteResult& result);
// "a, b, c and 2 more".
QString namesText(const QList<CopyNote>& notes);

}  // namespace pel::dup
