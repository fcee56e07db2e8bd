// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// For whoever assembles the program: the scan's services handed on to the
// passes that work beside it, so each is wired once.

#include "library/scan/FileEnrichment.h"
#include "library/scan/LibraryScanController.h"
#include "library/storage/StorageHealth.h"

namespace pel {

// The scan's reachability question answered from storage health's last check.
ReachabilityCheck reachabilityCheckOf(const StorageHealth& health);

// The file data refresh over the scan's database, probe, pause and
// statistics hook.
FileEnrichment::Options fileEnrichmentOptionsFrom(const ScanServices& services);

// The codec backfill the same way, keeping its state in `preferences`.
ProbeBacklog::Options probeBacklogOptionsFrom(const ScanServices& services, PreferencesAccess& preferences);

}  // namespace pel
