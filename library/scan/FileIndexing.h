// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a scan reads from a file's name and probe: its resolution, whether it
// is named like a phone or camera recording, and the readability verdict.

#include "library/probe/QualityAnalysis.h"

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

}  // namespace pel
