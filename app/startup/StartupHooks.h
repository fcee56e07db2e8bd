// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace pel::app {

// Called by the lock when wrong attempts reach the erase limit.
using EraseHook = std::function<QCoro::Task<>()>;
// Called by a root scan after indexing, with the new files and the root.
using PostIndexHook = std::function<QCoro::Task<>(int newFiles, std::optional<QString> root)>;

}  // namespace pel::app
