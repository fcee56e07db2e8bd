// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/ProgramStartupServices.h"

#include "app/work/StartedWork.h"
#include "core/log/Log.h"
#include "subtitles/models/CuratedModels.h"

#include "media/transcode/PreservedOriginals.h"

namespace pel::app {

QCoro::Task<> ProgramStartupServices::ensureSpeechModelsLoaded()
{
    co_await CuratedModels::ensureLoaded();
}

void ProgramStartupServices::applyStagedToolUpdates()
{
    if (!m_toolUpdates)
        return;
    startWork(m_toolUpdates, [](const QString& error) {
        logTagged(QStringLiteral("BinaryUpdate"), QStringLiteral("launch check failed: ") + error);
    });
}

QCoro::Task<int> PreservedOriginalsScanner::scanOriginalsFolders()
{
    const int found = co_await registry->scanOriginalsFolders();
    co_return found;
}

}  // namespace pel::app
