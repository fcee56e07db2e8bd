// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The packaged-tools manifest: which tool versions the publisher offers, as a
// JSON document with a detached Ed25519 signature. Only a manifest whose
// signature verifies against the built-in key is read; every name it brings
// is checked before it can touch the disk.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

inline const QString kFfmpegToolKey = QStringLiteral("ffmpeg");
inline const QString kTessalyToolKey = QStringLiteral("tessaly-natives");

// "FFmpeg", "Tessaly", or the key itself.
QString toolDisplayName(const QString& key);
// The tool's folder relative to the program folder ("" is the program
// folder itself); none for a key the program does not know.
std::optional<QString> defaultToolDir(const QString& key);

struct BinaryBuild {
    QString url;  // https only
    QString sha256;
    QStringList members;
};

struct BinaryComponent {
    QString version;
    std::optional<QString> dir;
    std::optional<BinaryBuild> linux;
};

struct BinariesManifest {
    // In document order.
    QList<QPair<QString, BinaryComponent>> binaries;

    const BinaryComponent* component(const QString& key) const;
    // None when the text is not a manifest of a version this program reads.
    static std::optional<BinariesManifest> fromJson(const QString& text);
};

// A declared install folder made safe: relative, at most three plain parts.
std::optional<QString> normalizeDeclaredDir(const QString& declared);
bool isAllowedMemberName(const QString& name);

class BinaryManifestSig {
public:
    // `spkiBase64`: the publisher's key as Base64 of its 44-byte SubjectPublicKeyInfo.
    explicit BinaryManifestSig(QString spkiBase64) : m_spki(std::move(spkiBase64)) {}
    // The 32 raw key bytes; throws PelError when the key text is not an Ed25519 key.
    QByteArray publicKey() const;
    // Every refusal is logged and gives false.
    bool verify(const QByteArray& manifest, const std::optional<QString>& signature) const;

private:
    QString m_spki;
};

}  // namespace pel
