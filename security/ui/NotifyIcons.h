// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/types/PipelineEnums.h"
#include "security/notify/NotificationEnums.h"

#include <QColor>
#include <QPixmap>
#include <QString>

namespace pel::security {

// Icons of the notification screens (SVG in one colour); a name the set lacks
// falls back to the kit's icon of that name.
QPixmap notifyIconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
// The icon of a notice card: one per event that has its own, else error or info.
QString noticeIconName(NotificationEvent event, bool isError);
// mail for SMTP, a bell for ntfy, a link for a webhook.
QString endpointIconName(const QString& type);

}  // namespace pel::security
