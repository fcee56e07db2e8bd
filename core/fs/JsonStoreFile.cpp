// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fs/JsonStoreFile.h"

#include "core/fs/FileOperations.h"
#include "core/log/Log.h"

#include <QFile>
#include <QFileInfo>

#include <limits>

namespace pel {

JsonStoreFile::JsonStoreFile(QString path, JsonStoreFormat format, QString owner, QString subject)
    : m_path(std::move(path)),
      m_format(std::move(format)),
      m_owner(std::move(owner)),
      m_subject(subject.isEmpty() ? QString() : subject + QLatin1Char(' '))
{}

JsonStoreContents JsonStoreFile::read() const
{
    JsonStoreContents empty;
    if (!QFileInfo::exists(m_path))
        return empty;
    auto unreadable = [&](const QString& why) {
        logLine(m_owner, m_subject + QStringLiteral("unreadable — ") + why);
        return empty;
    };
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return unreadable(file.errorString());
    QString parseError;
    const std::optional<Json> doc = parseJson(file.readAll(), &parseError);
    if (!doc)
        return unreadable(parseError);
    if (!doc->is_object())
        return unreadable(QStringLiteral("not a JSON object"));

    JsonStoreContents contents;
    if (!m_format.schema.isEmpty()) {
        if (jsonText(*doc, "schema") != m_format.schema)
            return unreadable(QStringLiteral("schema is not ") + m_format.schema);
        const auto version = doc->find("version");
        if (version == doc->end() || !version->is_number_integer())
            return unreadable(QStringLiteral("version is not an integer"));
        const std::optional<qint64> v = jsonInteger(*version);
        if (!v || *v > m_format.version)
            return unreadable(QStringLiteral("version %1 is newer than %2")
                                  .arg(QString::fromStdString(version->dump()))
                                  .arg(m_format.version));
        contents.version = int(std::max<qint64>(*v, std::numeric_limits<int>::min()));
    }
    const std::string payloadKey = toJsonString(m_format.payloadKey);
    const auto payload = doc->find(payloadKey);
    if (payload != doc->end()) {
        if (!payload->is_array())
            return unreadable(QStringLiteral("\"") + m_format.payloadKey + QStringLiteral("\" is not a list"));
        contents.payload = *payload;
    }
    if (!m_format.timeKey.isEmpty()) {
        contents.writtenAt =
            QDateTime::fromString(jsonText(*doc, toJsonString(m_format.timeKey).c_str()), Qt::ISODateWithMs);
    }
    contents.present = true;
    contents.document = *doc;
    return contents;
}

bool JsonStoreFile::write(const Json& payload, const Json& extra, const QDateTime& now) const
{
    Json doc = Json::object();
    if (!m_format.schema.isEmpty()) {
        doc["schema"] = m_format.schema;
        doc["version"] = m_format.version;
    }
    if (!m_format.timeKey.isEmpty())
        doc[toJsonString(m_format.timeKey)] = now.toUTC().toString(Qt::ISODateWithMs);
    doc[toJsonString(m_format.payloadKey)] = payload.is_array() ? payload : Json::array();
    if (extra.is_object())
        for (const auto& [key, value] : extra.items())
            doc[key] = value;

    const QByteArray bytes = dumpJson(doc, m_format.indent);
    if (m_format.atomic) {
        const FsResult r = writeFileAtomically(m_path, bytes);
        if (!r.ok())
            logLine(m_owner, m_subject + QStringLiteral("write failed — ") + r.message());
        return r.ok();
    }
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        logLine(m_owner, m_subject + QStringLiteral("write failed — ") + file.errorString());
        return false;
    }
    return true;
}

}  // namespace pel
