// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Starts, cancels and follows the model downloads of the "Add a model" dialog,
// one entry per model. It outlives every dialog and follows every download
// event, so downloads started elsewhere get entries too. A cancelled download
// is never shown as failed, and a download it started itself is judged from
// the error the service fails with, which keeps the error's type.

#include "subtitles/models/ModelAdvice.h"
#include "subtitles/models/ModelDownload.h"
#include "subtitles/models/ModelEnums.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

namespace pel {

struct AddModelEntry {
    AddModelPhase phase = AddModelPhase::downloading;
    std::optional<ModelDownloadEvent> progress;   // downloading, once an event came
    std::optional<ModelDownloadFailure> failure;  // failed only
    friend bool operator==(const AddModelEntry&, const AddModelEntry&) = default;
};

using AddModelState = QMap<QString, AddModelEntry>;

class AddModelController : public QObject {
    Q_OBJECT
public:
    // `refreshInstalled` invalidates what tells which models are installed.
    AddModelController(ModelDownloadService& downloads, std::function<void()> refreshInstalled,
                       QObject* parent = nullptr);

    const AddModelState& state() const { return m_state; }
    // Ends when the download has ended in any way; download failures become entries.
    QCoro::Task<> start(ModelProfile profile);
    void cancel(const QString& profileId);
    void onWorkerEvent(const ModelDownloadEvent& event);
    void dispose();
    ModelDownloadService& downloads() const { return m_downloads; }

signals:
    void stateChanged(const pel::AddModelState& previous, const pel::AddModelState& next);

private:
    void put(const QString& id, AddModelEntry entry);
    void refreshAfterDownload();

    ModelDownloadService& m_downloads;
    std::function<void()> m_refreshInstalled;
    AddModelState m_state;
    QSet<QString> m_inFlight;
    bool m_alive = true;
};

}  // namespace pel
