// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace pel {

// Where the timing of each call to the program's own online services goes;
// the diagnostics keep it.
class ApiCallSink {
public:
    virtual ~ApiCallSink() = default;
    // `status`: the response's status code, -1 when it carried none.
    virtual QCoro::Task<> record(qint64 durationMs, QString host, qint64 status) = 0;
};

}  // namespace pel
