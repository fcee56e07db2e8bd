// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/review/ui/FixMatchDialog.h"

#include "core/log/Log.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "library/identify/ManualSearch.h"
#include "library/identify/MatchStatusRule.h"
#include "library/metadata/MetadataRecords.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QSet>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace pel::views {

namespace {

constexpr int kOutcomeNoticeMs = 30000;

QString withoutExtension(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.completeBaseName().isEmpty() ? fileName : info.completeBaseName();
}

QString plural(qint64 n, const QString& noun)
{
    return QString::number(n) + QStringLiteral(" ") + noun + (n == 1 ? QString() : QStringLiteral("s"));
}

std::optional<qint64> nonZero(std::optional<qint64> id)
{
    return id && *id != 0 ? id : std::nullopt;
}

QString statusTextOf(const QString& status, std::optional<qint64> confidence, const std::optional<QString>& source)
{
    return matchStatusText(status, confidence, isUserMatchSource(source));
}

QString resultRowText(const Json& record)
{
    const QString title = jsonNameOrTitle(record).trimmed();
    const QString year = jsonReleaseDate(record);
    QString text = year.isEmpty() ? title : title + QStringLiteral(" (") + year + u')';
    const QString overview = MetadataSearchResult{record}.overview();
    text += u'\n' + (overview.isEmpty() ? QStringLiteral("TheTVDB") : overview.left(160));
    return text;
}

QString fixMatchTitle(const FixMatchSubject& subject)
{
    const QString name = fixMatchDisplayName(subject);
    if (subject.walkIndex && subject.walkCount)
        return QStringLiteral("Fix match — %1 of %2 · %3").arg(*subject.walkIndex).arg(*subject.walkCount).arg(name);
    return QStringLiteral("Fix match — ") + name;
}

}  // namespace

QString fixMatchDisplayName(const FixMatchSubject& s)
{
    switch (s.kind) {
        case FixMatchKind::show: return s.showName.value_or(QString());
        case FixMatchKind::episode: return s.episode ? s.episode->showName.value_or(QString()) : QString();
        case FixMatchKind::movie: {
            if (!s.film)
                return {};
            const QString title = s.film->title.value_or(QString()).trimmed();
            return title.isEmpty() ? withoutExtension(s.film->fileName) : title;
        }
        case FixMatchKind::homeVideo: return {};
    }
    return {};
}

QString matchIdsText(std::optional<qint64> tvdbId, std::optional<qint64> tmdbId)
{
    QStringList parts;
    if (nonZero(tvdbId))
        parts << QStringLiteral("TVDB ") + QString::number(*tvdbId);
    if (nonZero(tmdbId))
        parts << QStringLiteral("TMDB ") + QString::number(*tmdbId);
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(" · "));
}

QString folderTail(const QString& filePath)
{
    const QString folder = QFileInfo(filePath).path();
    QStringList parts = folder.split(u'/', Qt::SkipEmptyParts);
    const bool rooted = folder.startsWith(u'/');
    if (parts.size() + (rooted ? 1 : 0) < 3)
        return folder;
    return parts.mid(parts.size() - 2).join(u'/');
}

QList<std::pair<QString, db::LibraryEpisode>> libraryShowsByName(const QList<db::LibraryEpisode>& rows)
{
    QList<std::pair<QString, db::LibraryEpisode>> out;
    QHash<QString, qsizetype> at;
    for (const db::LibraryEpisode& r : rows) {
        const QString name = r.showName.value_or(QString()).trimmed();
        if (name.isEmpty())
            continue;
        const auto found = at.constFind(name);
        if (found == at.constEnd()) {
            at.insert(name, out.size());
            out.append({name, r});
        } else if (!nonZero(out[*found].second.seriesTvdbId) && nonZero(r.seriesTvdbId)) {
            out[*found].second = r;
        }
    }
    return out;
}

FixMatchDialog::FixMatchDialog(FixMatchDialogLinks links, FixMatchSubject subject, QWidget* parent)
    : ContentDialog(fixMatchTitle(subject), parent), m_links(std::move(links)), m_subject(std::move(subject))
{
    setObjectName(QStringLiteral("FixMatchDialog"));
    const bool walkStep = m_subject.walkIndex && m_subject.walkCount;
    m_shows = libraryShowsByName(m_links.libraryEpisodes ? m_links.libraryEpisodes() : m_subject.episodes);

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(buildPanel(), 2);
    row->addWidget(m_subject.kind == FixMatchKind::episode ? buildEpisodePane() : buildSearchPane(), 3);
    col->addLayout(row, 1);
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("fixMatchError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    styleLabel(m_error, 11, TextTone::Error);
    col->addWidget(m_error);
    auto* foot = new QHBoxLayout;
    m_confirm = new KitButton(QStringLiteral("This match is right"));
    m_confirm->setObjectName(QStringLiteral("fixMatchConfirm"));
    m_confirm->setToolTip(QStringLiteral("Keep the current match and stop flagging this item."));
    foot->addWidget(m_confirm);
    foot->addStretch(1);
    if (walkStep) {
        m_skip = new KitButton(QStringLiteral("Skip"));
        m_skip->setObjectName(QStringLiteral("fixMatchSkip"));
        m_skip->setToolTip(*m_subject.walkIndex == *m_subject.walkCount
                               ? QStringLiteral("Leave this one as it is and finish.")
                               : QStringLiteral("Leave this one as it is and go to the next."));
        foot->addWidget(m_skip);
        connect(m_skip, &QPushButton::clicked, this, [this] {
            FixMatchOutcome skipped;
            skipped.skipped = true;
            finish(skipped);
        });
    }
    col->addLayout(foot);
    setContent(body);
    setCloseButtonText(walkStep ? QStringLiteral("Stop") : QStringLiteral("Cancel"));
    if (walkStep)
        closeButton()->setToolTip(QStringLiteral("End here. What you have already fixed stays fixed."));
    setMinimumWidth(640);
    if (parent && parent->window()) {
        const QSize window = parent->window()->size();
        setMaximumWidth(std::max(640, std::min(int(window.width() * 0.8), 900)));
        setMaximumHeight(std::max(420, int(window.height() * 0.9)));
    }
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        const std::function<QCoro::Task<std::optional<FixMatchOutcome>>()> action = [this] {
            return applyMatchConfirmation();
        };
        QCoro::connect(runAction(action), this, [] {});
    });
    if (m_links.searchMessage)
        connect(m_links.searchMessage, &ManualSearchMessage::changed, this, &FixMatchDialog::refresh);
    refresh();
    if (m_subject.kind != FixMatchKind::episode && online() && !m_query->text().trimmed().isEmpty())
        QMetaObject::invokeMethod(this, &FixMatchDialog::runSearch, Qt::QueuedConnection);
}

FixMatchDialog::~FixMatchDialog()
{
    *m_alive = false;
}

bool FixMatchDialog::online() const
{
    return !m_links.onlineMode || m_links.onlineMode();
}

bool FixMatchDialog::searchesFilms() const
{
    return m_subject.kind == FixMatchKind::movie;
}

QWidget* FixMatchDialog::buildPanel()
{
    const FixMatchSubject& s = m_subject;
    auto add = [this](const QString& label, const QString& value) { m_panelRows.append({label, value}); };
    switch (s.kind) {
        case FixMatchKind::show: {
            add(QStringLiteral("Name"), fixMatchDisplayName(s));
            QSet<qint64> seasons;
            for (const db::LibraryEpisode& r : s.episodes)
                if (r.season)
                    seasons.insert(*r.season);
            add(QStringLiteral("Episodes"), QString::number(s.episodes.size()) + QStringLiteral(" in ") +
                                                plural(seasons.size(), QStringLiteral("season")));
            if (!s.episodes.isEmpty())
                add(QStringLiteral("Folder"), folderTail(s.episodes.front().filePath));
            std::optional<qint64> tvdb, tmdb;
            for (const db::LibraryEpisode& r : s.episodes) {
                if (!tvdb && nonZero(r.seriesTvdbId))
                    tvdb = r.seriesTvdbId;
                if (!tmdb && nonZero(r.seriesTmdbId))
                    tmdb = r.seriesTmdbId;
            }
            add(QStringLiteral("Match id"), matchIdsText(tvdb, tmdb));
            add(QStringLiteral("Status"), showMatchStatusText(s.episodes));
            break;
        }
        case FixMatchKind::movie:
            if (s.film) {
                const db::LibraryMovie& f = *s.film;
                add(QStringLiteral("Title"), fixMatchDisplayName(s));
                const QString year = f.year.value_or(QString()).trimmed();
                add(QStringLiteral("Year"), year.isEmpty() ? QStringLiteral("unknown") : year);
                add(QStringLiteral("File"), f.fileName);
                add(QStringLiteral("Folder"), folderTail(f.filePath));
                add(QStringLiteral("Match id"), matchIdsText(f.tvdbId, f.tmdbId));
                add(QStringLiteral("Status"), statusTextOf(f.matchStatus, f.matchConfidence, f.matchSource));
            }
            break;
        case FixMatchKind::episode:
            if (s.episode) {
                const db::LibraryEpisode& e = *s.episode;
                const QString show = e.showName.value_or(QString());
                add(QStringLiteral("Show"), show.isEmpty() ? QStringLiteral("unknown") : show);
                QString code = episodeCodeText(e.season.value_or(0), e.episode.value_or(0));
                if (e.episodeTitle && !e.episodeTitle->isEmpty())
                    code += QStringLiteral(" — ") + *e.episodeTitle;
                add(QStringLiteral("Episode"), code);
                add(QStringLiteral("File"), e.fileName);
                add(QStringLiteral("Folder"), folderTail(e.filePath));
                add(QStringLiteral("Show id"), matchIdsText(e.seriesTvdbId, e.seriesTmdbId));
                add(QStringLiteral("Status"), statusTextOf(e.matchStatus, e.matchConfidence, e.matchSource));
            }
            break;
        case FixMatchKind::homeVideo: break;
    }
    auto* card = new SettingsSection(QStringLiteral("What PEL has"));
    card->setObjectName(QStringLiteral("fixMatchPanel"));
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    grid->setColumnMinimumWidth(0, 64);
    grid->setColumnStretch(1, 1);
    for (int i = 0; i < m_panelRows.size(); ++i) {
        auto* label = new QLabel(m_panelRows[i].first);
        styleLabel(label, 10, TextTone::Muted);
        auto* value = new ElidedTextLabel(m_panelRows[i].second, 4);
        value->setToolTip(m_panelRows[i].second);
        grid->addWidget(label, i, 0, Qt::AlignTop);
        grid->addWidget(value, i, 1);
    }
    grid->setRowStretch(int(m_panelRows.size()), 1);
    card->body()->addLayout(grid);
    return card;
}

QWidget* FixMatchDialog::buildSearchPane()
{
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("fixMatchSearchPane"));
    auto* col = new QVBoxLayout(pane);
    col->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    m_query = new TextBox(searchesFilms() ? QStringLiteral("Movie title, or a TheTVDB id or link")
                                          : QStringLiteral("Show name, or a TheTVDB id or link"));
    m_query->setObjectName(QStringLiteral("fixMatchQuery"));
    const QString initial = m_subject.initialQuery.value_or(QString()).trimmed();
    m_query->setText(initial.isEmpty() ? fixMatchDisplayName(m_subject) : initial);
    m_year = new TextBox(QStringLiteral("Year"));
    m_year->setObjectName(QStringLiteral("fixMatchYear"));
    m_year->setFixedWidth(72);
    if (m_subject.kind == FixMatchKind::movie && m_subject.film)
        m_year->setText(m_subject.film->year.value_or(QString()));
    m_searchButton = new KitButton(QStringLiteral("Search"));
    m_searchButton->setObjectName(QStringLiteral("fixMatchSearch"));
    row->addWidget(m_query, 1);
    row->addWidget(m_year);
    row->addWidget(m_searchButton);
    col->addLayout(row);
    m_resultPages = new QStackedWidget;
    auto* messagePage = new QWidget;
    auto* messageCol = new QVBoxLayout(messagePage);
    m_resultsMessage = new QLabel;
    m_resultsMessage->setObjectName(QStringLiteral("fixMatchResultsMessage"));
    m_resultsMessage->setWordWrap(true);
    m_resultsMessage->setAlignment(Qt::AlignCenter);
    m_resultsMessage->setTextFormat(Qt::PlainText);
    styleLabel(m_resultsMessage, 11, TextTone::Muted);
    messageCol->addStretch(1);
    messageCol->addWidget(m_resultsMessage);
    messageCol->addStretch(1);
    auto* ringPage = new QWidget;
    auto* ringCol = new QVBoxLayout(ringPage);
    m_searchRing = new ProgressRing(28, 3.0);
    m_searchRing->setValue(std::nullopt);
    ringCol->addStretch(1);
    ringCol->addWidget(m_searchRing, 0, Qt::AlignCenter);
    ringCol->addStretch(1);
    m_results = new QListWidget;
    m_results->setObjectName(QStringLiteral("fixMatchResults"));
    m_results->setWordWrap(true);
    m_results->setSpacing(2);
    m_results->setTextElideMode(Qt::ElideRight);
    m_resultPages->addWidget(messagePage);
    m_resultPages->addWidget(ringPage);
    m_resultPages->addWidget(m_results);
    m_resultPages->setMinimumHeight(220);
    col->addWidget(m_resultPages, 1);
    auto* foot = new QHBoxLayout;
    m_use = new KitButton(QStringLiteral("Use this match"), KitButton::Kind::Accent);
    m_use->setObjectName(QStringLiteral("fixMatchUse"));
    m_useHint = new QLabel(QStringLiteral("Pick a result first"));
    styleLabel(m_useHint, 10, TextTone::Muted);
    foot->addWidget(m_use);
    foot->addWidget(m_useHint);
    foot->addStretch(1);
    col->addLayout(foot);

    connect(m_query, &QLineEdit::returnPressed, this, &FixMatchDialog::runSearch);
    connect(m_year, &QLineEdit::returnPressed, this, &FixMatchDialog::runSearch);
    connect(m_searchButton, &QPushButton::clicked, this, &FixMatchDialog::runSearch);
    connect(m_results, &QListWidget::currentRowChanged, this, [this](int r) {
        if (!m_busy && r >= 0)
            selectResult(r);
    });
    connect(m_use, &QPushButton::clicked, this, [this] {
        const std::function<QCoro::Task<std::optional<FixMatchOutcome>>()> action = [this] {
            return applySearchResultMatch();
        };
        QCoro::connect(runAction(action), this, [] {});
    });
    return pane;
}

QWidget* FixMatchDialog::buildEpisodePane()
{
    const db::LibraryEpisode row = m_subject.episode.value_or(db::LibraryEpisode());
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("fixMatchEpisodePane"));
    auto* col = new QVBoxLayout(pane);
    col->setContentsMargins(0, 0, 0, 0);
    auto* showLabel = new QLabel(QStringLiteral("Show"));
    styleLabel(showLabel, 10);
    col->addWidget(showLabel);
    m_showChoice = new ComboBox;
    m_showChoice->setObjectName(QStringLiteral("fixMatchShow"));
    m_showChoice->setPlaceholderText(QStringLiteral("Pick a show"));
    QStringList names;
    for (const auto& [name, representative] : std::as_const(m_shows))
        names << name;
    std::sort(names.begin(), names.end());
    const QString own = row.showName.value_or(QString());
    if (!own.isEmpty() && !names.contains(own))
        names.prepend(own);
    m_showChoice->addItems(names);
    m_showChoice->setCurrentIndex(own.isEmpty() ? -1 : int(names.indexOf(own)));
    col->addWidget(m_showChoice);
    auto* numbers = new QHBoxLayout;
    const auto numberBox = [numbers](const QString& heading, std::optional<qint64> value, const char* id) {
        auto* box = new QVBoxLayout;
        auto* label = new QLabel(heading);
        styleLabel(label, 10);
        auto* spin = new QSpinBox;
        spin->setObjectName(QString::fromLatin1(id));
        // -1 reads as "not set": the box shows nothing then.
        spin->setRange(-1, 99999);
        spin->setSpecialValueText(QStringLiteral(" "));
        spin->setValue(value ? int(*value) : -1);
        box->addWidget(label);
        box->addWidget(spin);
        numbers->addLayout(box);
        return spin;
    };
    m_season = numberBox(QStringLiteral("Season"), row.season, "fixMatchSeason");
    m_episode = numberBox(QStringLiteral("Episode"), row.episode, "fixMatchEpisode");
    numbers->addStretch(1);
    col->addLayout(numbers);
    auto* note = new QLabel(
        QStringLiteral("Only the library record changes. If the file name should follow, send it to the Sortbay "
                       "afterwards."));
    note->setWordWrap(true);
    styleLabel(note, 10, TextTone::Muted);
    col->addWidget(note);
    col->addStretch(1);
    auto* foot = new QHBoxLayout;
    m_use = new KitButton(QStringLiteral("Use this match"), KitButton::Kind::Accent);
    m_use->setObjectName(QStringLiteral("fixMatchUse"));
    m_useHint = new QLabel(QStringLiteral("Enter a season and episode number"));
    styleLabel(m_useHint, 10, TextTone::Muted);
    foot->addWidget(m_use);
    foot->addWidget(m_useHint);
    foot->addStretch(1);
    col->addLayout(foot);
    connect(m_season, &QSpinBox::valueChanged, this, &FixMatchDialog::refresh);
    connect(m_episode, &QSpinBox::valueChanged, this, &FixMatchDialog::refresh);
    connect(m_use, &QPushButton::clicked, this, [this] {
        const std::function<QCoro::Task<std::optional<FixMatchOutcome>>()> action = [this] {
            return applyEpisodeChoice();
        };
        QCoro::connect(runAction(action), this, [] {});
    });
    return pane;
}

void FixMatchDialog::refresh()
{
    const bool on = online();
    if (m_query) {
        m_query->setEnabled(on && !m_busy);
        m_year->setEnabled(on && !m_busy);
        m_searchButton->setEnabled(on && !m_searching && !m_busy);
        m_searchButton->setToolTip(on ? QStringLiteral("Search the metadata providers")
                                      : QStringLiteral("Lookups need online mode (Settings → General)"));
        const std::optional<QString> notice = m_links.searchMessage ? m_links.searchMessage->text() : std::nullopt;
        QString message;
        if (!on)
            message = QStringLiteral("Lookups need online mode (Settings → General).");
        else if (!m_searching && m_resultRecords.isEmpty() && notice && !notice->isEmpty())
            message = *notice;
        else if (!m_searching && m_resultRecords.isEmpty())
            message =
                m_searched
                    ? QStringLiteral("No results. Try fewer words, a different spelling, or leave the year blank.")
                    : QStringLiteral("Search to see candidates.");
        m_resultsMessage->setText(message);
        if (!on || (!m_searching && m_resultRecords.isEmpty()))
            m_resultPages->setCurrentIndex(0);
        else
            m_resultPages->setCurrentIndex(m_searching ? 1 : 2);
        m_results->setEnabled(!m_busy);
        const bool chosen = m_selected && *m_selected < m_resultRecords.size();
        m_use->setEnabled(chosen && !m_busy);
        m_useHint->setVisible(!chosen);
    } else if (m_season) {
        const bool numbers = m_season->value() >= 0 && m_episode->value() >= 0;
        m_use->setEnabled(numbers && !m_busy);
        m_useHint->setVisible(!numbers && !m_busy);
        m_showChoice->setEnabled(!m_busy);
        m_season->setEnabled(!m_busy);
        m_episode->setEnabled(!m_busy);
    }
    m_use->setText(m_busy ? QStringLiteral("Applying…") : QStringLiteral("Use this match"));
    m_confirm->setEnabled(!m_busy);
    if (m_skip)
        m_skip->setEnabled(!m_busy);
    closeButton()->setEnabled(!m_busy);
    m_error->setVisible(!m_error->text().isEmpty());
    emit stateChanged();
}

void FixMatchDialog::runSearch()
{
    if (!m_query || m_busy)
        return;
    const QString query = m_query->text().trimmed();
    if (query.isEmpty() || !online() || !m_links.search)
        return;
    bool ok = false;
    const int year = m_year->text().trimmed().toInt(&ok);
    QCoro::connect(searchTask(query, searchesFilms() ? QStringLiteral("Movie") : QStringLiteral("TV"),
                              ok ? std::optional<int>(year) : std::nullopt),
                   this, [] {});
}

QCoro::Task<> FixMatchDialog::searchTask(QString query, QString kind, std::optional<int> year)
{
    const std::shared_ptr<bool> alive = m_alive;
    m_searching = true;
    m_searched = true;
    m_resultRecords.clear();
    m_selected.reset();
    m_error->clear();
    m_results->clear();
    refresh();
    const auto search = m_links.search;
    JsonList found;
    try {
        found = co_await search(query, kind, year);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("fixMatch"), QStringLiteral("search failed: ") + QString::fromUtf8(e.what()));
    }
    if (!*alive)
        co_return;
    m_searching = false;
    m_resultRecords = std::move(found);
    {
        const QSignalBlocker quiet(m_results);
        m_results->clear();
        for (const Json& record : std::as_const(m_resultRecords))
            m_results->addItem(resultRowText(record));
    }
    if (m_resultRecords.size() == 1)
        selectResult(0);
    refresh();
}

void FixMatchDialog::selectResult(int index)
{
    if (m_busy || index < 0 || index >= m_resultRecords.size())
        return;
    m_selected = index;
    if (m_results->currentRow() != index) {
        const QSignalBlocker quiet(m_results);
        m_results->setCurrentRow(index);
    }
    refresh();
}

QCoro::Task<> FixMatchDialog::runAction(std::function<QCoro::Task<std::optional<FixMatchOutcome>>()> action)
{
    if (m_busy)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_busy = true;
    m_error->clear();
    refresh();
    std::optional<FixMatchOutcome> outcome;
    QString failure;
    try {
        outcome = co_await action();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        if (failure.isEmpty())
            failure = QStringLiteral("unknown error");
    }
    if (!*alive)
        co_return;
    m_busy = false;
    if (!failure.isEmpty()) {
        m_error->setText(QStringLiteral("Could not apply the change: ") + failure);
        refresh();
        co_return;
    }
    if (!outcome) {
        refresh();
        co_return;
    }
    finish(*outcome);
}

QCoro::Task<std::optional<FixMatchOutcome>> FixMatchDialog::applySearchResultMatch()
{
    if (!m_selected || *m_selected >= m_resultRecords.size())
        co_return std::nullopt;
    const std::optional<FixMatchChoice> choice = fixMatchChoiceOf(m_resultRecords[*m_selected]);
    if (!choice)
        throw std::runtime_error("That result has no provider id to match against.");
    const FixMatchServices services = m_links.services;
    FixMatchOutcome out;
    out.reidentifyLibrary = true;
    if (m_subject.kind == FixMatchKind::movie) {
        if (!m_subject.film)
            co_return std::nullopt;
        const qint64 id = m_subject.film->id;
        const QString path = m_subject.film->filePath;
        co_await fixMatchMovie(services, id, *choice);
        out.message = filmFixedMessage(choice->name);
        out.pathsToQueue = {path};
        co_return out;
    }
    const QString oldName = m_subject.showName.value_or(QString());
    const QStringList names = itemEpisodeShowNames(m_subject.episodes);
    QStringList paths;
    for (const db::LibraryEpisode& r : std::as_const(m_subject.episodes))
        paths << r.filePath;
    const int changed = co_await fixMatchShow(services, oldName, names, *choice);
    out.message = showFixedMessage(choice->name, changed);
    out.pathsToQueue = paths;
    co_return out;
}

QCoro::Task<std::optional<FixMatchOutcome>> FixMatchDialog::applyEpisodeChoice()
{
    if (!m_subject.episode || m_season->value() < 0 || m_episode->value() < 0)
        co_return std::nullopt;
    const db::LibraryEpisode row = *m_subject.episode;
    const qint64 season = m_season->value();
    const qint64 episode = m_episode->value();
    const QString typed = m_showChoice->currentText().trimmed();
    const bool showChanged = !typed.isEmpty() && typed != row.showName.value_or(QString());
    std::optional<QString> newShow;
    std::optional<qint64> tvdb, tmdb;
    if (showChanged) {
        newShow = typed;
        for (const auto& [name, representative] : std::as_const(m_shows))
            if (name == typed) {
                tvdb = representative.seriesTvdbId;
                tmdb = representative.seriesTmdbId;
            }
    }
    const FixMatchServices services = m_links.services;
    co_await fixMatchEpisode(services, row.id, season, episode, newShow, tvdb, tmdb);
    FixMatchOutcome out;
    out.message = episodeFixedMessage(season, episode, newShow);
    out.pathsToQueue = {row.filePath};
    co_return out;
}

QCoro::Task<std::optional<FixMatchOutcome>> FixMatchDialog::applyMatchConfirmation()
{
    std::optional<qint64> episodeId, movieId;
    std::optional<QString> showName;
    QStringList names;
    if (m_subject.kind == FixMatchKind::episode && m_subject.episode)
        episodeId = m_subject.episode->id;
    if (m_subject.kind == FixMatchKind::movie && m_subject.film)
        movieId = m_subject.film->id;
    if (m_subject.kind == FixMatchKind::show) {
        showName = m_subject.showName;
        names = itemEpisodeShowNames(m_subject.episodes);
    }
    const FixMatchServices services = m_links.services;
    co_await confirmMatch(services, episodeId, movieId, showName, names);
    FixMatchOutcome out;
    out.message = QStringLiteral("Marked as correct.");
    out.markedCorrect = true;
    co_return out;
}

void FixMatchDialog::finish(FixMatchOutcome outcome)
{
    m_outcome = std::move(outcome);
    close();
}

QCoro::Task<std::optional<FixMatchOutcome>> openFixMatchDialog(FixMatchDialogLinks links, QWidget* context,
                                                               FixMatchSubject subject)
{
    if (!context)
        co_return std::nullopt;
    QPointer<QWidget> guard(context);
    if (subject.kind == FixMatchKind::episode && !links.libraryEpisodes && links.services.database) {
        const QList<db::LibraryEpisode> shows = co_await libraryShowRows(*links.services.database);
        if (!guard)
            co_return std::nullopt;
        links.libraryEpisodes = [shows] { return shows; };
    }
    ScopedDialog<FixMatchDialog> dialog(new FixMatchDialog(std::move(links), std::move(subject), context->window()));
    co_await askAwaited(dialog.get());
    if (!dialog.get())
        co_return std::nullopt;
    const std::optional<FixMatchOutcome> outcome = dialog->outcome();
    co_return outcome;
}

QList<FixMatchSubject> fixMatchSubjectsForShows(const QStringList& keys, const QList<db::LibraryEpisode>& rows)
{
    QList<FixMatchSubject> out;
    if (rows.isEmpty())
        return out;
    if (rows.size() == 1) {
        FixMatchSubject s;
        s.kind = FixMatchKind::episode;
        s.episode = rows.front();
        out << s;
        return out;
    }
    QStringList order;
    QHash<QString, QList<db::LibraryEpisode>> byName;
    for (const db::LibraryEpisode& r : rows) {
        const QString name = r.showName.value_or(QString()).trimmed();
        if (!byName.contains(name))
            order << name;
        byName[name] << r;
    }
    const auto showOf = [](QString name, QList<db::LibraryEpisode> episodes) {
        FixMatchSubject s;
        s.kind = FixMatchKind::show;
        if (!name.isEmpty())
            s.showName = name;
        s.episodes = std::move(episodes);
        return s;
    };
    if (keys.size() <= 1) {
        // One show: the name most rows carry, the first of those on a tie.
        QString best = order.front();
        for (const QString& name : std::as_const(order))
            if (byName.value(name).size() > byName.value(best).size())
                best = name;
        out << showOf(best, rows);
        return out;
    }
    for (const QString& name : std::as_const(order))
        out << showOf(name, byName.value(name));
    return out;
}

void showFixMatchOutcomeNotice(QWidget* screen, const FixMatchOutcome& outcome, const FixMatchNoticeLinks& links)
{
    if (!screen || outcome.skipped)
        return;
    QWidget* action = nullptr;
    if (!outcome.pathsToQueue.isEmpty() && links.sendToSortbay) {
        auto* send = new KitButton(QStringLiteral("Send to Sortbay"));
        send->setObjectName(QStringLiteral("fixMatchSendToSortbay"));
        send->setToolTip(QStringLiteral("Queue these files in the Sortbay so their names follow the corrected match."));
        const QStringList paths = outcome.pathsToQueue;
        const auto sendTo = links.sendToSortbay;
        QPointer<QWidget> page(screen);
        QObject::connect(send, &QPushButton::clicked, send, [send, paths, sendTo, page] {
            send->setEnabled(false);
            if (page)
                sendTo(page.data(), paths);
        });
        action = send;
    }
    auto* bar = new NoticeBar(outcome.warning ? NoticeSeverity::Warning : NoticeSeverity::Success, outcome.message,
                              QString(), action);
    bar->setObjectName(QStringLiteral("fixMatchOutcome"));
    ScreenNotices(screen).show(bar, kOutcomeNoticeMs);
    const bool on = !links.onlineMode || links.onlineMode();
    if (outcome.reidentifyLibrary && on && links.reidentifyLibrary)
        links.reidentifyLibrary();
}

QCoro::Task<int> walkFixMatchItems(FixMatchDialogLinks links, FixMatchNoticeLinks notices, QWidget* context,
                                   QList<FixMatchSubject> subjects)
{
    const std::function<std::optional<FixMatchSubject>(int)> asGiven;
    const FixMatchWalkResult result =
        co_await walkFixMatchSubjects(std::move(links), std::move(notices), context, std::move(subjects), asGiven);
    co_return result.fixed;
}

QCoro::Task<FixMatchWalkResult> walkFixMatchSubjects(FixMatchDialogLinks links, FixMatchNoticeLinks notices,
                                                     QWidget* context, QList<FixMatchSubject> subjects,
                                                     std::function<std::optional<FixMatchSubject>(int index)> refresh)
{
    QPointer<QWidget> screen(context);
    FixMatchWalkResult result;
    const int count = int(subjects.size());
    int i = 0;
    for (; i < count; ++i) {
        if (!screen)
            break;
        std::optional<FixMatchSubject> subject = refresh ? refresh(i) : std::optional<FixMatchSubject>(subjects[i]);
        if (!subject)
            continue;
        if (count >= 2) {
            subject->walkIndex = i + 1;
            subject->walkCount = count;
        }
        const std::optional<FixMatchOutcome> outcome = co_await openFixMatchDialog(links, screen.data(), *subject);
        if (!outcome || !screen)
            break;
        if (outcome->skipped) {
            result.left << i;
            continue;
        }
        ++result.fixed;
        showFixMatchOutcomeNotice(screen.data(), *outcome, notices);
    }
    for (; i < count; ++i)
        result.left << i;
    co_return result;
}

}  // namespace pel::views
