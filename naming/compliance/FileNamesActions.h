// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the file-names list does besides showing the report: run the check,
// ignore files, send them to the Sortbay, and rename them in place through
// the Sortbay's rename run (one undoable batch in the Track Record).

#include "naming/compliance/NamingChecks.h"
#include "naming/engine/ComplianceReport.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pel {

namespace db {
class AppDatabase;
}
class ComplianceReportState;
class IgnoredFileNames;
class RenameRunService;

inline const QString kSameTargetConflict = QStringLiteral("Another file in this list would get the same name");
inline const QString kTargetTakenConflict = QStringLiteral("A file with that name is already in this folder");

// The folder that holds the file joined with its expected name.
QString conflictTargetPath(const ComplianceDeviation& deviation);

// Why a deviation cannot be renamed in place, by file path: a target shared
// with another deviation, else an existing file at the target (checked 32 at
// a time on pool threads; a failed check finds no file).
QCoro::Task<QHash<QString, QString>> fileNameConflicts(QList<ComplianceDeviation> deviations);

struct FileRenameOutcome {
    int renamed = 0;
    // "<subtitle file name>: <reason>" of subtitles that kept their names.
    QStringList subtitleLines;
    // Files not renamed, per reason, in the order the reasons first occurred.
    QList<QPair<QString, int>> notRenamed;
    // Replaces the summary when nothing could be done.
    std::optional<QString> message;

    void count(const QString& reason);
    int notRenamedCount() const;
};

// The reason a temporary queue item left behind by the rename run counts under.
QString renameOutcomeReason(const QString& status, const QString& note);

// The notice that tells what a rename from the list did.
struct FileRenameNotice {
    QString title;
    QString text;
    bool warning = false;
    bool offersView = false;  // "View" opens the Track Record
};
FileRenameNotice fileRenameNotice(const FileRenameOutcome& outcome);

struct FileNamesServices {
    db::AppDatabase* database = nullptr;
    RenameRunService* renameRun = nullptr;
    IgnoredFileNames* ignored = nullptr;
    ComplianceReportState* report = nullptr;
    QString appDataFolder;  // holds the compliance cache
    ComplianceCheckSteps check;
};

class FileNamesActions {
public:
    // The Sortbay queue's intake; the number of files taken in.
    using SortbayIntake = std::function<QCoro::Task<int>(QStringList paths)>;

    FileNamesActions(FileNamesServices services, SortbayIntake sortbayIntake);

    const FileNamesServices& services() const { return m_services; }

    // Throws what the check throws; the held report stays as it was then.
    QCoro::Task<> runCheck();
    // Fills an empty report holder from the cache file.
    QCoro::Task<> loadCachedReport();
    QCoro::Task<> ignore(QStringList paths);
    QCoro::Task<> stopIgnoring(QStringList paths);
    QCoro::Task<int> sendToSortbay(QStringList paths);
    // Each file to its expected name in its own folder, as one rename run.
    QCoro::Task<FileRenameOutcome> renameToRules(QList<ComplianceDeviation> deviations);

private:
    QCoro::Task<> deleteItems(QList<qint64> ids);

    FileNamesServices m_services;
    SortbayIntake m_sortbayIntake;
};

}  // namespace pel
