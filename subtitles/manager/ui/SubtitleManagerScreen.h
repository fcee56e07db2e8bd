// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The page behind "Subtitles": the library's subtitle work on one page, its
// tabs sharing what the page keeps while it is open.

#include "subtitles/manager/SubtitleManagerTexts.h"
#include "subtitles/manager/ui/AudioSyncTab.h"
#include "subtitles/manager/ui/EpisodeVerifyTab.h"
#include "subtitles/manager/ui/ReviewQueueTab.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace pel {

class KitButton;

// What generation and analysis need, and the fixes the page offers for them.
struct SubtitlePrerequisiteLinks {
    std::function<QCoro::Task<GenerationReadiness>()> check;
    std::function<FfmpegInstallView()> installState;
    // How many tools were installed (0 on failure).
    std::function<QCoro::Task<int>()> installFfmpeg;
    // Calls `changed` after each change of the installer's state while `context` lives.
    std::function<void(QObject* context, std::function<void()> changed)> followInstall;
    std::function<bool()> onlineMode;
    std::function<QCoro::Task<>()> enableOnlineMode;
};

struct SubtitleManagerLinks {
    db::AppDatabase* database = nullptr;
    EpisodeVerifyLinks episodeVerify;
    AudioSyncLinks audioSync;
    // Shown under the title, in order; the screen takes them.
    QList<QWidget*> banners;
    ReviewQueueLinks reviewQueue;
    SubtitlePrerequisiteLinks prerequisites;
    std::function<QCoro::Task<GuardState>()> readSpeechGuard;
    std::function<QCoro::Task<>()> resetSpeechGuard;
    // Every library row without a subtitle looked at for one beside its video.
    std::function<QCoro::Task<SubtitleRescanCounts>()> rescan;
    // "Generate with AI": the introduction once, then the generation dialog; none: not offered.
    std::function<QCoro::Task<>(QPointer<QWidget> screen)> generate;
    // The request another page left for this one ("generate"), cleared as it is read.
    std::function<std::optional<QString>()> takePendingAction;
    // The first-time tips of this page, over the shown screen.
    std::function<void(QWidget* screen)> offerCoachTips;
};

class SubtitleManagerScreen : public QWidget {
    Q_OBJECT
public:
    explicit SubtitleManagerScreen(SubtitleManagerLinks links, QWidget* parent = nullptr);
    ~SubtitleManagerScreen() override;
    EpisodeVerifyTab* episodeVerifyTab() const { return m_episodeVerify; }
    AudioSyncTab* audioSyncTab() const { return m_audioSync; }
    ReviewQueueTab* reviewQueueTab() const { return m_reviewQueue; }
    // The tab strip's entries, in order.
    QList<KitButton*> tabButtons() const { return m_tabs; }
    // The banners shown now, by title, in order.
    QStringList bannerTitles() const;
    QLabel* generateText() const { return m_generateText; }
    KitButton* generateButton() const { return m_generate; }
    KitButton* rescanButton() const { return m_rescan; }
    const ScreenNotices& notices() const { return m_notices; }
    const std::optional<GenerationReadiness>& prerequisites() const { return m_check; }

    QCoro::Task<> recheck();
    QCoro::Task<> downloadFfmpeg();
    QCoro::Task<> enableOnlineMode();
    QCoro::Task<> retrySpeechBackend();
    QCoro::Task<> rescanSubtitles();
    QCoro::Task<> generate();

protected:
    bool event(QEvent* event) override;

private:
    // After the first frame of each showing: the tips (first showing only),
    // then the request another page left.
    void shown();
    void choose(int index);
    QCoro::Task<> readGuard();
    void rebuildBanners();
    void updateCards();
    QList<KitButton*> m_tabs;
    QStackedWidget* m_body;
    EpisodeVerifyTab* m_episodeVerify = nullptr;
    AudioSyncTab* m_audioSync = nullptr;
    ReviewQueueTab* m_reviewQueue = nullptr;
    bool m_tabChosen = false;  // by the user or a request, before the review list loaded
    bool m_awaitingFrame = false;
    bool m_tipsOffered = false;
    SubtitleManagerLinks m_links;
    std::optional<GenerationReadiness> m_check;
    std::optional<GuardState> m_guard;
    bool m_rescanning = false;
    QVBoxLayout* m_banners;
    QLabel* m_generateText;
    KitButton* m_generate;
    KitButton* m_rescan;
    ScreenNotices m_notices;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
