// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Home media page's remembered grouping, view mode and folded groups per
// kind, over the stored choices, with the built-in defaults of each kind.
// One for the program; it says when any of them changed.

#include "core/types/MediaEnums.h"
#include "views/home/HomeViewEnums.h"
#include "naming/organise/HomeMediaChoices.h"

#include <QObject>
#include <QSet>
#include <QString>

namespace pel {
class PreferencesAccess;
}

namespace pel::home {

// Photos ungrouped, home videos by folder, music by album, the rest ungrouped.
HomeMediaGroup defaultGroupingOf(const QString& kind);
// A stored name that names no grouping reads as none.
HomeMediaGroup groupingNamed(const QString& name);
QString groupingName(HomeMediaGroup group);

class HomeMediaViewSettings : public QObject {
    Q_OBJECT
public:
    explicit HomeMediaViewSettings(PreferencesAccess* preferences, QObject* parent = nullptr);

    HomeMediaGroup grouping(const QString& kind) const;
    bool gallery(const QString& kind) const;
    QSet<QString> folded(const QString& kind, HomeMediaGroup grouping) const;

    void setGrouping(const QString& kind, HomeMediaGroup grouping);
    void setGallery(const QString& kind, bool gallery);
    void toggleGallery(const QString& kind) { setGallery(kind, !gallery(kind)); }
    void toggleFold(const QString& kind, HomeMediaGroup grouping, const QString& key);
    void setFolded(const QString& kind, HomeMediaGroup grouping, QSet<QString> keys);

signals:
    void changed();

private:
    HomeMediaGroupNotifier m_groups;
    HomeMediaViewNotifier m_views;
    HomeMediaFoldNotifier m_folds;
};

}  // namespace pel::home
