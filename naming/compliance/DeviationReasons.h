// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "core/types/NamingEnums.h"
#include "naming/compliance/ComplianceEnums.h"
#include "naming/engine/ComplianceReport.h"

namespace pel {

// The label the file-names list shows for a reason.
QString fileNameReasonLabel(FileNameReason reason);

// Why a file's name differs from the name the rules give it; the first rule
// that fits wins.
FileNameReason classifyDeviation(const QString& currentFileName, const QString& expectedFileName);
// The reasons of every deviation of a report, by file path.
QHash<QString, FileNameReason> deviationReasons(const QList<ComplianceDeviation>& deviations);

// "Films", else the show part of the expected name, else the holding folder
// (the one above a season or specials folder).
QString deviationGroupName(const ComplianceDeviation& deviation);

// The name without its extension (a leading dot is not one).
QString stripExtension(const QString& fileName);
// Lower case; runs of blanks, dots, underscores, hyphens, parentheses and
// square brackets as one blank; trimmed.
QString looseNameKey(const QString& name);
// "s01e02", "s1 e2" and "1x02" all read "s1e2".
QString canonicalEpisodeNumbers(const QString& key);

}  // namespace pel
