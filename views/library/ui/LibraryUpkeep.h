// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The library tabs' upkeep: "Find posters" and "Fetch missing" with its
// dialog and the notice of what it started.

#include "core/ui/ContentDialog.h"
#include "views/library/LibraryTabActions.h"
#include "views/library/actions/FetchMissing.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QPushButton;

namespace pel::db {
class AppDatabase;
}

namespace pel::views {

// "Fetch what is missing": a box per kind of gap and the retry box.
class FetchMissingDialog : public ContentDialog {
    Q_OBJECT
public:
    FetchMissingDialog(const LibraryGaps& gaps, bool online, FetchChoice preset, QWidget* parent = nullptr);
    const FetchChoice& choice() const { return m_choice; }

private:
    void refresh();
    FetchChoice m_choice;
};

// The ticks of "Fetch now", or none when the dialog was closed otherwise.
QCoro::Task<std::optional<FetchChoice>> askFetchMissing(QWidget* screen, LibraryGaps gaps, bool online,
                                                        FetchChoice preset);

struct FetchMissingServices {
    db::AppDatabase* database = nullptr;
    std::function<bool()> onlineMode;  // none: online
    std::function<bool()> identifyRunning;
    std::function<void(bool retryMisses)> startIdentify;
    std::function<void(QString jobId)> runJobNow;
    // The file-details pass over the files never read.
    std::function<void()> enrichFileData;
    // None: FetchMissingDialog.
    std::function<QCoro::Task<std::optional<FetchChoice>>(QWidget*, LibraryGaps, bool, FetchChoice)> ask;
};

// Counts, asks, starts what was ticked and says what it started on `view`.
// What it started, empty when nothing was.
QCoro::Task<StartedJobs> fetchWhatIsMissing(FetchMissingServices services, QPointer<QWidget> view);

// "Find posters": the lookup pass with its retry on, or the offline warning.
void findPosters(QWidget* view, bool online, const std::function<void(bool retryMisses)>& startIdentify);

// The poster control and the "Fetch missing" and "Smart Purge" buttons; each shown only when
// its slot is given. Follows the lookup pass while it lives.
class LibraryUpkeepControls : public QWidget {
    Q_OBJECT
public:
    LibraryUpkeepControls(LibraryUpkeepSlots upkeep, QWidget* tab, QWidget* parent = nullptr);
    bool isEmpty() const { return !m_posters && !m_fetch && !m_purge; }
    void setFindingPosters(bool running);
    QPushButton* postersButton() const { return m_posters; }
    QPushButton* fetchButton() const { return m_fetch; }
    QPushButton* smartPurgeButton() const { return m_purge; }

private:
    LibraryUpkeepSlots m_slots;
    QPointer<QWidget> m_tab;
    bool m_running = false;
    QPushButton* m_posters = nullptr;
    QPushButton* m_fetch = nullptr;
    QPushButton* m_purge = nullptr;
};

}  // namespace pel::views
