// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the trigger editors ask of the program: a folder chooser, the drive
// picker, the attached drives and the library's folders.

#include "pipelines/triggers/TriggerText.h"

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace pel {

namespace db {
class AppDatabase;
}

// The desktop's folder chooser; nothing when cancelled.
class TriggerFolderChooser {
public:
    virtual ~TriggerFolderChooser() = default;
    virtual QCoro::Task<std::optional<QString>> chooseFolder(QString title) = 0;
};

// A drive and a folder on it, relative to its mount point ("" = whole drive).
struct DriveChoice {
    RemovableDrive drive;
    QString folder;
};

// The drive trigger picker; nothing when closed without a choice.
class DrivePicker {
public:
    virtual ~DrivePicker() = default;
    virtual QCoro::Task<std::optional<DriveChoice>> pickDrive() = 0;
};

// No drive picker in this build: the dialog closes without a choice.
class NoDrivePicker final : public DrivePicker {
public:
    QCoro::Task<std::optional<DriveChoice>> pickDrive() override { co_return std::nullopt; }
};

// The drives the drive watcher lists as attached now (none while its polling
// is not started).
class AttachedDrives : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QList<RemovableDrive>& drives() const { return m_drives; }
    void setDrives(QList<RemovableDrive> drives)
    {
        m_drives = std::move(drives);
        emit changed();
    }
    // The first attached drive of this serial (trimmed, any case) and
    // partition (0: any).
    std::optional<RemovableDrive> find(const QString& serial, int partition) const;

signals:
    void changed();

private:
    QList<RemovableDrive> m_drives;
};

// The paths of every library_roots row, read again whenever the table
// changes; nothing while the first read runs.
class LibraryRootsLive : public QObject {
    Q_OBJECT
public:
    explicit LibraryRootsLive(std::shared_ptr<db::AppDatabase> database, QObject* parent = nullptr);
    // A live list without a database: fixed paths (tests, stand-ins).
    explicit LibraryRootsLive(std::optional<QStringList> paths, QObject* parent = nullptr);
    const std::optional<QStringList>& paths() const { return m_paths; }
    // The rows themselves (id, path, type), in table order; none while the first read runs.
    const std::optional<QList<db::LibraryRoot>>& rows() const { return m_rows; }
    // The last read's failure; empty once a read answered.
    const QString& error() const { return m_error; }
    void setPaths(std::optional<QStringList> paths)
    {
        m_paths = std::move(paths);
        emit changed();
    }
    void setRows(QList<db::LibraryRoot> rows);

signals:
    void changed();

private:
    QCoro::Task<> reload();
    std::shared_ptr<db::AppDatabase> m_database;
    std::optional<QStringList> m_paths;
    std::optional<QList<db::LibraryRoot>> m_rows;
    QString m_error;
    int m_generation = 0;
};

// Whether `folder` lies outside every non-empty root (compared as normalised
// paths); false for an empty folder.
bool isOutsideLibrary(const QString& folder, const QStringList& roots);

}  // namespace pel
