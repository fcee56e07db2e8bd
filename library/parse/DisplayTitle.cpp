// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/parse/DisplayTitle.h"

#include "library/parse/MediaName.h"
#include "library/parse/ParsedFacts.h"
#include "library/parse/TitleCleanup.h"

#include <QDir>
#include <QFileInfo>

namespace pel {

namespace {

const QString kTv = QStringLiteral("TV");

QString fullPath(const QString& path, const QString& libraryFolder)
{
    if (libraryFolder.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return QDir(libraryFolder).filePath(path);
}

ParsedContext parseFile(const QString& path, const QString& libraryFolder, const QString& kind)
{
    const QString full = fullPath(path, libraryFolder);
    return parseMediaFileName(QFileInfo(full).fileName(), full, kind);
}

QString paddedPart(QChar letter, std::optional<int> number)
{
    return number ? letter + QStringLiteral("%1").arg(*number, 2, 10, QLatin1Char('0')) : QString();
}

}  // namespace

QString displayTitleForFile(const QString& path, const QString& libraryFolder, const QString& kind)
{
    const ParsedContext parsed = parseFile(path, libraryFolder, kind);
    const QString name = parsed::showName(parsed).trimmed();
    if (kind == kTv) {
        const std::optional<int> season = parsed::s(parsed);
        const std::optional<int> episode = parsed::e(parsed);
        if (!name.isEmpty() || season || episode) {
            const QString code = paddedPart(u'S', season) + paddedPart(u'E', episode);
            return (code.isEmpty() ? name : name + u' ' + code).trimmed();
        }
        QString stem = nameWithoutExtension(QFileInfo(fullPath(path, libraryFolder)).fileName());
        stem.replace(u'_', u' ');
        return cleanTitle(stem.left(qualityTagStart(stem)));
    }
    const std::optional<QString> year = parsed::year(parsed);
    if (year && !year->isEmpty())
        return (name + QStringLiteral(" (") + *year + u')').trimmed();
    return name;
}

IdentityDialogFields identityFieldsForQueuedFile(const QueuedFileIdentity& item)
{
    IdentityDialogFields fields;
    fields.title = displayTitleForFile(item.path, item.libraryFolder, item.kind);
    fields.year = parsed::year(parseFile(item.path, item.libraryFolder, item.kind)).value_or(QString());
    if (item.kind != kTv)
        return fields;
    fields.episodeLayout = true;
    fields.showId = item.showId;
    if (!item.showNames.isEmpty())
        fields.showLabel = item.showNames.first();
    else if (item.showId)
        fields.showLabel = QStringLiteral("Show ID ") + *item.showId;
    fields.season = item.season.value_or(1);
    if (!fields.showLabel.isEmpty())
        fields.showName = fields.showLabel;
    else
        fields.showName = parsed::showName(parseFile(item.path, item.libraryFolder, kTv)).trimmed();
    return fields;
}

}  // namespace pel
