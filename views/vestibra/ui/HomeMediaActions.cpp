// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/vestibra/ui/HomeMediaActions.h"

#include "core/ui/NoticeBar.h"
#include "library/vestibra/VtbController.h"

#include <QPointer>
#include <QWidget>

namespace pel {

namespace {

// Puts chosen home-media rows back into the library through the controller and reports the number
// it returned in a success notice. The notice's wording comes from two plain functions that need
// neither a widget nor a controller.
void showNotice(QWidget* view, NoticeSeverity severity, const QString& title, const QString& text)
{
    ScreenNotices(view).notice(severity, title, text);
}

}  // namespace

QString putBackNoticeTitle(int count)
{
    return QStringLiteral("Put back ") +
           (count == 1 ? QStringLiteral("1 file") : QString::number(count) + QStringLiteral(" files"));
}

QString putBackNoticeText()
{
    return QStringLiteral(
        "They are in TV Shows or Movies again, flagged \"Needs match\" until a name or a match "
        "sorts them out.");
}

QCoro::Task<> putBackInLibrary(QWidget* view, VtbController* controller, QList<qint64> ids)
{
    QPointer<QWidget> self(view);
    const int count = co_await controller->restoreFromHomeMedia(std::move(ids));
    // The rows are already put back when the wait ends, so a view closed or hidden meanwhile only
    // misses the notice.
    if (!self || !self->isVisible())
        co_return;
    showNotice(self, NoticeSeverity::Success, putBackNoticeTitle(count), putBackNoticeText());
}

}  // namespace pel
