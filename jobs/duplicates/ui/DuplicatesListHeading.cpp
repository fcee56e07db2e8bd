// SPDX-License-Identifier: GPL-3.0-or-later
// The heading above the Duplicates page's cards: the banner of a list
// opened from the library, what counts as a duplicate, and a tile per kind.
#include "jobs/duplicates/ui/DuplicatesPage.h"

#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "jobs/duplicates/ui/DuplicatesLook.h"

#include <QLabel>
#include <QVBoxLayout>

namespace pel::dup {

// Builds three widgets that DuplicatesPage::rebuild() stacks above the cards: the focus banner,
// the fixed explanation and the count tiles. The banner is made only while m_focus is set, and its
// text depends on how many groups passed the filters. With none shown, m_focus->size() picks "this
// file" or "these files", so the set must exist when this is called. Its button changes the page's
// shared state and rebuilds, which puts the whole list back. The tiles read counts that rebuild()
// took over the full scan, so filtering leaves them unchanged.
NoticeBar* DuplicatesPage::makeFocusBanner(qsizetype shownCount, QWidget* list)
{
    const qsizetype n = shownCount;
    QString body = n == 1  ? QStringLiteral("One group, opened from the library.")
                   : n > 1 ? QStringLiteral("%1 groups, opened from the library.").arg(n)
                   : m_focus->size() == 1
                       ? QStringLiteral(
                             "The last scan has no group holding this file. It may have been dealt "
                             "with, or marked as intentional.")
                       : QStringLiteral(
                             "The last scan has no group holding these files. They may have been dealt "
                             "with, or marked as intentional.");
    auto* showAll = new KitButton(QStringLiteral("Show all groups"), KitButton::Kind::Standard, list);
    // Dropping m_focus is what lets the other groups through again; clearing m_open also closes
    // the cards that focusing had opened. The kind filter and the search text are left as they
    // were.
    connect(showAll, &QPushButton::clicked, this, [this] {
        m_focus.reset();
        m_focusLabel.reset();
        m_open.clear();
        rebuild();
    });
    return new NoticeBar(NoticeSeverity::Info,
                         QStringLiteral("Showing the duplicates of ") + m_focusLabel.value_or(QString()), body, showAll,
                         list);
}

// A kind absent from `counts` reads as 0, because value() returns a default, so the caller need
// not fill in the missing kinds.
QWidget* DuplicatesPage::makeCountTiles(const QHash<DuplicateGroupType, int>& counts, int total, QWidget* list)
{
    const bool dark = isDark(this);
    auto* tiles = new QWidget(list);
    auto* flow = new FlowLayout(tiles);
    flow->setSpacing(16);
    const auto addTile = [&](int count, const QString& label, const QColor& color) {
        auto* tile = new QWidget(tiles);
        auto* tl = new QVBoxLayout(tile);
        tl->setContentsMargins(0, 0, 0, 0);
        tl->setSpacing(0);
        auto* number = text(QString::number(count), tile, 1.8, true);
        number->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
        tl->addWidget(number);
        tl->addWidget(text(label, tile, 0.85, false, true));
        flow->addWidget(tile);
    };
    addTile(counts.value(DuplicateGroupType::contentDuplicate), QStringLiteral("Different name, same file"),
            kindColor(DuplicateGroupType::contentDuplicate, dark));
    addTile(counts.value(DuplicateGroupType::namingDuplicate), QStringLiteral("Different file, same item (review)"),
            kindColor(DuplicateGroupType::namingDuplicate, dark));
    addTile(counts.value(DuplicateGroupType::both), QStringLiteral("Same file and same item"),
            kindColor(DuplicateGroupType::both, dark));
    // The three tiles above are shown even at 0; this one appears only when the scan has such a
    // group. Counts of 4, 2, 1 and 0 give four tiles, the last being the total of 7.
    if (counts.value(DuplicateGroupType::sameMatch) > 0)
        addTile(counts.value(DuplicateGroupType::sameMatch), QStringLiteral("Matched to the same title (check)"),
                kindColor(DuplicateGroupType::sameMatch, dark));
    addTile(total, QStringLiteral("Total groups"), QColor(dark ? "#9E9E9E" : "#757575"));
    return tiles;
}

NoticeBar* DuplicatesPage::makeExplanation(QWidget* list)
{
    return new NoticeBar(
        NoticeSeverity::Info, QStringLiteral("What counts as a duplicate"),
        QStringLiteral(
            "\"Different name, same file\" is byte-for-byte the same file (matched by content hash) — a copy "
            "is safe to delete. \"Different file, same item\" is the same movie, episode, or photo held as "
            "DIFFERENT files (another quality or version); open them side by side and check before "
            "deleting. \"Matched to the same film\" (or episode) is two files whose names read differently "
            "but were identified as the same title; there is no recommendation, because a wrong match "
            "would pair two different titles."),
        nullptr, list);
}

}  // namespace pel::dup
