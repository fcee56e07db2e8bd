// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/SortbayFailures.h"

#include <utility>

namespace pel {

// Words the message from the reason alone; the base is built first, before r is moved into its
// member.
TrashMoveException::TrashMoveException(QString p, QString r)
    : PelError(QLatin1String("it could not be moved to the trash, so it was left where it is (") + r +
               QLatin1Char(')')),
      path(std::move(p)),
      reason(std::move(r))
{}

}  // namespace pel
