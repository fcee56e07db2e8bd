// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/lock/ui/ChooserWatch.h"

#include "security/lock/AppLockPolicy.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>

namespace pel::security {

ChooserWatch::ChooserWatch(AppLockPolicy& policy, QObject* parent) : QObject(parent), m_policy(policy) {}

void ChooserWatch::install()
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool ChooserWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        if (qobject_cast<QFileDialog*>(watched)) {
            if (event->type() == QEvent::Show)
                m_policy.ownChooserOpened();
            else
                m_policy.ownChooserClosed();
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace pel::security
