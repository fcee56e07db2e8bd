// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/ui/PlexOrderCard.h"

#include "core/ui/AppNotice.h"
#include "core/theme/UiScale.h"
#include "core/ui/KitControls.h"
#include "core/ui/UiScaleScope.h"

#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pel::matchcheck {

namespace {

// Turns the state of the episode-order check into a status line and rich text per server, and
// shows both in a folding card whose button starts the check. The card keeps no copy of the
// result: a state change or the "Show all" box leads to a refresh that reads the check's state and
// sets the texts again. Starting the check and looking for saved servers are coroutines that can
// outlast the card, so both hold a shared flag that the destructor clears and test it after
// waiting. The card is visible only while its place is shown and a Plex server is known.
QString numbers(int season, int episode)
{
    return QStringLiteral("S%1E%2").arg(season, 2, 10, QLatin1Char('0')).arg(episode, 2, 10, QLatin1Char('0'));
}

// Returns plain text, which the caller escapes before it goes into the rich text. The return after
// the switch covers a value outside the enumerators.
QString explanation(const PlexOrderFinding& f)
{
    switch (f.kind) {
        case PlexOrderKind::same: return QStringLiteral("Plex numbers every compared file the same way.");
        case PlexOrderKind::cannotTell:
            return QStringLiteral(
                "Plex uses TheTVDB order here, so it numbers the show like your files and the check cannot compare "
                "yet. Switch it to The Movie Database in Plex, run the check again, and switch back only if it is "
                "listed.");
        case PlexOrderKind::differs:
            return QStringLiteral(
                       "Plex numbers %1 of %2 files differently from your file names. To keep Plex matching "
                       "your files, edit the show in Plex, open Advanced and set Episode ordering to "
                       "TheTVDB (Aired). Plex stops updating shows on TheTVDB order after 3 December 2026.")
                .arg(f.differing)
                .arg(f.compared);
    }
    return {};
}

}  // namespace

QString orderingLabel(const QString& ordering)
{
    if (ordering == u"tmdbAiring")
        return QStringLiteral("The Movie Database");
    if (ordering == u"aired")
        return QStringLiteral("TheTVDB (Aired)");
    if (ordering == u"dvd")
        return QStringLiteral("TheTVDB (DVD)");
    if (ordering == u"absolute")
        return QStringLiteral("TheTVDB (Absolute)");
    return ordering;
}

QString orderCardStatus(const PlexOrderCheckState& state, const QLocale& locale)
{
    // Running is tested first, so a repeated check shows its progress even if the state still
    // holds an earlier result.
    if (state.running)
        return state.progress.value_or(QStringLiteral("Checking"));
    if (!state.result)
        return QStringLiteral("Not checked yet");
    // Counts findings over all servers, so a show found on two servers counts twice. Shows that
    // cannot be told count as well: two that differ and one that cannot be told give "3 shows need
    // a look".
    int n = 0;
    for (const PlexOrderServerResult& s : state.result->servers)
        for (const PlexOrderFinding& f : s.findings)
            n += f.kind != PlexOrderKind::same ? 1 : 0;
    const QString head = n > 0 ? QStringLiteral("%1 %2 a look")
                                     .arg(n)
                                     .arg(n == 1 ? QStringLiteral("show needs") : QStringLiteral("shows need"))
                               : QStringLiteral("Nothing to change");
    return head + QStringLiteral(" · checked ") + locale.toString(state.result->checkedAt, QLocale::ShortFormat);
}

QString orderServerBlock(const PlexOrderServerResult& server, bool showAll)
{
    // An error takes the place of the whole block; findings of that server are then not listed.
    if (server.error)
        return QStringLiteral("<p style='color:#d9534f'>%1: %2</p>")
            .arg(server.server.toHtmlEscaped(), server.error->toHtmlEscaped());
    QList<PlexOrderFinding> listed;
    for (const PlexOrderFinding& f : server.findings)
        if (showAll || f.kind != PlexOrderKind::same)
            listed.append(f);
    // Sorted by kind in the order of the enumerators, then by title regardless of case. Equal
    // entries keep the order the check gave them.
    std::stable_sort(listed.begin(), listed.end(), [](const PlexOrderFinding& a, const PlexOrderFinding& b) {
        if (a.kind != b.kind)
            return int(a.kind) < int(b.kind);
        return a.show.toLower() < b.show.toLower();
    });
    // What the filter left out: with 10 findings of which 2 need a look, the heading says "2
    // listed, 8 with nothing to change hidden". With all shows listed it is 0 and that part is
    // dropped.
    const qsizetype hidden = server.findings.size() - listed.size();
    QString html = QStringLiteral("<p><b>%1: %2 listed").arg(server.server.toHtmlEscaped()).arg(listed.size());
    if (hidden > 0)
        html += QStringLiteral(", %1 with nothing to change hidden").arg(hidden);
    html += QStringLiteral("</b></p>");
    if (listed.isEmpty())
        return html + QStringLiteral("<p>Every show is numbered the same way in Plex.</p>");
    for (const PlexOrderFinding& f : listed) {
        // All four texts go in with one arg call, so a percent sign followed by a digit in a title
        // is not taken for a later placeholder. Each is escaped because the label reads the result
        // as HTML.
        html += QStringLiteral("<p><b>%1&nbsp;&nbsp;(%2, %3)</b><br>%4")
                    .arg(f.show.toHtmlEscaped(), f.library.toHtmlEscaped(), orderingLabel(f.ordering).toHtmlEscaped(),
                         explanation(f).toHtmlEscaped());
        // Numbers are padded to at least two digits: season 1, episode 5 becomes S01E05, while
        // episode 123 stays whole as S01E123.
        for (const PlexOrderExample& e : f.examples)
            html += QStringLiteral("<br>• %1 in your files is %2 in Plex")
                        .arg(numbers(e.fileSeason, e.fileEpisode), numbers(e.plexSeason, e.plexEpisode));
        if (f.notCompared > 0)
            html += QStringLiteral(
                        "<br><small>%1 %2 not compared (not in your PEL library, or no episode "
                        "number).</small>")
                        .arg(f.notCompared)
                        .arg(f.notCompared == 1 ? QStringLiteral("file was") : QStringLiteral("files were"));
        html += QStringLiteral("</p>");
    }
    return html;
}

// The check is held by reference and has to outlive the card.
PlexOrderCard::PlexOrderCard(PlexOrderCheck& check, std::function<bool()> onlineMode, QWidget* parent)
    : QWidget(parent), m_check(check), m_online(std::move(onlineMode))
{
    setObjectName(QStringLiteral("plex-order-card"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    m_header = new QToolButton(this);
    m_header->setCheckable(true);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setArrowType(Qt::RightArrow);
    m_header->setAutoRaise(true);
    top->addWidget(m_header);
    m_button = new KitButton(QStringLiteral("Check numbering"), KitButton::Kind::Standard, this);
    m_button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    top->addWidget(m_button);
    top->addStretch(1);
    layout->addLayout(top);
    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(24, 0, 0, 0);
    auto* intro =
        new QLabel(QStringLiteral("Compares the episode numbers Plex shows for your files with the numbers in "
                                  "your file names, show by show. It reads your Plex server and changes "
                                  "nothing there."),
                   m_body);
    intro->setWordWrap(true);
    body->addWidget(intro);
    m_showAll = new QCheckBox(QStringLiteral("Show all shows"), m_body);
    body->addWidget(m_showAll);
    m_content = new QLabel(m_body);
    m_content->setWordWrap(true);
    m_content->setTextFormat(Qt::RichText);
    body->addWidget(m_content);
    // Starts folded to match the unchecked header and its right arrow; toggled fires only on a
    // change, so the first state must be set by hand.
    m_body->setVisible(false);
    layout->addWidget(m_body);
    // The card's texts are sized like the kit button beside them, at the window's scale.
    watchUiScale(this, [this, body, intro](const UiScale& s) {
        // Scaled from the fixed 24 each time, not from the current margin, so repeated scale
        // changes do not add up.
        body->setContentsMargins(qRound(s.space(24)), 0, 0, 0);
        for (QWidget* text : std::initializer_list<QWidget*>{m_header, intro, m_showAll, m_content}) {
            // Changing a copy of the widget's own font keeps its family and weight and replaces
            // only the size.
            QFont f = text->font();
            f.setPointSizeF(s.fontSize(KitButton::kDesignFontSize));
            text->setFont(f);
        }
    });
    connect(m_header, &QToolButton::toggled, this, [this](bool open) {
        m_body->setVisible(open);
        m_header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    connect(m_showAll, &QCheckBox::toggled, this, &PlexOrderCard::refresh);
    connect(m_button, &QPushButton::clicked, this, [this] { start(); });
    connect(&m_check, &PlexOrderCheck::stateChanged, this, &PlexOrderCard::refresh);
    // Fills the texts once by hand, since the check belongs to the caller and may hold a state
    // from before this card.
    refresh();
    // Nothing to number without a Plex server: hidden until one is known to be saved.
    setVisible(false);
    followServers();
}

QCoro::Task<> PlexOrderCard::followServers()
{
    // This copy lives in the coroutine and stays readable after the card is destroyed. No member
    // may be used after the wait until it has been tested.
    const std::shared_ptr<bool> alive = m_alive;
    const bool any = co_await m_check.hasServers();
    if (!*alive)
        co_return;
    m_hasPlex = any;
    setVisible(m_placeShown && m_hasPlex);
}

void PlexOrderCard::setPlaceShown(bool shown)
{
    // Must be worked out before the member is overwritten. Only a change from hidden to shown
    // reads the servers again; as the member starts as true, a first call with true does not
    // repeat the constructor's read.
    const bool again = shown && !m_placeShown;
    m_placeShown = shown;
    // Uses the last known answer at once; the read started below corrects it when it finishes.
    setVisible(m_placeShown && m_hasPlex);
    if (again)
        followServers();
}

QString PlexOrderCard::headerText() const
{
    return m_header->text();
}

void PlexOrderCard::refresh()
{
    const PlexOrderCheckState& s = m_check.state();
    m_header->setText(QStringLiteral("Episode numbering in Plex: ") + orderCardStatus(s, locale()));
    m_button->setText(s.result ? QStringLiteral("Check again") : QStringLiteral("Check numbering"));
    // Disabled while a check runs, which keeps a second click from starting another one.
    m_button->setEnabled(!s.running);
    m_showAll->setVisible(s.result.has_value());
    QString html;
    if (s.result)
        for (const PlexOrderServerResult& server : s.result->servers)
            html += orderServerBlock(server, m_showAll->isChecked());
    m_content->setText(html);
}

QCoro::Task<> PlexOrderCard::start()
{
    const std::shared_ptr<bool> alive = m_alive;
    // Without an online-mode function the check is not held back.
    if (m_online && !m_online()) {
        postAppNotice(this, QStringLiteral("The numbering check needs Online Mode"),
                      QStringLiteral("It reads your Plex server. Turn on Online Mode in Settings, then run it again."));
        co_return;
    }
    // The message is copied because the exception ends with its handler, and the notice is posted
    // below, where the flag is tested first.
    std::optional<QString> failure;
    try {
        co_await m_check.run();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Success needs no notice, because the result reaches the card through stateChanged.
    if (*alive && failure)
        postAppNotice(this, QStringLiteral("The numbering check did not finish"),
                      QStringLiteral("Check that your Plex server is running, then try again."), *failure);
}

}  // namespace pel::matchcheck
