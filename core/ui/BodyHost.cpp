// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/BodyHost.h"

#include <QVBoxLayout>

namespace pel {

// Keeps a single child widget filling the host and swaps it for the next.
BodyHost::BodyHost(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void BodyHost::setBody(QWidget* body)
{
    if (m_body) {
        layout()->removeWidget(m_body);
        // Deferred, so a signal handler of the old body can finish first.
        m_body->deleteLater();
    }
    m_body = body;
    body->setParent(this);
    layout()->addWidget(body);
    body->show();
}

}  // namespace pel
