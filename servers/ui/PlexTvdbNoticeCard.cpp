// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/ui/PlexTvdbNoticeCard.h"

#include "core/theme/UiScale.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/UiScaleScope.h"

#include <QDesktopServices>
#include <QFont>
#include <QLabel>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace pel::servers {

// Shows a warning bar about Plex libraries and shows that depend on TheTVDB, with one foldable
// entry per finding, and hides itself when there is nothing to tell. setNotices drops the previous
// bar and builds a new one from the given list. applyInk then colours and sizes the widgets held
// in the members, and runs again whenever the theme or the UI scale changes. A click on the button
// is emitted as a signal, which the card itself answers by opening the browser.
const QString& PlexTvdbNoticeCard::announcementUrl()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const QString url = QStringLiteral("https://www.plex.tv/blog/");
    return url;
}

PlexTvdbNoticeCard::PlexTvdbNoticeCard(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Stays hidden until setNotices brings at least one notice.
    hide();
    connect(this, &PlexTvdbNoticeCard::announcementRequested, this,
            [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
    // May fire before a bar exists; applyInk copes through its null checks and empty lists.
    connect(&KitTheme::current(), &KitTheme::changed, this, [this] { applyInk(); });
    watchUiScale(this, [this](const UiScale&) { applyInk(); });
}

void PlexTvdbNoticeCard::applyInk()
{
    // The entries sit on the warning fill: they take its ink in either theme.
    const QColor ink = toQColor(NoticeBar::inkColor(NoticeSeverity::Warning));
    const QString sheet = QStringLiteral("color: %1; background: transparent; border: none;").arg(ink.name());
    // The folded lines are sized like the bar's text, at the window's scale;
    // a style sheet puts back the font a widget was polished with, so the
    // size is set after it.
    const UiScale scale = uiScaleOf(this);
    QFont font = this->font();
    font.setPointSizeF(scale.fontSize(kTextPoints));
    if (m_text)
        m_text->setStyleSheet(sheet);
    if (m_announcement) {
        // Polishing gives the button back the style's font: it takes its
        // scaled size once polished.
        m_announcement->ensurePolished();
        m_announcement->setDesignFontSize(KitButton::kDesignFontSize);
    }
    for (QToolButton* header : std::as_const(m_headers)) {
        header->setStyleSheet(
            QStringLiteral("QToolButton { %1 padding: %2px 0px; }").arg(sheet).arg(qRound(scale.space(2))));
        header->setFont(font);
        const int arrow = qRound(scale.iconSize(kArrowSize));
        header->setIconSize(QSize(arrow, arrow));
    }
    for (QLabel* body : std::as_const(m_bodies)) {
        body->setStyleSheet(sheet);
        body->setFont(font);
        body->setIndent(qRound(scale.space(kBodyIndent)));
    }
}

void PlexTvdbNoticeCard::setNotices(const std::optional<QList<PlexTvdbServerNotice>>& notices)
{
    // The pointers and lists below refer to widgets of this bar. They are emptied before the early
    // return, so that a later theme or scale change does not reach widgets that are gone.
    delete m_bar;
    m_bar = nullptr;
    m_announcement = nullptr;
    m_text = nullptr;
    m_headers.clear();
    m_bodies.clear();
    if (!notices || notices->isEmpty()) {
        hide();
        return;
    }
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* text = m_text = new QLabel(QStringLiteral(
        "Plex is ending TheTVDB as a metadata source on 3 December 2026. Libraries and shows that still depend on it "
        "keep what they have, but new episodes and seasons get no details. PEL changes nothing in Plex; to fix it, "
        "edit "
        "the library or show in Plex, open Advanced and set Episode ordering to The Movie Database."));
    text->setWordWrap(true);
    column->addWidget(text);
    // Two servers with two findings and one finding give three entries. Header and body are
    // appended together, so the same index in m_headers and m_bodies belongs to one entry.
    for (const PlexTvdbServerNotice& notice : *notices) {
        for (const PlexTvdbFinding& finding : notice.findings) {
            auto* header = new QToolButton;
            header->setText(plexTvdbEntryHeader(notice.serverName, finding));
            header->setCheckable(true);
            header->setChecked(false);
            header->setArrowType(Qt::RightArrow);
            header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            header->setAutoRaise(true);
            auto* body = new QLabel(finding.showTitles.join(QStringLiteral(", ")));
            body->setWordWrap(true);
            // Hidden explicitly, so showing the bar does not unfold it. The toggle is connected
            // after the initial state is set, hence arrow and visibility are put to "folded" by
            // hand.
            body->setVisible(false);
            // The body is the connection's context: once it is destroyed, the lambda no longer
            // runs on it.
            connect(header, &QToolButton::toggled, body, [header, body](bool open) {
                body->setVisible(open);
                header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            });
            column->addWidget(header);
            column->addWidget(body);
            m_headers << header;
            m_bodies << body;
        }
    }
    m_announcement = new KitButton(QStringLiteral("Plex's announcement"));
    connect(m_announcement, &QPushButton::clicked, this, [this] { emit announcementRequested(announcementUrl()); });
    m_bar = new NoticeBar(NoticeSeverity::Warning, QStringLiteral("Plex stops updating some of your shows"), content,
                          m_announcement, true, this);
    m_bar->setClosable(false);
    m_layout->addWidget(m_bar);
    // Needs the finished bar: the new widgets have neither ink nor scaled sizes until this call.
    applyInk();
    show();
}

}  // namespace pel::servers
