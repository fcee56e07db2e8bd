// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "security/notify/InAppNotices.h"

#include <QFrame>
#include <QHash>
#include <QPointer>

class QLabel;
class QVBoxLayout;

namespace pel {
class IconButton;
class ElidedTextLabel;
}  // namespace pel

namespace pel::security {

// One notice: icon by event, title, body (at most four lines), "Dismiss";
// the pointer on the card holds its timer.
class InAppNoticeCard : public QFrame {
    Q_OBJECT
public:
    InAppNoticeCard(const InAppNotice& notice, InAppNoticeCenter& center, QWidget* parent = nullptr);
    const InAppNotice& notice() const { return m_notice; }
    IconButton* dismissButton() const { return m_dismiss; }
    QString iconName() const { return m_iconName; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void restyle();
    InAppNotice m_notice;
    QPointer<InAppNoticeCenter> m_center;
    QString m_iconName;
    QLabel* m_icon;
    QLabel* m_title;
    ElidedTextLabel* m_body = nullptr;
    IconButton* m_dismiss;
};

// The notices of the center, stacked in the bottom-right corner of a host
// (the main window's root view), newest on top. Takes no room beyond its cards.
class InAppNoticeOverlay : public QWidget {
    Q_OBJECT
public:
    // One per host; later calls return the same overlay.
    static InAppNoticeOverlay* install(QWidget* host, InAppNoticeCenter& center);
    QList<InAppNoticeCard*> cards() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    InAppNoticeOverlay(QWidget* host, InAppNoticeCenter& center);
    void sync();
    void place();
    QPointer<InAppNoticeCenter> m_center;
    QVBoxLayout* m_stack;
    QHash<QString, QPointer<InAppNoticeCard>> m_cards;
};

}  // namespace pel::security
