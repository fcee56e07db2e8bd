// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/ui/ApplyMetadataButton.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/types/ProcessingSteps.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"

#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace pel {

namespace {

const QString kWriterLog = QStringLiteral("MetadataWriterService");

std::optional<QString> numberText(const std::optional<qint64>& v)
{
    return v ? std::optional<QString>(QString::number(*v)) : std::nullopt;
}

std::optional<QString> asText(const std::optional<QString>& v)
{
    return v;
}

template <class V>
std::optional<qint64> asNumber(const V& v)
{
    if (!v)
        return std::nullopt;
    return qint64(*v);
}

QString rowName(const QString& fileName, const QString& path)
{
    return fileName.isEmpty() ? QFileInfo(path).fileName() : fileName;
}

QString extensionOf(const QString& extension, const QString& path)
{
    QString e = extension.trimmed();
    if (e.isEmpty())
        e = QFileInfo(path).suffix();
    if (e.startsWith(u'.'))
        e.remove(0, 1);
    return e.toLower();
}

QCoro::Task<MetadataTemplates> loadTemplates(std::shared_ptr<PreferencesAccess> preferences)
{
    if (!preferences)
        co_return MetadataTemplates{};
    const MetadataTemplates loaded = co_await MetadataTemplates::load(*preferences);
    co_return loaded;
}

QCoro::Task<bool> confirmed(QWidget* screen, const ApplyMetadataServices& services, QString title, QString text,
                            QString confirm)
{
    if (services.confirm) {
        const bool yes = co_await services.confirm(screen, title, text, confirm);
        co_return yes;
    }
    ScopedDialog<ContentDialog> dialog(new ContentDialog(title, screen));
    dialog->setContentText(text);
    dialog->setPrimaryButtonText(confirm);
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result result = co_await askAwaited(dialog.get());
    co_return result == ContentDialog::Result::Primary;
}

void showRunNotice(QWidget* screen, NoticeSeverity severity, const QString& title, const QString& text)
{
    NoticeOverlay* overlay = NoticeOverlay::of(screen);
    if (!overlay)
        return;
    auto shown = std::make_shared<QPointer<NoticeBar>>();
    auto* dismiss = dismissAction([overlay = QPointer<NoticeOverlay>(overlay), shown] {
        if (overlay && *shown)
            overlay->removeBar(*shown);
    });
    auto* bar = new NoticeBar(severity, title, text, dismiss);
    *shown = bar;
    overlay->showBar(bar, kAppNoticeDefaultMs);
}

QCoro::Task<bool> embedOne(MetadataWriterService* writer, EmbedRequest request)
{
    if (!writer)
        co_return false;
    try {
        const bool ok = co_await writer->embedMetadata(std::move(request));
        co_return ok;
    } catch (...) {
        logLine(kWriterLog, QStringLiteral("embed failed: ") + errorText(std::current_exception()));
        co_return false;
    }
}

// A menu entry made of a widget: a widget action's own widget takes the
// clicks, so it triggers the action itself and shows the hover.
class MenuEntry : public QWidget {
public:
    explicit MenuEntry(QAction* action) : m_action(action)
    {
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
            m_action->trigger();
    }
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) {
            setAutoFillBackground(e->type() == QEvent::HoverEnter);
            QPalette p = palette();
            p.setColor(QPalette::Window, toQColor(KitTheme::current().palette().hoverFillColor()));
            setPalette(p);
            update();
        }
        return QWidget::event(e);
    }

private:
    QPointer<QAction> m_action;
};

QWidget* entryWidget(QAction* action, const QString& title, const QString& description, double textSize)
{
    auto* box = new MenuEntry(action);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 6, 12, 6);
    column->setSpacing(2);
    auto* heading = new QLabel(title, box);
    QFont hf = heading->font();
    hf.setPointSizeF(textSize);
    hf.setBold(true);
    heading->setFont(hf);
    auto* line = new QLabel(description, box);
    QFont lf = line->font();
    lf.setPointSizeF(textSize * 0.9);
    line->setFont(lf);
    line->setWordWrap(true);
    line->setFixedWidth(340);
    QPalette p = line->palette();
    p.setColor(QPalette::WindowText, toQColor(KitTheme::current().palette().secondaryTextColor()));
    line->setPalette(p);
    column->addWidget(heading);
    column->addWidget(line);
    return box;
}

// Counts one more file and shows its name in the processing entry.
void stepProcessing(const QPointer<ProcessingCenter>& processing, const QString& id, qsizetype& position,
                    qsizetype total, const QString& name)
{
    ++position;
    if (processing)
        updateProcessing(*processing, id, name, position, qint64(total));
}

}  // namespace

namespace apply_metadata_detail {

// One selected file in the embed run: nothing when its container takes no tags.
struct PlannedEmbed {
    std::optional<EmbedRequest> request;
    QString name;
};

}  // namespace apply_metadata_detail

namespace {

QList<apply_metadata_detail::PlannedEmbed> planEmbeds(const QList<db::LibraryEpisode>& episodes,
                                                      const QList<db::LibraryMovie>& films,
                                                      const MetadataTemplates& templates)
{
    QList<apply_metadata_detail::PlannedEmbed> plan;
    plan.reserve(episodes.size() + films.size());
    for (const db::LibraryEpisode& e : episodes) {
        apply_metadata_detail::PlannedEmbed p;
        p.name = rowName(e.fileName, e.filePath);
        if (embedsInto(extensionOf(e.extension, e.filePath))) {
            const PlaceholderValues values = episodePlaceholders(e);
            EmbedRequest r;
            r.path = e.filePath;
            r.title = renderMetadataTemplate(templates.episodeTitle, values).trimmed();
            r.description = renderMetadataTemplate(templates.episodeDescription, values).trimmed();
            r.tmdbId = numberText(asNumber(e.seriesTmdbId));
            r.tvdbId = numberText(asNumber(e.seriesTvdbId));
            r.show = asText(e.showName);
            r.season = values.value(QStringLiteral("season"));
            r.episode = values.value(QStringLiteral("episode"));
            p.request = std::move(r);
        }
        plan.push_back(std::move(p));
    }
    for (const db::LibraryMovie& m : films) {
        apply_metadata_detail::PlannedEmbed p;
        p.name = rowName(m.fileName, m.filePath);
        if (embedsInto(extensionOf(m.extension, m.filePath))) {
            const PlaceholderValues values = moviePlaceholders(m);
            EmbedRequest r;
            r.path = m.filePath;
            r.title = renderMetadataTemplate(templates.movieTitle, values).trimmed();
            r.description = renderMetadataTemplate(templates.movieDescription, values).trimmed();
            r.tmdbId = numberText(asNumber(m.tmdbId));
            r.tvdbId = numberText(asNumber(m.tvdbId));
            r.date = asText(m.year);
            p.request = std::move(r);
        }
        plan.push_back(std::move(p));
    }
    return plan;
}

}  // namespace

PlaceholderValues episodePlaceholders(const db::LibraryEpisode& row)
{
    PlaceholderValues v;
    v.insert(QStringLiteral("show_name"), asText(row.showName));
    v.insert(QStringLiteral("season"),
             row.season ? std::optional<QString>(QString::number(*row.season)) : std::nullopt);
    v.insert(QStringLiteral("episode"),
             row.episode ? std::optional<QString>(QString::number(*row.episode)) : std::nullopt);
    v.insert(QStringLiteral("episode_title"), asText(row.episodeTitle));
    v.insert(QStringLiteral("year"), std::nullopt);
    v.insert(QStringLiteral("air_date"), std::nullopt);
    v.insert(QStringLiteral("runtime"), std::nullopt);
    v.insert(QStringLiteral("description"), std::nullopt);
    v.insert(QStringLiteral("tvdb_id"), numberText(asNumber(row.seriesTvdbId)));
    v.insert(QStringLiteral("tmdb_id"), numberText(asNumber(row.seriesTmdbId)));
    v.insert(QStringLiteral("rating"), std::nullopt);
    v.insert(QStringLiteral("network"), std::nullopt);
    v.insert(QStringLiteral("resolution"), asText(row.resolution));
    return v;
}

PlaceholderValues moviePlaceholders(const db::LibraryMovie& row)
{
    PlaceholderValues v;
    v.insert(QStringLiteral("movie_title"), asText(row.title));
    v.insert(QStringLiteral("year"), asText(row.year));
    v.insert(QStringLiteral("description"), std::nullopt);
    v.insert(QStringLiteral("tvdb_id"), numberText(asNumber(row.tvdbId)));
    v.insert(QStringLiteral("tmdb_id"), numberText(asNumber(row.tmdbId)));
    v.insert(QStringLiteral("resolution"), asText(row.resolution));
    return v;
}

bool embedsInto(const QString& extensionOrPath)
{
    const QString e = extensionOf(extensionOrPath.contains(u'/') ? QString() : extensionOrPath, extensionOrPath);
    return e == QLatin1String("mkv") || e == QLatin1String("mp4") || e == QLatin1String("m4v");
}

QString nfoNoticeText(const NfoRunCounts& c)
{
    QStringList parts{QString::number(c.written) + QStringLiteral(" written")};
    if (c.skipped > 0)
        parts << QString::number(c.skipped) +
                     QStringLiteral(" skipped because they are not matched to a show and episode or a film yet");
    if (c.failed > 0)
        parts << QString::number(c.failed) + QStringLiteral(" could not be written");
    return parts.join(QStringLiteral(", ")) + QStringLiteral(".");
}

QString embedNoticeText(const EmbedRunCounts& c)
{
    QString text =
        QStringLiteral("Embed complete \u2014 ") + QString::number(c.embedded) + QStringLiteral(" succeeded");
    if (c.failed > 0)
        text += QStringLiteral(" \u2022 ") + QString::number(c.failed) + QStringLiteral(" failed");
    if (c.skipped > 0)
        text += QStringLiteral(" \u2022 ") + QString::number(c.skipped) + QStringLiteral(" skipped");
    return text;
}

QString embedFinishedDetail(const EmbedRunCounts& c)
{
    QString text = QString::number(c.embedded) + QStringLiteral(" embedded");
    if (c.failed > 0)
        text += QStringLiteral(", ") + QString::number(c.failed) + QStringLiteral(" failed");
    if (c.skipped > 0)
        text += QStringLiteral(", ") + QString::number(c.skipped) + QStringLiteral(" skipped");
    return text;
}

QCoro::Task<NfoRunCounts> writeNfoSidecars(QWidget* screen, QList<db::LibraryEpisode> episodes,
                                           QList<db::LibraryMovie> films, ApplyMetadataServices services)
{
    NfoRunCounts counts;
    const qsizetype total = episodes.size() + films.size();
    if (total == 0)
        co_return counts;
    QPointer<QWidget> self(screen);
    const bool go = co_await confirmed(
        screen, services, QStringLiteral("Generate NFO sidecars?"),
        QStringLiteral("This writes an .nfo file beside each of the ") + QString::number(total) +
            QStringLiteral(" selected file(s) that has been matched; the rest are skipped. An .nfo already there "
                           "with different content is kept as a backup (name.nfo.bak), and one with the same content "
                           "is left alone."),
        QStringLiteral("Generate"));
    if (!go || !self)
        co_return counts;
    const MetadataTemplates templates = co_await loadTemplates(services.preferences);
    for (const db::LibraryEpisode& e : std::as_const(episodes)) {
        const QString show = e.showName.value_or(QString()).trimmed();
        if (show.isEmpty() || !e.season || !e.episode) {
            ++counts.skipped;
            continue;
        }
        const PlaceholderValues values = episodePlaceholders(e);
        const QString title = renderMetadataTemplate(templates.episodeTitle, values).trimmed();
        const QString plot = renderMetadataTemplate(templates.episodeDescription, values).trimmed();
        try {
            writeEpisodeNfo(services.guard, e.filePath, qint64(*e.episode), title, qint64(*e.season), show,
                            plot.isEmpty() ? std::nullopt : std::optional<QString>(plot));
            ++counts.written;
        } catch (...) {
            logLine(kWriterLog, QStringLiteral("nfo for ") + e.filePath + QStringLiteral(" failed: ") +
                                    errorText(std::current_exception()));
            ++counts.failed;
        }
    }
    for (const db::LibraryMovie& m : std::as_const(films)) {
        if (m.title.value_or(QString()).trimmed().isEmpty()) {
            ++counts.skipped;
            continue;
        }
        const PlaceholderValues values = moviePlaceholders(m);
        const QString title = renderMetadataTemplate(templates.movieTitle, values).trimmed();
        const QString plot = renderMetadataTemplate(templates.movieDescription, values).trimmed();
        try {
            writeMovieNfo(services.guard, m.filePath, title, asNumber(m.tmdbId), asNumber(m.tvdbId), asText(m.year),
                          plot.isEmpty() ? std::nullopt : std::optional<QString>(plot));
            ++counts.written;
        } catch (...) {
            logLine(kWriterLog, QStringLiteral("nfo for ") + m.filePath + QStringLiteral(" failed: ") +
                                    errorText(std::current_exception()));
            ++counts.failed;
        }
    }
    if (self)
        showRunNotice(self, counts.skipped > 0 || counts.failed > 0 ? NoticeSeverity::Warning : NoticeSeverity::Success,
                      QStringLiteral("NFO files"), nfoNoticeText(counts));
    co_return counts;
}

QCoro::Task<EmbedRunCounts> embedMetadataForSelection(QWidget* screen, QList<db::LibraryEpisode> episodes,
                                                      QList<db::LibraryMovie> films, ApplyMetadataServices services)
{
    EmbedRunCounts counts;
    const qsizetype total = episodes.size() + films.size();
    if (total == 0)
        co_return counts;
    QPointer<QWidget> self(screen);
    qsizetype unsupported = 0;
    for (const db::LibraryEpisode& e : std::as_const(episodes))
        unsupported += embedsInto(extensionOf(e.extension, e.filePath)) ? 0 : 1;
    for (const db::LibraryMovie& m : std::as_const(films))
        unsupported += embedsInto(extensionOf(m.extension, m.filePath)) ? 0 : 1;
    const qsizetype supported = total - unsupported;
    if (supported == 0) {
        showRunNotice(screen, NoticeSeverity::Warning, QStringLiteral("Nothing to embed"),
                      QStringLiteral("None of the ") + QString::number(total) +
                          QStringLiteral(" selected files are .mkv / .mp4 / .m4v."));
        co_return counts;
    }
    QString text = QStringLiteral("This will rewrite ") + QString::number(supported) +
                   QStringLiteral(" file(s) in place using ffmpeg.\n");
    if (unsupported > 0)
        text +=
            QString::number(unsupported) + QStringLiteral(" file(s) with unsupported containers will be skipped.\n");
    text += QStringLiteral(
        "A temporary copy is made during processing, but the original is replaced with the tagged "
        "version.");
    const bool go =
        co_await confirmed(screen, services, QStringLiteral("Embed metadata?"), text, QStringLiteral("Embed"));
    if (!go || !self)
        co_return counts;
    const MetadataTemplates templates = co_await loadTemplates(services.preferences);
    const QString id = QStringLiteral("embed_metadata");
    QPointer<ProcessingCenter> processing(services.processing);
    if (processing)
        startProcessing(*processing, id, QStringLiteral("Embedding metadata"),
                        QStringLiteral("0 of ") + QString::number(total));
    qsizetype position = 0;
    for (const apply_metadata_detail::PlannedEmbed& planned : planEmbeds(episodes, films, templates)) {
        if (!planned.request) {
            ++counts.skipped;
            continue;
        }
        stepProcessing(processing, id, position, total, planned.name);
        const bool ok = co_await embedOne(services.writer, *planned.request);
        ++(ok ? counts.embedded : counts.failed);
    }
    if (processing)
        finishProcessing(*processing, id, embedFinishedDetail(counts));
    if (self)
        showRunNotice(self, counts.failed > 0 ? NoticeSeverity::Warning : NoticeSeverity::Success,
                      embedNoticeText(counts), QString());
    co_return counts;
}

ApplyMetadataButton::ApplyMetadataButton(std::optional<QList<db::LibraryEpisode>> episodes,
                                         std::optional<QList<db::LibraryMovie>> films, double textSize,
                                         ApplyMetadataServices services, QWidget* parent)
    : QPushButton(QStringLiteral("Apply metadata"), parent),
      m_episodes(episodes.value_or(QList<db::LibraryEpisode>())),
      m_films(films.value_or(QList<db::LibraryMovie>())),
      m_services(std::move(services))
{
    QFont f = font();
    f.setPointSizeF(textSize);
    setFont(f);
    const QColor ink = toQColor(KitTheme::current().palette().primaryTextColor());
    setIcon(kitIcon(QStringLiteral("settings"), ink, 16));
    setEnabled(!m_episodes.isEmpty() || !m_films.isEmpty());
    m_menu = new QMenu(this);
    struct Entry {
        QString title;
        QString description;
        void (ApplyMetadataButton::*run)();
    };
    const Entry rows[] = {
        {QStringLiteral("Embed into video files"),
         QStringLiteral("Writes the title, show, season and episode numbers, description and IDs inside each video "
                        "file. Plex and Jellyfin read them without a sidecar. Slower, because each file is rewritten."),
         &ApplyMetadataButton::embed},
        {QStringLiteral("Generate NFO sidecar files"),
         QStringLiteral("Writes a small XML file next to each video. Some media servers (Kodi, older Plex setups) "
                        "read this instead of embedded metadata. Fast \u2014 video files stay untouched."),
         &ApplyMetadataButton::generateNfo},
    };
    for (const Entry& row : rows) {
        auto* action = new QWidgetAction(m_menu);
        action->setText(row.title);
        action->setDefaultWidget(entryWidget(action, row.title, row.description, textSize));
        const auto run = row.run;
        connect(action, &QAction::triggered, this, [this, run] {
            m_menu->close();
            (this->*run)();
        });
        m_menu->addAction(action);
    }
    setMenu(m_menu);
}

void ApplyMetadataButton::embed()
{
    embedMetadataForSelection(this, m_episodes, m_films, m_services);
}

void ApplyMetadataButton::generateNfo()
{
    writeNfoSidecars(this, m_episodes, m_films, m_services);
}

}  // namespace pel
