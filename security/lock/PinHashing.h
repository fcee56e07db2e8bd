// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace pel::security {

inline constexpr int kPbkdf2Iterations = 100000;
inline constexpr int kSaltBytes = 16;

// "v2:" + hex of PBKDF2-HMAC-SHA256 (100,000 rounds, 32 bytes) over the UTF-8 secret.
QString hashSecretV2(const QString& secret, const QByteArray& salt);
// Hex of SHA-256 over salt then secret: read once and then replaced.
QString hashSecretLegacy(const QString& secret, const QByteArray& salt);
// Visits every character whatever differs, so the time taken says nothing of where.
bool constantTimeEquals(const QString& a, const QString& b);
// Bytes from the system's cryptographic generator.
QByteArray secureRandomBytes(int count);
// The generator keeps state per thread, freed only when the thread ends. Pool
// threads end during exit, racing the library's own clean-up, which then loses
// that state; pool work that drew random bytes calls this once it is done.
void releaseThreadRandomState();

}  // namespace pel::security
