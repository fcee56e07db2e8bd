// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json/Json.h"

#include <QDateTime>
#include <QString>

namespace pel {

// Shape of one small JSON store file in the application data folder: an
// object with "schema", "version", a time stamp and a payload list, in that
// key order. Key names and write mode differ between the stores.
struct JsonStoreFormat {
    QString schema;                               // "pel-..."; empty: the file has no schema or version keys
    int version = 1;                              // written; a file with a higher one is not read
    QString timeKey = QStringLiteral("savedAt");  // empty: no time stamp
    QString payloadKey = QStringLiteral("entries");
    bool atomic = true;  // "<file>.tmp" then rename over the file; false: one write in place
    int indent = 2;      // < 0: compact
};

struct JsonStoreContents {
    bool present = false;  // the file was there and fit the format
    int version = 0;
    QDateTime writtenAt;  // invalid when absent or not a time
    Json payload = Json::array();
    Json document = Json::object();  // the whole object, for further keys
};

// Reads and writes one store file. Reading never fails: a missing file is
// empty, and a file that cannot be read or does not fit is logged under the
// owner's name ("<owner>: unreadable — <failure>") and read as empty; a failed
// write is logged as "<owner>: write failed — <failure>". A subject, where an
// owner keeps more than one file, comes before the words ("history unreadable").
class JsonStoreFile {
public:
    JsonStoreFile(QString path, JsonStoreFormat format, QString owner, QString subject = {});

    JsonStoreContents read() const;
    // Writes the payload (a list) with the current UTC time, then any further
    // keys of `extra` (an object) after it. False, logged, when writing failed.
    bool write(const Json& payload, const Json& extra = Json::object(),
               const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

    const QString& path() const { return m_path; }
    const JsonStoreFormat& format() const { return m_format; }

private:
    QString m_path;
    JsonStoreFormat m_format;
    QString m_owner;
    QString m_subject;  // empty, or a word and a blank
};

}  // namespace pel
