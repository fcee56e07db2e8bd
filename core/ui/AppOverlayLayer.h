// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's own overlay over its main window: what must stay above every
// screen and every dialog opened over the window (the coach tips). The
// window's content stays beneath it. Each entry floats as a small frameless
// window placed in the main window's coordinates; while a modal dialog is open
// the entries move over that dialog, so they stay visible and can be clicked.

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

namespace pel {

class AppOverlayLayer : public QObject {
    Q_OBJECT
public:
    // The window's layer, made on first use; the root view makes it first.
    static AppOverlayLayer* install(QWidget* window);
    // The layer of the window `widget` is in, or of the window under its
    // dialog; none when there is none.
    static AppOverlayLayer* of(const QWidget* widget);

    QWidget* window() const { return m_window; }
    // Floats `entry` above the window (and its dialogs) at `atInWindow`. The
    // caller keeps owning it: deleting it takes it off the layer.
    void place(QWidget* entry, QPoint atInWindow);
    void remove(QWidget* entry);
    QList<QWidget*> entries() const;
    // What the entries float over now: the open modal dialog, else the window.
    QWidget* host() const { return m_host; }

signals:
    // The window moved or changed size: entries placed from its size are placed again.
    void windowResized();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit AppOverlayLayer(QWidget* window);
    struct Entry {
        QPointer<QWidget> widget;
        QPoint at;
    };
    void rehome(QWidget* leaving = nullptr);
    void show(Entry& entry);
    QWidget* m_window;
    QPointer<QWidget> m_host;
    QList<Entry> m_entries;
};

}  // namespace pel
