// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/rules/RenameProfileStore.h"
#include "naming/rules/RuleEnums.h"

#include <QSet>

#include <stdexcept>

#include "naming/rules/BuiltInProfiles.h"
#include "naming/rules/RuleChecks.h"

namespace pel {
namespace profile_store_detail {

const QString& notAnExport()
{
    static const QString m = QStringLiteral("This file is not a Pelorin rename profile export.");
    return m;
}

const QString& newerVersion()
{
    static const QString m =
        QStringLiteral("This file was made by a newer version of Pelorin. Update the app, then import it again.");
    return m;
}

ProfileExportParse fail(const QString& message)
{
    return {message, {}};
}

// Any JSON integer as a signed value; huge unsigned ones saturate.
qint64 integerOf(const Json& v)
{
    if (v.is_number_unsigned())
        return qint64(std::min<std::uint64_t>(v.get<std::uint64_t>(), INT64_MAX));
    return v.get<qint64>();
}

}  // namespace profile_store_detail

// The copies matter: QCoro may move from a returned lvalue, which would empty the rows.
QCoro::Task<QList<RenameProfile>> InMemoryRenameProfileRepository::selectAll()
{
    co_return QList<RenameProfile>(rows);
}

QCoro::Task<std::optional<RenameProfile>> InMemoryRenameProfileRepository::selectById(qint64 id)
{
    for (const RenameProfile& p : rows)
        if (p.id == id)
            co_return RenameProfile(p);
    co_return std::nullopt;
}

QCoro::Task<qint64> InMemoryRenameProfileRepository::upsert(RenameProfile profile)
{
    if (failUpsertAfter == 0)
        throw std::runtime_error("disk full");
    if (failUpsertAfter > 0)
        --failUpsertAfter;
    if (profile.id > 0) {
        for (RenameProfile& p : rows)
            if (p.id == profile.id) {
                p = profile;
                co_return profile.id;
            }
        co_return profile.id;
    }
    profile.id = m_nextId++;
    rows.append(profile);
    co_return profile.id;
}

QCoro::Task<void> InMemoryRenameProfileRepository::deleteById(qint64 id)
{
    rows.removeIf([id](const RenameProfile& p) { return p.id == id; });
    co_return;
}

ProfileExportParse parseRenameProfileExport(const QString& text)
{
    using namespace profile_store_detail;
    if (text.size() > kMaxProfileExportSize)
        return fail(QStringLiteral("This file is too large to be a rename profile export."));
    const std::optional<Json> parsed = parseJson(text);
    if (!parsed || !parsed->is_object())
        return fail(notAnExport());
    const Json& json = *parsed;
    const auto schemaIt = json.find("schema");
    const std::string schema = (schemaIt != json.end() && schemaIt->is_string()) ? schemaIt->get<std::string>() : "";
    if (schema != "pel-rename-profiles" && schema != "pel-rename-profile")
        return fail(notAnExport());
    const auto version = json.find("version");
    if (version != json.end() && !version->is_null()) {
        if (!version->is_number_integer() || integerOf(*version) < 1)
            return fail(notAnExport());
        if (integerOf(*version) >= 2)
            return fail(newerVersion());
    }
    if (schema == "pel-rename-profile") {
        auto profile = RenameProfile::fromExportJson(json);
        if (!profile)
            return fail(QStringLiteral("The profile in this file could not be read."));
        return {std::nullopt, {*profile}};
    }
    const auto list = json.find("profiles");
    if (list == json.end() || !list->is_array())
        return fail(notAnExport());
    if (list->size() > std::size_t(kMaxProfilesPerImport))
        return fail(QStringLiteral("This file holds %1 profiles. Up to %2 can be imported at once, so nothing was "
                                   "imported. Split the file and import each part.")
                        .arg(list->size())
                        .arg(kMaxProfilesPerImport));
    for (const Json& entry : *list) {
        if (!entry.is_object())
            continue;
        const auto v = entry.find("version");
        if (v != entry.end() && v->is_number_integer() && integerOf(*v) >= 2)
            return fail(newerVersion());
    }
    QList<RenameProfile> profiles;
    for (const Json& entry : *list) {
        if (!entry.is_object())
            continue;
        if (auto p = RenameProfile::fromExportJson(entry))
            profiles.append(*p);
    }
    if (profiles.isEmpty())
        return fail(list->empty() ? QStringLiteral("This file holds no rename profiles.")
                                  : QStringLiteral("None of the profiles in this file could be read."));
    return {std::nullopt, profiles};
}

QCoro::Task<void> RenameProfileStore::seedBuiltIns()
{
    const QList<RenameProfile> stored = co_await m_repo.selectAll();
    QSet<QString> builtInNames;
    for (const RenameProfile& p : stored)
        if (p.isBuiltIn)
            builtInNames.insert(p.name);
    for (const RenameProfile& p : builtInRenameProfiles())
        if (!builtInNames.contains(p.name))
            co_await m_repo.upsert(p);
}

QCoro::Task<QList<RenameProfile>> RenameProfileStore::allProfiles()
{
    QList<RenameProfile> rows = co_await m_repo.selectAll();
    co_return rows;
}

QCoro::Task<qint64> RenameProfileStore::saveProfile(RenameProfile profile)
{
    const QDateTime now = QDateTime::currentDateTime();
    profile.updatedAt = now;
    if (!profile.createdAt)
        profile.createdAt = now;
    auto awaitedValue = co_await m_repo.upsert(profile);
    co_return awaitedValue;
}

QCoro::Task<void> RenameProfileStore::deleteProfile(qint64 id)
{
    const auto row = co_await m_repo.selectById(id);
    if (row && row->isBuiltIn)
        co_return;
    co_await m_repo.deleteById(id);
}

QCoro::Task<std::optional<QString>> RenameProfileStore::exportProfileJson(qint64 id)
{
    const auto row = co_await m_repo.selectById(id);
    if (!row)
        co_return std::nullopt;
    co_return encodeRenameProfilesExport({*row});
}

QCoro::Task<QString> RenameProfileStore::exportUserProfilesJson()
{
    QList<RenameProfile> user;
    for (const RenameProfile& p : co_await m_repo.selectAll())
        if (!p.isBuiltIn)
            user.append(p);
    co_return encodeRenameProfilesExport(user);
}

QCoro::Task<bool> RenameProfileStore::hasUserProfiles()
{
    for (const RenameProfile& p : co_await m_repo.selectAll())
        if (!p.isBuiltIn)
            co_return true;
    co_return false;
}

QCoro::Task<ProfileImportResult> RenameProfileStore::importProfilesJson(QString text)
{
    ProfileImportResult result;
    const ProfileExportParse parsed = parseRenameProfileExport(text);
    if (parsed.message) {
        result.messages.append(*parsed.message);
        result.error = parsed.message;
        co_return result;
    }
    QSet<QString> takenNames;
    for (const RenameProfile& p : co_await m_repo.selectAll())
        takenNames.insert(p.name.toLower());

    for (RenameProfile profile : parsed.profiles) {
        const ProfileCheckReport report = RenameProfileValidator::validateProfile(profile);
        bool hasError = false;
        for (const RuleIssue& issue : report) {
            if (issue.severity != RuleImportSeverity::error)
                continue;
            result.messages.append(issue.toString());
            hasError = true;
        }
        if (hasError) {
            ++result.rejected;
            continue;
        }
        if (takenNames.contains(profile.name.toLower()))
            profile.name += QStringLiteral(" (imported)");
        const QDateTime now = QDateTime::currentDateTime();
        profile.createdAt = now;
        profile.updatedAt = now;
        profile.id = 0;
        profile.isBuiltIn = false;
        co_await m_repo.upsert(profile);
        ++result.imported;
    }
    co_return result;
}

QString suggestedProfileExportFileName(const QString& profileName)
{
    QString out;
    out.reserve(profileName.size() + 5);
    for (QChar c : profileName) {
        const ushort u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                          u == '-' || u == '.' || u == ' ';
        out.append(keep ? c : QLatin1Char('_'));
    }
    return out + QStringLiteral(".json");
}

QString suggestedAllProfilesExportFileName(const QDateTime& now)
{
    QString stamp = now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
    return QStringLiteral("pel-profiles-") + stamp + QStringLiteral(".json");
}

QString importNoticeText(const ProfileImportResult& result)
{
    QString text = QStringLiteral("Imported ") + QString::number(result.imported) + QStringLiteral(" profile") +
                   (result.imported == 1 ? QString() : QStringLiteral("s"));
    if (result.rejected >= 1)
        text += QStringLiteral(" (") + QString::number(result.rejected) + QStringLiteral(" rejected — see warnings)");
    return text;
}

}  // namespace pel
