// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every shared enumeration of the program.

#include "core/types/NamingEnums.h"
#include "core/types/LibraryEnums.h"
#include "core/types/MatchingEnums.h"
#include "core/types/NetworkEnums.h"
#include "core/types/MediaEnums.h"
#include "core/types/SubtitleEnums.h"
#include "core/types/PipelineEnums.h"
#include "core/types/BackupEnums.h"
#include "core/types/AppEnums.h"
