// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Spreads retry, probe and poll intervals so that many clients do not ask at
// the same moment: a duration changed by at most 10 % either way.

#include <chrono>
#include <functional>
#include <random>

namespace pel {

// `r` in [0, 1): the result is d × (1 + 0.1 × (2r − 1)), to whole microseconds;
// durations below 1 µs come back unchanged.
std::chrono::microseconds jitterDuration(std::chrono::microseconds d, double r);

// The generator the composition root makes once and hands to the timers that
// spread themselves; tests give a fixed or scripted source.
class Jitter {
public:
    explicit Jitter(std::function<double()> uniform = {});
    std::chrono::microseconds operator()(std::chrono::microseconds d);
    template <class Rep, class Period>
    std::chrono::milliseconds ms(std::chrono::duration<Rep, Period> d)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            (*this)(std::chrono::duration_cast<std::chrono::microseconds>(d)));
    }

private:
    std::function<double()> m_uniform;
    std::mt19937_64 m_engine;
};

}  // namespace pel
