// SPDX-License-Identifier: GPL-3.0-or-later
// Imported rename profiles: the export form of one profile, its stored rule
// list, and the rules it reads applied to a name.
#include "core/json/Json.h"
#include "naming/rules/RenameProfile.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    for (const pel::RenameRule& rule : pel::RenameProfile::rulesFromJson(text))
        (void)rule.apply(QStringLiteral("The.Show.S01E02.1080p.mkv"), 2);
    const std::optional<pel::Json> json = pel::parseJson(bytes);
    if (!json)
        return 0;
    try {
        if (const auto profile = pel::RenameProfile::fromExportJson(*json))
            (void)pel::encodeRenameProfilesExport({*profile});
        if (json->is_array())
            for (const pel::Json& element : *json)
                (void)pel::RenameRule::fromJson(element).toJson();
    } catch (const pel::RenameRuleFormatError&) {
        // A field of the wrong kind ends an import with this message.
    }
    return 0;
}
