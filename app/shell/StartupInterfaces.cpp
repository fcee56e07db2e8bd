// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/StartupInterfaces.h"

#include "core/state/ProviderErrors.h"

namespace pel::app {

QCoro::Task<> UnbuiltQueueEnrichment::enrichQueue()
{
    throw ServiceUnavailable(QStringLiteral("Queue enrichment"));
    co_return;
}

QCoro::Task<int> UnbuiltQueueEnrichment::processPaths(QStringList)
{
    throw ServiceUnavailable(QStringLiteral("The rename queue intake"));
    co_return 0;
}

QCoro::Task<> UnbuiltFolderWatcher::startWatcher(db::WatchfolderConfig)
{
    throw ServiceUnavailable(QStringLiteral("Watching folders"));
    co_return;
}

}  // namespace pel::app
