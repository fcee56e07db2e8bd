// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The page behind "Subtitles": the library's subtitle work on one page, its
// tabs sharing what the page keeps while it is open.

#include "subtitles/manager/ui/AudioSyncTab.h"
#include "subtitles/manager/ui/EpisodeVerifyTab.h"

#include <QWidget>

class QStackedWidget;

namespace pel {

class KitButton;

struct SubtitleManagerLinks {
    db::AppDatabase* database = nullptr;
    EpisodeVerifyLinks episodeVerify;
    AudioSyncLinks audioSync;
};

class SubtitleManagerScreen : public QWidget {
    Q_OBJECT
public:
    explicit SubtitleManagerScreen(SubtitleManagerLinks links, QWidget* parent = nullptr);
    EpisodeVerifyTab* episodeVerifyTab() const { return m_episodeVerify; }
    AudioSyncTab* audioSyncTab() const { return m_audioSync; }
    // The tab strip's entries, in order.
    QList<KitButton*> tabButtons() const { return m_tabs; }

private:
    void choose(int index);
    QList<KitButton*> m_tabs;
    QStackedWidget* m_body;
    EpisodeVerifyTab* m_episodeVerify = nullptr;
    AudioSyncTab* m_audioSync = nullptr;
};

}  // namespace pel
