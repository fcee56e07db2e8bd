// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fs/OperationId.h"

#include <QRandomGenerator>

#include <chrono>

namespace pel {

QString newOperationId()
{
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const quint32 random = QRandomGenerator::global()->bounded(quint32(1) << 20);
    return QString::number(qint64(micros), 36) + u'-' + QString::number(random, 36);
}

}  // namespace pel
