// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which files the program looks at at all, and the path keys every
// file-handling component compares with. Pure text rules: no disk access
// except in the census walk.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pel {

class ScanExclusions;

// ".mkv" from ".../a.mkv"; empty for "a", ".DS_Store" and "..".
QString pathExtension(const QString& path);
// The name without its extension ("Film" from "Film.mkv", ".DS_Store" unchanged).
QString pathStem(const QString& name);

bool isBlockedExtension(const QString& extension);
bool isIndexableVideoPath(const QString& path);
// "video", "audio", "image", "document", "archive", "executable" or "other".
QString mediaKindForExtension(const QString& extension);
bool isScanSkippedPath(const QString& path);

// Absolute, dot segments applied, repeated and trailing separators removed,
// links not resolved; not lower-cased.
QString canonicalPathText(const QString& path);
QString normalizedPathKey(const QString& path);
QString folderPrefixKey(const QString& path);
QString trimmedLowerCase(const QString& text);
QString lastPathSegment(const QString& path);

struct SidecarChoice {
    QString name;
    std::optional<QString> language;
    bool operator==(const SidecarChoice&) const = default;
};

struct SidecarSuffix {
    int index = 1;
    std::optional<QString> language;
    bool operator==(const SidecarSuffix&) const = default;
};

std::optional<SidecarChoice> pickSidecarSubtitle(const QString& videoName, const QStringList& siblingNames);
SidecarSuffix parseSidecarSuffix(const QString& suffix);

// Counts, without following links, the files under root that a scan indexes
// (media kinds video, audio and image that pass the skip rules and the
// exclusions). Stops at once, with the count so far, when stopped() turns true;
// progress gets every 250th count. Unreadable subfolders are passed over.
int countIndexableFiles(const QString& root, const std::function<bool()>& stopped, const ScanExclusions* exclusions,
                        const std::function<void(int)>& progress = {});

}  // namespace pel
