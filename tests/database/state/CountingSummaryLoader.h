// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/state/DatabaseProviders.h"

namespace pel::test {

// A statistics summary loader for scopes whose tests do not read the summary,
// or only count its builds: every build yields no summary.
class CountingSummaryLoader final : public db::StatsSummaryLoader {
public:
    int loads = 0;
    QCoro::Task<db::StatsSummaryValue> loadStatsSummary(db::DatabaseProviders&) override
    {
        ++loads;
        co_return db::StatsSummaryValue();
    }
};

}  // namespace pel::test
