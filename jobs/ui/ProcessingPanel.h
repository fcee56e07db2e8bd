// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Processing panel: every running, waiting and lately finished piece of
// background work, why work may be slow, and the pause of gated work. It
// opens as a flyout under the work status indicator.

#include "jobs/processing/ProcessingPanelModel.h"

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>

class QLabel;
class QListView;

namespace pel {

class KitButton;
struct UiScale;

class ProcessingPanelDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // Task heights by what decides them: a progress report reorders the list
    // and the view measures every row again, but only the reporting row's
    // texts are new.
    mutable QHash<QString, int> m_taskHeights;
    // Titles and steps cut to their lines, by text, font and width.
    mutable QHash<QString, QString> m_elided;
};

// The colour of a task's status text; none: the muted text colour.
std::optional<QColor> taskStatusColor(ProcessingState state, bool dark, const QColor& primary);
QColor taskFailureColor(bool dark);

class ProcessingPanel : public QFrame {
    Q_OBJECT
public:
    explicit ProcessingPanel(ProcessingPanelModel::Sources sources, QWidget* parent = nullptr);

    ProcessingPanelModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    KitButton* pauseButton() const { return m_pause; }

private:
    void applyScale(const UiScale& s);
    void refreshFooter();

    QPointer<BackgroundJobGate> m_gate;
    ProcessingPanelModel* m_model;
    QLabel* m_title;
    QListView* m_list;
    KitButton* m_pause;
};

// Opens the panel as a popup below `anchor`, towards its bottom right; it
// goes when the user clicks elsewhere or presses Escape.
ProcessingPanel* openProcessingFlyout(QWidget* anchor, ProcessingPanelModel::Sources sources);

}  // namespace pel
