// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/StartupHooks.h"

#include <QMutex>

namespace pel::app {

namespace startup_hooks {
// Holds two process-wide hooks, installed in one place and fetched in another, with one mutex
// guarding both. Installing replaces the earlier hook.
QMutex mutex;
EraseHook erase;
PostIndexHook postIndex;
}  // namespace startup_hooks

void installEraseHook(EraseHook hook)
{
    QMutexLocker lock(&startup_hooks::mutex);
    startup_hooks::erase = std::move(hook);
}

EraseHook eraseHook()
{
    QMutexLocker lock(&startup_hooks::mutex);
    // Returns a copy, so the caller runs the hook outside the lock; before any install it is
    // empty.
    return startup_hooks::erase;
}

void installPostIndexHook(PostIndexHook hook)
{
    QMutexLocker lock(&startup_hooks::mutex);
    startup_hooks::postIndex = std::move(hook);
}

PostIndexHook postIndexHook()
{
    QMutexLocker lock(&startup_hooks::mutex);
    return startup_hooks::postIndex;
}

}  // namespace pel::app
