// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/PendingFactoryReset.h"

#include "core/fs/FileOperations.h"
#include "core/settings/PreferencesAccess.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace pel::app {

namespace {
// Completes a factory reset that was begun earlier and left a marker file in the data folder. The
// marker's text gives the kind of reset, the caller's sweep does the erasing, and the marker is
// removed only after the sweep has succeeded. A reset caused by wrong attempts also leaves a
// notice in the settings.
const QString kResetSource = QStringLiteral("FactoryResetService");

}  // namespace

ResetKind resetKindFromMarker(const QString& markerText)
{
    // The pattern covers the whole line, so "kind: factory now" does not match. The first line
    // that matches decides, and a word other than wrongAttempts counts as factory.
    static const QRegularExpression kindLine(QStringLiteral("^kind: ([A-Za-z0-9_]+)$"));
    for (QString line : markerText.split(QLatin1Char('\n'))) {
        // With "\r\n" line ends the split leaves a "\r" behind, which would keep the pattern from
        // matching.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const auto m = kindLine.match(line);
        if (m.hasMatch())
            return m.captured(1) == QLatin1String("wrongAttempts") ? ResetKind::wrongAttempts : ResetKind::factory;
    }
    return ResetKind::factory;
}

QCoro::Task<bool> finishPendingFactoryReset(QString appDataFolder,
                                            std::function<QCoro::Task<>(QString, ResetKind)> sweep,
                                            PreferencesAccess& settings)
{
    const QString markerPath = QDir(appDataFolder).filePath(QString::fromLatin1(kFactoryResetMarker));
    ResetKind kind = ResetKind::factory;
    try {
        if (!QFile::exists(markerPath))
            co_return false;
        // A marker that exists but cannot be opened still leads to a reset, logged as "unknown"
        // and of the factory kind.
        QString text = QStringLiteral("unknown");
        QFile marker(markerPath);
        if (marker.open(QIODevice::ReadOnly)) {
            const QString content = QString::fromUtf8(marker.readAll());
            kind = resetKindFromMarker(content);
            text = content.trimmed();
        }
        logLine(
            kResetSource,
            QStringLiteral("finishing the reset the last run started (marker from %1, %2)").arg(text, enumName(kind)));
        co_await sweep(appDataFolder, kind);
    } catch (...) {
        logLine(kResetSource,
                QStringLiteral("could not finish the pending reset — ") + errorText(std::current_exception()));
        co_return false;
    }
    // Reached only when the sweep did not throw; the catch above returns first and so keeps the
    // marker.
    removeFile(markerPath);
    // The erasing is done by now, so a failure to store the notice is logged and the result is
    // still true.
    if (kind == ResetKind::wrongAttempts) {
        try {
            kErasedNoticeKey.storeLater(
                settings, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
        } catch (...) {
            logLine(kResetSource,
                    QStringLiteral("could not leave the notice — ") + errorText(std::current_exception()));
        }
    }
    logLine(kResetSource, QStringLiteral("reset complete; app data is empty"));
    co_return true;
}

}  // namespace pel::app
