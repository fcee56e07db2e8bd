// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/CleanupTexts.h"

#include "core/types/PelError.h"
#include "jobs/cleanup/TrashService.h"

#include <QHash>

#include <algorithm>
#include <filesystem>

namespace pel {

// Turns counts and caught failures into short display texts: a failure is told apart by its
// exception type before its general text is used, and a list of such reasons is grouped, ranked
// and joined.
QString fileCountText(qint64 n)
{
    return n == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(n);
}

QString describeCleanupFailure(const std::exception& failure)
{
    if (dynamic_cast<const TrashMoveFailure*>(&failure))
        return QStringLiteral("the trash could not take the file");
    if (const auto* fs = dynamic_cast<const std::filesystem::filesystem_error*>(&failure)) {
        const QString os = QString::fromStdString(fs->code().message()).trimmed();
        if (!os.isEmpty())
            return os;
        const QString own = QString::fromUtf8(fs->what());
        return own.isEmpty() ? QStringLiteral("a file error") : own;
    }
    const QString text = errorText(failure);
    // A slash hints at a path inside the text, so the whole text gives way to a neutral phrase.
    return text.contains(u'/') ? QStringLiteral("an unexpected error") : text;
}

QString summarizeFailureReasons(const QList<std::optional<QString>>& reasons, const QString& emptyLabel)
{
    QStringList order;
    QHash<QString, int> counts;
    for (const std::optional<QString>& r : reasons) {
        // Null, empty and blank reasons all fall under emptyLabel and are counted as one.
        QString text = r.value_or(QString()).trimmed();
        if (text.isEmpty())
            text = emptyLabel;
        if (!counts.contains(text))
            order << text;
        ++counts[text];
    }
    if (order.isEmpty())
        return {};
    // Stable, so reasons with equal counts keep the order of their first appearance: A, B, B, C
    // becomes "2 × B · A · C".
    std::stable_sort(order.begin(), order.end(),
                     [&counts](const QString& a, const QString& b) { return counts[a] > counts[b]; });
    QStringList parts;
    for (const QString& t : order.mid(0, 3))
        parts << (counts[t] == 1 ? t : QStringLiteral("%1 × %2").arg(counts[t]).arg(t));
    return parts.join(QStringLiteral(" · "));
}

}  // namespace pel
