// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one re-check job of unreadable files: a pass tries each chosen file
// again, stores what the check says and publishes which files are still
// pending. It outlives the page that started it; a second pass is turned
// away while one runs.

#include "library/storage/IntegrityService.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

class ProcessingCenter;
namespace db {
class AppDatabase;
}

struct RecheckItem {
    QString path;
    bool isEpisode = false;
    QString name;  // the file name used in messages
};

struct RecheckOutcome {
    QStringList failures;  // "<name>: <error>"
    int cleared = 0;
    int stillUnreadable = 0;
};

struct UnreadableRecheckState {
    QSet<QString> pendingPaths;
    int done = 0;
    int total = 0;
    std::optional<RecheckOutcome> lastOutcome;
    bool running() const { return total >= 1 && done < total; }
};

// The fingerprint to store: the check's when it is a real one, else the stored one.
std::optional<QString> keepGoodHash(const IntegrityCheckResult& result, const std::optional<QString>& stored);
// Writes the result into the first film (or episode) row with that path; nothing without one.
QCoro::Task<> storeIntegrityResult(db::AppDatabase& database, QString path, bool isEpisode,
                                   IntegrityCheckResult result);

class UnreadableRecheckJob : public QObject {
    Q_OBJECT
public:
    using Check = std::function<QCoro::Task<IntegrityCheckResult>(QString path)>;
    UnreadableRecheckJob(std::shared_ptr<db::AppDatabase> database, Check check, ProcessingCenter* processing,
                         QObject* parent = nullptr);
    ~UnreadableRecheckJob() override;

    // None when a pass runs already, the list is empty, or the job went during the pass.
    QCoro::Task<std::optional<RecheckOutcome>> run(QList<RecheckItem> items);
    const UnreadableRecheckState& state() const { return m_state; }

signals:
    void stateChanged();

private:
    void publish(UnreadableRecheckState state);

    std::shared_ptr<db::AppDatabase> m_database;
    Check m_check;
    QPointer<ProcessingCenter> m_processing;
    UnreadableRecheckState m_state;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
