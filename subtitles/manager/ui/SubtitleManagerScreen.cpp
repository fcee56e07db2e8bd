// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/manager/ui/SubtitleManagerScreen.h"

#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pel {

SubtitleManagerScreen::SubtitleManagerScreen(SubtitleManagerLinks links, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("subtitle-manager"));
    NoticeOverlay::install(this);
    auto* column = new QVBoxLayout(this);
    column->addWidget(new KitLabel(QStringLiteral("Subtitle Manager"), KitLabel::Role::Primary, 18, this));
    auto* strip = new QHBoxLayout;
    m_body = new QStackedWidget(this);
    // The tabs of the other subtitle work join the strip as they are built.
    const auto addTab = [this, strip](const QString& title, QWidget* body) {
        auto* tab = new KitButton(title, KitButton::Kind::Standard, this);
        tab->setCheckable(true);
        const int index = int(m_tabs.size());
        connect(tab, &QPushButton::clicked, this, [this, index] { choose(index); });
        m_tabs << tab;
        strip->addWidget(tab);
        m_body->addWidget(body);
    };
    if (links.database) {
        m_audioSync = new AudioSyncTab(*links.database, links.audioSync, m_body);
        addTab(QStringLiteral("Audio sync"), m_audioSync);
        addTab(QStringLiteral("Batch sync check"), new BatchSyncCheckPanel(links.audioSync.runBatchEstimate, m_body));
        m_episodeVerify = new EpisodeVerifyTab(*links.database, links.episodeVerify, m_body);
        addTab(QStringLiteral("Episode verify"), m_episodeVerify);
    }
    strip->addStretch(1);
    column->addLayout(strip);
    column->addWidget(m_body, 1);
    if (!m_tabs.isEmpty())
        choose(0);
}

void SubtitleManagerScreen::choose(int index)
{
    for (int i = 0; i < m_tabs.size(); ++i) {
        m_tabs[i]->setChecked(i == index);
        m_tabs[i]->setKind(i == index ? KitButton::Kind::Accent : KitButton::Kind::Standard);
    }
    m_body->setCurrentIndex(index);
}

}  // namespace pel
