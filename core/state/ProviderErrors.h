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

// A service that cannot answer in this run, said instead of making up a
// value; callers that can go on without it skip it quietly.
class ServiceUnavailable : public PelError {
public:
    explicit ServiceUnavailable(const QString& what)
        : PelError(what + QStringLiteral(" is not available in this build"))
    {}
};

}  // namespace pel
