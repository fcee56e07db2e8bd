// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The words every pipeline text and screen uses for a step kind.

#include <QString>

namespace pel {

// "Look up", "Smart rename", ...; the kind itself when unknown.
QString stepKindShortLabel(const QString& kind);
// "Look up metadata (TheTVDB)", "Regex rename (apply a saved profile)", ...
QString stepKindLabel(const QString& kind);

}  // namespace pel
