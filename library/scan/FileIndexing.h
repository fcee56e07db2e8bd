// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a scan reads from a file's name and probe: its resolution, whether it
// is named like a phone or camera recording, and the readability verdict.

#include "library/probe/QualityAnalysis.h"

#include <QHash>
#include <QString>

#include <optional>

namespace pel {

std::optional<QString> resolutionFromName(const QString& name);
struct IntegrityVerdictText {
    QString detail;
    QString status;
};
std::optional<IntegrityVerdictText> integrityVerdictFromAnalysis(const std::optional<QualityAnalysisResult>& analysis,
                                                                 const QString& fingerprint, qint64 size,
                                                                 const QString& path);
bool isDeviceLikeName(const QString& name);

// Which folders, by their path, hold a season or a film folder among their
// segments; filled as they are asked about. Used by one thread at a time.
class FolderVerdicts {
public:
    // The file at `key` (its last segment `name`) reads as a TV episode.
    bool looksTv(const QString& key, const QString& name);

private:
    struct Verdict {
        bool season = false;
        bool film = false;
    };
    QHash<QString, Verdict> m_folders;
    // The folder asked about last: a listing asks about one folder's files in a row.
    QString m_lastFolder;
    Verdict m_lastVerdict;
    bool m_hasLast = false;
};

}  // namespace pel
