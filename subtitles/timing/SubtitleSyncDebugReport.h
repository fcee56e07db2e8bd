// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Everything one timing analysis saw and decided, as one JSON document the
// user can attach to a support request: put on the clipboard and saved in
// the application data folder.

#include "core/json/Json.h"
#include "core/types/ValueTypes.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace pel {

struct SubtitleSyncDebugReportPlace {
    QString appDataDir;                               // the reports go under debug/subtitle-sync
    std::function<void(const QString&)> toClipboard;  // none: not copied; may throw
    QString appVersion;                               // "version+build"; empty: "unknown"
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

class SubtitleSyncDebugReport {
public:
    // The document without "app".
    static Json toMap(const AudioSyncResult& result);
    static Json build(const AudioSyncResult& result, const QString& appVersion, const QDateTime& generatedAt);
    // "<time stamp> <video name>.json", the name's odd characters made underscores.
    static QString fileName(const QDateTime& at, const QString& videoPath);
    // Copies the text on the calling thread (the interface's, for the
    // clipboard) and saves the file on a pool thread. The saved file's path;
    // none when it could not be written (the clipboard may still hold it).
    static QCoro::Task<std::optional<QString>> write(AudioSyncResult result, QString videoPath,
                                                     SubtitleSyncDebugReportPlace place);
    // Blocking: the file step alone.
    static std::optional<QString> saveFile(const QByteArray& text, const QString& folder, const QString& name);
};

}  // namespace pel
