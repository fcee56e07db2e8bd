// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Opens the metadata page behind a match id chip in the desktop's browser,
// only online and only on an allowed host; otherwise says why over the screen.

#include "naming/sortbay/MatchIdLinks.h"

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;

namespace pel {

struct MatchIdLinkServices {
    std::function<bool()> onlineMode;  // none: online
    // Launches the address outside the program; false when it did not open.
    // None: the desktop's URL handler.
    std::function<QCoro::Task<bool>(QUrl address)> launch;
};

QCoro::Task<> openMatchIdLink(QWidget* context, MatchIdLink link, MatchIdLinkServices services);

}  // namespace pel
