// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings/PreferenceKey.h"

namespace pel {

struct DuplicateSettings {
    // The acknowledged groups, as one JSON list.
    static constexpr TextPreference groupAcks{"duplicate_group_acks"};
};

}  // namespace pel
