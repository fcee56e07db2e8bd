// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Shrink & Convert page: the library's savings analysis, the
// conversion queue, the transcode profiles and the HDR files, each a tab.
// It only draws the published state of the analysis and the queue and calls
// them; analyses, measurements and conversions outlive the page.

#include "media/transcode/ShrinkConvertTabChoice.h"
#include "core/ui/ChoiceChipRow.h"
#include "core/ui/NoticeBar.h"
#include "media/analysis/HdrAndAdBreaks.h"
#include "media/analysis/SdrPreviewJobs.h"
#include "media/analysis/TranscodeAnalysis.h"
#include "media/player/PlayerSession.h"
#include "media/transcode/AudioTuneWindow.h"
#include "media/transcode/ConversionActions.h"
#include "media/transcode/TranscodeQuickAction.h"
#include "media/transcode/ui/LatestWalk.h"
#include "media/transcode/ui/ShrinkConvertModels.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QListView;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace pel {

class AnalysisTab;
class ChildProcesses;
class ComboBox;
class ContentDialog;
class KitButton;
class PathAccessGuard;
class PreferencesAccess;
class SdrPreviewRowStatus;
class TranscodeProfilesTab;
class TranscodeQueueTab;

// The HDR facts of one file; for a format that can be tone-mapped the
// primary button makes an SDR copy and the secondary one a preview.
ContentDialog* hdrAnalysisDialog(const HdrAnalysis& analysis, QWidget* parent);

// What the computer encodes, as a notice without a close button above the tabs.
class GpuStatusBar : public NoticeBar {
    Q_OBJECT
public:
    explicit GpuStatusBar(const GpuCapabilities& caps, QWidget* parent = nullptr);
};

struct ShrinkConvertLinks {
    TranscodeAnalysisController* analysis = nullptr;  // required
    TranscodeQueueService* queue = nullptr;           // required
    GpuCapabilityService* gpu = nullptr;
    db::AppDatabase* database = nullptr;  // the user's profiles, ad breaks
    // Takes a new storage tier among the allowed roots; none: reloaded at the next start.
    PathAccessGuard* guard = nullptr;
    PreferencesAccess* preferences = nullptr;
    const HdrSimulationService* hdr = nullptr;
    // Previews as background jobs; none: made while the page waits.
    SdrPreviewJobs* previews = nullptr;
    // The HDR format of a file for the HDR-loss question; none: taken from the analysis.
    std::function<QCoro::Task<std::optional<QString>>(QString path)> hdrFormatOf;
    std::chrono::milliseconds queueRefresh{100};
    // The PIN or password question before a conversion that deletes its
    // original; none: such conversions are refused.
    std::function<QCoro::Task<bool>(QWidget* context, QString reason, QString failureTitle, QString hint)>
        authorizeDeletion;
    // The picture conversion dialog with the pictures and their notes; true
    // when a conversion started. None: pictures are not offered for conversion.
    std::function<QCoro::Task<bool>(QWidget* context, QStringList paths, QList<ConversionNote> notes)>
        openPictureConversion;
    // Fills the library's missing track inventories; none: the Tracks tab offers no probe.
    std::function<QCoro::Task<>()> probeLibraryTracks;
    // The stored loudness measurement of a file for the audio tune dialog;
    // none: the dialog opens without one.
    std::function<QCoro::Task<std::optional<AudioTuneMeasurement>>(QString path)> audioMeasurementOf;
    // The player of the audio tune dialog; none: it names what would play.
    std::optional<player::PlayerEnvironment> player;
    ChildProcesses* children = nullptr;
    // Shows a preview file in the file manager; none: the desktop's own.
    std::function<QCoro::Task<bool>(QString path)> revealInFileManager;
};

class ShrinkConvertScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabCount = 5;
    explicit ShrinkConvertScreen(ShrinkConvertLinks links, QWidget* parent = nullptr);
    ~ShrinkConvertScreen() override;

    void selectTab(int index);
    int currentTab() const;

    AnalysisTab* analysisTab() const { return m_analysisTab; }
    TranscodeQueueTab* queueTab() const { return m_queueTab; }
    ProfileListModel* profileModel() const { return m_profiles; }
    TranscodeProfilesTab* profilesTab() const { return m_profilesTab; }
    SavingsListModel* hdrModel() const { return m_hdrFiles; }

    // The actions of one file of the analysis list.
    QCoro::Task<> convert(QString path);
    QCoro::Task<> scanForAdBreaks(QString path);
    QCoro::Task<> showHdrAnalysis(QString path);
    // Starts the file's preview; its outcome is announced when it ends.
    QCoro::Task<> makeSdrPreview(QString path);
    QCoro::Task<> makeSdrCopy(QString path);
    // The original beside its SDR preview in the compare dialog, at the same moment.
    QCoro::Task<> compareSdrPreview(QString path, SdrPreviewFile clip);
    QCoro::Task<> openHdrPreviewFile(QString previewPath);
    // The failure notice of a preview that could not be made.
    void explainSdrPreviewFailure(const SdrPreviewJob& job);
    // The outcome of an ended preview: its failure notice, or the ready dialog.
    QCoro::Task<> announceSdrPreview(SdrPreviewJob job);
    QCoro::Task<> showSdrPreviewReady(QString path, SdrPreviewFile clip);
    // The preview controls of the HDR rows shown now.
    QList<SdrPreviewRowStatus*> sdrPreviewRows() const;
    // The audio tune dialog for one video, then its Speech Boost copy queued.
    QCoro::Task<> tuneAudio(QString path);
    // The chosen picture rows: the convertible ones go to the picture conversion dialog.
    QCoro::Task<> startPictureConversion(QList<db::FileSavingsEstimate> rows);
    GpuStatusBar* gpuStatusBar() const { return m_gpuBar; }
    void reloadProfiles();
    // A read of the user's profiles is under way.
    bool profilesLoading() const { return m_profileReads > 0; }
    // None: a new profile. A built-in one cannot be edited.
    QCoro::Task<> editProfile(std::optional<TranscodeProfile> profile);
    QCoro::Task<> deleteProfile(TranscodeProfile profile);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildAnalysisTab();
    QWidget* buildQueueTab();
    QWidget* buildProfilesTab();
    QWidget* buildHdrTab();
    QWidget* buildTracksTab();
    // The HDR rows changed, or the theme their badges take colours from.
    void hdrCardsChanged();
    // Builds the missing cards for at most `sliceMs` of this turn; the rest follow in later turns.
    void buildHdrCards(qint64 sliceMs);
    // More cards once the list is scrolled near its last built one.
    void growHdrCardsNearEnd();
    // A new page of cards, shown in the list; its column of cards.
    QVBoxLayout* newHdrCardPage();
    // Deletes cards that left the list for at most `sliceMs` of this turn; the rest follow in later turns.
    void deleteRetiredHdrCards(qint64 sliceMs);
    // Announces, once, each preview that has just ended.
    void previewJobsChanged();
    QWidget* hdrCard(const db::FileSavingsEstimate& e, QWidget* parent);
    void refreshAnalysis();
    void refreshQueue();
    void notice(NoticeSeverity severity, const QString& title, const QString& text = {});
    // The further actions of one file; `ticked` are the pictures ticked in the list.
    void fileMenu(const db::FileSavingsEstimate& e, const QPoint& globalAt,
                  const QList<db::FileSavingsEstimate>& ticked);
    ConversionLinks conversionLinks();

    ShrinkConvertLinks m_links;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_startedAnalysis = false;
    std::optional<GpuCapabilities> m_caps;
    QList<TranscodeProfile> m_customProfiles;
    int m_profileReads = 0;

    QVBoxLayout* m_gpuHolder = nullptr;
    GpuStatusBar* m_gpuBar = nullptr;
    ChoiceChipRow<int>* m_tabs = nullptr;
    QStackedWidget* m_stack = nullptr;
    // Analysis
    AnalysisTab* m_analysisTab = nullptr;
    // Queue
    TranscodeQueueTab* m_queueTab = nullptr;
    QTimer* m_queueTimer = nullptr;
    // Profiles
    ProfileListModel* m_profiles = nullptr;
    TranscodeProfilesTab* m_profilesTab = nullptr;
    bool m_profilesRead = false;
    // HDR
    QLabel* m_hdrEmpty = nullptr;
    QWidget* m_hdrList = nullptr;
    SavingsListModel* m_hdrFiles = nullptr;
    QVBoxLayout* m_hdrPages = nullptr;
    QVBoxLayout* m_hdrCards = nullptr;
    QScrollArea* m_hdrScroll = nullptr;
    // A library's HDR files can be thousands, each card a handful of widgets:
    // the first ones are made a few at a time, more as the list is scrolled.
    QTimer* m_hdrCardTimer = nullptr;
    int m_hdrCardsBuilt = 0;
    int m_hdrCardsWanted = 0;
    // Pages of lists no longer shown, shrunk out of sight, each with the cards still to delete.
    struct RetiredHdrCards {
        QWidget* page = nullptr;
        QList<QWidget*> cards;
    };
    QList<RetiredHdrCards> m_retiredHdrCards;
    QTimer* m_hdrRetireTimer = nullptr;
    using HdrEstimates = QList<db::FileSavingsEstimate>;
    // The estimates the HDR files were last picked from; none yet: no list is shown.
    std::optional<HdrEstimates> m_hdrFor;
    // None: the files shown already are the HDR ones.
    LatestWalk<std::optional<HdrEstimates>> m_hdrWalk;
    // The job list as last seen, to tell which previews have just ended.
    std::optional<QMap<QString, SdrPreviewJob>> m_previousPreviews;
};

}  // namespace pel
