// SPDX-License-Identifier: GPL-3.0-or-later
// Stored JSON: a store file read from disk and the stored lists read from
// database texts.
#include "core/fs/JsonStoreFile.h"
#include "library/probe/ScanExclusions.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = dir.filePath(QStringLiteral("store.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }
    pel::JsonStoreFormat format;
    format.schema = QStringLiteral("pel-fuzz");
    const pel::JsonStoreContents contents = pel::JsonStoreFile(path, format, QStringLiteral("Fuzz")).read();
    (void)pel::dumpJson(contents.document);
    (void)pel::decodeScanExclusionEntries(QString::fromUtf8(bytes));
    return 0;
}
