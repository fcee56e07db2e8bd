// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/theme/ColorF.h"
#include "core/types/NoticeSeverity.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QBoxLayout;

namespace pel {

class IconButton;

// A notice bar: severity icon, title, optional content (beside the title, or
// under it in the long layout), optional action and a close button.
class NoticeBar : public QWidget {
    Q_OBJECT
public:
    NoticeBar(NoticeSeverity severity, const QString& title, QWidget* content = nullptr, QWidget* action = nullptr,
              bool longLayout = false, QWidget* parent = nullptr);
    NoticeBar(NoticeSeverity severity, const QString& title, const QString& text, QWidget* action = nullptr,
              bool longLayout = false, QWidget* parent = nullptr);

    NoticeSeverity severity() const { return m_severity; }
    QString title() const;
    void setTitle(const QString& title);
    QWidget* content() const { return m_content; }
    QWidget* action() const { return m_action; }
    bool isLongLayout() const { return m_long; }
    void setClosable(bool closable);
    IconButton* closeButton() const { return m_close; }

    // Fill and ink of a severity in the current theme.
    static ColorF fillColor(NoticeSeverity severity);
    static ColorF inkColor(NoticeSeverity severity);
    static QString iconName(NoticeSeverity severity);

signals:
    void closeRequested();
    // Sent once, just before the bar goes away.
    void removed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();
    NoticeSeverity m_severity;
    bool m_long;
    QLabel* m_icon;
    QLabel* m_title;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_action;
    IconButton* m_close;
    friend class NoticeOverlay;
    bool m_removed = false;
};

// Shows notice bars stacked over the top of a page, each for a while.
class NoticeOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultDurationMs = 5000;

    // Puts an overlay over `host` (once; later calls return the same one).
    static NoticeOverlay* install(QWidget* host);
    // The overlay of the nearest page above `context` that has one, else null.
    static NoticeOverlay* of(const QWidget* context);

    // Takes the bar; removes it after `durationMs` or when it asks to close.
    void showBar(NoticeBar* bar, int durationMs = kDefaultDurationMs);
    void removeBar(NoticeBar* bar);
    QList<NoticeBar*> bars() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit NoticeOverlay(QWidget* host);
    void relayout();
    QBoxLayout* m_stack;
};

// The notices of one screen. The overlay is found (or put) when a notice
// shows, not when the screen is built: a screen is often built before it is
// placed in its window.
class ScreenNotices {
public:
    enum class Host {
        Window,  // the overlay of the nearest page above the screen, else one put over its window
        Screen,  // the overlay of the nearest page above the screen, else one put over the screen
        Own,     // always one over the screen itself
    };

    explicit ScreenNotices(QWidget* screen, Host host = Host::Window) : m_screen(screen), m_host(host) {}

    // Null only without a screen.
    NoticeOverlay* overlay() const;
    // A closable bar with a title and, when not empty, a text.
    NoticeBar* notice(NoticeSeverity severity, const QString& title, const QString& text = {},
                      int durationMs = NoticeOverlay::kDefaultDurationMs) const;
    // Shows a bar the screen built itself (deleted when there is no screen).
    NoticeBar* show(NoticeBar* bar, int durationMs = NoticeOverlay::kDefaultDurationMs) const;

private:
    QPointer<QWidget> m_screen;
    Host m_host;
};

}  // namespace pel
