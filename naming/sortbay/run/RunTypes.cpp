// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/run/RunTypes.h"

#include "core/types/TextForms.h"

#include <utility>

namespace pel {

// --- SubtitleNameFacts ---

QString SubtitleNameFacts::toString() const
{
    return QLatin1String("SubtitleNameFacts(stem: ") + stem + QLatin1String(", language: ") + language +
           QLatin1String(", flags: ") + flags + QLatin1String(", copyIndex: ") + optionalText(copyIndex) +
           QLatin1String(", extension: ") + extension + QLatin1Char(')');
}

// --- SidecarRenameOutcome ---

SidecarRenameOutcome SidecarRenameOutcome::renamed(QString source, QString target)
{
    return {std::move(source), std::move(target), std::nullopt};
}

SidecarRenameOutcome SidecarRenameOutcome::skipped(QString source, QString reason)
{
    return {std::move(source), std::nullopt, std::move(reason)};
}

SidecarRenameOutcome SidecarRenameOutcome::renameFailed(QString source, const QString& error)
{
    return skipped(std::move(source), QLatin1String("the file could not be renamed: ") + error);
}

QString SidecarRenameOutcome::toString() const
{
    if (target)
        return QLatin1String("SidecarRenameOutcome(rename ") + source + QString::fromUtf8(" → ") + *target +
               QLatin1Char(')');
    return QLatin1String("SidecarRenameOutcome(skip ") + source + QLatin1String(": ") + reason.value_or(QString()) +
           QLatin1Char(')');
}

}  // namespace pel
