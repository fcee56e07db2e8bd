// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings/PreferenceKey.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace pel::db {

// The library item a subtitle menu was built for, as the generation dialog takes it.
struct SubtitleGenerationItem {
    qint64 libraryRowId = 0;
    QString videoPath;
    QString title;
    bool isEpisode = false;
};

// What the subtitle manager supplies to the entry "Generate with AI…": its
// one-time introduction, its generation dialog and the setting that records
// that the introduction was seen.
class SubtitleGenerationHost {
public:
    static constexpr BoolPreference kOnboardingSeen{"subtitle_onboarding_seen"};
    static constexpr const char* kOnboardingSeenKey = kOnboardingSeen.spelling();

    virtual ~SubtitleGenerationHost() = default;
    virtual QCoro::Task<std::optional<bool>> readBool(const QString& key) = 0;
    virtual QCoro::Task<> writeBool(const QString& key, bool value) = 0;
    // The introduction over `screen`; its answer, or none when closed without one.
    virtual QCoro::Task<std::optional<bool>> showIntroduction(QPointer<QObject> screen) = 0;
    // Completes when the dialog closes.
    virtual QCoro::Task<> showGenerationDialog(QPointer<QObject> screen, SubtitleGenerationItem item) = 0;
};

// Shows the introduction unless it was seen (a failing setting counts as not
// seen), records an answer, and goes on to the generation dialog only after
// a yes; nothing is shown once the screen is gone.
QCoro::Task<> openSubtitleGenerationDialog(SubtitleGenerationHost& host, QPointer<QObject> screen,
                                           SubtitleGenerationItem item);

// The action behind "Generate with AI…" of one item's subtitle menu. `host`
// must outlive the action.
std::function<QCoro::Task<>()> generateSubtitlesMenuAction(SubtitleGenerationHost& host, QPointer<QObject> screen,
                                                           SubtitleGenerationItem item);

}  // namespace pel::db
