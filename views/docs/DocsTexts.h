// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The written text of every documentation section, and the passages that the
// release edits look for.

#include "views/docs/DocsContent.h"
#include "views/docs/DocsEnums.h"

namespace pel::docs_texts {

QList<DocBlock> written(DocsSection section);

QString watchedFoldersItem();
QString hourlyRescanItem();
QString tvdbReportItem();
QString newFilesTriggerItem();
QString driveAttachedTriggerItem();
QString fileNamesCleanupItem();
QString translateStepItem();
// The headings "Translating" and "The translation model" with their lists.
QList<DocBlock> translationBlocks();

}  // namespace pel::docs_texts
