// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/state/FutureProvider.h"

namespace pel {

// Passes the parent to QObject, so a non-null parent deletes the provider.
FutureProviderBase::FutureProviderBase(QString name, QObject* parent) : QObject(parent), m_name(std::move(name)) {}

}  // namespace pel
