// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QVariant>

#include <mutex>

namespace pel {

// Qt's built-in dialogs keep what they remember (the file dialog's history,
// last folder, sidebar and view) in the toolkit's own settings file, and each
// dialog saves it as it is destroyed: a locked write flushed to the disk, on
// the interface thread, which waits behind every other write the disk has in
// hand. The process lets those dialogs read and write a copy of that file in
// memory instead, and carries what they change back to the real file on the
// work pool.

// A copy of a settings file that others write through and whose changes are
// carried back to the original on request. Thread-safe.
class ToolkitSettingsCopy {
public:
    // Copies `realFile` (when there is one) to `copyFile`, which must not exist.
    ToolkitSettingsCopy(QString realFile, QString copyFile);

    // Writes to the real file each value the copy changed, added or removed
    // since it was made or last saved; other keys of the real file are left as
    // they are. False when the real file could not be written: the same
    // changes are tried again next time.
    bool save();

    const QString& realFile() const { return m_realFile; }
    const QString& copyFile() const { return m_copyFile; }

private:
    QMap<QString, QVariant> copyValues() const;

    const QString m_realFile;
    const QString m_copyFile;
    std::mutex m_mutex;
    QMap<QString, QVariant> m_saved;
};

// Once per process, before the first built-in dialog: copies the real file
// into a private folder on a memory file system and points Qt's user settings
// there. Where no such file system can be found, Qt keeps writing the real
// file itself.
QCoro::Task<> keepToolkitSettingsInMemory();

// After a built-in dialog went: writes the values it changed in the copy to
// the real file, off the interface thread. Keys another program changed in the
// real file meanwhile are kept unless this process changed the same key.
void saveToolkitSettingsInBackground();

// The real file and the copy the dialogs use (empty until and unless
// keepToolkitSettingsInMemory found a place for it). For tests.
QString toolkitSettingsFile();
QString toolkitSettingsCopy();

// Waits for the writes under way; for tests.
void waitForToolkitSettingsSaved();

}  // namespace pel
