// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The AI pipeline guide: a Markdown document the user pastes into a chat
// assistant, with the template format, the step kinds, the run-condition
// rules and every template of the list as a working example.

#include "pipelines/model/PipelineTemplate.h"

#include <QList>
#include <QString>

namespace pel {

QString buildPipelineGuide(const QList<PipelineTemplate>& templates);

}  // namespace pel
