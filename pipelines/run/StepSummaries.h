// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one-line summary of a step's settings under its kind in the step list,
// the pencil's tooltip, and the language names and translation codes the
// subtitle steps show.

#include "pipelines/model/PipelineStep.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace pel {

// What the summaries look names up in; lists not loaded yet are empty.
struct StepSummaryLookups {
    QHash<QString, QString> namingPresets;  // id -> name
    struct RenameProfile {
        QString name;
        int rules = 0;
    };
    QHash<qint64, RenameProfile> renameProfiles;
    struct LibraryRoot {
        QString path;
        QString type;  // "TV", "Movie", "Home" or another
    };
    QHash<qint64, LibraryRoot> libraryRoots;
    std::optional<QHash<qint64, QString>> transcodeProfiles;  // none while loading
};

QString stepSummary(const PipelineStep& step, const StepSummaryLookups& lookups = {});
QString editSettingsHint(const QString& kind);
std::optional<QString> toTranslationLanguageCode(const QString& code);
QString languageDisplayName(const QString& code);

}  // namespace pel
