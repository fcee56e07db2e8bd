// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The publisher's service addresses, in one place; the composition root hands
// them to the clients, and tests give their fakes' addresses instead.

#include <QString>
#include <QUrl>

namespace pel {

inline QUrl defaultMetadataEndpoint()
{
    return QUrl(QStringLiteral("https://api.pelorin.app/webhook/pel-metadata"));
}

inline QUrl defaultServiceStatusAddress()
{
    return QUrl(QStringLiteral("https://status.pelorin.app/status.json"));
}

// The secure-store entry of the metadata service's access token.
inline const QString kMetadataTokenKey = QStringLiteral("tvdb_token");

}  // namespace pel
