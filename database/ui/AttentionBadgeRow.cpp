// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/ui/AttentionBadgeRow.h"

#include "core/ui/KitIcons.h"
#include "core/ui/UiScaleScope.h"

#include <QHBoxLayout>
#include <QLabel>

namespace pel::db {

namespace {

struct BadgeText {
    AttentionBadge::Kind kind;
    const char* icon;
    const char* one;   // the statement for a single item
    const char* many;  // after "<n> of <m> episodes "
    const char* pointer;
};

// In display order.
const BadgeText kBadgeTexts[] = {
    {AttentionBadge::Kind::unplayable, "error", "This file cannot be played", "cannot be played",
     " — see Cleanup → Unreadable files"},
    {AttentionBadge::Kind::missingSubtitles, "info", "No subtitles", "have no subtitles",
     " — Subtitles can find or make them"},
    {AttentionBadge::Kind::audioFlagged, "warning", "Audio quality flagged this file", "flagged for audio quality",
     " — see Audio quality"},
    {AttentionBadge::Kind::shrinkCandidate, "chevron-down", "Could be made smaller", "could be made smaller",
     " — see Shrink & Convert"},
};

int countOf(const IntegrityTally& t, AttentionBadge::Kind kind)
{
    switch (kind) {
        case AttentionBadge::Kind::unplayable: return t.unplayable;
        case AttentionBadge::Kind::missingSubtitles: return t.missingSubtitles;
        case AttentionBadge::Kind::audioFlagged: return t.audioFlagged;
        case AttentionBadge::Kind::shrinkCandidate: return t.shrinkCandidates;
    }
    return 0;
}

const char* iconOf(AttentionBadge::Kind kind)
{
    for (const BadgeText& b : kBadgeTexts)
        if (b.kind == kind)
            return b.icon;
    return "info";
}

}  // namespace

QList<AttentionBadge> attentionBadges(const IntegrityTally& tally, int itemCount)
{
    QList<AttentionBadge> out;
    for (const BadgeText& b : kBadgeTexts) {
        const int n = countOf(tally, b.kind);
        if (n < 1)
            continue;
        const QString statement =
            itemCount > 1 ? QStringLiteral("%1 of %2 episodes ").arg(n).arg(itemCount) + QString::fromUtf8(b.many)
                          : QString::fromUtf8(b.one);
        out.push_back({b.kind, statement + QString::fromUtf8(b.pointer)});
    }
    return out;
}

AttentionBadgeRow::AttentionBadgeRow(const IntegrityTally& tally, int itemCount, double iconBase, QWidget* parent)
    : QWidget(parent), m_badges(attentionBadges(tally, itemCount)), m_iconBase(iconBase)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (const AttentionBadge& badge : m_badges) {
        auto* icon = new QLabel(this);
        icon->setToolTip(badge.tooltip);
        layout->addWidget(icon);
        m_icons << icon;
    }
    if (m_badges.isEmpty()) {
        setFixedSize(0, 0);
        hide();
        return;
    }
    watchUiScale(this, [this](const UiScale& scale) {
        m_iconSize = qMax(1, qRound(scale.iconSize(m_iconBase)));
        paintIcons();
    });
}

void AttentionBadgeRow::paintIcons()
{
    const QColor color = palette().color(QPalette::WindowText);
    for (qsizetype i = 0; i < m_icons.size(); ++i) {
        const QString name = QString::fromLatin1(iconOf(m_badges[i].kind));
        m_icons[i]->setPixmap(kitIconPixmap(name, color, m_iconSize, devicePixelRatioF()));
        m_icons[i]->setFixedSize(m_iconSize, m_iconSize);
    }
}

QWidget* itemAttentionBadges(const LibraryMovie& movie, const QSet<QString>& audioFlaggedPaths,
                             const QSet<QString>& shrinkCandidatePaths, QWidget* parent)
{
    const IntegrityTally tally =
        IntegrityTally::of(audioFlaggedPaths.contains(movie.filePath), shrinkCandidatePaths.contains(movie.filePath),
                           movie.hasSubtitle, movie.integrityStatus);
    if (tally.isEmpty()) {
        auto* nothing = new QWidget(parent);
        nothing->setFixedSize(0, 0);
        return nothing;
    }
    return new AttentionBadgeRow(tally, 1, 11, parent);
}

LiveItemAttentionBadges::LiveItemAttentionBadges(LibraryMovie movie, StreamProvider<QSet<QString>>& audioFlagged,
                                                 StreamProvider<QSet<QString>>& shrinkCandidates, QWidget* parent)
    : QWidget(parent),
      m_movie(std::move(movie)),
      m_audio(&audioFlagged),
      m_shrink(&shrinkCandidates),
      m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(&audioFlagged, &StreamProviderBase::valueChanged, this, &LiveItemAttentionBadges::rebuild);
    connect(&shrinkCandidates, &StreamProviderBase::valueChanged, this, &LiveItemAttentionBadges::rebuild);
    audioFlagged.listen();
    shrinkCandidates.listen();
    rebuild();
}

AttentionBadgeRow* LiveItemAttentionBadges::row() const
{
    return qobject_cast<AttentionBadgeRow*>(m_content);
}

void LiveItemAttentionBadges::rebuild()
{
    const QSet<QString> audio = m_audio && m_audio->value() ? *m_audio->value() : QSet<QString>();
    const QSet<QString> shrink = m_shrink && m_shrink->value() ? *m_shrink->value() : QSet<QString>();
    delete m_content;
    m_content = itemAttentionBadges(m_movie, audio, shrink, this);
    m_layout->addWidget(m_content);
}

}  // namespace pel::db
