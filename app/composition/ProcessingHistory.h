// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The finished tasks of the processing list kept across restarts in
// "processing_history.json": read once at start, merged before the live
// entries, and written again after every task that finishes, one write at a
// time.

#include "core/types/BackgroundJobEntry.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace pel {

class ProcessingHistory : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kFileName = "processing_history.json";
    static constexpr const char* kSchema = "pel-processing-history";

    // The list outlives this object. `nowUtc` stamps "exportedAt".
    ProcessingHistory(ProcessingCenter& center, QString appDataFolder, std::function<QDateTime()> nowUtc = {},
                      QObject* parent = nullptr);
    ~ProcessingHistory() override;

    QString historyFile() const { return m_path; }
    // Reads the file once and puts its finished entries before the live ones;
    // saves count from then on, whatever the file held. Never raises.
    QCoro::Task<> loadHistory();
    // Coalesced: while a write runs, any number of calls give one more write.
    QCoro::Task<> saveHistory();
    bool isLoaded() const { return m_loaded; }
    bool isWriting() const { return m_writing; }
    int writesStarted() const { return m_writes; }

signals:
    // After each write, whether it reached the file.
    void written(bool ok);

private:
    QCoro::Task<> writeHistory();

    ProcessingCenter& m_center;
    QString m_path;
    std::function<QDateTime()> m_nowUtc;
    bool m_loaded = false;
    bool m_writing = false;
    bool m_writeAgain = false;
    int m_writes = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Finished entries of a history document as the loader keeps them; nothing
// when the document does not fit or an entry holds a value of the wrong kind
// (`error` says which).
std::optional<QList<BackgroundJobEntry>> readHistoryEntries(const Json& entries, QString* error = nullptr);

}  // namespace pel
