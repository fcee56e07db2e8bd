// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The stored forms of a library backup: a gzip stream of the export's JSON,
// optionally wrapped in an AES-256-GCM container whose key comes from the
// recovery key text through PBKDF2. The reader tells a wrong key from a
// damaged or foreign file, so a restore can say which one it met.

#include "core/types/BackupEnums.h"
#include "jobs/backup/BackupJobEnums.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <variant>

namespace pel::backup {

inline constexpr int kBackupSaltBytes = 16;
inline constexpr int kBackupNonceBytes = 12;
inline constexpr int kBackupTagBytes = 16;
inline constexpr int kBackupKdfIterations = 100000;
inline constexpr char kContainerVersion = 2;
// What the reader inflates at most; no backup comes near it.
inline constexpr qint64 kInflateCap = 2147483648LL;

// A failure the user reads; keyProblem when the recovery key is missing or
// did not open the file.
class BackupOpenError : public std::runtime_error {
public:
    BackupOpenError(const QString& message, bool keyProblem);
    QString message() const { return m_message; }
    bool keyProblem() const { return m_keyProblem; }

private:
    QString m_message;
    bool m_keyProblem;
};

struct BackupPayload {
    QByteArray bytes;      // what is stored
    qint64 gzipBytes = 0;  // length of the gzip stream, before any encryption
    qint64 jsonBytes = 0;  // length of the envelope's UTF-8 JSON text
};

struct BackupDecodeResult {
    std::optional<nlohmann::ordered_json> data;
    std::optional<QString> error;
    bool wrongKey = false;
};

enum class InflateFailure { tooLarge, damaged };

// 32 bytes of PBKDF2-HMAC-SHA-256 over the key text's UTF-8 bytes, untrimmed.
QByteArray deriveBackupKey(const QString& keyText, const QByteArray& salt, int iterations = kBackupKdfIterations);

QByteArray gzipCompress(const QByteArray& data);
bool isGzipData(const QByteArray& bytes);
std::variant<QByteArray, InflateFailure> inflateWithCap(const QByteArray& gzip, qint64 cap);

QByteArray encryptBackupBytes(const QByteArray& gzip, const QString& keyText);
std::variant<QByteArray, BackupDecryptFailure> decryptBackupBytes(const QByteArray& stored, const QString& keyText);

// Blocking forms; the tasks below run them on a pool thread.
BackupPayload packBackupPayloadNow(const nlohmann::ordered_json& envelope, const std::optional<QString>& keyText);
BackupDecodeResult decodeBackupBytesNow(const QByteArray& stored, const std::optional<QString>& keyText,
                                        qint64 inflateCap = kInflateCap);

// Throws BackupOpenError when the encrypted result does not read back.
QCoro::Task<BackupPayload> packBackupPayload(nlohmann::ordered_json envelope, std::optional<QString> keyText);
QCoro::Task<BackupDecodeResult> decodeBackupBytes(QByteArray stored, std::optional<QString> keyText);

const QString& damagedBackupMessage();
const QString& wrongKeyMessage();
const QString& notABackupMessage();

}  // namespace pel::backup
