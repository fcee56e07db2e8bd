// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The companions of the dashboard's drill-downs: a tile that lifts under the
// pointer when it can be tapped, and the choice of which files to send on.

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QGraphicsDropShadowEffect;
class QListView;
class QPushButton;
class QStandardItemModel;
class QVariantAnimation;

namespace pel::views {

// A card that moves up a pixel and casts a shadow while hovered, when it has
// a tap action; without one it never lifts.
class LiftCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 150;
    explicit LiftCard(QWidget* content, std::function<void()> onTap = {}, QWidget* parent = nullptr);
    bool hovered() const { return m_hovered; }
    // 0 at rest, 1 fully lifted.
    double lift() const { return m_lift; }
    QGraphicsDropShadowEffect* shadow() const { return m_shadow; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void animateTo(double target);
    QWidget* m_content;
    std::function<void()> m_onTap;
    bool m_hovered = false;
    double m_lift = 0;
    QGraphicsDropShadowEffect* m_shadow;
    QVariantAnimation* m_animation;
};

// "Select files to send (n/m)" with a check row per file; gives the chosen
// paths in the order they were chosen.
class SendFilesDialog : public QDialog {
    Q_OBJECT
public:
    explicit SendFilesDialog(QStringList paths, QWidget* parent = nullptr);
    const QStringList& chosen() const { return m_chosen; }
    void selectAll();
    void deselectAll();
    void setChosen(int row, bool on);
    QPushButton* sendButton() const { return m_send; }
    QListView* list() const { return m_list; }

private:
    void refresh();
    QStringList m_paths;
    QStringList m_chosen;
    QStandardItemModel* m_model;
    QListView* m_list;
    QPushButton* m_send;
    bool m_filling = false;
};

// Shows the dialog and gives the chosen paths, or none when it was cancelled
// or closed.
QCoro::Task<std::optional<QStringList>> askFilesToSend(QWidget* parent, QStringList paths);

}  // namespace pel::views
