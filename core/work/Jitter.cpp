// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/work/Jitter.h"

#include <cmath>

namespace pel {

std::chrono::microseconds jitterDuration(std::chrono::microseconds d, double r)
{
    if (d.count() < 1)
        return d;
    return std::chrono::microseconds(std::llround(double(d.count()) * (1.0 + 0.1 * (2.0 * r - 1.0))));
}

Jitter::Jitter(std::function<double()> uniform) : m_uniform(std::move(uniform)) {}

std::chrono::microseconds Jitter::operator()(std::chrono::microseconds d)
{
    double r = 0;
    if (m_uniform)
        r = m_uniform();
    else
        r = std::uniform_real_distribution<double>(0.0, 1.0)(m_engine);
    return jitterDuration(d, r);
}

}  // namespace pel
