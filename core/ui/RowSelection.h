// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace pel {

// The selection of a multi-select list: keys (file paths) and the anchor of
// Shift ranges. The order of ranges is the list of selectable keys as shown.
class RowSelection {
public:
    bool contains(const QString& key) const { return m_keys.contains(key); }
    const QSet<QString>& keys() const { return m_keys; }
    const std::optional<QString>& anchor() const { return m_anchor; }

    // The row's check box: with Shift and an anchor the range is added,
    // otherwise the key becomes the anchor and is toggled.
    void checkBox(const QStringList& order, const QString& key, bool shift);
    // A click on the row: Shift adds the range from the anchor; otherwise the
    // key becomes the anchor, Ctrl or Meta toggles it, neither selects only it.
    void click(const QStringList& order, const QString& key, bool shift, bool toggleModifier);
    // Removes every key of a non-empty list that is wholly selected, else adds them all.
    void setAll(const QStringList& keys);
    void clear();
    // Keeps only the given keys, and the anchor only while it is one of them.
    void retainOnly(const QSet<QString>& keys);

    // Nothing when the key is not in the order; only the key without a usable
    // anchor; else the keys from the anchor to the key, both included.
    static QStringList rangeBetween(const QStringList& order, const std::optional<QString>& anchor, const QString& key);
    // false: none selected, true: all, nothing: some.
    std::optional<bool> headerState(const QStringList& keys) const;
    // The selected keys among the given ones, in their order.
    QStringList visibleSelected(const QStringList& keys) const;

private:
    QSet<QString> m_keys;
    std::optional<QString> m_anchor;
};

// "Checked just now", "Checked <m>m ago", "Checked <h>h ago", "Checked <d>d ago".
QString checkedAgeText(const QDateTime& checkedAt, const QDateTime& now = QDateTime::currentDateTime());

// Puts the text on the clipboard and, while the screen is shown, says
// "Copied <word>" for 3.5 s.
void copyToClipboardWithNotice(QWidget* context, const QString& text, const QString& word);

}  // namespace pel
