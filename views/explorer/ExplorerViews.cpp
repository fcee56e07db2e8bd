// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/explorer/ExplorerViews.h"

#include "core/fs/FileOperations.h"
#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/text/TextSanitizer.h"
#include "core/work/PoolRun.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>

namespace pel::views {

// What one read of the file gave; a coroutine frame holds it, so it has a name
// outside this file's anonymous namespace.
struct ExplorerViewsRead {
    QList<ExplorerView> views;
    QString failure;  // empty: read (or no file)
};

namespace {

const QString kViewsStoreSource = QStringLiteral("ExplorerViewsStore");
constexpr int kMaxViewNameLength = 60;
constexpr int kMaxViewKeyLength = 40;
constexpr int kMaxViewQueryLength = 200;

// Characters that a name must not carry: control codes, invisible and text direction marks, and
// blocks of symbols and emoji with their modifiers. Tabs and line breaks fall in the first range,
// so a caller that wants them as spaces has to convert them beforehand.
bool droppedFromViewName(char32_t c)
{
    return c <= 0x1F || c == 0x7F || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF || (c >= 0x2600 && c <= 0x27BF) || c == 0xFE0F || c == 0x20E3 ||
           (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0xE0020 && c <= 0xE007F);
}

// Any JSON value as the text it stands for; empty for null and absent values.
QString viewTextForm(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (it->is_string())
        return fromJson(*it);
    // Lets a hand-edited file hold a number where text is expected: 5 becomes "5".
    return QString::fromUtf8(dumpJson(*it, -1));
}

// Absent, not a string and not a well-formed key all give none, so callers can put a default in
// place of each.
std::optional<QString> viewKeyAt(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return explorerKeyOrNone(fromJson(*it));
}

std::optional<ExplorerView> parseExplorerView(const Json& entry)
{
    if (!entry.is_object())
        return std::nullopt;
    ExplorerView v;
    v.name = cleanExplorerViewName(viewTextForm(entry, "name"));
    const std::optional<QString> groupBy = viewKeyAt(entry, "groupBy");
    // A view needs a usable name and a grouping; the three settings below fall back to defaults
    // instead of rejecting the entry.
    if (v.name.isEmpty() || !groupBy)
        return std::nullopt;
    v.groupBy = *groupBy;
    v.metric = viewKeyAt(entry, "metric").value_or(QStringLiteral("count"));
    v.chartType = viewKeyAt(entry, "chartType").value_or(QStringLiteral("bar"));
    v.contentFilter = viewKeyAt(entry, "contentFilter").value_or(QStringLiteral("all"));
    v.searchQuery = sanitizeDisplayText(viewTextForm(entry, "searchQuery"), kMaxViewQueryLength, true);
    return v;
}

// Runs on a pool thread, so it works from the path alone and hands any failure back as text for
// the caller to log.
ExplorerViewsRead readExplorerViewsFile(const QString& path)
{
    QFile file(path);
    // No file yet is the normal first start: an empty list and no failure.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {{}, file.errorString()};
    QString error;
    std::optional<QList<ExplorerView>> views = decodeExplorerViews(file.readAll(), &error);
    if (!views)
        return {{}, error};
    return {std::move(*views), {}};
}

}  // namespace

// Drops unwanted characters, turns each run of white space into one space and limits the length.
// Saved names and the new name of a rename both pass through here, so they follow the same rules.
QString cleanExplorerViewName(const QString& name)
{
    QString kept;
    kept.reserve(name.size());
    bool inSpace = false;
    // Goes by whole code points, as characters above 0xFFFF take two QChars and the range test
    // would miss them.
    for (char32_t c : name.toUcs4()) {
        // Has to come before the drop test: "a", tab, "b" becomes "a b", whereas dropping the tab
        // would give "ab".
        if (c == U'\t' || c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f')
            c = U' ';
        if (droppedFromViewName(c))
            continue;
        if (QChar::isSpace(c)) {
            inSpace = true;
            continue;
        }
        // A space is written only once a further character follows, so leading and trailing white
        // space never gets in.
        if (inSpace && !kept.isEmpty())
            kept += QLatin1Char(' ');
        inSpace = false;
        kept += QString::fromUcs4(&c, 1);
    }
    // The cut can fall just after a space, hence the trim.
    return clampCodePoints(kept, kMaxViewNameLength).trimmed();
}

std::optional<QString> explorerKeyOrNone(const QString& value)
{
    // The key is only checked for its form, not against the choices the Explorer offers.
    static const QRegularExpression key(QStringLiteral("^[A-Za-z0-9_]+$"));
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kMaxViewKeyLength || !key.match(trimmed).hasMatch())
        return std::nullopt;
    return trimmed;
}

// None is returned only for text that is not JSON, with the reason in `error`. A document of
// another schema or shape gives an empty list and no error.
std::optional<QList<ExplorerView>> decodeExplorerViews(const QByteArray& text, QString* error)
{
    const std::optional<Json> doc = parseJson(text, error);
    if (!doc)
        return std::nullopt;
    QList<ExplorerView> out;
    if (!doc->is_object() || jsonText(*doc, "schema") != QLatin1String("pel-explorer-views"))
        return out;
    const auto version = doc->find("version");
    const auto views = doc->find("views");
    // A missing or non-integer version, or one above 1, yields no views rather than a partial
    // reading of an unknown layout.
    if (version == doc->end() || !jsonInteger(*version) || *jsonInteger(*version) > 1 || views == doc->end() ||
        !views->is_array())
        return out;
    int taken = 0;
    for (const Json& entry : *views) {
        // Counts entries looked at, not views accepted, so an invalid entry also uses up one of
        // the places.
        if (taken++ >= kMaxExplorerViews)
            break;
        if (std::optional<ExplorerView> v = parseExplorerView(entry))
            out << *v;
    }
    return out;
}

QByteArray encodeExplorerViews(const QList<ExplorerView>& views, const QDateTime& writtenAt)
{
    Json doc = Json::object();
    doc["schema"] = "pel-explorer-views";
    doc["version"] = 1;
    doc["exportedAt"] = writtenAt.toUTC().toString(Qt::ISODateWithMs);
    Json list = Json::array();
    // Cuts at the same limit the reader applies, so nothing is written that a later read would
    // pass over.
    for (const ExplorerView& v : views.mid(0, kMaxExplorerViews)) {
        Json o = Json::object();
        o["schema"] = "pel-explorer-view";
        o["name"] = v.name;
        o["groupBy"] = v.groupBy;
        o["metric"] = v.metric;
        o["chartType"] = v.chartType;
        o["contentFilter"] = v.contentFilter;
        o["searchQuery"] = v.searchQuery;
        list.push_back(std::move(o));
    }
    doc["views"] = std::move(list);
    // The schema name and version written above must keep matching what `decodeExplorerViews`
    // accepts, or saved views would read back as an empty list.
    return dumpJson(doc, -1);
}

ExplorerViewsStore::ExplorerViewsStore(QString appDataDirectory) : m_directory(std::move(appDataDirectory)) {}

QString ExplorerViewsStore::filePath() const
{
    return QDir(m_directory).filePath(QStringLiteral("explorer_views.json"));
}

QCoro::Task<QList<ExplorerView>> ExplorerViewsStore::load()
{
    // A copy: co_return of an lvalue would move the cache out.
    if (m_cached)
        co_return QList<ExplorerView>(*m_cached);
    std::function<ExplorerViewsRead()> reading = [path = filePath()] { return readExplorerViewsFile(path); };
    // Other calls on the store can run while this one waits, so `m_cached` has to be tested again
    // afterwards; a `save` may have filled it with newer views.
    ExplorerViewsRead read = co_await runInPool(std::move(reading));
    if (!read.failure.isEmpty())
        logLine(kViewsStoreSource, QStringLiteral("unreadable — ") + read.failure);
    // A call that finished first keeps its list.
    if (!m_cached)
        m_cached = std::move(read.views);
    co_return QList<ExplorerView>(*m_cached);
}

QCoro::Task<QList<ExplorerView>> ExplorerViewsStore::writeAll(QList<ExplorerView> views)
{
    // Set before the wait, so a `load` made during the write already gets the new list.
    m_cached = views;
    const QByteArray data = encodeExplorerViews(views, QDateTime::currentDateTimeUtc());
    // The directory, path and data are captured by value; the pool thread never reaches into the
    // store.
    std::function<FsResult()> writing = [dir = m_directory, path = filePath(), data] {
        QDir().mkpath(dir);
        return writeFileAtomically(path, data);
    };
    const FsResult written = co_await runInPool(std::move(writing));
    // A failed write is only logged: the cache and the returned list still hold the new views for
    // this session.
    if (!written.ok())
        logLine(kViewsStoreSource, QStringLiteral("write failed — ") + written.message());
    co_return views;
}

QCoro::Task<QList<ExplorerView>> ExplorerViewsStore::save(ExplorerView view)
{
    QList<ExplorerView> list = co_await load();
    // Names are compared without regard to case, so saving "hd" replaces "HD" in its place in the
    // list.
    const auto same = std::find_if(list.begin(), list.end(), [&view](const ExplorerView& v) {
        return v.name.compare(view.name, Qt::CaseInsensitive) == 0;
    });
    if (same != list.end()) {
        *same = std::move(view);
    } else {
        // The limit stops new names only; replacing a view still works when the list is full. The
        // unchanged list comes back and nothing is written.
        if (list.size() >= kMaxExplorerViews)
            co_return list;
        list << std::move(view);
    }
    QList<ExplorerView> written = co_await writeAll(std::move(list));
    co_return written;
}

QCoro::Task<QList<ExplorerView>> ExplorerViewsStore::rename(QString oldName, QString newName)
{
    const QString cleaned = cleanExplorerViewName(newName);
    QList<ExplorerView> list = co_await load();
    // An unusable new name or an unknown old one returns the list as it stands, without a write.
    if (cleaned.isEmpty())
        co_return list;
    const auto found =
        std::find_if(list.cbegin(), list.cend(), [&oldName](const ExplorerView& v) { return v.name == oldName; });
    if (found == list.cend())
        co_return list;
    // The view is tracked by position because its new name may match its old one apart from case;
    // a test by name alone would drop it when "hd" becomes "HD".
    const qsizetype at = found - list.cbegin();
    QList<ExplorerView> out;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i == at) {
            ExplorerView renamed = list[i];
            renamed.name = cleaned;
            out << renamed;
        } else if (list[i].name.compare(cleaned, Qt::CaseInsensitive) != 0) {
            out << list[i];
        }
    }
    QList<ExplorerView> written = co_await writeAll(std::move(out));
    co_return written;
}

QCoro::Task<QList<ExplorerView>> ExplorerViewsStore::remove(QString name)
{
    QList<ExplorerView> list = co_await load();
    // The name must match exactly, including case, unlike in `save`. The list is written even when
    // nothing was removed.
    list.removeIf([&name](const ExplorerView& v) { return v.name == name; });
    QList<ExplorerView> written = co_await writeAll(std::move(list));
    co_return written;
}

}  // namespace pel::views
