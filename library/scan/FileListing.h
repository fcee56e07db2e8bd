// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A recursive folder listing that the caller pulls from in pieces, so a scan
// never holds the whole tree in memory. Links are reported as links and never
// followed. Blocking: pull from a pool thread, one pull at a time.

#include "core/types/ValueTypes.h"
#include "library/scan/ScanSupport.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pel {

// What a video's name and folders say: the kind guessed from them and the
// parse of that kind.
struct NameReading {
    QString guessedKind;
    ParsedContext parsed;
};

struct ListedFile {
    QString path;
    qint64 size = 0;
    QDateTime modifiedAt;
    QDateTime changedAt;
    // Read beside the listing for a file about to become a new row, so that
    // neither the file nor the parsers hold the interface thread.
    struct Reads {
        QString fingerprint;
        std::optional<FileIdentity> identity;
        std::optional<NameReading> name;
    };
    std::optional<Reads> reads;
    // From the listing's own status of the file (0 links: not read there), so
    // a new row's identity needs no second look.
    quint64 device = 0;
    quint64 inode = 0;
    qint64 linkCount = 0;
};

struct ListingPiece {
    std::vector<ListedFile> files;
    QStringList errors;  // folders below the root that could not be read
    // Files and folders whose names are not valid UTF-8, shown with
    // replacement characters: their text does not lead back to them.
    QStringList undecodable;
    bool done = false;
};

// True for a path that came out of a listing with a name that is not valid
// UTF-8: its text holds replacement characters and names no file on disk.
bool isUndecodablePath(const QString& listedPath);
// The entries of one folder whose names are not valid UTF-8, as paths with
// replacement characters. Qt's own listings leave them out without a word.
QStringList undecodableNamesIn(const QString& folder);

class FileListing {
public:
    explicit FileListing(QString root);
    // Opens the root; the OS error text when it cannot be listed.
    std::optional<QString> open();
    // Up to `max` more regular files.
    ListingPiece pull(int max);

private:
    QString m_root;
    std::vector<QString> m_folders;  // still to list
    std::vector<ListedFile> m_pending;
    QStringList m_undecodable;
    bool m_opened = false;
    void listFolder(const QString& folder, ListingPiece& piece, bool isRoot);
    std::optional<QString> m_rootError;
};

}  // namespace pel
