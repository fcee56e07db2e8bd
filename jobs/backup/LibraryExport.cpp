// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/backup/LibraryExport.h"

#include "jobs/backup/BackupContainer.h"

namespace pel::backup {

// Decides whether a decoded JSON value may be restored as a library backup, and counts its
// sections afterwards. validateLibraryExport runs its checks in a fixed order and throws at the
// first that fails; a value that passes is moved, unchanged, into the returned document. The
// checks look at the outer shape and not at single records, so a section may still hold bad
// entries, and count gives 0 for a section that is missing or not a list.
qsizetype LibraryExportDocument::count(const char* section) const
{
    const auto it = object.find(section);
    return it != object.end() && it->is_array() ? qsizetype(it->size()) : 0;
}

QString describeExchangeSchema(const QString& schema)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("pel-rename-profile"), QStringLiteral("a naming profile")},
        {QStringLiteral("pel-rename-profiles"), QStringLiteral("a naming profile")},
        {QStringLiteral("pel-dashboard-layout"), QStringLiteral("a dashboard layout")},
        {QStringLiteral("pel-pipeline-template"), QStringLiteral("a pipeline template")},
        {QStringLiteral("pel-pipeline-templates"), QStringLiteral("a pipeline template")},
        {QStringLiteral("pel-metadata-template"), QStringLiteral("a metadata template")},
        {QStringLiteral("pel-explorer-view"), QStringLiteral("a saved Library Explorer view")},
        {QStringLiteral("pel-explorer-views"), QStringLiteral("a saved Library Explorer view")},
    };
    // An unknown schema gets the general phrase, and so does the empty text passed for a schema
    // that is not a string.
    return names.value(schema, QStringLiteral("another kind of Pelorin file"));
}

LibraryExportDocument validateLibraryExport(nlohmann::ordered_json value)
{
    const auto refuse = [](const QString& message) { return BackupOpenError(message, false); };
    if (!value.is_object())
        throw refuse(notABackupMessage());
    if (const auto schema = value.find("schema"); schema != value.end() && !schema->is_null()) {
        // A schema that is not text is not ours either; it is named as a foreign kind.
        const QString text = schema->is_string() ? QString::fromStdString(schema->get<std::string>()) : QString();
        if (!schema->is_string() || text != QLatin1String("pel-library-export"))
            throw refuse(QStringLiteral("That file is ") + describeExchangeSchema(text) +
                         QStringLiteral(", not a library backup."));
    }
    if (const auto version = value.find("version"); version != value.end() && !version->is_null()) {
        if (!version->is_number_integer())
            throw refuse(notABackupMessage());
        // The two integer kinds are compared in their own type, so 18446744073709551615 counts as
        // newer instead of wrapping to -1. Version 5 passes and 6 is refused.
        const bool newer = version->is_number_unsigned() ? version->get<std::uint64_t>() > kLibraryExportVersion
                                                         : version->get<std::int64_t>() > kLibraryExportVersion;
        if (newer)
            throw refuse(
                QStringLiteral("This backup was made by a newer version of Pelorin. Update Pelorin, then restore it."));
    }
    const auto isList = [&](const char* key) {
        const auto it = value.find(key);
        return it != value.end() && it->is_array();
    };
    // One of the three lists is enough, even an empty one, so a backup of an empty library is
    // accepted.
    if (!isList("libraryRoots") && !isList("libraryEpisodes") && !isList("libraryMovies"))
        throw refuse(notABackupMessage());
    // Exactly 1000 entries pass and 1001 are refused; a section that is not a list is left to the
    // restore.
    for (const char* key : {"pipelineTemplates", "transcodeProfiles"}) {
        const auto it = value.find(key);
        if (it != value.end() && it->is_array() && it->size() > std::size_t(kMaxRestoredTemplates))
            throw refuse(
                QStringLiteral("This backup holds more pipelines or conversion profiles than Pelorin can "
                               "restore, so it was not opened."));
    }
    return LibraryExportDocument{std::move(value)};
}

}  // namespace pel::backup
