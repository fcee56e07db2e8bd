// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How titles are looked up: the metadata language, whether original-language
// titles are preferred and whether the TV database is asked too.

#include "core/settings/PreferenceKey.h"

namespace pel {

struct LookupSettings {
    static constexpr TextPreference language{"language", "en-US"};
    static constexpr BoolPreference titleOriginalLanguage{"title_original_language", false};
    static constexpr BoolPreference useTvdb{"use_tvdb", false};
};

}  // namespace pel
