// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/tools/BinaryManifest.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "support/tools/ToolArchive.h"

#include <QRegularExpression>

#include <openssl/evp.h>

#include <memory>

namespace pel {

namespace {

// Reads the text of a tools manifest into typed entries and, separately, decides whether a
// detached signature matches the manifest's bytes. The two halves do not call each other, so a
// caller has to get true from verify() before it hands the same text to fromJson(). Parsing is
// strict about the envelope but lenient inside it: a wrong schema gives nothing, a bad component
// is dropped, and a bad build leaves its component without one. Declared folders and member names
// come out exactly as written, and the code that uses them must run the two checks for them.
void sigLog(const QString& message)
{
    logTagged(QStringLiteral("BinaryManifestSig"), message);
}

// The 24 hex digits give 12 bytes, which together with the 32 key bytes make up the 44 that
// publicKey() demands.
const QByteArray& ed25519SpkiPrefix()
{
    static const QByteArray prefix = QByteArray::fromHex("302a300506032b6570032100");
    return prefix;
}

// A missing field or a wrong type gives none instead of throwing, so the component stays in the
// manifest and is passed over by the updater as having no build.
std::optional<BinaryBuild> readBuild(const Json& j)
{
    if (!j.is_object())
        return std::nullopt;
    const auto url = j.find("url");
    const auto sha = j.find("sha256");
    const auto members = j.find("members");
    if (url == j.end() || !url->is_string() || sha == j.end() || !sha->is_string() || members == j.end() ||
        !members->is_array())
        return std::nullopt;
    BinaryBuild build;
    build.url = QString::fromStdString(url->get<std::string>());
    build.sha256 = QString::fromStdString(sha->get<std::string>());
    // Only the length of the hash is checked here. Upper-case digits are accepted because the
    // installer lowers them before comparing, and text that is not hex can never equal a computed
    // hash. The scheme test is case-sensitive.
    if (!build.url.startsWith(QLatin1String("https://")) || build.sha256.size() != 64)
        return std::nullopt;
    // Entries that are not strings are skipped; the build is refused only when no name is left.
    for (const Json& m : *members)
        if (m.is_string())
            build.members.append(QString::fromStdString(m.get<std::string>()));
    if (build.members.isEmpty())
        return std::nullopt;
    return build;
}

// These deleters free the OpenSSL objects on each early return of verify().
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

QString toolDisplayName(const QString& key)
{
    if (key == kFfmpegToolKey)
        return QStringLiteral("FFmpeg");
    if (key == kTessalyToolKey)
        return QStringLiteral("Tessaly");
    return key;
}

// BinaryUpdate::recordDir() also relies on the FFmpeg answer, so changing it moves the record of
// installed versions as well.
std::optional<QString> defaultToolDir(const QString& key)
{
    if (key == kFfmpegToolKey)
        return QStringLiteral("ffmpeg");
    if (key == kTessalyToolKey)
        return QString(QLatin1String(""));
    return std::nullopt;
}

// The pointer leads into this manifest's own list and holds only while the manifest lives and the
// list is unchanged. With a repeated key the first entry wins.
const BinaryComponent* BinariesManifest::component(const QString& key) const
{
    for (const auto& [name, component] : binaries)
        if (name == key)
            return &component;
    return nullptr;
}

std::optional<BinariesManifest> BinariesManifest::fromJson(const QString& text)
{
    try {
        const std::optional<Json> doc = parseJson(text);
        if (!doc || !doc->is_object())
            return std::nullopt;
        const auto schema = doc->find("schema");
        const auto version = doc->find("version");
        const auto binaries = doc->find("binaries");
        if (schema == doc->end() || !schema->is_string() || schema->get<std::string>() != "pel-binaries-manifest")
            return std::nullopt;
        // A higher number means a layout this reader does not know, so the whole document is
        // refused rather than half understood.
        if (version == doc->end() || !version->is_number_integer() || version->get<qint64>() > 1)
            return std::nullopt;
        if (binaries == doc->end() || !binaries->is_object())
            return std::nullopt;
        BinariesManifest out;
        for (auto it = binaries->begin(); it != binaries->end(); ++it) {
            const Json& c = it.value();
            if (!c.is_object())
                continue;
            // Without a version there is nothing to compare with the installed one, so the entry
            // is dropped and the rest are still read.
            const auto v = c.find("version");
            if (v == c.end() || !v->is_string() || v->get<std::string>().empty())
                continue;
            BinaryComponent component;
            component.version = QString::fromStdString(v->get<std::string>());
            // Absent and declared are kept apart: an absent folder falls back to the tool's
            // default, while a declared one that proves unusable does not.
            if (const auto dir = c.find("dir"); dir != c.end() && dir->is_string())
                component.dir = QString::fromStdString(dir->get<std::string>());
            if (const auto linux = c.find("linux"); linux != c.end())
                component.linux = readBuild(*linux);
            out.binaries.append({QString::fromStdString(it.key()), std::move(component)});
        }
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Backslashes count as separators, so "tools\bin" becomes "tools/bin". Refused are "a/../b",
// "a/b/c/d" with its four parts, and "ffmpeg/", whose last part is empty. Blank text means the
// program folder.
std::optional<QString> normalizeDeclaredDir(const QString& declared)
{
    const QString text = declared.trimmed();
    if (text.isEmpty())
        return QString(QLatin1String(""));
    if (text.startsWith(u'/') || text.startsWith(u'\\'))
        return std::nullopt;
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (drive.match(text).hasMatch())
        return std::nullopt;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList parts = text.split(separators);
    if (parts.size() > 3)
        return std::nullopt;
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._-]{1,64}$"));
    // The pattern allows dots, so "." and ".." would match it and have to be ruled out by name.
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            !plain.match(part).hasMatch())
            return std::nullopt;
    return parts.join(u'/');
}

bool isAllowedMemberName(const QString& name)
{
    return ToolArchive::isAllowedMemberName(name);
}

// This Base64 decoding skips foreign characters silently, so the length and prefix checks are what
// catch a damaged key.
QByteArray BinaryManifestSig::publicKey() const
{
    const QByteArray spki = QByteArray::fromBase64(m_spki.toLatin1());
    if (spki.size() != 44)
        throw PelError(QStringLiteral("Ed25519 SPKI must be 44 bytes, got %1").arg(spki.size()));
    if (!spki.startsWith(ed25519SpkiPrefix()))
        throw PelError(QStringLiteral("Not an Ed25519 SubjectPublicKeyInfo (DER prefix mismatch)"));
    return spki.mid(12);
}

bool BinaryManifestSig::verify(const QByteArray& manifest, const std::optional<QString>& signature) const
{
    const QString text = signature.value_or(QString()).trimmed();
    if (text.isEmpty()) {
        sigLog(
            QStringLiteral("no signature supplied — rejecting. The manifest must ship a detached .sig alongside "
                           "it."));
        return false;
    }
    // Decoding is strict here, so a garbled signature gets its own log message instead of failing
    // later on its length.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        sigLog(QStringLiteral("signature is not valid base64 — the text holds characters outside the alphabet"));
        return false;
    }
    if (decoded.decoded.size() != 64) {
        sigLog(QStringLiteral("signature is %1 bytes (want 64) — rejecting.").arg(decoded.decoded.size()));
        return false;
    }
    QByteArray key;
    try {
        key = publicKey();
    } catch (const std::exception& e) {
        sigLog(QStringLiteral("embedded update public key is malformed — %1. Rejecting, since nothing can be "
                              "verified against it.")
                   .arg(errorText(e)));
        return false;
    }
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size())));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing; for the same reason the message
    // goes in as a whole through the one-shot call below.
    if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        sigLog(QStringLiteral("verification threw — the key could not be loaded. Rejecting."));
        return false;
    }
    const int verdict = EVP_DigestVerify(
        ctx.get(), reinterpret_cast<const unsigned char*>(decoded.decoded.constData()), size_t(decoded.decoded.size()),
        reinterpret_cast<const unsigned char*>(manifest.constData()), size_t(manifest.size()));
    // OpenSSL reports a mismatch as 0 and some errors as negative numbers, so only exactly 1 may
    // pass.
    if (verdict != 1) {
        sigLog(
            QStringLiteral("signature did NOT verify — the manifest was not produced by the PEL release key. "
                           "Discarding."));
        return false;
    }
    return true;
}

}  // namespace pel
