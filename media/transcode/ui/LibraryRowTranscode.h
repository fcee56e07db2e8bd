// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Shrink & Convert" on a row of the library tabs: the quick action with its
// dialogs and notices over the tab that shows the row.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace pel {

namespace db {
class AppDatabase;
}
class GpuCapabilityService;
class PreferencesAccess;
class TranscodeLookups;
class TranscodeQueueService;

struct LibraryRowTranscodeLinks {
    TranscodeQueueService* queue = nullptr;  // required
    GpuCapabilityService* gpu = nullptr;
    db::AppDatabase* database = nullptr;  // the user's profiles
    std::function<QCoro::Task<std::optional<QString>>(QString path)> hdrFormatOf;
    // The lookups that give the file's facts and the time a conversion takes;
    // none: no size projections and no time.
    TranscodeLookups* lookups = nullptr;
    // Holds the default profile; none: no stars.
    PreferencesAccess* preferences = nullptr;
};

QCoro::Task<> transcodeLibraryRowFile(LibraryRowTranscodeLinks links, QPointer<QWidget> screen, QString path);

}  // namespace pel
