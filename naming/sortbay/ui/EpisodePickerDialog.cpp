// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ui/EpisodePickerDialog.h"

#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QSpinBox>
#include <QVBoxLayout>

namespace pel::sortbay {

namespace {

qint64 intOf(const Json& entry, const char* key)
{
    const auto it = entry.find(key);
    return it != entry.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

QString textOf(const Json& entry, const char* key)
{
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool hasNumber(const Json& entry)
{
    const auto it = entry.find("episode_number");
    return it != entry.end() && it->is_number_integer();
}

QString episodeRowText(const Json& entry, std::optional<qint64> currentGuess)
{
    const bool numbered = hasNumber(entry);
    QString text = numbered ? QStringLiteral("E%1").arg(intOf(entry, "episode_number"), 2, 10, QLatin1Char('0'))
                            : QStringLiteral("—");
    const QString name = textOf(entry, "name");
    text += QStringLiteral("  ") + (name.isEmpty() ? QStringLiteral("(untitled)") : name);
    if (numbered && currentGuess && intOf(entry, "episode_number") == *currentGuess)
        text += QStringLiteral("   · current guess");
    const QString aired = textOf(entry, "air_date");
    if (!aired.isEmpty())
        text += QStringLiteral("\n") + aired;
    const QString overview = textOf(entry, "overview");
    if (!overview.isEmpty())
        text += QStringLiteral("\n") + (overview.size() > 220 ? overview.left(220) + QStringLiteral("…") : overview);
    return text;
}

}  // namespace

EpisodePickerDialog::EpisodePickerDialog(const db::MediaItem& item, ManualSearch& search, QWidget* parent)
    : ContentDialog(QStringLiteral("Pick an episode"), parent),
      m_search(search),
      m_state(item.tvdbId),
      m_currentGuess(item.episode)
{
    setObjectName(QStringLiteral("EpisodePickerDialog"));
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    QLabel* file = new QLabel(item.fileName);
    file->setTextFormat(Qt::PlainText);
    file->setWordWrap(true);
    styleLabel(file, 9.5, TextTone::Secondary);
    col->addWidget(file);
    auto* row = new QHBoxLayout;
    QLabel* seasonLabel = new QLabel(QStringLiteral("Season"));
    styleLabel(seasonLabel, 10);
    row->addWidget(seasonLabel);
    m_season = new QSpinBox;
    m_season->setRange(0, 99);
    m_season->setValue(int(item.season.value_or(1)));
    m_season->setKeyboardTracking(false);
    row->addWidget(m_season);
    m_ring = new ProgressRing(16, 2.0);
    m_ring->setValue(std::nullopt);
    row->addWidget(m_ring);
    auto* reload = new KitButton(QStringLiteral("Reload"));
    reload->setObjectName(QStringLiteral("episodePickerReload"));
    row->addWidget(reload);
    connect(reload, &QPushButton::clicked, this, [this] {
        m_keep = m_picked ? std::optional<qint64>(m_picked->episode) : std::nullopt;
        load();
    });
    m_status = new QLabel(QStringLiteral("Loading episodes…"));
    styleLabel(m_status, 9.5, TextTone::Muted);
    row->addWidget(m_status);
    row->addStretch(1);
    col->addLayout(row);
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("episodePickerError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    styleLabel(m_error, 9.5, TextTone::Error);
    col->addWidget(m_error);
    m_list = new QListWidget;
    m_list->setMinimumHeight(220);
    m_list->setUniformItemSizes(false);
    m_list->setWordWrap(true);
    m_list->setSpacing(2);
    col->addWidget(m_list, 1);
    auto* credit = new QLabel(QStringLiteral("Metadata provided by <a href=\"https://thetvdb.com\">TheTVDB</a>."));
    credit->setObjectName(QStringLiteral("episodePickerCredit"));
    credit->setTextFormat(Qt::RichText);
    credit->setOpenExternalLinks(true);
    styleLabel(credit, 9.5, TextTone::Muted);
    col->addWidget(credit);
    setContent(body);
    setPrimaryButtonText(QStringLiteral("Pick episode"));
    setCloseButtonText(QStringLiteral("Cancel"));
    setPrimaryEnabled(false);
    setMinimumWidth(460);

    connect(m_season, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_state.season() == value)
            return;
        m_keep.reset();
        load();
    });
    connect(&m_state, &EpisodePickerState::changed, this, &EpisodePickerDialog::refresh);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int r) {
        m_picked = pickAt(r);
        setPrimaryEnabled(m_picked.has_value());
    });
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* it) {
        m_picked = pickAt(m_list->row(it));
        if (m_picked)
            primaryButton()->click();
    });
    connect(this, &ContentDialog::primaryClicked, this, [this] { m_picked = pickAt(m_list->currentRow()); });
    refresh();
    load();
}

std::optional<EpisodePick> EpisodePickerDialog::pickAt(int row) const
{
    if (row < 0 || row >= m_state.episodes().size())
        return std::nullopt;
    const Json& e = m_state.episodes()[row];
    if (!hasNumber(e))
        return std::nullopt;
    EpisodePick pick;
    pick.season = m_state.season().value_or(intOf(e, "season_number"));
    pick.episode = intOf(e, "episode_number");
    pick.title = textOf(e, "name");
    pick.overview = textOf(e, "overview");
    return pick;
}

void EpisodePickerDialog::load()
{
    m_state.setSeason(m_season->value());
    // The state forgets a load that ends after it is gone; the search is the program's.
    QCoro::connect(m_state.loadSeasonEpisodes(m_search), this, [] {});
}

void EpisodePickerDialog::refresh()
{
    const bool loading = m_state.loading();
    m_ring->setVisible(loading);
    m_status->setVisible(loading || (!m_state.error() && m_state.episodes().isEmpty()));
    const qint64 season = m_state.season().value_or(m_season->value());
    m_status->setText(loading ? QStringLiteral("Loading episodes…")
                              : QStringLiteral("No episodes found for season %1.\nTry a different season number, or "
                                               "run a manual show search first.")
                                    .arg(season));
    m_error->setVisible(!loading && m_state.error().has_value());
    m_error->setText(QStringLiteral("Could not load episodes for season %1.\n").arg(season) +
                     m_state.error().value_or(QString()));
    if (loading)
        return;
    m_list->clear();
    int keepRow = -1;
    for (const Json& e : m_state.episodes()) {
        auto* row = new QListWidgetItem(episodeRowText(e, m_currentGuess), m_list);
        if (!hasNumber(e))
            row->setFlags(row->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        else if (m_keep && intOf(e, "episode_number") == *m_keep)
            keepRow = m_list->count() - 1;
    }
    m_picked.reset();
    setPrimaryEnabled(false);
    if (keepRow >= 0)
        m_list->setCurrentRow(keepRow);
}

QCoro::Task<std::optional<EpisodePick>> pickEpisodeFromService(ManualSearch& search, QWidget* context,
                                                               db::MediaItem item)
{
    if (!context)
        co_return std::nullopt;
    ScopedDialog<EpisodePickerDialog> dialog(new EpisodePickerDialog(item, search, context->window()));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    if (answer != ContentDialog::Result::Primary || !dialog.get())
        co_return std::nullopt;
    const std::optional<EpisodePick> pick = dialog->picked();
    co_return pick;
}

}  // namespace pel::sortbay
