// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Generate AI subtitles": pick any number of library videos (grouped by show
// and season, films apart) and queue one generation for each, with the same
// questions as the one-video dialog and a run mode.

#include "database/access/TableWatch.h"
#include "subtitles/generation/SourcePicker.h"
#include "subtitles/generation/ui/SingleSubtitleDialog.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QStyledItemDelegate>

#include <memory>

// Declares a dialog for choosing library videos, along with the list model and the line painter it
// uses. The dialog owns the state: filter, selected keys and folded groups. After each change it
// hands the model a fresh snapshot, and the delegate paints that by reading roles. Clicks travel
// back from the list to the dialog, which changes its state and takes a new snapshot. Choices
// about language, model and run mode live beside this and do not pass through the list.
class QCheckBox;
class QLabel;
class QListView;
class QRadioButton;
class QVBoxLayout;

namespace pel {

class TextBox;

// Holds a read-only copy of what the dialog last passed to show(). It does not edit the selection
// or the folding itself, so the dialog remains the only place where they change.
class PickerListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The two count roles and FoldedRole are meant for header lines, CheckedRole and IsMovieRole
    // for video lines, where alone they can be true.
    enum Role { KindRole = Qt::UserRole + 1, SelectedCountRole, TotalRole, FoldedRole, CheckedRole, IsMovieRole };
    explicit PickerListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    void show(QList<PickerListEntry> entries, QList<QString> selected, QSet<QString> collapsed);
    // The row must be within rowCount(), and the reference holds only until the next show().
    const PickerListEntry& entry(int row) const { return m_entries.at(row); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<PickerListEntry> m_entries;
    QSet<QString> m_selected;
    QSet<QString> m_collapsed;
};

// Paints headers and videos in one list without a widget per line, and keeps no state of its own.
class PickerLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where a header's "Select all"/"Unselect" sits, in view coordinates.
    static QRect selectButtonRect(const QRect& line);
};

struct BatchSubtitleDialogLinks {
    SingleSubtitleDialogLinks common;
    // Not owned. When null, no library feed is started and the lists stay empty until setFeeds()
    // is called.
    db::AppDatabase* database = nullptr;
};

// Selection is kept by key and apart from the visible list, so searching or folding never loses a
// choice. The two coroutines are static and take a QPointer, because the dialog may be destroyed
// while they wait.
class BatchSubtitleDialog : public QDialog {
    Q_OBJECT
public:
    explicit BatchSubtitleDialog(BatchSubtitleDialogLinks links, QWidget* parent = nullptr);

    // Test and wiring access.
    void setFeeds(QList<db::LibraryEpisode> episodes, QList<db::LibraryMovie> movies);
    // In the order of choosing, including videos that the current filter hides.
    const QStringList& selectedKeys() const { return m_selected; }
    const GenerationChoices& choices() const { return m_choices; }
    bool runSeveral() const { return m_runSeveral; }
    PickerListModel* listModel() const { return m_model; }
    QListView* list() const { return m_list; }
    TextBox* searchBox() const { return m_search; }
    QCheckBox* hideWithSubtitleBox() const { return m_hide; }
    QLabel* selectedLabel() const { return m_selectedLabel; }
    QLabel* unreadableLabel() const { return m_unreadable; }
    KitButton* foldButton() const { return m_fold; }
    KitButton* selectShownButton() const { return m_selectShown; }
    KitButton* clearButton() const { return m_clear; }
    KitButton* startButton() const { return m_start; }
    bool openingDone() const { return m_openingDone; }
    // As a click on that line (`onButton`: on a header's select button).
    void clickLine(int row, bool onButton = false);

signals:
    // Can be emitted inside the constructor when there is no outlook to wait for, before anyone
    // could connect. Check openingDone() first, then wait for the signal if it is false.
    void openingFinished();
    void queued();

private:
    static QCoro::Task<> open(QPointer<BatchSubtitleDialog> self);
    static QCoro::Task<> start(QPointer<BatchSubtitleDialog> self);
    void rebuild();
    void toggleKeys(const QStringList& keys, bool add);
    void applyChoices();
    void addSourceVideoSection(QVBoxLayout* layout, QWidget* body, QSize win);
    void addRunModeSection(QVBoxLayout* layout, QWidget* body);
    void addModelSection(QVBoxLayout* layout, QWidget* body);
    void wireControls(KitButton* cancel);
    void watchLibraryRows();

    BatchSubtitleDialogLinks m_links;
    // Edited by the controls and replaced by open() when preferences are available; applyChoices()
    // copies it into the widgets.
    GenerationChoices m_choices;
    bool m_runSeveral = true;
    // From 1 to 4, matching the entries of m_files, whose index is this value minus one.
    int m_filesAtOnce = 2;
    PickerFilter m_filter;
    QStringList m_selected;
    // Gathers each row that has been shown, and so can hold more than m_shown.
    QHash<QString, PickerRow> m_rowsByKey;
    QSet<QString> m_collapsed;
    // Rows that pass the filter, with those in folded groups included.
    QList<PickerRow> m_shown;
    QList<db::LibraryEpisode> m_episodes;
    QList<db::LibraryMovie> m_movies;
    QList<ModelProfile> m_offered;
    bool m_openingDone = false;
    // Both stay null without a database. Being members, the feeds end with the dialog.
    std::unique_ptr<db::WatchedRows<db::LibraryEpisode>> m_episodeFeed;
    std::unique_ptr<db::WatchedRows<db::LibraryMovie>> m_movieFeed;

    // The widget pointers from here on are not owning: Qt's parent chain deletes the widgets. They
    // have no initial value, so nothing may read them before the constructor's section methods
    // have run.
    TextBox* m_search;
    QLabel* m_unreadable;
    QLabel* m_selectedLabel;
    KitButton* m_fold;
    KitButton* m_selectShown;
    KitButton* m_clear;
    PickerListModel* m_model;
    QListView* m_list;
    QLabel* m_empty;
    QCheckBox* m_hide;
    ComboBox* m_language;
    QCheckBox* m_translate;
    QLabel* m_translateHint;
    QRadioButton* m_several;
    QRadioButton* m_oneAtATime;
    QWidget* m_filesRow;
    ComboBox* m_files;
    SpeechModelPicker* m_picker;
    SpeechModelHardwareNote* m_note;
    KitButton* m_start;
};

// Opens the dialog over `over`'s window and completes when it is closed (or
// taken down with its window).
QCoro::Task<> showBatchSubtitleDialog(QPointer<QWidget> over, BatchSubtitleDialogLinks links);

}  // namespace pel
