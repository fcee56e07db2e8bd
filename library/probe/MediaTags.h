// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/parse/EmbeddedTags.h"
#include "library/probe/ToolPaths.h"

#include <QCoro/QCoroTask>

namespace pel {

using MediaTags = EmbeddedTags;

// Every naming tag of a file's container and streams (date taken, make, model,
// location, title, artist) as ffprobe reports them. Empty tags for a blocked
// extension, a missing ffprobe or a failed run; never throws.
QCoro::Task<MediaTags> readMediaTags(QString path, ToolResolver ffprobe);

}  // namespace pel
