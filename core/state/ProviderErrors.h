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

// A service whose owning part of the program is not built yet: it reports
// that instead of making up a value. "<what> is not available in this build".
class ServiceUnavailable : public PelError {
public:
    explicit ServiceUnavailable(const QString& what)
        : PelError(what + QStringLiteral(" is not available in this build"))
    {}
    // The wording of a part still to come: "<what> is not available yet".
    static ServiceUnavailable notYet(const QString& what)
    {
        return ServiceUnavailable(Wording{what + QStringLiteral(" is not available yet")});
    }

private:
    struct Wording {
        QString text;
    };
    explicit ServiceUnavailable(Wording wording) : PelError(std::move(wording.text)) {}
};

}  // namespace pel
