// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QHash>
#include <QWidget>

class QVBoxLayout;
class QLabel;

namespace pel {

// A vertical navigation pane: section headings and selectable entries, each
// with a key, a label and an icon; the selected entry carries an accent mark.
class NavigationPane : public QWidget {
    Q_OBJECT
public:
    explicit NavigationPane(QWidget* parent = nullptr);

    void addHeader(const QString& text);
    void addItem(const QString& key, const QString& label, const QString& iconName = {});
    // A thin line between two sections.
    void addSeparator();
    void addStretch();
    // A small count beside an entry's label, tinted in `colour`; an empty
    // text takes it away.
    void setBadge(const QString& key, const QString& text, const QColor& colour);
    QString badgeText(const QString& key) const;

    QString currentKey() const { return m_current; }
    void setCurrentKey(const QString& key);  // no signal when unchanged
    QWidget* itemWidget(const QString& key) const { return m_items.value(key); }
    QStringList keys() const { return m_order; }

signals:
    void currentChanged(const QString& key);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
    QHash<QString, QWidget*> m_items;
    QList<QLabel*> m_headers;
    QStringList m_order;
    QString m_current;
};

}  // namespace pel
