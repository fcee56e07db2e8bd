// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ui/FindEpisodeSection.h"

#include "core/log/Log.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/SettingsPieces.h"
#include "library/identify/ManualSearch.h"
#include "library/metadata/MetadataRecords.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace pel::sortbay {

namespace {

constexpr int kMaxProbedSeasons = 50;

QString languageName(const QString& code)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("eng"), QStringLiteral("English")}, {QStringLiteral("spa"), QStringLiteral("Spanish")},
        {QStringLiteral("fra"), QStringLiteral("French")},  {QStringLiteral("deu"), QStringLiteral("German")},
        {QStringLiteral("ita"), QStringLiteral("Italian")}, {QStringLiteral("por"), QStringLiteral("Portuguese")},
        {QStringLiteral("rus"), QStringLiteral("Russian")}, {QStringLiteral("jpn"), QStringLiteral("Japanese")},
        {QStringLiteral("kor"), QStringLiteral("Korean")},  {QStringLiteral("zho"), QStringLiteral("Chinese")},
        {QStringLiteral("ara"), QStringLiteral("Arabic")},
    };
    return names.value(code, code.toUpper());
}

std::optional<qint64> intField(const Json& record, const char* key)
{
    if (!record.is_object() || !record.contains(key))
        return std::nullopt;
    const Json& v = record[key];
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(v.get<std::string>()).toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

QString textField(const Json& record, const char* key)
{
    return record.is_object() && record.contains(key) && record[key].is_string()
               ? QString::fromStdString(record[key].get<std::string>())
               : QString();
}

std::optional<qint64> numberIn(const QString& text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

}  // namespace

std::optional<QString> searchLanguageNote(const QStringList& tried)
{
    if (tried.size() < 2)
        return std::nullopt;
    return QStringLiteral("No matches in %1, so English was searched too.").arg(languageName(tried.front()));
}

QString episodeRowTitle(const Json& record, int position, qint64 selectedSeason)
{
    Q_UNUSED(selectedSeason);
    const qint64 episode = intField(record, "episode_number").value_or(position + 1);
    QString name = textField(record, "name");
    if (name.isEmpty())
        name = QStringLiteral("Episode %1").arg(episode);
    return QStringLiteral("E%1 - ").arg(episode, 2, 10, QLatin1Char('0')) + name;
}

int seasonCountOf(const std::optional<Json>& series, const std::optional<Json>& extended)
{
    if (series)
        for (const char* key : {"seasonCount", "numberOfSeasons", "number_of_seasons"})
            if (const std::optional<qint64> n = intField(*series, key); n && *n > 0)
                return int(*n);
    int largest = 0;
    if (extended && extended->is_object() && extended->contains("seasons") && (*extended)["seasons"].is_array())
        for (const Json& s : (*extended)["seasons"]) {
            std::optional<qint64> n = intField(s, "number");
            if (!n)
                n = intField(s, "seasonNumber");
            if (n && *n > largest)
                largest = int(*n);
        }
    return largest;
}

FindEpisodeSection::FindEpisodeSection(FindEpisodeLinks links, const db::MediaItem& item,
                                       std::optional<QString> unavailable, std::function<QString()> seasonBox,
                                       std::function<QString()> episodeBox, Apply apply, QWidget* parent)
    : QWidget(parent),
      m_links(std::move(links)),
      m_unavailable(std::move(unavailable)),
      m_seasonBox(std::move(seasonBox)),
      m_episodeBox(std::move(episodeBox)),
      m_apply(std::move(apply))
{
    setObjectName(QStringLiteral("findEpisodeSection"));
    m_showId = item.tvdbId;
    m_showIsTvdb = item.tvdbId.has_value();
    m_season = item.season.value_or(1);
    const std::optional<Json> candidates = item.candidatesJson ? parseJson(*item.candidatesJson) : std::nullopt;
    if (candidates && candidates->is_array() && !candidates->empty())
        m_showTitle = jsonNameOrTitle(candidates->front());
    else if (item.tvdbId)
        m_showTitle = QStringLiteral("Show ID %1").arg(*item.tvdbId);

    const bool available = !m_unavailable;
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    if (m_unavailable) {
        auto* bar = new NoticeBar(NoticeSeverity::Warning, QStringLiteral("Not available yet"), *m_unavailable);
        bar->setClosable(false);
        col->addWidget(bar);
    }
    auto* search = new QHBoxLayout;
    m_showName = new TextBox(QStringLiteral("e.g. Example Show, or a TheTVDB id or link"));
    m_showName->setObjectName(QStringLiteral("findEpisodeShowName"));
    m_showName->setText(m_showTitle.isEmpty() ? QFileInfo(item.fileName).completeBaseName() : m_showTitle);
    m_year = new TextBox(QStringLiteral("Year"));
    m_year->setObjectName(QStringLiteral("findEpisodeYear"));
    m_year->setFixedWidth(64);
    m_searchButton = new KitButton(QStringLiteral("Search"));
    m_searchButton->setObjectName(QStringLiteral("findEpisodeSearch"));
    m_searchButton->setToolTip(m_unavailable.value_or(QStringLiteral("Search")));
    for (QWidget* w :
         {static_cast<QWidget*>(m_showName), static_cast<QWidget*>(m_year), static_cast<QWidget*>(m_searchButton)})
        w->setEnabled(available);
    search->addWidget(m_showName, 1);
    search->addWidget(m_year);
    search->addWidget(m_searchButton);
    col->addLayout(search);
    m_languageNote = new QLabel;
    styleLabel(m_languageNote, 10, TextTone::Secondary);
    col->addWidget(m_languageNote);
    m_resultsHeading = new QLabel(QStringLiteral("Search results — pick a show to load seasons:"));
    m_resultsHeading->setObjectName(QStringLiteral("findEpisodeResultsHeading"));
    styleLabel(m_resultsHeading, 11, TextTone::Secondary);
    col->addWidget(m_resultsHeading);
    m_results = new QListWidget;
    m_results->setObjectName(QStringLiteral("findEpisodeResults"));
    m_results->setMaximumHeight(160);
    m_results->setSpacing(3);
    col->addWidget(m_results);
    m_useShow = new KitButton(QStringLiteral("Use this show"), KitButton::Kind::Accent);
    m_useShow->setObjectName(QStringLiteral("findEpisodeUseShow"));
    col->addWidget(m_useShow, 0, Qt::AlignLeft);
    m_current = new QLabel;
    m_current->setObjectName(QStringLiteral("findEpisodeCurrentShow"));
    m_current->setWordWrap(true);
    col->addWidget(m_current);
    m_noShow = new QLabel(
        QStringLiteral("Search for a show above or pick from 'Detected show versions', then load seasons & episodes."));
    m_noShow->setWordWrap(true);
    styleLabel(m_noShow, 10, TextTone::Warning);
    col->addWidget(m_noShow);
    m_loadSeasons = new KitButton(QStringLiteral("Load seasons && episodes"), KitButton::Kind::Accent);
    m_loadSeasons->setObjectName(QStringLiteral("findEpisodeLoadSeasons"));
    col->addWidget(m_loadSeasons, 0, Qt::AlignLeft);
    m_seasonRow = new QWidget;
    auto* seasonRow = new QHBoxLayout(m_seasonRow);
    seasonRow->setContentsMargins(0, 0, 0, 0);
    seasonRow->addWidget(new QLabel(QStringLiteral("Season")));
    m_seasonChoice = new ComboBox;
    m_seasonChoice->setObjectName(QStringLiteral("findEpisodeSeason"));
    seasonRow->addWidget(m_seasonChoice);
    m_refresh = new KitButton(QStringLiteral("Refresh episodes"));
    m_refresh->setObjectName(QStringLiteral("findEpisodeRefresh"));
    seasonRow->addWidget(m_refresh);
    seasonRow->addStretch(1);
    col->addWidget(m_seasonRow);
    m_filterBox = new TextBox(QStringLiteral("Type part of the episode title"));
    m_filterBox->setObjectName(QStringLiteral("findEpisodeFilter"));
    m_filterBox->setToolTip(QStringLiteral("Filter episodes by title"));
    col->addWidget(m_filterBox);
    m_count = new QLabel;
    styleLabel(m_count, 10, TextTone::Secondary);
    col->addWidget(m_count);
    m_episodes = new QListWidget;
    m_episodes->setObjectName(QStringLiteral("findEpisodeEpisodes"));
    m_episodes->setMaximumHeight(240);
    m_episodes->setSpacing(3);
    col->addWidget(m_episodes);
    m_applyRow = new KitButton(QStringLiteral("Apply"), KitButton::Kind::Accent);
    m_applyRow->setObjectName(QStringLiteral("findEpisodeApply"));
    col->addWidget(m_applyRow, 0, Qt::AlignLeft);
    m_noEpisodes =
        new QLabel(QStringLiteral("No episodes listed for this season. Enter Season and Episode and click Apply."));
    m_noEpisodes->setWordWrap(true);
    styleLabel(m_noEpisodes, 10, TextTone::Secondary);
    col->addWidget(m_noEpisodes);
    m_applyTyped = new KitButton(QStringLiteral("Apply this S/E"), KitButton::Kind::Accent);
    m_applyTyped->setObjectName(QStringLiteral("findEpisodeApplyTyped"));
    col->addWidget(m_applyTyped, 0, Qt::AlignLeft);
    m_applyCurrent = new KitButton(QStringLiteral("Apply current Season/Episode"), KitButton::Kind::Accent);
    m_applyCurrent->setObjectName(QStringLiteral("findEpisodeApplyCurrent"));
    m_applyCurrent->setToolTip(
        m_unavailable.value_or(QStringLiteral("Uses the Season / Episode typed on the Details tab; this file only.")));
    col->addWidget(m_applyCurrent, 0, Qt::AlignLeft);

    connect(m_showName, &QLineEdit::returnPressed, this, &FindEpisodeSection::searchShows);
    connect(m_year, &QLineEdit::returnPressed, this, &FindEpisodeSection::searchShows);
    connect(m_searchButton, &QPushButton::clicked, this, &FindEpisodeSection::searchShows);
    connect(m_useShow, &QPushButton::clicked, this, [this] { useShow(m_results->currentRow()); });
    connect(m_results, &QListWidget::itemActivated, this, [this](QListWidgetItem* it) { useShow(m_results->row(it)); });
    connect(m_loadSeasons, &QPushButton::clicked, this, &FindEpisodeSection::loadSeasons);
    connect(m_seasonChoice, &QComboBox::activated, this, [this](int index) { chooseSeason(index + 1); });
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        if (m_showId)
            QCoro::connect(loadEpisodesTask(*m_showId, m_season), this, [] {});
    });
    connect(m_filterBox, &QLineEdit::textChanged, this, &FindEpisodeSection::setFilter);
    connect(m_applyRow, &QPushButton::clicked, this, [this] { applyEpisodeRow(m_episodes->currentRow()); });
    connect(m_episodes, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* it) { applyEpisodeRow(m_episodes->row(it)); });
    connect(m_applyTyped, &QPushButton::clicked, this, &FindEpisodeSection::applyTypedNumbers);
    connect(m_applyCurrent, &QPushButton::clicked, this, [this] {
        const qint64 season = numberIn(m_seasonBox ? m_seasonBox() : QString()).value_or(1);
        const qint64 episode = numberIn(m_episodeBox ? m_episodeBox() : QString()).value_or(1);
        QCoro::connect(applyTask(currentShowMatch(), season, episode, false), this, [] {});
    });
    refresh();
}

FindEpisodeSection::~FindEpisodeSection()
{
    *m_alive = false;
}

Json FindEpisodeSection::currentShowMatch() const
{
    Json show = Json::object();
    show["id"] = m_showId.value_or(0);
    show["name"] = m_showTitle.toStdString();
    if (m_showIsTvdb)
        show["_tvdbOnly"] = true;
    return show;
}

QList<Json> FindEpisodeSection::shownEpisodes() const
{
    const QString f = m_filter.trimmed().toLower();
    QList<Json> out;
    for (const Json& e : m_episodeRecords)
        if (f.isEmpty() || textField(e, "name").toLower().contains(f))
            out << e;
    return out;
}

void FindEpisodeSection::refresh()
{
    const bool available = !m_unavailable;
    const std::optional<QString> note = m_hasSearched && !m_searching ? searchLanguageNote(m_tried) : std::nullopt;
    m_languageNote->setVisible(note.has_value());
    m_languageNote->setText(note.value_or(QString()));
    const bool showResults = m_hasSearched && !m_searching && !m_resultRecords.isEmpty();
    m_resultsHeading->setVisible(showResults);
    m_results->setVisible(showResults);
    m_useShow->setVisible(showResults);
    m_searchButton->setEnabled(available && !m_searching);
    const bool chosen = m_showId.has_value();
    m_current->setText(chosen ? QStringLiteral("Current show: ") + m_showTitle
                              : QStringLiteral("No show selected — search above or pick from Detected show versions."));
    m_noShow->setVisible(!chosen);
    m_loadSeasons->setVisible(chosen && m_seasonCount < 1 && !m_loading);
    m_loadSeasons->setEnabled(available);
    m_seasonRow->setVisible(chosen && (m_seasonCount >= 1 || m_loading));
    {
        const QSignalBlocker quiet(m_seasonChoice);
        m_seasonChoice->clear();
        const int n = std::max(1, m_seasonCount);
        for (int s = 1; s <= n; ++s)
            m_seasonChoice->addItem(QStringLiteral("Season %1").arg(s));
        m_seasonChoice->setCurrentIndex(int(std::clamp<qint64>(m_season, 1, n)) - 1);
        m_seasonChoice->setEnabled(available);
    }
    m_refresh->setVisible(!m_loading);
    m_refresh->setEnabled(available);
    const QList<Json> shown = shownEpisodes();
    const bool hasEpisodes = chosen && !m_episodeRecords.isEmpty();
    m_filterBox->setVisible(hasEpisodes);
    m_count->setVisible(hasEpisodes);
    m_count->setText(QStringLiteral("Episodes: %1").arg(shown.size()) +
                     (m_filter.trimmed().isEmpty() ? QString() : QStringLiteral(" matching")));
    m_episodes->setVisible(hasEpisodes);
    m_applyRow->setVisible(hasEpisodes);
    m_episodes->clear();
    for (int i = 0; i < shown.size(); ++i) {
        QString title = episodeRowTitle(shown[i], i, m_season);
        const QString year = releaseYearFromDate(textField(shown[i], "air_date"));
        if (!year.isEmpty())
            title += QStringLiteral("\n") + year;
        m_episodes->addItem(title);
    }
    const bool none = chosen && m_episodeRecords.isEmpty() && !m_loading && m_seasonsLoaded;
    m_noEpisodes->setVisible(none);
    m_applyTyped->setVisible(none);
    m_applyTyped->setEnabled(available && !m_applying);
    m_applyCurrent->setVisible(chosen);
    m_applyCurrent->setEnabled(available && !m_applying);
    emit stateChanged();
}

void FindEpisodeSection::searchShows()
{
    if (m_unavailable || !m_links.search)
        return;
    const QString query = m_showName->text().trimmed();
    if (query.isEmpty())
        return;
    const std::optional<qint64> year = numberIn(m_year->text());
    QCoro::connect(searchTask(query, year ? std::optional<int>(int(*year)) : std::nullopt), this, [] {});
}

QCoro::Task<> FindEpisodeSection::searchTask(QString query, std::optional<int> year)
{
    const std::shared_ptr<bool> alive = m_alive;
    m_searching = true;
    m_hasSearched = true;
    m_resultRecords.clear();
    m_tried.clear();
    refresh();
    const auto search = m_links.search;
    QList<Json> found;
    try {
        found = co_await search(query, QStringLiteral("TV"), year);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("findEpisode"), QStringLiteral("search failed: ") + QString::fromUtf8(e.what()));
    }
    if (!*alive)
        co_return;
    m_searching = false;
    m_resultRecords = std::move(found);
    m_tried = m_links.triedLanguages ? m_links.triedLanguages() : QStringList();
    m_results->clear();
    for (const Json& r : std::as_const(m_resultRecords)) {
        const QString year2 = jsonReleaseDate(r);
        m_results->addItem(jsonNameOrTitle(r) + (year2.isEmpty() ? QString() : QStringLiteral("\n") + year2));
    }
    refresh();
}

void FindEpisodeSection::useShow(int row)
{
    if (row < 0 || row >= m_resultRecords.size())
        return;
    useShowRecord(Json(m_resultRecords[row]));
}

void FindEpisodeSection::useShowRecord(const Json& r)
{
    std::optional<qint64> id = intField(r, "id");
    if (!id)
        id = intField(r, "tvdb_id");
    if (!id || *id == 0)
        return;
    m_showId = id;
    m_showTitle = jsonNameOrTitle(r);
    m_showIsTvdb = r.is_object() && r.value("_tvdbOnly", false) == true;
    m_seasonsLoaded = false;
    m_resultRecords.clear();
    m_hasSearched = false;
    m_showName->setText(m_showTitle);
    m_showName->setCursorPosition(int(m_showTitle.size()));
    refresh();
}

void FindEpisodeSection::loadSeasons()
{
    if (!m_showId || m_unavailable)
        return;
    if (const std::optional<qint64> typed = numberIn(m_seasonBox ? m_seasonBox() : QString()); typed && *typed > 0)
        m_season = *typed;
    QCoro::connect(loadSeasonsTask(*m_showId), this, [] {});
}

QCoro::Task<> FindEpisodeSection::loadSeasonsTask(qint64 showId)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (m_seasonsLoaded) {
        co_await loadEpisodesTask(showId, m_season);
        co_return;
    }
    m_loading = true;
    refresh();
    if (!m_showIsTvdb) {
        m_loading = false;
        refresh();
        co_return;
    }
    const auto extended = m_links.seriesExtended;
    const auto episodes = m_links.seasonEpisodes;
    std::optional<Json> record;
    int count = 0;
    try {
        if (extended)
            record = co_await extended(showId);
        if (!*alive)
            co_return;
        count = seasonCountOf(record, record);
        if (count == 0 && episodes)
            for (int s = 1; s <= kMaxProbedSeasons; ++s) {
                const QList<Json> listed = co_await episodes(showId, s);
                if (!*alive)
                    co_return;
                if (listed.isEmpty())
                    break;
                count = s;
            }
    } catch (const std::exception& e) {
        logLine(QStringLiteral("findEpisode"), QStringLiteral("seasons not loaded: ") + QString::fromUtf8(e.what()));
    }
    if (!*alive)
        co_return;
    if (record) {
        const QString name = jsonNameOrTitle(*record);
        if (!name.isEmpty())
            m_showTitle = name;
    }
    m_seasonCount = std::max(1, count);
    m_loading = false;
    m_seasonsLoaded = true;
    co_await loadEpisodesTask(showId, m_season);
}

QCoro::Task<> FindEpisodeSection::loadEpisodesTask(qint64 showId, qint64 season)
{
    const std::shared_ptr<bool> alive = m_alive;
    m_loading = true;
    refresh();
    QList<Json> listed;
    const auto episodes = m_links.seasonEpisodes;
    try {
        if (m_showIsTvdb && episodes)
            listed = co_await episodes(showId, season);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("findEpisode"), QStringLiteral("episodes not loaded: ") + QString::fromUtf8(e.what()));
    }
    if (!*alive)
        co_return;
    m_episodeRecords = std::move(listed);
    m_loading = false;
    refresh();
}

void FindEpisodeSection::chooseSeason(qint64 season)
{
    if (m_unavailable || !m_showId)
        return;
    m_season = season;
    QCoro::connect(loadEpisodesTask(*m_showId, season), this, [] {});
}

void FindEpisodeSection::setFilter(const QString& text)
{
    m_filter = text;
    refresh();
}

void FindEpisodeSection::applyEpisodeRow(int row)
{
    const QList<Json> shown = shownEpisodes();
    if (row < 0 || row >= shown.size() || m_unavailable)
        return;
    const qint64 season = intField(shown[row], "season_number").value_or(m_season);
    const qint64 episode = intField(shown[row], "episode_number").value_or(row + 1);
    QCoro::connect(applyTask(currentShowMatch(), season, episode, true), this, [] {});
}

void FindEpisodeSection::applyTypedNumbers()
{
    if (m_unavailable)
        return;
    const qint64 season = numberIn(m_seasonBox ? m_seasonBox() : QString()).value_or(m_season);
    const qint64 episode = numberIn(m_episodeBox ? m_episodeBox() : QString()).value_or(1);
    QCoro::connect(applyTask(currentShowMatch(), season, episode, false), this, [] {});
}

QCoro::Task<> FindEpisodeSection::applyTask(Json show, qint64 season, qint64 episode, bool askRelated)
{
    if (!m_apply)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_applying = true;
    refresh();
    const Apply apply = m_apply;
    co_await apply(show, season, episode, askRelated);
    if (!*alive)
        co_return;
    m_applying = false;
    refresh();
}

}  // namespace pel::sortbay
