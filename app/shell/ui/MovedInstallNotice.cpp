// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/MovedInstallNotice.h"

#include "core/ui/AppNotice.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"

#include <QVBoxLayout>

namespace pel::app {

// Stacks an optional warning bar above the content widget, which takes all the remaining height.
// Only the presence of the note matters, as its text is not displayed; without one m_bar stays
// null and dismiss has nothing to do.
MovedInstallNotice::MovedInstallNotice(QWidget* child, std::optional<QString> note, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (note) {
        auto* holder = new QWidget(this);
        auto* margins = new QVBoxLayout(holder);
        margins->setContentsMargins(16, 12, 16, 0);
        auto* bar = new NoticeBar(NoticeSeverity::Warning,
                                  QStringLiteral("Your library database was carried forward from a previous install"),
                                  QStringLiteral("App settings and stored tokens do not migrate across bundle changes. "
                                                 "You may need to reconnect your media servers and confirm your "
                                                 "preferences again in Settings."),
                                  dismissAction([this] { dismiss(); }));
        bar->setObjectName(QStringLiteral("movedInstallBar"));
        margins->addWidget(bar);
        layout->addWidget(holder);
        // This is the holder and not the bar itself, so that hiding it also removes the margins
        // around the bar and the content moves up to the top edge.
        m_bar = holder;
    }
    layout->addWidget(child, 1);
}

void MovedInstallNotice::dismiss()
{
    // Makes a second call, or one without a bar, do nothing.
    if (!m_bar || m_dismissed)
        return;
    m_dismissed = true;
    m_bar->hide();
}

}  // namespace pel::app
