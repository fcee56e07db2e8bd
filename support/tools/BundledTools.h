// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Putting a packaged tool's kept version back, or going forward to it again:
// the files swap places with an undo on failure, the install record follows,
// automatic updates learn which version to skip, and the replaced version is
// kept in its turn so the same row can switch again.

#include "support/tools/BinaryUpdate.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pel {

struct KeptVersionRecord {
    QString key;
    QString binaryVersion;
    QList<QPair<QString, QString>> files;  // name -> lower-case SHA-256, in record order
    QDateTime exportedAt;

    // None when any rule is broken (size, schema, names, digests).
    static std::optional<KeptVersionRecord> fromJson(const QString& text);
};

struct KeptVersion {
    QString folder;
    KeptVersionRecord record;
};

struct KeptVersionInfo {
    QString version;
    bool intact = false;
    bool operator==(const KeptVersionInfo&) const = default;
};

struct BundledToolRow {
    QString key;
    std::optional<QString> installedVersion;
    bool writable = false;
    std::optional<KeptVersionInfo> kept;

    bool isForward() const;
};

struct SwitchResult {
    bool ok = false;
    QString to;
    QString from;
    bool forward = false;
    QString title;
    QString message;
    QString detail;
};

// "the version that came with this build" for "bundled" or none.
QString displayToolVersion(const std::optional<QString>& version);

class BundledTools {
public:
    explicit BundledTools(BinaryUpdate& updater, PreferencesAccess* preferences)
        : m_updater(updater), m_preferences(preferences)
    {}

    static std::optional<KeptVersion> findKeptVersion(const QString& toolFolder, const QString& key);
    // Kept files that are missing or changed.
    static QStringList verifyKeptCopy(const KeptVersion& kept);

    InstalledToolVersions installedVersions() const;
    std::optional<KeptVersionInfo> previousFor(const QString& key) const;
    // Off the interface thread: it hashes the kept files.
    QCoro::Task<QList<BundledToolRow>> readVersions() const;
    bool recordBlockedVersion(const QString& key, const QString& replaced, const QString& putInPlace);
    QCoro::Task<SwitchResult> rollBack(QString key);

private:
    static std::function<QList<BundledToolRow>()> rowsOf(const BundledTools* self);

    BinaryUpdate& m_updater;
    PreferencesAccess* m_preferences;
};

}  // namespace pel
