// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/state/StreamProvider.h"

namespace pel {

StreamProviderBase::StreamProviderBase(QString name, QObject* parent) : QObject(parent), m_name(std::move(name)) {}

void StreamProviderBase::markDisposed()
{
    m_disposed = true;
}

void StreamProviderBase::noteValue()
{
    m_lastError.reset();
    emit valueChanged();
    emit settled();
}

void StreamProviderBase::noteError(const QString& error)
{
    m_lastError = error;
    emit errorReported(error);
    emit settled();
}

}  // namespace pel
