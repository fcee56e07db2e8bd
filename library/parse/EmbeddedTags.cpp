// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/parse/EmbeddedTags.h"

#include "core/text/TextSanitizer.h"
#include "core/text/TitleText.h"
#include "library/parse/ParseRegex.h"

#include <QHash>
#include <QStringList>

namespace pel {

namespace embeddedtags_detail {

struct FieldRule {
    std::initializer_list<const char*> keys;
    int cap;
};

std::optional<QString> pick(const QHash<QString, QString>& values, const FieldRule& rule)
{
    for (const char* key : rule.keys) {
        const QString raw = values.value(QString::fromLatin1(key));
        if (raw.trimmed().isEmpty())
            continue;
        const QString cleaned = cleanLlmPromptText(sanitizeDisplayText(raw, rule.cap)).trimmed();
        if (!cleaned.isEmpty())
            return cleaned;
    }
    return std::nullopt;
}

}  // namespace embeddedtags_detail

EmbeddedTags parseFfprobeTags(const QString& ffprobeOutput)
{
    using embeddedtags_detail::FieldRule;
    QHash<QString, QString> values;
    for (const QString& rawLine : ffprobeOutput.split(u'\n')) {
        const QString line = rawLine.trimmed();
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        QString key = line.left(eq).trimmed().toLower();
        if (key.startsWith(QLatin1String("tag:")))
            key = key.mid(4);
        const QString value = line.mid(eq + 1);
        if (!value.isEmpty() && !values.contains(key))
            values.insert(key, value);
    }

    EmbeddedTags tags;
    tags.make = embeddedtags_detail::pick(values, FieldRule{{"make", "com.apple.quicktime.make", "manufacturer"}, 80});
    tags.model = embeddedtags_detail::pick(values, FieldRule{{"model", "com.apple.quicktime.model"}, 80});
    tags.location = embeddedtags_detail::pick(
        values, FieldRule{{"location", "com.apple.quicktime.location.iso6709", "location-eng", "gps_coordinates"}, 96});
    const auto dateText =
        embeddedtags_detail::pick(values, FieldRule{{"datetimeoriginal", "date_time_original", "creation_time",
                                                     "com.apple.quicktime.creationdate", "creationdate", "date"},
                                                    40});
    if (dateText)
        tags.date = parseTagDate(*dateText);
    tags.title = embeddedtags_detail::pick(values, FieldRule{{"title", "com.apple.quicktime.title"}, 120});
    tags.artist = embeddedtags_detail::pick(values, FieldRule{{"artist", "album_artist", "performer", "author"}, 120});
    return tags;
}

std::optional<QDateTime> parseTagDate(const QString& text)
{
    const QString t = text.trimmed();
    const EcmaMatch m = PEL_RE(R"(^(\d{4}):(\d{2}):(\d{2})[ T](\d{2}):(\d{2}):(\d{2}))", "").match(t);
    if (m.matched) {
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::LocalTime);
    }
    QDateTime iso = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!iso.isValid())
        iso = QDateTime::fromString(t, Qt::ISODate);
    if (!iso.isValid()) {
        // Fractions longer than milliseconds ("...00.000000Z") are common in
        // ffprobe output; keep the first three digits.
        const EcmaMatch f = PEL_RE(R"(^(.*T\d{2}:\d{2}:\d{2}\.\d{3})\d+(.*)$)", "").match(t);
        if (f.matched)
            iso = QDateTime::fromString(f.captured(1) + f.captured(2), Qt::ISODateWithMs);
    }
    if (iso.isValid())
        return iso;
    return std::nullopt;
}

QString normalizedExtension(const QString& extension)
{
    QString e = extension.startsWith(u'.') ? extension.mid(1) : extension;
    e = e.toLower();
    QString kept;
    for (const QChar ch : e)
        if ((ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9'))
            kept.append(ch);
    if (kept.isEmpty())
        kept = QStringLiteral("dat");
    return u'.' + kept.left(10);
}

std::optional<QString> nameFromTitleTags(const std::optional<QString>& artist, const QString& extension,
                                         const std::optional<QString>& title)
{
    const QString t = title.value_or(QString()).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const QString a = artist.value_or(QString()).trimmed();
    const QString text = a.isEmpty() ? t : a + QStringLiteral(" - ") + t;
    const QString cleaned = sanitizeFileName(text).trimmed();
    if (cleaned.isEmpty())
        return std::nullopt;
    return sanitizeFileName(cleaned) + normalizedExtension(extension);
}

QString cleanLlmPromptText(const QString& text)
{
    static const char* const markers[] = {"<|im_start|>",  "<|im_end|>", "<|system|>", "<|user|>",
                                          "<|assistant|>", "<system>",   "</system>",  "[INST]",
                                          "[/INST]",       "<<SYS>>",    "<</SYS>>"};
    QString out = text;
    for (const char* marker : markers) {
        const QString m = QString::fromLatin1(marker);
        const QString broken = m.left(1) + QChar(0x200B) + m.mid(1);
        qsizetype from = 0;
        while (true) {
            const qsizetype at = out.indexOf(m, from, Qt::CaseInsensitive);
            if (at < 0)
                break;
            out.replace(at, m.size(), broken);
            from = at + broken.size();
        }
    }
    return PEL_RE(R"(^(Human|Assistant|System):)", "gim")
        .replace(out, QStringLiteral("$1") + QChar(0x200B) + QStringLiteral(":"), true);
}

bool looksMalformedFileName(const QString& path)
{
    const QStringList segments = PEL_RE(R"([\\/])", "").split(path);
    const QString name = segments.isEmpty() ? path : segments.last();
    if (PEL_RE(R"(\.(?:mkv|mp4|avi|mov|m4v|ts|webm)(?:\[[^\]]*\])?\.(?:mkv|mp4|avi|mov|m4v|ts|webm)$)", "i").test(name))
        return true;
    const qsizetype opening = name.count(u'(') + name.count(u'[');
    const qsizetype closing = name.count(u')') + name.count(u']');
    const QString withoutExtension = PEL_RE(R"(\.[a-zA-Z0-9]{2,4}$)", "").replace(name, QString(), false);
    return !(opening == closing && withoutExtension.count(u'.') < 13);
}

}  // namespace pel
