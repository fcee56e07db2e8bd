// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QStringList>

#include "naming/rules/RenameProfile.h"

namespace pel {

RenameProfile makeBuiltInRenameProfile(const QString& name, const QString& description, const QStringList& filters,
                                       const QList<RenameRule>& rules);

// The 21 shipped profiles, in their fixed order, not stored; a new list every call.
QList<RenameProfile> builtInRenameProfiles();

}  // namespace pel
