// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/types/PelError.h"

namespace pel {

// A provider read before anything gave it a value, or after it was disposed.
class ProviderNotReady : public PelError {
public:
    explicit ProviderNotReady(const QString& text) : PelError(text) {}
};

// The load behind a provider failed before it had a value.
class ProviderLoadFailed : public PelError {
public:
    explicit ProviderLoadFailed(const QString& text) : PelError(text) {}
};

}  // namespace pel
