// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/RowSelection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

#include "core/ui/NoticeBar.h"

namespace pel {

void RowSelection::checkBox(const QStringList& order, const QString& key, bool shift)
{
    if (shift && m_anchor) {
        for (const QString& k : rangeBetween(order, m_anchor, key))
            m_keys.insert(k);
        return;
    }
    m_anchor = key;
    if (!m_keys.remove(key))
        m_keys.insert(key);
}

void RowSelection::click(const QStringList& order, const QString& key, bool shift, bool toggleModifier)
{
    if (shift && m_anchor) {
        for (const QString& k : rangeBetween(order, m_anchor, key))
            m_keys.insert(k);
        return;
    }
    m_anchor = key;
    if (toggleModifier) {
        if (!m_keys.remove(key))
            m_keys.insert(key);
        return;
    }
    m_keys = {key};
}

void RowSelection::setAll(const QStringList& keys)
{
    bool all = !keys.isEmpty();
    for (const QString& k : keys)
        all = all && m_keys.contains(k);
    for (const QString& k : keys) {
        if (all)
            m_keys.remove(k);
        else
            m_keys.insert(k);
    }
}

void RowSelection::clear()
{
    m_keys.clear();
    m_anchor.reset();
}

void RowSelection::retainOnly(const QSet<QString>& keys)
{
    m_keys.intersect(keys);
    if (m_anchor && !keys.contains(*m_anchor))
        m_anchor.reset();
}

QStringList RowSelection::rangeBetween(const QStringList& order, const std::optional<QString>& anchor,
                                       const QString& key)
{
    const qsizetype to = order.indexOf(key);
    if (to < 0)
        return {};
    const qsizetype from = anchor ? order.indexOf(*anchor) : -1;
    if (from < 0)
        return {key};
    return order.mid(std::min(from, to), std::abs(to - from) + 1);
}

std::optional<bool> RowSelection::headerState(const QStringList& keys) const
{
    int selected = 0;
    for (const QString& k : keys)
        selected += m_keys.contains(k) ? 1 : 0;
    if (selected == 0)
        return false;
    if (selected == keys.size())
        return true;
    return std::nullopt;
}

QStringList RowSelection::visibleSelected(const QStringList& keys) const
{
    QStringList out;
    for (const QString& k : keys)
        if (m_keys.contains(k))
            out.append(k);
    return out;
}

QString checkedAgeText(const QDateTime& checkedAt, const QDateTime& now)
{
    const qint64 seconds = checkedAt.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("Checked just now");
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("Checked %1m ago").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours > 23)
        return QStringLiteral("Checked %1d ago").arg(hours / 24);
    return QStringLiteral("Checked %1h ago").arg(hours);
}

void copyToClipboardWithNotice(QWidget* context, const QString& text, const QString& word)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    if (!context || !context->isVisible())
        return;
    NoticeOverlay* overlay = NoticeOverlay::of(context);
    if (!overlay)
        return;
    overlay->showBar(new NoticeBar(NoticeSeverity::Success, QStringLiteral("Copied ") + word), 3500);
}

}  // namespace pel
