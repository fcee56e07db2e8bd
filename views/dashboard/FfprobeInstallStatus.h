// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one application-wide state of an FFprobe installation, which the
// dashboard follows while it is shown.

#include <QObject>
#include <QString>

#include <optional>

namespace pel::dashboard {

struct FfprobeInstallState {
    bool busy = false;
    QString phase;                 // empty when idle
    std::optional<QString> error;  // the last failure
    bool operator==(const FfprobeInstallState&) const = default;
};

class FfprobeInstallStatus : public QObject {
    Q_OBJECT
public:
    const FfprobeInstallState& state() const { return m_state; }
    void set(FfprobeInstallState state);

signals:
    void changed();

private:
    FfprobeInstallState m_state;
};

FfprobeInstallStatus& ffprobeInstallStatus();

// "Codec data populated for 1 file", "… 2 files".
QString codecDataNoticeTitle(int files);

}  // namespace pel::dashboard
