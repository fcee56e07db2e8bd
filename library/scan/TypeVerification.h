// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether a show name found by a scan belongs to a series or a film, asked of
// the metadata service once per name and scan. The file's own name and
// folders may overrule a remembered answer for that one file.

#include "core/types/ValueTypes.h"
#include "library/scan/ScanRegistry.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <memory>

namespace pel {

class MetadataProxyClient;

// What a file's name and folders say of its kind. `film` spares the series
// search and `tv` the film search.
struct TypeEvidence {
    bool tv = false;
    bool film = false;
    friend bool operator==(const TypeEvidence&, const TypeEvidence&) = default;
};

// `seasonFolder` / `filmFolder`: some folder above the file is named like a
// season's or like a folder of films; `filmRoot`: the file lies under a root
// of films.
TypeEvidence typeEvidenceOf(const ParsedContext& parsed, bool seasonFolder, bool filmFolder, bool filmRoot);

// What one scan learns from the service: lower-cased show name to "TV" or
// "Movie" (a failure keeps the fallback), and the names whose searches are
// under way, so that the other files of a show wait for that one answer.
struct ShowTypeMemory {
    QHash<QString, QString> verdicts;
    QHash<QString, std::shared_ptr<OneShot>> asking;
};

// "TV", "Movie" or `fallbackKind`, asked of the service at most once per
// lower-cased show name of `memory`. A series that wins with a score above
// 79 puts its spelling into `canonicalNames` under `showName`. The client,
// the memory and the names must outlive the task.
QCoro::Task<QString> verifyTypeViaApi(MetadataProxyClient& client, ShowTypeMemory& memory,
                                      QHash<QString, QString>& canonicalNames, QString showName, QString fallbackKind,
                                      TypeEvidence evidence);

}  // namespace pel
