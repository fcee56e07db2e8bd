// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/services/MetadataProxyClient.h"

#include "database/access/AppDatabase.h"

namespace pel::db {

// Holds the client's title preferences and announces their changes until it is disposed. The
// setters emit changes only for a value that differs, and dispose, also run by the destructor,
// ends timer and signals for good.
MetadataProxyClient::MetadataProxyClient(std::shared_ptr<AppDatabase> database, QObject* parent)
    : QObject(parent), m_database(std::move(database))
{
    m_timer.setSingleShot(true);
}

MetadataProxyClient::~MetadataProxyClient()
{
    dispose();
}

void MetadataProxyClient::setTitleLanguage(const QString& language)
{
    // Setting the same language again stays silent, so listeners do no needless work.
    if (language == m_titleLanguage)
        return;
    m_titleLanguage = language;
    if (!m_disposed)
        emit changes();
}

void MetadataProxyClient::setPreferOriginalTitles(bool prefer)
{
    if (prefer == m_preferOriginalTitles)
        return;
    m_preferOriginalTitles = prefer;
    if (!m_disposed)
        emit changes();
}

void MetadataProxyClient::dispose()
{
    // Makes a repeated call harmless, such as the destructor's after an explicit dispose.
    if (m_disposed)
        return;
    m_disposed = true;
    m_timer.stop();
    // Closed streams: no listener hears anything more.
    disconnect(this, &MetadataProxyClient::changes, nullptr, nullptr);
    disconnect(this, &MetadataProxyClient::healthChanges, nullptr, nullptr);
}

}  // namespace pel::db
