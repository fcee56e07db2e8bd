// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/screens/ui/ModelScreenParts.h"

#include "core/ui/AppNotice.h"
#include "core/ui/KitControls.h"
#include "subtitles/screens/ui/ModelDialogs.h"

#include <QLabel>

namespace pel {

// Makes the lines of a model row, collects the texts it shows, and wraps the download gate and the
// online switch for screens. Both coroutines look at the screen again after their wait and return
// false when it is gone, so the caller knows to stop.
QLabel* modelRowLine(const QString& text, QWidget* parent, double points, TextTone tone, int weight)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    styleLabel(label, points, tone, weight);
    return label;
}

QStringList modelRowTexts(const QWidget& row)
{
    QStringList out;
    for (const QLabel* label : row.findChildren<QLabel*>()) {
        const QVariant plain = label->property(kModelRowPlainText);
        // text() would return the tags of a label with markup, so the property wins when it is
        // set, even if it is empty; empty texts are then left out.
        const QString text = plain.isValid() ? plain.toString() : label->text();
        if (!text.isEmpty())
            out << text;
    }
    for (const CopyableErrorText* error : row.findChildren<CopyableErrorText*>())
        out << error->text();
    return out;
}

QCoro::Task<bool> downloadMayStart(QPointer<QWidget> screen, std::function<QCoro::Task<bool>()> readOnline,
                                   PreferencesAccess* preferences, ModelProfile profile, std::function<void()> offline)
{
    const DownloadGate gate = co_await passDownloadGate(screen, std::move(readOnline), preferences, std::move(profile));
    // Comes before `offline` runs, and turns even a passed gate into false.
    if (!screen)
        co_return false;
    if (gate == DownloadGate::offline) {
        if (offline)
            offline();
        co_return false;
    }
    co_return gate == DownloadGate::go;
}

QCoro::Task<bool> turnOnlineFrom(QPointer<QWidget> screen, std::function<QCoro::Task<>()> enableOnline)
{
    if (enableOnline)
        co_await enableOnline();
    co_return !screen.isNull();
}

}  // namespace pel
