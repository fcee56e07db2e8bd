// SPDX-License-Identifier: GPL-3.0-or-later
// ffprobe's JSON output and the stored track inventory.
#include "core/json/Json.h"
#include "core/types/PelError.h"
#include "library/probe/ProbeOutput.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)pel::TrackInventory::decode(QString::fromUtf8(bytes));
    const std::optional<pel::Json> probe = pel::parseJson(bytes);
    if (!probe)
        return 0;
    (void)pel::summarizeProbeStreams(*probe);
    try {
        (void)pel::TrackInventory::fromProbe(*probe).toJson();
    } catch (const pel::PelError&) {
        // An index or channel count that is not a usable number.
    }
    return 0;
}
