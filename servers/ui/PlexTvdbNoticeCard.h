// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The warning at the top of the Match Checker about Plex libraries and shows
// that still depend on TheTVDB. Shows nothing while loading, after a failure
// or when nothing is affected.

#include "servers/health/PlexTvdbNotice.h"

#include <QWidget>

#include <optional>

class QToolButton;
class QLabel;
class QVBoxLayout;

namespace pel {
class NoticeBar;
class KitButton;
}

namespace pel::servers {

class PlexTvdbNoticeCard : public QWidget {
    Q_OBJECT
public:
    static const QString& announcementUrl();
    // The bar's text size and the folded lines' arrow and indent, in a
    // 1280 x 720 window; a smaller one scales them.
    static constexpr double kTextPoints = 10;
    static constexpr double kArrowSize = 16;
    static constexpr double kBodyIndent = 24;

    explicit PlexTvdbNoticeCard(QWidget* parent = nullptr);
    // Nothing: still loading or failed.
    void setNotices(const std::optional<QList<PlexTvdbServerNotice>>& notices);

    NoticeBar* bar() const { return m_bar; }
    QList<QToolButton*> entryHeaders() const { return m_headers; }
    QList<QLabel*> entryBodies() const { return m_bodies; }
    KitButton* announcementButton() const { return m_announcement; }

signals:
    void announcementRequested(const QString& url);

private:
    void applyInk();
    QVBoxLayout* m_layout;
    QLabel* m_text = nullptr;
    NoticeBar* m_bar = nullptr;
    KitButton* m_announcement = nullptr;
    QList<QToolButton*> m_headers;
    QList<QLabel*> m_bodies;
};

}  // namespace pel::servers
