// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The home media browser's remembered view choices per kind, kept in the
// preferences as JSON, and what its toolbar does to the browser's view
// state. A failed write is logged; the choice holds until the program ends.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

class PreferencesAccess;

// Gallery (true) or list per kind ("Image", "HomeVideo", "Music", "Other");
// without a stored choice, photos open as a gallery and the rest as a list.
class HomeMediaViewNotifier {
public:
    explicit HomeMediaViewNotifier(PreferencesAccess* preferences);
    bool gallery(const QString& kind) const;
    QCoro::Task<> set(QString kind, bool gallery);

private:
    PreferencesAccess* m_preferences;
    QHash<QString, bool> m_views;
};

class HomeMediaGroupNotifier {
public:
    explicit HomeMediaGroupNotifier(PreferencesAccess* preferences);
    std::optional<QString> grouping(const QString& kind) const;
    // Stored only when it differs from the current grouping.
    QCoro::Task<> set(QString kind, QString grouping);

private:
    PreferencesAccess* m_preferences;
    QHash<QString, QString> m_groups;
};

class HomeMediaFoldNotifier {
public:
    explicit HomeMediaFoldNotifier(PreferencesAccess* preferences);
    QSet<QString> folded(const QString& kind, const QString& grouping) const;
    QCoro::Task<> set(QString kind, QString grouping, QSet<QString> keys);

private:
    PreferencesAccess* m_preferences;
    QHash<QString, QSet<QString>> m_folded;  // "<kind>/<grouping>"
};

// The browser's own view state and its toolbar's changes of it.
struct HomeMediaViewState {
    QString kind = QStringLiteral("Image");
    QString search;
    QString sort;
    std::optional<qint64> focused;
    bool missingOnly = false;

    HomeMediaViewState withKind(const QString& k) const;
    HomeMediaViewState withMissingOnly(bool on) const;
};

// "Collapse all": the keys of the groups that hold at least one entry.
QSet<QString> groupsToCollapse(const QHash<QString, int>& entriesPerGroup);

// The shown entries whose paths are selected, in list order.
QStringList selectedInListOrder(const QStringList& shownPaths, const QSet<QString>& selection);

}  // namespace pel
