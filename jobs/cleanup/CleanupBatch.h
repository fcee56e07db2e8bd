// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A clean-up action over a list, one item at a time, shown as one task of the
// processing list; a failing item never stops the others.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pel {

class ProcessingCenter;

struct CleanupBatchResult {
    int done = 0;
    QStringList failures;  // one reason per failed item, in item order
    int skipped = 0;
};

// `action` of item i (from 0): none on success, else the reason; a throw is
// described as a reason too. `processing` none: no task is shown.
QCoro::Task<CleanupBatchResult> runCleanupBatch(ProcessingCenter* processing, int count,
                                                std::function<QCoro::Task<std::optional<QString>>(int index)> action,
                                                QString title, QString verb);

}  // namespace pel
