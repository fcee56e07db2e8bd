// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The folder keys the identification pass groups files by, and the patterns
// for season folders and folder-like show names. (The release-name test lives
// with the title helpers, capture dates with the name parser.)

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace pel {

extern const QString kSeasonOrDiscFolderPattern;
extern const QString kFolderLikeShowNamePattern;

bool isSeasonOrDiscFolderName(const QString& segment);
QStringList folderKeysOf(const QString& filePath);
void addFolderKeys(QSet<QString>& keys, const QString& filePath);
bool folderHoldsFiveOrMore(const QHash<QString, int>& rowsPerFolder, const QString& filePath);
bool isFolderLikeShowName(const QString& showName);

}  // namespace pel
