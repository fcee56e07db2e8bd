// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/rules/DismissedNoticeList.h"

#include "core/types/PreferencesAccess.h"

namespace pel {

// Holds a short, duplicate-free id list in memory, read from preferences on construction and
// handed back whole after each new dismissal.
DismissedNoticeList::DismissedNoticeList(PreferencesAccess& preferences, QString key, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_key(std::move(key))
{
    const QStringList stored = m_preferences.getStringList(m_key).value_or(QStringList());
    for (const QString& id : stored.mid(0, kMaxIds))
        if (!id.isEmpty() && id.size() <= kMaxIdLength && !m_ids.contains(id))
            m_ids.push_back(id);
}

void DismissedNoticeList::dismiss(const QString& id)
{
    if (id.isEmpty() || m_ids.contains(id))
        return;
    m_ids.push_back(id);
    // With 20 ids held, a new one makes 21, so mid(1) drops the oldest from the front.
    if (m_ids.size() > kMaxIds)
        m_ids = m_ids.mid(m_ids.size() - kMaxIds);
    emit changed();
    m_preferences.setLater(m_key, m_ids);
}

}  // namespace pel
