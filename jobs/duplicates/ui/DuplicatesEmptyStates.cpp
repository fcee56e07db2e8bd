// SPDX-License-Identifier: GPL-3.0-or-later
// The Duplicates page while it has no list to show: a scan running or the
// last scan loading, no scan yet, no duplicates found, a scan that stopped.
#include "jobs/duplicates/ui/DuplicatesPage.h"

#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "jobs/duplicates/ui/DuplicatesLook.h"

#include <QLabel>
#include <QVBoxLayout>

namespace pel::dup {

// Builds the widgets the Duplicates page shows in place of its list, and the error bar that can
// also stand above one. The make methods create a box or bar under m_content and return it without
// placing it, and addCentred puts a widget in the middle of a column. They only read the state
// passed to them; the one way back into the page is the first-scan button, which calls rescan.
void DuplicatesPage::addCentred(QVBoxLayout* column, QWidget* w)
{
    auto* box = new QWidget(m_content);
    auto* l = new QVBoxLayout(box);
    l->addStretch(1);
    l->addWidget(w, 0, Qt::AlignHCenter);
    l->addStretch(1);
    // The stretch factor lets the box take the free height of the column, and the equal stretches
    // inside it keep the widget centred.
    column->addWidget(box, 1);
}

QWidget* DuplicatesPage::makeBusyBox(const DuplicatesState& s)
{
    auto* box = new QWidget(m_content);
    auto* l = new QVBoxLayout(box);
    l->addWidget(new ProgressRing(box), 0, Qt::AlignHCenter);
    auto* label = text(
        s.restoring ? QStringLiteral("Loading the last scan…") : QStringLiteral("Scanning library for duplicates..."),
        box);
    label->setObjectName(QStringLiteral("dup-busy-text"));
    l->addWidget(label, 0, Qt::AlignHCenter);
    return box;
}

NoticeBar* DuplicatesPage::makeScanErrorBar(const DuplicatesState& s)
{
    // scanError must hold a value here, as it is read without a check. The hint mentions an
    // earlier list only if there are groups to show.
    auto* body = new QLabel((s.groups && !s.groups->isEmpty()
                                 ? QStringLiteral("The list below is from the scan before. Press Rescan to try again.")
                                 : QStringLiteral("Press Rescan to try again.")) +
                                QStringLiteral("\n") + *s.scanError,
                            m_content);
    body->setWordWrap(true);
    // Makes the error text selectable, so that a user can copy it into a report.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* errorBar =
        new NoticeBar(NoticeSeverity::Error, QStringLiteral("The duplicate scan stopped before it finished"), body,
                      nullptr, m_content);
    errorBar->setObjectName(QStringLiteral("dup-scan-error"));
    return errorBar;
}

QWidget* DuplicatesPage::makeFirstScanBox()
{
    auto* box = new QWidget(m_content);
    auto* l = new QVBoxLayout(box);
    l->addWidget(iconLabel(QStringLiteral("copy"), palette().color(QPalette::PlaceholderText), 64, box), 0,
                 Qt::AlignHCenter);
    // The line breaks are fixed in the text because the label is not set to wrap here.
    auto* intro = text(QStringLiteral("Find duplicates two ways: by content hash\n(different name, same "
                                      "file), and by identity\n(different file, same item)."),
                       box);
    intro->setAlignment(Qt::AlignCenter);
    l->addWidget(intro, 0, Qt::AlignHCenter);
    auto* scanButton = new KitButton(QStringLiteral("Scan for duplicates"), KitButton::Kind::Accent, box);
    scanButton->setObjectName(QStringLiteral("dup-scan-first"));
    // With the page as context object, the connection ends when the page is destroyed, so the
    // captured pointer is not used after that.
    connect(scanButton, &QPushButton::clicked, this, [this] { rescan(); });
    l->addWidget(scanButton, 0, Qt::AlignHCenter);
    return box;
}

QWidget* DuplicatesPage::makeNoneFoundBox()
{
    auto* box = new QWidget(m_content);
    auto* l = new QVBoxLayout(box);
    // The green is chosen when the box is built, lighter on a dark theme; a later theme change
    // needs a new box.
    l->addWidget(iconLabel(QStringLiteral("success"), QColor(isDark(this) ? "#66BB6A" : "#2E7D32"), 64, box), 0,
                 Qt::AlignHCenter);
    auto* none = text(QStringLiteral("No duplicates found!"), box, 1.2, true);
    none->setObjectName(QStringLiteral("dup-none"));
    l->addWidget(none, 0, Qt::AlignHCenter);
    return box;
}

}  // namespace pel::dup
