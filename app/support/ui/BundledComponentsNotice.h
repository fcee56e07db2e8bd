// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The strip on the rename queue that says packaged tools were updated, or
// that a security update for them waits, with "Update now" for the latter.
// It takes no space while there is nothing to say.

#include "support/tools/BinaryUpdate.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace pel {

class IconButton;
class KitButton;
class ProgressRing;

// "A security update … (FFmpeg 7.1, Tessaly 1.2)." or the "were updated" form;
// empty for the empty notice.
QString bundledComponentsNoticeText(const ToolUpdateNotice& notice);

class BundledComponentsNotice : public QWidget {
    Q_OBJECT
public:
    explicit BundledComponentsNotice(BinaryUpdate& updater, QWidget* parent = nullptr);

    QString text() const;
    bool busy() const { return m_busy; }
    KitButton* updateButton() const { return m_update; }
    IconButton* dismissButton() const { return m_dismiss; }

    QCoro::Task<> updateNow();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    bool isPending() const { return !m_notice.pending.isEmpty(); }

    QPointer<BinaryUpdate> m_updater;
    ToolUpdateNotice m_notice;
    bool m_busy = false;
    QLabel* m_icon;
    QLabel* m_text;
    KitButton* m_update;
    QWidget* m_working;
    IconButton* m_dismiss;
};

}  // namespace pel
