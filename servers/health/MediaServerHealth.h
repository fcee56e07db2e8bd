// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which saved media servers answer, and why the others do not. One object for
// the application's life; nothing is stored.

#include "servers/health/ServerUrl.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QObject>

#include <functional>
#include <optional>

namespace pel::servers {

class ServerConnectionService;

struct MediaServerHealthState {
    QMap<QString, bool> reachable;
    QMap<QString, ServerFailureDiagnosis> failures;
    bool refreshing = false;
    std::optional<QDateTime> checkedAt;

    MediaServerHealthState copyWith(std::optional<QMap<QString, bool>> reachable = std::nullopt,
                                    std::optional<QMap<QString, ServerFailureDiagnosis>> failures = std::nullopt,
                                    std::optional<bool> refreshing = std::nullopt,
                                    std::optional<std::optional<QDateTime>> checkedAt = std::nullopt) const;
};

class MediaServerHealth : public QObject {
    Q_OBJECT
public:
    explicit MediaServerHealth(ServerConnectionService& connections, std::function<QDateTime()> now = {},
                               QObject* parent = nullptr);

    const MediaServerHealthState& state() const { return m_state; }

    // Tests every saved connection that is not local and has a token, one
    // after the other, each with its own certificate settings; never twice
    // at once.
    QCoro::Task<> refresh();
    void setReachable(const QString& connectionName, bool reachable);

signals:
    void stateChanged();

private:
    void publish(MediaServerHealthState state);
    ServerConnectionService& m_connections;
    std::function<QDateTime()> m_now;
    MediaServerHealthState m_state;
};

}  // namespace pel::servers
