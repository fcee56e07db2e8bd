// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/review/ui/FixMatchDialog.h"

#include "views/library/actions/TitleOverrideService.h"

#include "core/log/Log.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SelectableRows.h"
#include "core/ui/UiScaleScope.h"
#include "core/ui/SettingsPieces.h"
#include "library/identify/HomeVideoRouting.h"
#include "library/identify/ManualSearch.h"
#include "views/library/MatchStatus.h"
#include "views/library/actions/Reclassify.h"
#include "library/identify/MatchStatusRule.h"
#include "library/metadata/MetadataRecords.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace pel::views {

namespace {

// Runs the dialog that corrects what a show, movie, episode or home video in the library is
// matched to. The constructor builds the panes that fit the subject's kind, and refresh derives
// every page, label and enabled state from shared members such as m_busy, m_searching, m_selected
// and m_resultRecords. The apply buttons pass a coroutine to runAction, which holds m_busy while
// it runs and hands a resulting outcome to finish. That stores it and closes the dialog, and
// openFixMatchDialog, which awaited the close, returns it. Work that suspends checks a shared
// m_alive flag before it touches the dialog again.
constexpr int kOutcomeNoticeMs = 30000;

// Drops only the last suffix, so "Show.S01.mkv" becomes "Show.S01". A name such as ".mkv" has
// nothing before its last dot, and then the whole file name is kept so that the caller never shows
// a blank.
QString withoutExtension(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.completeBaseName().isEmpty() ? fileName : info.completeBaseName();
}

QString plural(qint64 n, const QString& noun)
{
    return QString::number(n) + QStringLiteral(" ") + noun + (n == 1 ? QString() : QStringLiteral("s"));
}

// Treats a stored 0 the same as a missing id, so callers have one test for "there is a usable id".
std::optional<qint64> nonZero(std::optional<qint64> id)
{
    return id && *id != 0 ? id : std::nullopt;
}

QString statusTextOf(const QString& status, std::optional<qint64> confidence, const std::optional<QString>& source)
{
    return matchStatusText(status, confidence, isUserMatchSource(source));
}

// Builds the two-line text of a result row. The second line is the overview cut to 160 characters,
// or the provider's name when there is no overview, so each row has a second line.
QString resultRowText(const Json& record)
{
    const QString title = jsonNameOrTitle(record).trimmed();
    const QString year = jsonReleaseDate(record);
    QString text = year.isEmpty() ? title : title + QStringLiteral(" (") + year + u')';
    const QString overview = MetadataSearchResult{record}.overview();
    text += u'\n' + (overview.isEmpty() ? QStringLiteral("TheTVDB") : overview.left(160));
    return text;
}

// The mark, the cropped poster and the list's icon size share this box, so a row keeps its layout
// when its mark is swapped for a picture.
constexpr int kPosterWidth = 36;
constexpr int kPosterHeight = 52;

// A film or TV mark in the poster's place while there is no picture.
QPixmap resultMark(bool film, const QPalette& palette)
{
    QPixmap pixmap(kPosterWidth, kPosterHeight);
    // A new QPixmap holds undefined pixels, and the rounded rectangle does not cover the corners,
    // so they must be cleared first.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.color(QPalette::Button));
    p.drawRoundedRect(QRectF(pixmap.rect()), 4, 4);
    p.setPen(palette.color(QPalette::PlaceholderText));
    QFont f = p.font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.drawText(pixmap.rect(), Qt::AlignCenter, film ? QStringLiteral("\u25B6") : QStringLiteral("TV"));
    return pixmap;
}

// The picture cut to fill the poster box.
QPixmap posterPixmap(const QPixmap& picture)
{
    // Scaling by expansion makes both sides at least as large as the box, and the copy then cuts
    // the surplus evenly from both sides. A 100 by 150 picture becomes 36 by 54, and the copy
    // starts at y = 1 to leave 36 by 52.
    const QPixmap scaled =
        picture.scaled(QSize(kPosterWidth, kPosterHeight), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - kPosterWidth) / 2, (scaled.height() - kPosterHeight) / 2, kPosterWidth,
                       kPosterHeight);
}

QString fixMatchTitle(const FixMatchSubject& subject)
{
    const QString name = fixMatchDisplayName(subject);
    if (subject.kind == FixMatchKind::homeVideo)
        return QStringLiteral("This is a TV show or movie — ") + name;
    // The name goes in last: an earlier arg call would otherwise replace a "%2" or "%3" that
    // happened to be part of a title.
    if (subject.walkIndex && subject.walkCount)
        return QStringLiteral("Fix match — %1 of %2 · %3").arg(*subject.walkIndex).arg(*subject.walkCount).arg(name);
    return QStringLiteral("Fix match — ") + name;
}

}  // namespace

// Gives the name used in the title, in the panel and as the default search text. A film or home
// video with a blank title falls back to its file name without extension, and the first home video
// stands for its whole group. When the subject lacks the data for its kind, the result is empty.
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
        case FixMatchKind::homeVideo: {
            if (s.homeVideos.isEmpty())
                return {};
            const QString title = s.homeVideos.front().title.value_or(QString()).trimmed();
            return title.isEmpty() ? withoutExtension(s.homeVideos.front().fileName) : title;
        }
    }
    return {};
}

// Lists only ids that are set and not 0. With a TVDB id of 0 and a TMDB id of 603 the text is
// "TMDB 603"; with neither it is "none".
QString matchIdsText(std::optional<qint64> tvdbId, std::optional<qint64> tmdbId)
{
    QStringList parts;
    if (nonZero(tvdbId))
        parts << QStringLiteral("TVDB ") + QString::number(*tvdbId);
    if (nonZero(tmdbId))
        parts << QStringLiteral("TMDB ") + QString::number(*tmdbId);
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(" · "));
}

// Shortens a path to its last two folders, counting a leading slash as one part.
// "/media/tv/Show/e.mkv" gives "tv/Show", while "/tv/e.mkv" counts as two parts and stays "/tv".
// The threshold of three also ensures that at least two real parts exist before the mid call takes
// them.
QString folderTail(const QString& filePath)
{
    const QString folder = QFileInfo(filePath).path();
    QStringList parts = folder.split(u'/', Qt::SkipEmptyParts);
    const bool rooted = folder.startsWith(u'/');
    if (parts.size() + (rooted ? 1 : 0) < 3)
        return folder;
    return parts.mid(parts.size() - 2).join(u'/');
}

// Picks one representative row for each trimmed show name, in the order the names first appear,
// and skips rows without a name. The representative supplies the ids and folder when an episode is
// moved or reassigned, so a row with a TVDB id is preferred over an earlier one without.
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
            // The size is read before the append, so it is the index the new entry is about to
            // get.
            at.insert(name, out.size());
            out.append({name, r});
        } else if (!nonZero(out[*found].second.seriesTvdbId) && nonZero(r.seriesTvdbId)) {
            // Only the row is replaced, which keeps the show's place in the list. Once a row with
            // a TVDB id is in, later rows no longer displace it.
            out[*found].second = r;
        }
    }
    return out;
}

// Builds the whole dialog before the first refresh, because refresh uses the buttons and the error
// label without null checks. The base class is initialised first, so the title is read from
// subject before subject is moved into m_subject.
FixMatchDialog::FixMatchDialog(FixMatchDialogLinks links, FixMatchSubject subject, QWidget* parent)
    : ContentDialog(fixMatchTitle(subject), parent), m_links(std::move(links)), m_subject(std::move(subject))
{
    setObjectName(QStringLiteral("FixMatchDialog"));
    const bool walkStep = m_subject.walkIndex && m_subject.walkCount;
    // Must come before the panes are built, since the show lists in the episode pane and the
    // second tab are filled from m_shows. Without a library callback, only the shows among the
    // subject's own episodes can be offered.
    m_shows = libraryShowsByName(m_links.libraryEpisodes ? m_links.libraryEpisodes() : m_subject.episodes);

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    if (m_subject.kind == FixMatchKind::homeVideo) {
        auto* kinds = new QHBoxLayout;
        kinds->setSpacing(0);
        m_tvTab = new ToggleTabButton(QStringLiteral("TV show"), true, [this] { chooseHomeVideoAsTv(true); });
        m_movieTab = new ToggleTabButton(QStringLiteral("Movie"), false, [this] { chooseHomeVideoAsTv(false); });
        kinds->addWidget(m_tvTab);
        kinds->addWidget(m_movieTab);
        kinds->addStretch(1);
        col->addLayout(kinds);
    }
    // True means that the dialog offers the second tab, which shows and movies get; it says
    // nothing about what the item really is.
    const bool notAShow = m_subject.kind == FixMatchKind::show || m_subject.kind == FixMatchKind::movie;
    if (notAShow) {
        auto* tabs = new QHBoxLayout;
        tabs->setSpacing(0);
        m_fixTab = new ToggleTabButton(QStringLiteral("Fix the match"), true, [this] { chooseTab(0); });
        m_notTab = new ToggleTabButton(
            m_subject.kind == FixMatchKind::show ? QStringLiteral("Not a show") : QStringLiteral("Not a movie"), false,
            [this] { chooseTab(1); });
        m_fixTab->setObjectName(QStringLiteral("fixMatchFixTab"));
        m_notTab->setObjectName(QStringLiteral("fixMatchNotAShowTab"));
        tabs->addWidget(m_fixTab);
        tabs->addWidget(m_notTab);
        tabs->addStretch(1);
        col->addLayout(tabs);
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(buildPanel(), 2);
    m_panes = new QStackedWidget;
    // The first pane has index 0 and the "not a show" pane, when there is one, index 1. chooseTab
    // uses the tab number directly as the index, so this order matters.
    m_panes->addWidget(m_subject.kind == FixMatchKind::episode ? buildEpisodePane() : buildSearchPane());
    if (notAShow)
        m_panes->addWidget(buildNotAShowPane());
    row->addWidget(m_panes, 3);
    col->addLayout(row, 1);
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("fixMatchError"));
    // The label can carry the text of an exception, which must be shown literally and not be read
    // as rich text.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    styleLabel(m_error, 11, TextTone::Error);
    col->addWidget(m_error);
    auto* foot = new QHBoxLayout;
    m_confirm = new KitButton(QStringLiteral("This match is right"));
    m_confirm->setObjectName(QStringLiteral("fixMatchConfirm"));
    m_confirm->setToolTip(QStringLiteral("Keep the current match and stop flagging this item."));
    // Home videos have no match of their own to keep; a suspected non-show is not offered as right.
    m_confirm->setVisible(m_subject.kind != FixMatchKind::homeVideo && !(notAShow && m_subject.startInNotAShow));
    foot->addWidget(m_confirm);
    foot->addStretch(1);
    if (walkStep) {
        m_skip = new KitButton(QStringLiteral("Skip"));
        m_skip->setObjectName(QStringLiteral("fixMatchSkip"));
        // walkStep means that both numbers are set. They are equal on the last step, such as 3 of
        // 3, where there is no next item to go to.
        m_skip->setToolTip(*m_subject.walkIndex == *m_subject.walkCount
                               ? QStringLiteral("Leave this one as it is and finish.")
                               : QStringLiteral("Leave this one as it is and go to the next."));
        foot->addWidget(m_skip);
        // Skipping writes nothing to the library, so it goes straight to finish without runAction.
        // The flag in the outcome is what tells the caller to move on.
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
        // Takes 80% of the window's width but keeps it between 640 and 900: a window of 1000 gives
        // 800, one of 700 gives 640 and one of 1920 gives 900. The height limit is 90% of the
        // window, though not under 420.
        setMaximumWidth(std::max(640, std::min(int(window.width() * 0.8), 900)));
        setMaximumHeight(std::max(420, int(window.height() * 0.9)));
    }
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // The lambda is not a coroutine itself; it only calls the member coroutine and returns its
        // task. runAction takes the function by value, so it lives in that coroutine's frame after
        // this handler has returned.
        const std::function<QCoro::Task<std::optional<FixMatchOutcome>>()> action = [this] {
            return applyMatchConfirmation();
        };
        QCoro::connect(runAction(action), this, [] {});
    });
    // The notice is read only in refresh, so a change to it has to trigger one to become visible.
    if (m_links.searchMessage)
        connect(m_links.searchMessage, &ManualSearchMessage::changed, this, &FixMatchDialog::refresh);
    refresh();
    if (notAShow && m_subject.startInNotAShow)
        chooseTab(1);
    // The kind is tested first because an episode has no query box, which would leave m_query
    // null. The queued call starts the first search from the event loop, after the constructor has
    // returned.
    if (m_subject.kind != FixMatchKind::episode && online() && !m_query->text().trimmed().isEmpty())
        QMetaObject::invokeMethod(this, &FixMatchDialog::runSearch, Qt::QueuedConnection);
}

// Tells suspended coroutines that the dialog is gone. Each holds its own shared pointer to the
// flag, so the bool outlives the dialog and can still be read when they resume.
FixMatchDialog::~FixMatchDialog()
{
    *m_alive = false;
}

namespace {

// "1 file", "3 files".
QString filesText(int n)
{
    return QString::number(n) + (n == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

}  // namespace

// Does nothing when there is only one pane, as for episodes and home videos, whose tab buttons
// were never created. It also refuses while a change is being applied. Any number other than 1
// selects the first tab.
void FixMatchDialog::chooseTab(int tab)
{
    if (!m_panes || m_panes->count() < 2 || m_busy)
        return;
    m_tab = tab == 1 ? 1 : 0;
    m_fixTab->setSelectedTab(m_tab == 0);
    m_notTab->setSelectedTab(m_tab == 1);
    m_panes->setCurrentIndex(m_tab);
    m_error->clear();
    refresh();
}

// Ignores ids that were not offered for this subject, such as "otherShow" for a movie. Checking
// the button fires its toggled handler only if its state changes, so the option is also stored and
// refresh called here.
void FixMatchDialog::chooseNotAShowOption(const QString& option)
{
    if (!m_notOptions.contains(option) || m_busy)
        return;
    m_notAShowOption = option;
    m_notOptions.value(option)->setChecked(true);
    refresh();
}

// Builds the choices for an item that is not what it is listed as. The id given to each option is
// the contract: refresh compares it to word the action button, and applyNotAShowChoice compares it
// to pick the work, so an id changed here must change there too.
QWidget* FixMatchDialog::buildNotAShowPane()
{
    const bool show = m_subject.kind == FixMatchKind::show;
    // A movie subject always stands for one file, while a show stands for all its episodes. This
    // count drives the wording and decides whether the single-file option can be used.
    const int n = show ? int(m_subject.episodes.size()) : 1;
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("fixMatchNotAShowPane"));
    auto* col = new QVBoxLayout(pane);
    col->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(pane);
    const auto option = [&](const QString& id, const QString& title, const QString& text) {
        auto* choice = new QRadioButton(title);
        choice->setObjectName(QStringLiteral("fixMatchNot-") + id);
        QFont f = choice->font();
        f.setPointSizeF(uiScaleOf(this).fontSize(13));
        choice->setFont(f);
        group->addButton(choice);
        col->addWidget(choice);
        auto* about = new QLabel(text);
        about->setWordWrap(true);
        styleLabel(about, 11, TextTone::Muted);
        col->addWidget(about);
        m_notOptions.insert(id, choice);
        // The signal fires for the button that goes off as well as for the one that comes on; only
        // the latter names the new choice.
        connect(choice, &QRadioButton::toggled, this, [this, id](bool on) {
            if (on) {
                m_notAShowOption = id;
                // Not while the dialog is still being built.
                if (m_confirm)
                    refresh();
            }
        });
        return about;
    };
    // Moving files needs the move service's database, so without it the option is not offered and
    // the Sortbay choice becomes the first one.
    if (show && m_links.move.database) {
        option(QStringLiteral("otherShow"), QStringLiteral("These are episodes of another show"),
               QStringLiteral("Moves ") + filesText(n) +
                   QStringLiteral(" into that show's folder (undo in Track Record). The show must already be in "
                                  "your library."));
        QStringList names;
        const QString own = m_subject.showName.value_or(QString());
        for (const auto& [name, representative] : std::as_const(m_shows))
            if (name != own)
                names << name;
        std::sort(names.begin(), names.end());
        if (names.isEmpty()) {
            auto* none = new QLabel(QStringLiteral("No other shows in the library to move to."));
            styleLabel(none, 11, TextTone::Muted);
            col->addWidget(none);
        } else {
            m_otherShow = new ComboBox;
            m_otherShow->setObjectName(QStringLiteral("fixMatchOtherShow"));
            m_otherShow->setPlaceholderText(QStringLiteral("Pick the show"));
            m_otherShow->addItems(names);
            // No show is preselected. Index -1 shows the placeholder and makes refresh keep the
            // action disabled with "Pick a show first", so files cannot go to a show that nobody
            // picked.
            m_otherShow->setCurrentIndex(-1);
            col->addWidget(m_otherShow);
            // Connected after the list is filled, because refresh uses widgets such as m_confirm
            // that the constructor creates only later.
            connect(m_otherShow, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
        }
    }
    if (show)
        option(QStringLiteral("sortbay"), QStringLiteral("Send the files to the Sortbay to re-identify"),
               QStringLiteral("Removes ") + filesText(n) +
                   QStringLiteral(" from this show and queues them as new items, so the pipeline works out what "
                                  "they are from scratch."));
    // One id serves both directions: for a show it means "this is a movie", for a movie it means
    // "this is a TV episode". applyNotAShowChoice tells them apart by the subject's kind.
    option(QStringLiteral("movie"), show ? QStringLiteral("This is a movie") : QStringLiteral("This is a TV episode"),
           n == 1 ? (show ? QStringLiteral("Lists this file under Movies instead.")
                          : QStringLiteral("Lists this file under TV Shows instead."))
                  : QStringLiteral("Only for a single file — this group has ") + QString::number(n) + u'.');
    m_notOptions.value(QStringLiteral("movie"))->setEnabled(n == 1);
    option(
        QStringLiteral("homeVideos"),
        n == 1 ? QStringLiteral("This is a home video") : QStringLiteral("These are home videos"),
        filesText(n) + QStringLiteral(" move to Home media. Nothing on disk changes, and PEL stops looking them up."));
    col->addStretch(1);
    auto* foot = new QHBoxLayout;
    m_notAction = new KitButton(QString(), KitButton::Kind::Accent);
    m_notAction->setObjectName(QStringLiteral("fixMatchNotAShowAction"));
    foot->addWidget(m_notAction);
    m_notHint = new QLabel;
    styleLabel(m_notHint, 11, TextTone::Muted);
    foot->addWidget(m_notHint, 1);
    col->addLayout(foot);
    connect(m_notAction, &QPushButton::clicked, this, [this] {
        const std::function<QCoro::Task<std::optional<FixMatchOutcome>>()> action = [this] {
            return applyNotAShowChoice();
        };
        QCoro::connect(runAction(action), this, [] {});
    });
    // The first option offered is chosen.
    for (const QString& id : {QStringLiteral("otherShow"), QStringLiteral("sortbay"), QStringLiteral("movie"),
                              QStringLiteral("homeVideos")})
        if (m_notOptions.contains(id)) {
            // For a show this is "otherShow", or "sortbay" when moves are unavailable; for a movie
            // it is "movie", the TV episode choice.
            m_notAShowOption = id;
            m_notOptions.value(id)->setChecked(true);
            break;
        }
    return pane;
}

// Carries out the chosen option and describes the result. It returns nothing when the option does
// not fit the subject or a needed service is absent; runAction then leaves the dialog open and
// usable again without an error.
QCoro::Task<std::optional<FixMatchOutcome>> FixMatchDialog::applyNotAShowChoice()
{
    const bool show = m_subject.kind == FixMatchKind::show;
    const QString option = m_notAShowOption;
    const FixMatchServices services = m_links.services;
    FixMatchOutcome out;
    if (option == QLatin1String("otherShow")) {
        // The box does not exist when there are no other shows. The empty target then matches no
        // entry, since m_shows holds no empty names, and the branch ends without a result.
        const QString target = m_otherShow ? m_otherShow->currentText() : QString();
        std::optional<db::LibraryEpisode> representative;
        for (const auto& [name, row] : std::as_const(m_shows))
            if (name == target)
                representative = row;
        if (!show || !representative)
            co_return std::nullopt;
        const QString folder = tabShowFolderOf(representative->filePath);
        // The loop below suspends once per file, so the rows, the services and the ids are copied
        // to locals first. From the first move on, this branch uses only those locals and does not
        // depend on the dialog's members.
        const QList<db::LibraryEpisode> rows = m_subject.episodes;
        const EpisodeMoveServices move = m_links.move;
        // The counter is shared with the callback rather than captured by reference, so it stays
        // valid for as long as anyone holds the callback.
        auto unsaved = std::make_shared<int>(0);
        const std::function<void()> noteUnsaved = [unsaved] { ++*unsaved; };
        const std::optional<qint64> tvdb = representative->seriesTvdbId;
        const std::optional<qint64> tmdb = representative->seriesTmdbId;
        int moved = 0;
        std::optional<QString> firstError;
        // Files are moved one after another, and a refusal does not stop the rest. Only the first
        // reason is kept for the message: with 5 files and 2 refusals it reads "Moved 3 of 5
        // files", followed by "2 could not be moved" and that reason.
        for (const db::LibraryEpisode& r : rows) {
            const std::optional<QString> refusal =
                co_await moveEpisodeToShow(move, r.id, folder, target, tvdb, tmdb, noteUnsaved);
            if (!refusal)
                ++moved;
            else if (!firstError)
                firstError = refusal;
        }
        const int n = int(rows.size());
        out.message = QStringLiteral("Moved ") + QString::number(moved) + QStringLiteral(" of ") + filesText(n) +
                      QStringLiteral(" to \"") + target + QStringLiteral("\" (undo in Track Record).");
        if (n - moved > 0)
            out.message += u' ' + QString::number(n - moved) + QStringLiteral(" could not be moved: ") +
                           firstError.value_or(QString());
        if (*unsaved > 0)
            out.message += u' ' + QString::number(*unsaved) +
                           QStringLiteral(" of the moves could not be saved to Track Record, so ") +
                           (*unsaved == 1 ? QStringLiteral("it") : QStringLiteral("they")) +
                           QStringLiteral(" cannot be undone from inside the app.");
        // Either problem makes the notice a warning: files left behind, or moves that succeeded
        // but cannot be undone from inside the app.
        out.warning = n - moved > 0 || *unsaved > 0;
        out.reidentifyLibrary = true;
        co_return out;
    }
    if (option == QLatin1String("sortbay")) {
        if (!show)
            co_return std::nullopt;
        const QString showName = m_subject.showName.value_or(QString());
        const QStringList names = itemEpisodeShowNames(m_subject.episodes);
        const int sent = co_await dissolveShowToSortbay(services, showName, names);
        out.message = sentToSortbayMessage(sent);
        out.queuedInSortbay = true;
        out.warning = sent < int(m_subject.episodes.size());
        co_return out;
    }
    ReclassifyServices reclassify;
    reclassify.database = services.database;
    // The two audit callbacks differ in their target: a missing one becomes an empty string here.
    // The wrapper is installed only when there is an audit to call, so the reclassify code does
    // not get a callback that wraps an empty one.
    if (const auto audit = services.audit)
        reclassify.audit = [audit](QString operation, std::optional<QString> target, Json details) {
            return audit(std::move(operation), target.value_or(QString()), std::move(details));
        };
    reclassify.refreshStatsCache = services.refreshStatsCache;
    if (option == QLatin1String("movie")) {
        // The subject is checked again here and not just in the button state: a show must have
        // exactly one episode to become a movie, and a movie must have its film row.
        if (!show && m_subject.film) {
            co_await reclassifyToEpisode(reclassify, m_subject.film->id);
            out.message = QStringLiteral("Now listed under TV Shows.");
        } else if (show && m_subject.episodes.size() == 1) {
            co_await reclassifyToMovie(reclassify, m_subject.episodes.front().id);
            out.message = QStringLiteral("Now listed under Movies.");
        } else {
            co_return std::nullopt;
        }
        out.reidentifyLibrary = true;
        co_return out;
    }
    // The database is part of the condition because it is dereferenced below; without it the
    // choice falls through to the empty result.
    if (option == QLatin1String("homeVideos") && services.database) {
        QList<qint64> episodeIds, filmIds;
        if (show)
            for (const db::LibraryEpisode& r : std::as_const(m_subject.episodes))
                episodeIds << r.id;
        else if (m_subject.film)
            filmIds << m_subject.film->id;
        // The fix's own services may leave either out, as its other changes allow.
        const HomeVideoHooks hooks(
            [audit = services.audit](const QString& operation, const std::optional<QString>& target,
                                     const Json& details) {
                // The audit entry is started and not awaited. Its context is the application
                // rather than the dialog, so its completion is not tied to the dialog staying
                // open.
                if (audit)
                    QCoro::connect(audit(operation, target.value_or(QString()), details), qApp, [] {});
            },
            [refresh = services.refreshStatsCache] {
                if (refresh)
                    refresh();
            });
        const QString reason = QStringLiteral("You said this is a home video.");
        const int moved = co_await moveToHomeVideos(*services.database, hooks, reason, episodeIds, filmIds);
        out.message = QStringLiteral("Moved ") + filesText(moved) + QStringLiteral(" to Home media.");
        out.reidentifyLibrary = true;
        co_return out;
    }
    co_return std::nullopt;
}

// Without a callback to ask, the dialog counts as online.
bool FixMatchDialog::online() const
{
    return !m_links.onlineMode || m_links.onlineMode();
}

// Decides which kind the search asks for, and with it the query box's placeholder. A home video
// has no kind of its own, so the TV show or Movie choice settles it.
bool FixMatchDialog::searchesFilms() const
{
    return m_subject.kind == FixMatchKind::movie || (m_subject.kind == FixMatchKind::homeVideo && !m_homeVideoAsTv);
}

// Switches what a home video will become. Results found for the other kind are dropped along with
// the selection, because applying one would promote the files with a record of the wrong kind.
void FixMatchDialog::chooseHomeVideoAsTv(bool asTv)
{
    if (m_subject.kind != FixMatchKind::homeVideo || m_busy)
        return;
    m_homeVideoAsTv = asTv;
    m_tvTab->setSelectedTab(asTv);
    m_movieTab->setSelectedTab(!asTv);
    if (m_goingTo)
        m_goingTo->setText(asTv ? QStringLiteral("TV Shows") : QStringLiteral("Movies"));
    // m_panelRows holds the panel's text separately from the label, so both have to be updated to
    // agree.
    for (auto& [label, value] : m_panelRows)
        if (label == QLatin1String("Going to"))
            value = asTv ? QStringLiteral("TV Shows") : QStringLiteral("Movies");
    if (m_query)
        m_query->setPlaceholderText(searchesFilms() ? QStringLiteral("Movie title, or a TheTVDB id or link")
                                                    : QStringLiteral("Show name, or a TheTVDB id or link"));
    // The other kind's results do not apply; nothing is searched until asked.
    m_resultRecords.clear();
    m_selected.reset();
    m_searched = false;
    m_error->clear();
    if (m_results) {
        // Keeps the list's row changes from reaching selectResult while it is being emptied.
        const QSignalBlocker quiet(m_results);
        m_results->clear();
    }
    refresh();
}

// Works in two steps: the switch collects label and value pairs into m_panelRows according to the
// kind, then one loop lays them out. The pairs stay in the member because chooseHomeVideoAsTv
// edits the "Going to" value later.
QWidget* FixMatchDialog::buildPanel()
{
    const FixMatchSubject& s = m_subject;
    auto add = [this](const QString& label, const QString& value) { m_panelRows.append({label, value}); };
    switch (s.kind) {
        case FixMatchKind::show: {
            add(QStringLiteral("Name"), fixMatchDisplayName(s));
            // The set counts distinct seasons, and episodes without a season number are left out.
            // Four episodes with seasons 1, 1, 2 and none read "4 in 2 seasons".
            QSet<qint64> seasons;
            for (const db::LibraryEpisode& r : s.episodes)
                if (r.season)
                    seasons.insert(*r.season);
            add(QStringLiteral("Episodes"), QString::number(s.episodes.size()) + QStringLiteral(" in ") +
                                                plural(seasons.size(), QStringLiteral("season")));
            if (!s.episodes.isEmpty())
                add(QStringLiteral("Folder"), folderTail(s.episodes.front().filePath));
            // Each id is searched for on its own, so the two may come from different episodes of
            // the show.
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
                // A missing season or episode number is shown as 0 in the code text.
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
        case FixMatchKind::homeVideo:
            add(QStringLiteral("Files"), QString::number(s.homeVideos.size()));
            if (!s.homeVideos.isEmpty()) {
                add(QStringLiteral("Name"), fixMatchDisplayName(s));
                add(QStringLiteral("Folder"), folderTail(s.homeVideos.front().filePath));
                const QString why = s.homeVideos.front().description.value_or(QString()).trimmed();
                if (!why.isEmpty())
                    add(QStringLiteral("Why it is here"), why);
            }
            add(QStringLiteral("Going to"), m_homeVideoAsTv ? QStringLiteral("TV Shows") : QStringLiteral("Movies"));
            break;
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
        QWidget* value = nullptr;
        if (m_panelRows[i].first == QLatin1String("Going to")) {
            // Follows the TV show | Movie choice.
            m_goingTo = new QLabel(m_panelRows[i].second);
            m_goingTo->setObjectName(QStringLiteral("fixMatchGoingTo"));
            value = m_goingTo;
        } else {
            value = new ElidedTextLabel(m_panelRows[i].second, 4);
            // The label may shorten long values such as file names, so the tooltip carries the
            // full text.
            value->setToolTip(m_panelRows[i].second);
        }
        grid->addWidget(label, i, 0, Qt::AlignTop);
        grid->addWidget(value, i, 1);
    }
    // The empty row after the last one takes the spare height, which keeps the real rows together
    // at the top.
    grid->setRowStretch(int(m_panelRows.size()), 1);
    card->body()->addLayout(grid);
    return card;
}

// Builds the pane used for shows, movies and home videos. It is the one place that creates
// m_query, and refresh and runSearch take a non-null m_query as the sign that this pane exists.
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
    // A query supplied with the subject wins if it is not blank; otherwise the search starts from
    // the item's display name. The constructor runs the first search with this text.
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
    m_results->setIconSize(QSize(kPosterWidth, kPosterHeight));
    // refresh selects these pages by number: 0 for the message, 1 for the ring while a search runs
    // and 2 for the results. Adding them in another order would show the wrong page.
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
    // The row is -1 when the list has no current row, which is not a selection. Clicks made while
    // a change is being applied are ignored too.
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

// Builds the pane for a single episode, which picks from known shows and numbers instead of
// searching. It leaves m_query null, and refresh recognises this pane by m_season.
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
    // The episode's own show may be missing from the library list. It is then put at the top, so
    // that it can be preselected and an unchanged choice does not count as a change of show.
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
        // Qt shows this text in place of the minimum, -1. It has to be a space because an empty
        // string switches the special text off and the box would read "-1".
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
    // Connected after the starting values are set, so setting them does not call refresh on a
    // half-built dialog.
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

// The single place that turns state into what the user sees, so code that changes m_busy,
// m_searching, the results or the selection has to call it afterwards. It handles whichever panes
// exist, and emits stateChanged last, once the widgets agree with the state.
void FixMatchDialog::refresh()
{
    const bool on = online();
    if (m_query) {
        m_query->setEnabled(on && !m_busy);
        m_year->setEnabled(on && !m_busy);
        m_searchButton->setEnabled(on && !m_searching && !m_busy);
        m_searchButton->setToolTip(on ? QStringLiteral("Search the metadata providers")
                                      : QStringLiteral("Lookups need online mode (Settings → General)"));
        // The empty list is explained in order of precedence: being offline first, then a notice
        // from the search service, then either "No results" or an invitation to search, depending
        // on whether a search was made.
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
        // The index is checked against the current records, because a selection is only usable if
        // it still points into them.
        const bool chosen = m_selected && *m_selected < m_resultRecords.size();
        m_use->setEnabled(chosen && !m_busy);
        m_useHint->setVisible(!chosen);
    } else if (m_season) {
        // -1 stands for a number that is not set, while 0 is accepted, so season 0 can be chosen.
        const bool numbers = m_season->value() >= 0 && m_episode->value() >= 0;
        m_use->setEnabled(numbers && !m_busy);
        m_useHint->setVisible(!numbers && !m_busy);
        m_showChoice->setEnabled(!m_busy);
        m_season->setEnabled(!m_busy);
        m_episode->setEnabled(!m_busy);
    }
    if (m_notAction) {
        const bool show = m_subject.kind == FixMatchKind::show;
        const int n = show ? int(m_subject.episodes.size()) : 1;
        // The hint does double duty: any text in it also disables the action button below. A new
        // reason to block an option therefore only needs to set the hint.
        QString label, hint;
        if (m_notAShowOption == QLatin1String("otherShow")) {
            label = QStringLiteral("Move ") + filesText(n) + QStringLiteral(" to that show");
            if (!m_otherShow || m_otherShow->currentIndex() < 0)
                hint = QStringLiteral("Pick a show first");
        } else if (m_notAShowOption == QLatin1String("sortbay")) {
            label = QStringLiteral("Send ") + filesText(n) + QStringLiteral(" to the Sortbay");
        } else if (m_notAShowOption == QLatin1String("movie")) {
            label =
                show ? QStringLiteral("Treat this file as a movie") : QStringLiteral("Treat this file as an episode");
            if (n != 1)
                hint = QStringLiteral("Only for a single file — this group has ") + QString::number(n);
        } else {
            label = QStringLiteral("Move ") + filesText(n) + QStringLiteral(" to Home media");
        }
        m_notAction->setText(m_busy ? QStringLiteral("Applying…") : label);
        m_notAction->setEnabled(hint.isEmpty() && !m_busy);
        m_notHint->setText(hint);
        // Ending the busy state must not simply enable everything: the single-file option stays
        // off for a group of several files.
        for (QAbstractButton* b : std::as_const(m_notOptions))
            b->setEnabled(!m_busy && (b != m_notOptions.value(QStringLiteral("movie")) || n == 1));
        if (m_otherShow)
            m_otherShow->setEnabled(!m_busy && m_notAShowOption == QLatin1String("otherShow"));
        m_fixTab->setEnabled(!m_busy);
        m_notTab->setEnabled(!m_busy);
    }
    // Both kinds of first pane create m_use, so it needs no null check here, unlike the second
    // tab's widgets.
    m_use->setText(m_busy ? QStringLiteral("Applying…") : QStringLiteral("Use this match"));
    m_confirm->setEnabled(!m_busy);
    if (m_skip)
        m_skip->setEnabled(!m_busy);
    closeButton()->setEnabled(!m_busy);
    m_error->setVisible(!m_error->text().isEmpty());
    emit stateChanged();
}

// Starts a search from the button, the Enter key or the constructor's queued call. It returns
// quietly when there is no query box, a change is being applied, the text is blank, the dialog is
// offline or no search callback was given.
void FixMatchDialog::runSearch()
{
    if (!m_query || m_busy)
        return;
    const QString query = m_query->text().trimmed();
    if (query.isEmpty() || !online() || !m_links.search)
        return;
    bool ok = false;
    // A blank or non-numeric year such as "19x" leaves ok false, and the search then runs without
    // a year instead of failing.
    const int year = m_year->text().trimmed().toInt(&ok);
    QCoro::connect(searchTask(query, searchesFilms() ? QStringLiteral("Movie") : QStringLiteral("TV"),
                              ok ? std::optional<int>(year) : std::nullopt),
                   this, [] {});
}

// Clears the old results, awaits the search and then fills the list. The parameters are taken by
// value because the coroutine outlives the call that started it. The refresh before the await
// shows the ring, and the one at the end replaces it with results or a message.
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
    // A copy in the coroutine's own frame, so that the function being awaited does not disappear
    // with the dialog's links.
    const auto search = m_links.search;
    JsonList found;
    // A failed search is logged and leaves the list empty, so the user gets the same message page
    // as for a search without hits.
    try {
        found = co_await search(query, kind, year);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("fixMatch"), QStringLiteral("search failed: ") + QString::fromUtf8(e.what()));
    }
    // Must come before any member is used: the dialog may have been destroyed while the search was
    // pending.
    if (!*alive)
        co_return;
    m_searching = false;
    m_resultRecords = std::move(found);
    // Numbers this set of results. A poster fetched for an earlier set carries the old number and
    // is dropped instead of landing on an unrelated row.
    const int run = ++m_searchRun;
    m_postersShown = 0;
    {
        const QSignalBlocker quiet(m_results);
        m_results->clear();
        const QPixmap mark = resultMark(kind == QLatin1String("Movie"), palette());
        for (const Json& record : std::as_const(m_resultRecords))
            m_results->addItem(new QListWidgetItem(QIcon(mark), resultRowText(record)));
    }
    // Each poster loads on its own and is not awaited, so the rows can be used at once and one
    // slow picture does not hold up the others.
    if (m_links.posterBytes)
        for (int row = 0; row < m_resultRecords.size(); ++row)
            if (const std::optional<QString> url = MetadataSearchResult{m_resultRecords[row]}.imageUrl())
                QCoro::connect(posterTask(run, row, *url), this, [] {});
    // A sole result is selected for the user, but it is applied only when the button is pressed.
    if (m_resultRecords.size() == 1)
        selectResult(0);
    refresh();
}

QCoro::Task<> FixMatchDialog::posterTask(int run, int row, QString url)
{
    const std::shared_ptr<bool> alive = m_alive;
    const auto fetch = m_links.posterBytes;
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await fetch(url);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("fixMatch"), QStringLiteral("poster failed: ") + QString::fromUtf8(e.what()));
    }
    // The alive flag is tested first because the other tests read members. After that, the picture
    // is dropped if a newer search has filled the list, the fetch gave nothing or the row no
    // longer exists.
    if (!*alive || run != m_searchRun || !bytes || row >= m_results->count())
        co_return;
    QPixmap picture;
    // Bytes that do not decode as an image leave the film or TV mark in place.
    if (!picture.loadFromData(*bytes))
        co_return;
    m_results->item(row)->setIcon(QIcon(posterPixmap(picture)));
    ++m_postersShown;
}

// Shared by clicks in the list and the automatic choice of a sole result. An index outside the
// current records is ignored, so m_selected is only ever set here to a valid position.
void FixMatchDialog::selectResult(int index)
{
    if (m_busy || index < 0 || index >= m_resultRecords.size())
        return;
    m_selected = index;
    if (m_results->currentRow() != index) {
        // Moving the list's current row would otherwise signal back into this method for the same
        // index.
        const QSignalBlocker quiet(m_results);
        m_results->setCurrentRow(index);
    }
    refresh();
}

// Runs one change at a time and turns its three possible endings into dialog state. An exception
// becomes the error text and the dialog stays open for another try. No outcome means that nothing
// was applied, and the dialog is just enabled again. An outcome goes to finish, which closes it.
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

// Applies the selected search result to the home videos, film or show. Ids, paths and names are
// gathered before the awaited call, so the message and the files to queue can be built from locals
// once it is done.
QCoro::Task<std::optional<FixMatchOutcome>> FixMatchDialog::applySearchResultMatch()
{
    if (!m_selected || *m_selected >= m_resultRecords.size())
        co_return std::nullopt;
    const std::optional<FixMatchChoice> choice = fixMatchChoiceOf(m_resultRecords[*m_selected]);
    // The exception travels through the awaited task to runAction, which shows this text in the
    // error label.
    if (!choice)
        throw std::runtime_error("That result has no provider id to match against.");
    FixMatchServices services = m_links.services;
    auto dropped = std::make_shared<QStringList>();
    // services is a local copy, so this hook applies to this fix alone. The fix reports through it
    // which chosen names were dropped, and the shared list can be read afterwards.
    services.onDropped = [dropped](QStringList names) { *dropped = std::move(names); };
    const std::function<void()> relabel = m_links.relabelQueue;
    // The chosen names of the old match that the fix removed end the message.
    const std::function<FixMatchOutcome(FixMatchOutcome)> withDropped = [dropped, relabel](FixMatchOutcome out) {
        if (dropped->isEmpty())
            return out;
        out.message += chosenNameDroppedNotice(*dropped);
        out.warning = true;
        // The queue is relabelled only when names were really dropped, since the early return
        // above covers the usual case.
        if (relabel)
            relabel();
        return out;
    };
    FixMatchOutcome out;
    out.reidentifyLibrary = true;
    if (m_subject.kind == FixMatchKind::homeVideo) {
        QList<qint64> ids;
        QStringList paths;
        for (const db::LibraryMediaItem& item : std::as_const(m_subject.homeVideos)) {
            ids << item.id;
            paths << item.filePath;
        }
        // Copied before the await, so that the message describes the same choice that was applied.
        const bool asTv = m_homeVideoAsTv;
        const int moved = co_await promoteHomeVideos(services, ids, asTv, *choice);
        out.message = homeVideosMovedMessage(moved, asTv, choice->name);
        out.pathsToQueue = paths;
        co_return out;
    }
    if (m_subject.kind == FixMatchKind::movie) {
        if (!m_subject.film)
            co_return std::nullopt;
        const qint64 id = m_subject.film->id;
        const QString path = m_subject.film->filePath;
        co_await fixMatchMovie(services, id, *choice);
        out.message = filmFixedMessage(choice->name);
        out.pathsToQueue = {path};
        co_return withDropped(out);
    }
    const QString oldName = m_subject.showName.value_or(QString());
    const QStringList names = itemEpisodeShowNames(m_subject.episodes);
    QStringList paths;
    for (const db::LibraryEpisode& r : std::as_const(m_subject.episodes))
        paths << r.filePath;
    const int changed = co_await fixMatchShow(services, oldName, names, *choice);
    out.message = showFixedMessage(choice->name, changed);
    out.pathsToQueue = paths;
    co_return withDropped(out);
}

// Saves the chosen show and numbers for one episode. The numbers are checked again as in refresh,
// and an unset one ends the action without a change.
QCoro::Task<std::optional<FixMatchOutcome>> FixMatchDialog::applyEpisodeChoice()
{
    if (!m_subject.episode || m_season->value() < 0 || m_episode->value() < 0)
        co_return std::nullopt;
    const db::LibraryEpisode row = *m_subject.episode;
    const qint64 season = m_season->value();
    const qint64 episode = m_episode->value();
    const QString typed = m_showChoice->currentText().trimmed();
    // An empty or unchanged name leaves newShow and both ids unset, so the fix gets just the new
    // numbers. If the row says "Foo" and "Bar" is picked, newShow is "Bar" and the ids come from
    // that show's representative row.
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
    FixMatchServices services = m_links.services;
    auto dropped = std::make_shared<QStringList>();
    services.onDropped = [dropped](QStringList names) { *dropped = std::move(names); };
    co_await fixMatchEpisode(services, row.id, season, episode, newShow, tvdb, tmdb);
    FixMatchOutcome out;
    out.message = episodeFixedMessage(season, episode, newShow);
    out.pathsToQueue = {row.filePath};
    if (!dropped->isEmpty()) {
        out.message += chosenNameDroppedNotice(*dropped);
        out.warning = true;
        if (m_links.relabelQueue)
            m_links.relabelQueue();
    }
    co_return out;
}

// Confirms the current match. Just the identity that fits the subject's kind is filled in: an
// episode id, a movie id, or the show's name with the names from its episodes. The others stay
// empty.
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

// The outcome must be stored before closing, because openFixMatchDialog reads it as soon as its
// wait on the dialog ends.
void FixMatchDialog::finish(FixMatchOutcome outcome)
{
    m_outcome = std::move(outcome);
    close();
}

// Shows the dialog and returns what was decided. The result is empty when there is no context
// widget, when that widget goes away while shows are being loaded, or when the dialog is gone
// after the wait.
QCoro::Task<std::optional<FixMatchOutcome>> openFixMatchDialog(FixMatchDialogLinks links, QWidget* context,
                                                               FixMatchSubject subject)
{
    if (!context)
        co_return std::nullopt;
    QPointer<QWidget> guard(context);
    // An episode subject brings no list of shows to choose from, so they are read from the
    // database here. That must happen before the dialog is created, because its constructor calls
    // libraryEpisodes directly and cannot wait.
    if (subject.kind == FixMatchKind::episode && !links.libraryEpisodes && links.services.database) {
        const QList<db::LibraryEpisode> shows = co_await libraryShowRows(*links.services.database);
        if (!guard)
            co_return std::nullopt;
        links.libraryEpisodes = [shows] { return shows; };
    }
    ScopedDialog<FixMatchDialog> dialog(new FixMatchDialog(std::move(links), std::move(subject), context->window()));
    co_await askAwaited(dialog.get());
    // The wait can end with the dialog already destroyed, so the pointer is checked again before
    // the outcome is read.
    if (!dialog.get())
        co_return std::nullopt;
    const std::optional<FixMatchOutcome> outcome = dialog->outcome();
    co_return outcome;
}

// Turns library rows into subjects for the dialog. With at most one key, all rows form a single
// subject; with more, there is one subject per show name. Only the number of keys matters here,
// not their content.
QList<FixMatchSubject> fixMatchSubjectsForShows(const QStringList& keys, const QList<db::LibraryEpisode>& rows)
{
    QList<FixMatchSubject> out;
    if (rows.isEmpty())
        return out;
    // A QHash has no fixed order, so the names are also listed as they first appear. That order
    // decides the sequence of the subjects and which name wins a tie.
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
        // All rows go into the subject, not just those with the winning name. For names A, B and B
        // the subject is called B and holds three episodes, so a stray spelling is fixed together
        // with the rest.
        out << showOf(best, rows);
        return out;
    }
    // Several shows: one flagged "Not a show?" opens on that choice.
    for (const QString& name : std::as_const(order)) {
        FixMatchSubject s = showOf(name, byName.value(name));
        // Compares the displayed badge text, so this literal has to stay identical to what
        // showMatchBadgeLabel returns.
        s.startInNotAShow = showMatchBadgeLabel(s.episodes) == QStringLiteral("Not a show?");
        out << s;
    }
    return out;
}

}  // namespace pel::views
