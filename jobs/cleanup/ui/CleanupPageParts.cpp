// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/ui/CleanupPageParts.h"

#include "core/ui/CardList.h"
#include "core/ui/NoticeBar.h"

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QTimer>

namespace pel {

namespace {

// Builds the small pieces the clean-up pages share: labels, the wording for removing one file, and
// a notice bar that replaces the one before it and goes when closed or after 5000 ms.
constexpr int kCleanupBarMs = 5000;

}  // namespace

QLabel* cleanupLabel(const QString& text, QWidget* parent, bool muted, QFont::Weight weight)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    if (muted)
        l->setForegroundRole(QPalette::PlaceholderText);
    // The font is set only for another weight, so a normal label keeps following its parent's
    // font.
    if (weight != QFont::Normal) {
        QFont f = l->font();
        f.setWeight(weight);
        l->setFont(f);
    }
    return l;
}

void showCleanupBar(CardList& cards, const QString& name, bool success, const QString& title, const QString& text)
{
    QWidget* host = cards.noticeHost();
    // This must come before the new bar is made: the bar is a direct child of the same host and
    // would be deleted with the old ones.
    for (QWidget* old : host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    auto* bar =
        new NoticeBar(success ? NoticeSeverity::Success : NoticeSeverity::Warning, title, text, nullptr, false, host);
    bar->setObjectName(name);
    bar->setClosable(true);
    QPointer<NoticeBar> held(bar);
    QObject::connect(bar, &NoticeBar::closeRequested, bar, &QObject::deleteLater);
    // With the bar as context, the timer is dropped if the bar was closed first.
    QTimer::singleShot(kCleanupBarMs, bar, [held] {
        if (held)
            held->deleteLater();
    });
    cards.noticeLayout()->addWidget(bar);
}

QString removeOneTitle(bool trash)
{
    return trash ? QStringLiteral("Move file to the trash?") : QStringLiteral("Delete file permanently?");
}

QString removeOneButton(bool trash)
{
    return trash ? QStringLiteral("Move to trash") : QStringLiteral("Delete permanently");
}

}  // namespace pel
