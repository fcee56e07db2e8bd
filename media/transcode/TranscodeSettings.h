// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings/PreferenceKey.h"

namespace pel {

// The conversion profiles the screens start from: the one the user made the
// default, and the one last used.
struct TranscodeSettings {
    static constexpr IntPreference defaultProfileId{"transcode_default_profile_id", 0};
    static constexpr IntPreference lastProfileId{"last_transcode_profile_id", 0};
};

}  // namespace pel
