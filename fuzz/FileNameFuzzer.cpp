// SPDX-License-Identifier: GPL-3.0-or-later
// The file-name parser on a name and the folder path it sits in.
#include "fuzz/FuzzInput.h"
#include "library/parse/MediaName.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QString> parts = pel::fuzz::inputParts(data, size, 2);
    (void)pel::parseMediaFileName(parts[0], parts[1]);
    (void)pel::parseMediaFileName(parts[0], parts[1], QStringLiteral("TV"));
    (void)pel::parseMediaFileName(parts[0], parts[1], QStringLiteral("Movie"));
    return 0;
}
