// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reachability probe of one folder. The listing runs in a short-lived worker
// thread that is abandoned when it does not answer in time, so a sleeping
// network share or an unplugged disk can never stall the caller.

#include "core/types/LibraryEnums.h"
#include "library/storage/StorageEnums.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace pel {

struct ProbeResult {
    ProbeOutcome outcome = ProbeOutcome::failed;
    bool network = false;
    std::optional<QString> anchor;
    std::optional<QString> detail;
    bool operator==(const ProbeResult&) const = default;
};

// One non-recursive listing: ok and whether it was empty, or the OS error.
struct FolderListing {
    bool ok = false;
    bool empty = true;
    std::optional<int> error;  // errno when the listing failed with one
    QString message;           // the failure's text otherwise
};
using FolderLister = std::function<FolderListing(const QString& path)>;

// What the probe reads from the system; tests replace any part.
struct StorageProbeEnv {
    QString mountsPath = QStringLiteral("/proc/mounts");
    std::chrono::milliseconds answerTimeout{6000};
    FolderLister lister;          // empty: the real directory listing
    std::optional<QString> user;  // empty: the USER environment variable
};

FolderListing listFolderEntries(const QString& path);

bool hasNetworkPrefix(const QString& path);
bool isNetworkPath(const QString& path, const QString& mountsPath = QStringLiteral("/proc/mounts"));
std::optional<QString> mountAnchorFor(const QString& path, const std::optional<QString>& user = std::nullopt);
OsErrorKind classifyOsError(std::optional<int> error);
QString osErrorText(const FolderListing& failure);

// The probe as the worker runs it (blocking). early receives the network flag
// and anchor before the listing starts.
ProbeResult probeInWorker(const QString& path, const StorageProbeEnv& env,
                          const std::function<void(bool network, const std::optional<QString>& anchor)>& early = {});

// Never throws. onTimeout runs when the answer is overdue; onLateExit when an
// abandoned worker finally ends.
QCoro::Task<ProbeResult> probeFolder(QString path, std::function<void()> onTimeout = {},
                                     std::function<void()> onLateExit = {}, StorageProbeEnv env = {});

}  // namespace pel
