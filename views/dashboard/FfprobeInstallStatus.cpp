// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/FfprobeInstallStatus.h"

namespace pel::dashboard {

// Holds one process-wide installation state behind a function-local static; set replaces it before
// emitting changed, so listeners already read the new value, even an equal one.
void FfprobeInstallStatus::set(FfprobeInstallState state)
{
    m_state = std::move(state);
    emit changed();
}

FfprobeInstallStatus& ffprobeInstallStatus()
{
    static FfprobeInstallStatus status;
    return status;
}

QString codecDataNoticeTitle(int files)
{
    return QStringLiteral("Codec data populated for %1 file%2").arg(files).arg(files == 1 ? "" : "s");
}

}  // namespace pel::dashboard
