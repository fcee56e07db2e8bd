// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/backup/BackupOperationGate.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

// Checks, word for word, the sentence that BackupBusy gives for the backup, export and restore
// activities. The table holds the full texts, so a change of wording has to be made here as well.
TEST(BackupBusy, SaysWhatIsRunning)
{
    const struct {
        BackupActivity running;
        const char* text;
    } cases[] = {
        {BackupActivity::scheduledBackup, "A backup is being made right now. Try again when it has finished."},
        {BackupActivity::export_, "The library is being exported right now. Try again when it has finished."},
        {BackupActivity::restore, "A restore is running right now. Try again when it has finished."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackupBusy(c.running).toString().toStdString(), c.text);
}

}  // namespace
}  // namespace pel
