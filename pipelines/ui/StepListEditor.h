// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The step rows of the open template: per step its number, kind, the notes
// that explain how its run condition combines with the others, the on/off
// switch, "Continue if this step fails", "Runs when", and moving and removing.
// Every change hands a new step list to `save`; the rows are drawn again from
// the list the store publishes. A row whose content is unchanged keeps its
// controls, and rows taken out are kept aside for the next pipeline shown, as
// building a row of kit controls is what makes opening a long pipeline slow.

#include "pipelines/model/PipelineStep.h"
#include "pipelines/run/StepSummaries.h"

#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace pel {

class SettingsSection;

// What the editor was last told to draw.
struct StepListView {
    qint64 templateId = 0;
    QList<PipelineStep> steps;
    bool builtIn = false;
    bool running = false;  // a run is going: only the kind choice stays enabled
    // The step whose "Runs when" just switched off its watched step's continue flag.
    std::optional<QPair<int, int>> continueCleared;  // (this index, watched index)
    // What the summary lines look names up in, and the kinds whose pencil opens an editor.
    StepSummaryLookups lookups;
    QStringList editableKinds;
};

// Everything one row shows and does, worked out before any control is made:
// two rows with equal content look and act the same.
struct StepRowContent {
    int index = 0;
    bool own = false;
    bool idle = false;
    bool enabled = false;
    bool first = false;
    bool last = false;
    QString kind;
    QString forkLabel;    // empty: not a fork
    QString alwaysLabel;  // empty: none
    QStringList kindChoices;
    bool editable = false;
    QString summary;
    QString joinNote;
    QString fallbackWarning;
    QString switchText;
    bool carryChecked = false;
    bool carryEnabled = false;
    QString continueText;
    QList<QPair<QString, QString>> runsWhenOptions;  // empty: no "Runs when" line
    QString runsWhenChoice;
    QString continueCleared;
    bool operator==(const StepRowContent&) const = default;
};

class StepListEditor : public QWidget {
    Q_OBJECT
public:
    // `save` gets the new list; for a "Runs when" change that switched a
    // continue flag off, (index, watched index); for a removal, the new
    // indices of the steps that lost what they watched.
    using Save = std::function<void(QList<PipelineStep> steps, std::optional<QPair<int, int>> continueCleared,
                                    QList<int> reported)>;

    explicit StepListEditor(Save save, QWidget* parent = nullptr);
    void show(StepListView view);
    const StepListView& view() const { return m_view; }

    // The row actions, as the controls call them.
    void setEnabledAt(int i, bool on);
    void setContinueAt(int i, bool on);
    void changeKindAt(int i, const QString& kind);
    void setRunsWhenAt(int i, const QString& key);
    void removeAt(int i);
    void move(int from, int to);
    void addStep();

signals:
    // A move the rules refuse, with its sentence.
    void refused(const QString& text);
    // The pencil of step `i`.
    void editRequested(int i);

public:
    // Rows kept aside for reuse, at most this many.
    static constexpr int kSpareRows = 64;

private:
    struct Row {
        StepRowContent content;
        QWidget* widget = nullptr;
    };
    void rebuild();
    StepRowContent contentOf(int i, const QList<QList<int>>& inputs) const;
    QWidget* build(const StepRowContent& c);
    // The row's head (number, kind, tag and buttons) and its switches with the
    // "Runs when" choice.
    QHBoxLayout* buildHead(const StepRowContent& c, SettingsSection* card);
    void addSwitches(const StepRowContent& c, SettingsSection* card);
    void resetControls(QWidget* row, const StepRowContent& c);
    static void setAside(QWidget* row, bool aside);
    Save m_save;
    StepListView m_view;
    QVBoxLayout* m_rows;
    QLabel* m_empty;
    QList<Row> m_live;
    QList<Row> m_spare;  // hidden, oldest first
};

}  // namespace pel
