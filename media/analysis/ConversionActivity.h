// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the savings analysis asks of the transcode queue: whether it is
// converting now, so that measuring gives way to it.

namespace pel {

class ConversionActivity {
public:
    virtual ~ConversionActivity() = default;
    virtual bool isActive() const = 0;
};

}  // namespace pel
