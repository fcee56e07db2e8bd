// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the Home media page computes from its rows: counts per kind, the
// filtered and sorted rows of one kind, their groups, the gallery's jump
// entries, and the texts that describe them. Pure functions over copies, so
// the page can cache each step by its inputs.

#include "core/types/MediaEnums.h"
#include "views/tiles/TileEnums.h"
#include "views/home/HomeViewEnums.h"
#include "database/schema/Records.h"
#include "views/tiles/MediaTiles.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace pel::home {

// The kinds in tab order, as their `mediaType` texts.
QStringList homeMediaKinds();
// "Home videos", "Photos", "Music", "Other"; any other text as it stands.
QString homeMediaKindLabel(const QString& kind);
// "photo", "video", "track", "file".
QString homeMediaNoun(const QString& kind);
QString capitalisedNoun(const QString& kind);

enum class HomeMediaSort { name, date, size, folder };
QString homeMediaSortLabel(HomeMediaSort sort);
QString homeMediaGroupLabel(HomeMediaGroup group);
QList<HomeMediaGroup> homeMediaGroups();
QList<HomeMediaSort> homeMediaSorts();

QString homeMediaTitle(const db::LibraryMediaItem& row);
QString homeMediaFolderOf(const db::LibraryMediaItem& row);
QString homeMediaShownPath(const db::LibraryMediaItem& row);
// `dateTaken`, else `addedAt`.
std::optional<QDateTime> homeMediaDateOf(const db::LibraryMediaItem& row);
QString formatDateYmd(const QDateTime& date);
QString parentFolderOf(const QString& path);

using views::pictureRouteFor;
inline bool hasPictureRoute(const db::LibraryMediaItem& row)
{
    return pictureRouteFor(row.mediaType, row.filePath) != PictureRoute::none;
}
// The decode size for a wanted shorter side; the picture's own size when
// the side would not make it smaller.
QSize targetSizeForSide(int width, int height, int side);

struct HomeMediaCounts {
    QHash<QString, int> rows;
    QHash<QString, int> missing;
};
HomeMediaCounts countHomeMediaKinds(const QList<db::LibraryMediaItem>& rows);

struct HomeMediaFilterResult {
    QList<db::LibraryMediaItem> rows;
    QStringList paths;
    int folderCount = 0;
    QStringList picturePaths;
    QHash<qint64, int> indexById;
    QHash<QString, QString> namesByPath;
    QSet<QString> pathsInView;
};
bool matchesHomeMediaSearch(const db::LibraryMediaItem& row, const QString& lowerQuery);
std::shared_ptr<const HomeMediaFilterResult> filterAndSortHomeMedia(const QList<db::LibraryMediaItem>& rows,
                                                                    const QString& kind, const QString& search,
                                                                    HomeMediaSort sort, bool missingOnly);

struct HomeMediaSection {
    QString key;
    QString title;
    QString indexText;
    QList<db::LibraryMediaItem> files;
    std::optional<QString> folderPath;
    std::optional<QString> labelFolder;
};
struct HomeMediaJumpEntry {
    QString indexText;
    int section = 0;
    friend bool operator==(const HomeMediaJumpEntry&, const HomeMediaJumpEntry&) = default;
};

QString groupIndexLetter(const QString& title);
// Folder labels map a lower-cased folder to its spelling on disk.
QList<HomeMediaSection> groupHomeMedia(const QList<db::LibraryMediaItem>& rows, HomeMediaGroup grouping,
                                       const QHash<QString, QString>& folderLabels = {});
QList<HomeMediaJumpEntry> buildJumpEntries(const QList<HomeMediaSection>& sections);

QString describeShownHomeMedia(const QString& kind, int shown, int folders);
// "1 photo", "12 videos", "0 files".
QString homeMediaCountText(int count, const QString& kindOfFirst);
// The centred text of a body with nothing to list; none for the home-video empty panel.
std::optional<QString> emptyBodyText(const QString& kind, int kindRows, bool missingOnly, const QString& search);

// The gallery's measures, in interface units.
struct GalleryMetrics {
    double tileWidth = 240;
    double headerHeight = 52;
    double sidePadding = 16;
    double topPadding = 4;
    double tileHeight = 0;  // H
    double spacing = 8;
    double railWidth = 34;
};
GalleryMetrics galleryMetrics(double widthFactor, double captionPointSize);
int galleryColumnsFor(double availableWidth, double tileWidth);
double jumpOffsetFor(const QList<HomeMediaSection>& sections, const QSet<QString>& folded, int position,
                     double galleryWidth, double railWidth, const GalleryMetrics& metrics);
// The entry positions a rail of that height shows.
QList<int> jumpRailPositions(int entries, double railHeight);

// The page's picks, by `filePath`. Picks outside the current view stay
// picked but are neither counted nor acted on.
class HomeMediaSelection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QSet<QString>& picked() const { return m_picked; }
    int pickedInView() const { return m_pickedInView; }
    bool contains(const QString& path) const { return m_picked.contains(path); }
    void setInView(const QSet<QString>& paths);
    void toggle(const QString& path);
    void toggleAllInView(const QSet<QString>& paths);
    void clear();

signals:
    void changed();

private:
    void recount();
    QSet<QString> m_picked;
    QSet<QString> m_inView;
    int m_pickedInView = 0;
};

}  // namespace pel::home
