// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/organise/OrganiseChoices.h"

#include "core/fs/FileOperations.h"
#include "core/log/Log.h"
#include "core/text/TextSanitizer.h"
#include "naming/compliance/GuardedStoreFile.h"

#include <QDir>

#include <algorithm>

namespace pel {

namespace {

// Parses, changes and saves the user's Organise choices. The store reads its file once and then
// answers from memory; each change takes a copy from load, edits it and hands it to save, which
// replaces the copy in memory and writes the whole file. Parsing cleans and limits what it takes
// in, so a bad element is lost without losing the rest of the document. What load learns about an
// unusable file is kept in a flag that save needs before it writes, so load has to come first.
const QString kOrgOwner = QStringLiteral("OrganiseChoicesStore");

// The schema, version and key names here have to agree with those toJson writes and fromJson
// checks, so a new version number must be changed in all three.
JsonStoreFormat orgChoicesFormat()
{
    JsonStoreFormat f;
    f.schema = QStringLiteral("pel-organize-choices");
    f.version = 1;
    f.timeKey = QStringLiteral("exportedAt");
    f.payloadKey = QStringLiteral("ignored");
    f.atomic = true;
    f.indent = -1;
    return f;
}

QString orgCleanPath(const QString& text)
{
    return sanitizeDisplayText(text, 4096);
}

// Trimming comes last, so a label that the earlier steps leave blank ends up empty, which the
// callers treat as no genre.
QString orgCleanLabel(const QString& text)
{
    return singleLineText(stripInvisibleCharacters(text), 64).trimmed();
}

}  // namespace

Json OrganiseChoices::toJson(const QDateTime& now) const
{
    // The ignored set has no order of its own and is sorted to give the same array each time.
    // genreOrder is written as it stands, because its order is the user's choice.
    QStringList sorted(ignored.begin(), ignored.end());
    std::sort(sorted.begin(), sorted.end());
    Json doc = Json::object();
    doc["schema"] = "pel-organize-choices";
    doc["version"] = 1;
    doc["exportedAt"] = now.toUTC().toString(Qt::ISODateWithMs);
    doc["ignored"] = sorted;
    Json overrides = Json::object();
    for (auto it = genreOverrides.constBegin(); it != genreOverrides.constEnd(); ++it)
        overrides[toJsonString(it.key())] = it.value();
    doc["genreOverrides"] = overrides;
    doc["genreOrder"] = genreOrder;
    return doc;
}

// Only a wrong schema or version refuses the whole document. A section that is absent or of the
// wrong type leaves just that part empty.
std::optional<OrganiseChoices> OrganiseChoices::fromJson(const Json& document)
{
    if (!document.is_object() || jsonText(document, "schema") != QStringLiteral("pel-organize-choices"))
        return std::nullopt;
    const auto version = document.contains("version") ? jsonInteger(document["version"]) : std::nullopt;
    // A document of version 2 is refused whole, and load then marks the file to be set aside
    // before the next write.
    if (!version || *version > 1)
        return std::nullopt;
    OrganiseChoices out;
    if (document.contains("ignored") && document["ignored"].is_array()) {
        int taken = 0;
        for (const auto& element : document["ignored"]) {
            // Skipped elements count as well, so the limit bounds the elements looked at, not the
            // paths kept.
            if (taken++ >= 20000)
                break;
            if (!element.is_string())
                continue;
            const QString path = orgCleanPath(pel::fromJson(element));
            if (!path.isEmpty())
                out.ignored.insert(path);
        }
    }
    if (document.contains("genreOverrides") && document["genreOverrides"].is_object()) {
        int taken = 0;
        for (const auto& [key, value] : document["genreOverrides"].items()) {
            if (taken++ >= 20000)
                break;
            const QString path = orgCleanPath(fromJsonString(key));
            // A value that is not a string becomes an empty genre, and the test below then drops
            // the entry.
            const QString genre = value.is_string() ? orgCleanLabel(pel::fromJson(value)) : QString();
            if (!path.isEmpty() && !genre.isEmpty())
                out.genreOverrides.insert(path, genre);
        }
    }
    if (document.contains("genreOrder") && document["genreOrder"].is_array()) {
        int taken = 0;
        for (const auto& element : document["genreOrder"]) {
            if (taken++ >= 100)
                break;
            if (!element.is_string())
                continue;
            const QString genre = orgCleanLabel(pel::fromJson(element));
            if (!genre.isEmpty() && !out.genreOrder.contains(genre))
                out.genreOrder.append(genre);
        }
    }
    return out;
}

OrganiseChoicesStore::OrganiseChoicesStore(QString appDataDirectory) : m_folder(std::move(appDataDirectory)) {}

QString OrganiseChoicesStore::file() const
{
    return QDir(m_folder).filePath(QStringLiteral("organize_choices.json"));
}

OrganiseChoices OrganiseChoicesStore::load()
{
    // After the first call the file is not read again, even when that call failed and left empty
    // choices, so later changes on disk go unseen.
    if (m_choices)
        return *m_choices;
    OrganiseChoices choices;
    try {
        const GuardedStoreRead read = readGuardedStore(file(), orgChoicesFormat(), kOrgOwner, kMaxFileBytes);
        m_setAsideBeforeWrite = read.setAside;
        if (read.contents.present) {
            if (auto parsed = OrganiseChoices::fromJson(read.contents.document))
                choices = std::move(*parsed);
            else
                m_setAsideBeforeWrite = true;
        }
    } catch (const std::exception& error) {
        logLine(kOrgOwner, QStringLiteral("unreadable: ") + QString::fromUtf8(error.what()));
        m_setAsideBeforeWrite = true;
    }
    m_choices = choices;
    return choices;
}

OrganiseChoices OrganiseChoicesStore::save(OrganiseChoices choices)
{
    if (!m_choices)
        load();  // learns whether the file on disk must be set aside first
    m_choices = choices;
    const Json doc = choices.toJson(QDateTime::currentDateTimeUtc());
    // The ignored paths travel as the payload named in the format, so the two genre parts have to
    // go along as extra members or they would not be saved.
    Json extra = Json::object();
    extra["genreOverrides"] = doc["genreOverrides"];
    extra["genreOrder"] = doc["genreOrder"];
    QDir().mkpath(m_folder);
    // The flag is cleared only after a successful write; after a failed one the next save still
    // asks for the old file to be set aside.
    if (writeGuardedStore(file(), orgChoicesFormat(), kOrgOwner, doc["ignored"], extra, QDateTime::currentDateTimeUtc(),
                          m_setAsideBeforeWrite))
        m_setAsideBeforeWrite = false;
    else
        logLine(kOrgOwner, QStringLiteral("write failed: ") + file());
    return choices;
}

OrganiseChoices OrganiseChoicesStore::ignore(const QStringList& paths)
{
    OrganiseChoices choices = load();
    // Stored in canonical form because applyIgnoredChoices looks up canonical paths; another
    // spelling of the same path would not be found.
    for (const QString& p : paths)
        if (!p.isEmpty())
            choices.ignored.insert(lexicalCanonicalPath(p));
    return save(std::move(choices));
}

OrganiseChoices OrganiseChoicesStore::unignore(const QStringList& paths)
{
    OrganiseChoices choices = load();
    for (const QString& p : paths)
        choices.ignored.remove(lexicalCanonicalPath(p));
    return save(std::move(choices));
}

OrganiseChoices OrganiseChoicesStore::setGenreChoice(const QString& path, const std::optional<QString>& genre)
{
    OrganiseChoices choices = load();
    // An empty path changes nothing and writes nothing.
    if (path.isEmpty())
        return choices;
    const QString key = lexicalCanonicalPath(path);
    // Cleaned as the file is read back, so what is saved is what comes back.
    const QString cleaned = genre ? orgCleanLabel(*genre) : QString();
    if (cleaned.isEmpty())
        choices.genreOverrides.remove(key);
    else
        choices.genreOverrides.insert(key, cleaned);
    return save(std::move(choices));
}

OrganiseChoices OrganiseChoicesStore::setGenreOrder(const QStringList& genres)
{
    OrganiseChoices choices = load();
    // The new list replaces the old order, and the first spelling wins: "Drama", " drama",
    // "Comedy" becomes "Drama", "Comedy". The limit of 100 matches the one in fromJson, so a saved
    // order is not cut when read back.
    choices.genreOrder.clear();
    for (const QString& g : genres) {
        const QString cleaned = orgCleanLabel(g);
        // "Drama" and "drama" are one genre folder.
        if (!cleaned.isEmpty() && !choices.genreOrder.contains(cleaned, Qt::CaseInsensitive) &&
            choices.genreOrder.size() < 100)
            choices.genreOrder << cleaned;
    }
    return save(std::move(choices));
}

}  // namespace pel
