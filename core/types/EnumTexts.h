// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fixed per-value data of some enumerations beyond the name, key and label:
// second texts, file extensions, widths, durations and orders.

#include "core/types/AppEnums.h"
#include "core/types/BackupEnums.h"
#include "core/types/LibraryEnums.h"
#include "core/types/MatchingEnums.h"
#include "core/types/MediaEnums.h"
#include "core/types/NetworkEnums.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

// The status line of the diagnostics panel for each health value.
QString serviceHealthStatusLine(ServiceHealth health);

// "jpg", "png", "webp", "avif", "ico"; empty for the icon set.
QString photoFormatExtension(PhotoFormat format);

// Title and message a failed support call shows (none for `none`). The support
// address fills the unexpected-failure message.
QString supportErrorTitle(SupportErrorKind kind);
QString supportErrorMessage(SupportErrorKind kind, const QString& supportAddress = QString());

// Width in pixels before scaling; -1 for `fill`, which takes the available width.
int pelComboWidth(PelComboWidth width);

}  // namespace pel
