// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

// The readable title a screen shows for a media file: "Show S01E02" for an
// episode ("TV"), "Title (2004)" for anything else. A relative `path` is taken
// inside `libraryFolder`.
QString displayTitleForFile(const QString& path, const QString& libraryFolder, const QString& kind);

// A file waiting in the Sortbay queue, as its identity dialog is opened with it.
struct QueuedFileIdentity {
    QString path;
    QString libraryFolder;
    QString kind;
    std::optional<QString> showId;
    std::optional<int> season;
    QStringList showNames;  // the stored names of the show, best first
};

// What the identity dialog's fields start with.
struct IdentityDialogFields {
    QString title;
    QString year;
    bool episodeLayout = false;
    std::optional<QString> showId;
    QString showLabel;
    int season = 1;
    QString showName;
    bool operator==(const IdentityDialogFields&) const = default;
};
IdentityDialogFields identityFieldsForQueuedFile(const QueuedFileIdentity& item);

}  // namespace pel
