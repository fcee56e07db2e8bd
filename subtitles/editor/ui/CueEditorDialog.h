// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Edit & align": the cues of one generated subtitle beside the player of
// its video. The cue under the playhead is drawn over the picture and marked
// in the list, which can follow playback; the chosen cue is edited in the
// pane under the list; the whole track can be moved by an offset while
// watching. Saving writes the edited cues into the review item and, when
// asked, approves it.

#include "database/access/AppDatabase.h"
#include "media/player/PlayerSession.h"
#include "subtitles/editor/CueEditorState.h"
#include "subtitles/generation/ChunkPlan.h"
#include "subtitles/manager/SubtitleReview.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QSlider;
class QVBoxLayout;

namespace pel {

class KitButton;
class IconButton;

namespace player {
class PelPlayerController;
}  // namespace player

struct CueEditorServices {
    // The player view of the item's video (none: no player, in tests).
    std::function<QWidget*(player::PlayerSessionOptions options, QWidget* parent)> makeSurface;
    // The silent spans of the video's audio (none on any failure, without FFmpeg).
    std::function<QCoro::Task<QList<Silence>>(QString videoPath)> detectSilences;
};

// Where "Save" and "Save & approve" go.
struct CueEditorWrites {
    // Writes the item by its id (an insert when the id is not positive).
    std::function<QCoro::Task<>(db::SubtitleReviewItem item)> save;
    // Approves the item under the default naming; none when it left the queue.
    std::function<QCoro::Task<std::optional<SubtitleApprovalResult>>(qint64 id)> approve;
};

// The cues as the list shows them; rows are painted.
class CueListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit CueListModel(const CueEditorState& state, QObject* parent = nullptr)
        : QAbstractListModel(parent), m_state(state)
    {}
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_state.cues().size());
    }
    QVariant data(const QModelIndex& index, int role) const override;
    void reload()
    {
        beginResetModel();
        endResetModel();
    }
    void refreshRows() { emit dataChanged(index(0), index(std::max(0, rowCount() - 1))); }
    const CueEditorState& state() const { return m_state; }

private:
    const CueEditorState& m_state;
};

class CueEditorDialog : public QDialog {
    Q_OBJECT
public:
    CueEditorDialog(db::SubtitleReviewItem item, CueEditorServices services, CueEditorWrites writes,
                    QWidget* parent = nullptr);
    ~CueEditorDialog() override;

    CueEditorState& state() { return m_state; }
    player::PelPlayerController& player() { return *m_player; }
    // None: closed without saving; else whether the save approved.
    std::optional<bool> outcome() const { return m_outcome; }
    bool busy() const { return m_busy; }
    bool following() const { return m_following; }
    void start();

    QCoro::Task<> saveCueEdits(bool approve);
    QCoro::Task<> fixCommonProblems();
    // Test hook: answers "Fix these?" instead of a dialog.
    std::function<QCoro::Task<bool>(QString text)> askOverride;
    void setFollowing(bool on);
    void syncCurrentCue();
    void jumpPlayerToCue(int i);
    void selectCue(int i);
    int selectedCue() const;

    // Parts, for tests.
    QListView* list() const { return m_list; }
    CueListModel* model() const { return m_model; }
    QLabel* overlayText() const { return m_overlay; }
    QLabel* cueCount() const { return m_count; }
    KitButton* followButton() const { return m_follow; }
    KitButton* fixButton() const { return m_fix; }
    KitButton* saveButton() const { return m_saveButton; }
    KitButton* approveButton() const { return m_approveButton; }
    KitButton* cancelButton() const { return m_cancel; }
    QLineEdit* inField() const { return m_in; }
    QLineEdit* outField() const { return m_out; }
    QPlainTextEdit* textBox() const { return m_text; }
    QLineEdit* offsetField() const { return m_offsetField; }
    QSlider* offsetSlider() const { return m_slider; }
    QLabel* cueNote() const { return m_note; }

    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildLayout();
    void addTitleAndVideo(QVBoxLayout* col);
    void addOffsetRow(QVBoxLayout* col);
    void addCueListHeader(QVBoxLayout* col);
    void addCueList(QVBoxLayout* col);
    void addChosenCueFields(QVBoxLayout* col);
    void addDialogButtons(QVBoxLayout* col);
    void refresh();
    void refreshEditorPane();
    void refreshOverlay();
    void edited();
    void scrollToCue(int i);
    void placeOverlay();
    void warmup(int attempt);
    double position() const;

    db::SubtitleReviewItem m_item;
    CueEditorServices m_services;
    CueEditorWrites m_writes;
    CueEditorState m_state;
    player::PelPlayerController* m_player;
    QPointer<QWidget> m_surface;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_busy = false;
    bool m_following = true;
    bool m_autoScrolling = false;
    bool m_started = false;
    bool m_filling = false;  // the pane is being filled, not edited
    std::optional<bool> m_outcome;

    QLabel* m_overlay = nullptr;
    QSlider* m_slider = nullptr;
    QList<KitButton*> m_steps;
    QLineEdit* m_offsetField = nullptr;
    QLabel* m_count = nullptr;
    KitButton* m_follow = nullptr;
    KitButton* m_fitAll = nullptr;
    KitButton* m_fix = nullptr;
    QListView* m_list = nullptr;
    CueListModel* m_model = nullptr;
    QLabel* m_noCues = nullptr;
    QWidget* m_pane = nullptr;
    QLineEdit* m_in = nullptr;
    QLineEdit* m_out = nullptr;
    QLabel* m_length = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_note = nullptr;
    QList<IconButton*> m_rowButtons;
    KitButton* m_cancel = nullptr;
    KitButton* m_saveButton = nullptr;
    KitButton* m_approveButton = nullptr;
};

// Opens the editor for an item and completes when it closes: none when
// cancelled, else whether the save approved it.
QCoro::Task<std::optional<bool>> showCueEditor(QWidget* context, db::SubtitleReviewItem item,
                                               CueEditorServices services, CueEditorWrites writes);

}  // namespace pel
