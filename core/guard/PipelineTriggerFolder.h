// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The folder a pipeline trigger names in its stored configuration, read the
// same way by the path guard and the storage health check.

#include <QString>

#include <optional>

namespace pel {

// The text of "folder" in the configuration object; nothing when it has none.
// A configuration that cannot be read (not JSON, not an object, a "folder"
// that is not text) is skipped: it gives nothing and is logged as
// "<logSource>: pipeline trigger skipped: <why>".
std::optional<QString> pipelineTriggerFolder(const QString& configJson, const QString& logSource);

}  // namespace pel
