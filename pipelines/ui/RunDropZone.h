// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QStringList>

class QLabel;

namespace pel {

// The framed area files are dropped on or that opens the chooser.
class RunDropZone : public QFrame {
    Q_OBJECT
public:
    explicit RunDropZone(QWidget* parent = nullptr);
    void setText(const QString& text);
    bool isDragging() const { return m_dragging; }

signals:
    void dropped(const QStringList& paths);
    void clicked();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void restyle();
    QLabel* m_label = nullptr;
    bool m_dragging = false;
};

}  // namespace pel
