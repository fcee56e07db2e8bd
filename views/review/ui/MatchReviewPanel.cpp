// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/review/ui/MatchReviewPanel.h"
#include "views/review/ReviewEnums.h"

#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/RowSelection.h"
#include "core/ui/SettingsPieces.h"
#include "library/identify/MatchStatusRule.h"
#include "media/player/CompareFacts.h"
#include "views/library/LibraryTexts.h"
#include "views/review/ui/ReviewListView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace pel::views {

namespace {

// Builds the side panel that explains one queued item: why it was queued, what is known about its
// file and match, and what can be done about it. The free functions here turn the item and its
// library rows into label and value pairs, and addFactSection draws each list as a table while
// recording it in m_facts. All of this happens once, in the constructor; a different item needs a
// new panel. The buttons only call the callbacks they were given, so the panel itself changes
// nothing in the library.
QList<std::pair<QString, QString>> fileFacts(const ReviewItem& item)
{
    QList<std::pair<QString, QString>> file = {{QStringLiteral("Name"), item.fileName},
                                               {QStringLiteral("Path"), item.path}};
    if (item.size)
        file.append({QStringLiteral("Size"), player::formatByteSizeOrDash(double(*item.size))});
    if (item.addedAt)
        file.append({QStringLiteral("Added"), formatShortDate(item.addedAt)});
    return file;
}

// The title, year or show, season and episode PEL holds, and its match.
QList<std::pair<QString, QString>> knownFacts(const ReviewItem& item,
                                              const std::optional<db::LibraryEpisode>& episodeRow,
                                              const std::optional<db::LibraryMovie>& filmRow)
{
    QList<std::pair<QString, QString>> has;
    if (item.section == ReviewSection::movies) {
        // The title comes from the library row but the year below comes from the queue item, so a
        // film without a row can still show its year.
        const QString t = filmRow ? filmRow->title.value_or(QString()).trimmed() : QString();
        has.append({QStringLiteral("Title"), t.isEmpty() ? QStringLiteral("None yet") : t});
        const QString year = item.year.value_or(QString()).trimmed();
        has.append({QStringLiteral("Year"), year.isEmpty() ? QStringLiteral("—") : year});
        // The match state lives in the library row; without one the line is left out.
        if (filmRow)
            has.append({QStringLiteral("Match"), matchStatusText(filmRow->matchStatus, filmRow->matchConfidence,
                                                                 isUserMatchSource(filmRow->matchSource))});
    } else {
        const QString raw = item.rawShowName.value_or(QString());
        has.append({QStringLiteral("Show"), raw.isEmpty() ? QStringLiteral("None — the name gave no show") : raw});
        // Shown when the list's name differs from the one read from the file, which includes the
        // case where no show was read at all.
        if (item.label != raw)
            has.append({QStringLiteral("Listed under"), item.label});
        // Presence is tested, not the value, so season 0 shows as "0" and not as unread.
        has.append({QStringLiteral("Season"),
                    item.season ? QString::number(*item.season) : QStringLiteral("Not read from the name")});
        has.append({QStringLiteral("Episode"),
                    item.episode ? QString::number(*item.episode) : QStringLiteral("Not read from the name")});
        if (episodeRow && !episodeRow->episodeTitle.value_or(QString()).trimmed().isEmpty())
            has.append({QStringLiteral("Episode title"), episodeRow->episodeTitle->trimmed()});
        if (episodeRow)
            has.append({QStringLiteral("Match"), matchStatusText(episodeRow->matchStatus, episodeRow->matchConfidence,
                                                                 isUserMatchSource(episodeRow->matchSource))});
    }
    return has;
}

QList<std::pair<QString, QString>> mediaFacts(const std::optional<db::LibraryEpisode>& episodeRow,
                                              const std::optional<db::LibraryMovie>& filmRow)
{
    QList<std::pair<QString, QString>> media;
    // Generic because episode and film rows are different types that share these field names; a
    // field renamed in one of them stops this from compiling.
    const auto addMedia = [&media](auto const& row) {
        if (row.resolution && !row.resolution->isEmpty())
            media.append({QStringLiteral("Resolution"), *row.resolution});
        if (row.videoCodec && !row.videoCodec->isEmpty())
            media.append({QStringLiteral("Video"), *row.videoCodec});
        // The channel count hangs on the codec: with 6 channels the codec's name is followed by ",
        // 6 channels", and without a codec the count is not shown.
        if (row.audioCodec && !row.audioCodec->isEmpty())
            media.append({QStringLiteral("Audio"),
                          *row.audioCodec + (row.audioChannels ? QStringLiteral(", %1 channels").arg(*row.audioChannels)
                                                               : QString())});
        // HDR without a known format still gets a line, with the plain word as its value.
        if (row.isHdr)
            media.append({QStringLiteral("HDR"), row.hdrFormat.value_or(QStringLiteral("HDR"))});
        // The row counts kilobits and the formatter is handed bits: 8000 goes in as 8000000. Zero
        // is treated as not known.
        if (row.bitrateKbps && *row.bitrateKbps > 0)
            media.append({QStringLiteral("Bitrate"), player::formatBitrate(double(*row.bitrateKbps) * 1000)});
        // Three decimals keep close rates apart: 23.976 and 24.000 would both read 24 if rounded.
        if (row.frameRate && *row.frameRate > 0)
            media.append(
                {QStringLiteral("Frame rate"), QString::number(*row.frameRate, 'f', 3) + QStringLiteral(" fps")});
    };
    if (episodeRow)
        addMedia(*episodeRow);
    if (filmRow)
        addMedia(*filmRow);
    // The empty label leaves the first column blank, so the sentence stands alone in the value
    // column.
    if (media.isEmpty())
        media.append({QString(), QStringLiteral("PEL has not read this file's media details yet.")});
    return media;
}

}  // namespace

// `item` and `queue` are only read while this runs; what is needed later, the path, the facts and
// the callbacks, is copied. The heading and the buttons sit outside the scroll area, so they stay
// in sight however long the facts grow.
MatchReviewPanel::MatchReviewPanel(const ReviewItem& item, const ReviewQueue& queue, Actions actions, QWidget* parent)
    : QWidget(parent), m_path(item.path)
{
    setObjectName(QStringLiteral("match-review-panel"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 8, 8, 8);
    addHeading(col, item, actions.close);
    col->addWidget(new Divider);

    auto* body = new QWidget;
    auto* bodyCol = new QVBoxLayout(body);
    bodyCol->setContentsMargins(0, 0, 0, 0);
    // Presence is asked first because value() hands back a default-built row for a path it does
    // not hold, and that would pass for a real row with empty fields.
    const std::optional<db::LibraryEpisode> episodeRow = queue.episodeRowsByPath.contains(item.path)
                                                             ? std::optional(queue.episodeRowsByPath.value(item.path))
                                                             : std::nullopt;
    const std::optional<db::LibraryMovie> filmRow =
        queue.filmRowsByPath.contains(item.path) ? std::optional(queue.filmRowsByPath.value(item.path)) : std::nullopt;
    addReasons(bodyCol, item);
    addFactSection(bodyCol, QStringLiteral("The file"), fileFacts(item));
    addFactSection(bodyCol, QStringLiteral("What PEL has"), knownFacts(item, episodeRow, filmRow));
    addFactSection(bodyCol, QStringLiteral("Media"), mediaFacts(episodeRow, filmRow));
    // Takes up the spare height, so a short list of facts stays at the top instead of spreading
    // out.
    bodyCol->addStretch(1);
    auto* scroll = new QScrollArea;
    // Lets the body follow the width of the scroll area, which the wrapped labels need to break
    // their lines.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    col->addWidget(scroll, 1);
    col->addWidget(new Divider);
    addActionButtons(col, item, actions);
}

void MatchReviewPanel::addHeading(QVBoxLayout* col, const ReviewItem& item, std::function<void()> closePanel)
{
    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(reviewItemTitle(item));
    // The title may hold any characters; as plain text, something like "<b>" in it is shown and
    // not read as markup.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    styleLabel(title, 12, TextTone::Primary, QFont::Bold);
    titles->addWidget(title);
    QString kind = item.section == ReviewSection::movies ? QStringLiteral("Film") : QStringLiteral("TV episode");
    if (const std::optional<QString> code = episodeCode(item))
        kind += QStringLiteral(" · ") + *code;
    auto* kindLabel = new QLabel(kind);
    styleLabel(kindLabel, 10, TextTone::Muted);
    titles->addWidget(kindLabel);
    head->addLayout(titles, 1);
    auto* close = new IconButton(QStringLiteral("dismiss"), QStringLiteral("Close the details"));
    close->setObjectName(QStringLiteral("match-review-close"));
    // Inside the lambda `close` is the callback, not the button of the same name outside. It is
    // tested because calling an empty std::function throws.
    connect(close, &QToolButton::clicked, this, [close = std::move(closePanel)] {
        if (close)
            close();
    });
    head->addWidget(close, 0, Qt::AlignTop);
    col->addLayout(head);
}

// One titled table of facts; the file's path can be copied.
void MatchReviewPanel::addFactSection(QVBoxLayout* bodyCol, const QString& name,
                                      const QList<std::pair<QString, QString>>& rows)
{
    auto* heading = new QLabel(name);
    styleLabel(heading, 11, TextTone::Primary, QFont::Bold);
    bodyCol->addWidget(heading);
    auto* grid = new QGridLayout;
    // The same minimum for the label column in every section lines up the values of separate
    // tables.
    grid->setColumnMinimumWidth(0, 96);
    grid->setColumnStretch(1, 1);
    for (int i = 0; i < rows.size(); ++i) {
        auto* label = new QLabel(rows[i].first);
        styleLabel(label, 10, TextTone::Muted);
        auto* value = new QLabel(rows[i].second);
        value->setTextFormat(Qt::PlainText);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        styleLabel(value, 10);
        grid->addWidget(label, i, 0, Qt::AlignTop);
        grid->addWidget(value, i, 1);
        // The copy button hangs on these two texts, which the constructor and fileFacts supply;
        // rewording either there without changing it here drops the button.
        if (name == QStringLiteral("The file") && rows[i].first == QStringLiteral("Path")) {
            auto* copy = new IconButton(QStringLiteral("copy"), QStringLiteral("Copy the full path"));
            copy->setObjectName(QStringLiteral("match-review-copy-path"));
            // The path is copied into the lambda, since `rows` is gone by the time anyone clicks.
            connect(copy, &QToolButton::clicked, this, [this, path = rows[i].second] {
                copyToClipboardWithNotice(this, path, QStringLiteral("full path"));
            });
            grid->addWidget(copy, i, 2, Qt::AlignTop);
        }
        // Section and label make the key, as in "The file/Path", so equal labels in two sections
        // stay apart.
        m_facts.append({name + u'/' + rows[i].first, rows[i].second});
    }
    bodyCol->addLayout(grid);
    bodyCol->addSpacing(8);
}

void MatchReviewPanel::addReasons(QVBoxLayout* bodyCol, const ReviewItem& item)
{
    auto* heading = new QLabel(QStringLiteral("Why it is here"));
    styleLabel(heading, 11, TextTone::Primary, QFont::Bold);
    bodyCol->addWidget(heading);
    for (const ReviewReason r : item.reasons) {
        // Just this one reason carries a text of the item's own; the others are passed none.
        const QString text =
            QStringLiteral("• ") +
            reviewReasonText(r, r == ReviewReason::matchNeedsDecision ? item.decisionText : std::nullopt);
        auto* line = new QLabel(text);
        line->setWordWrap(true);
        // Starts from the label's own palette so that the text colour is the one thing that
        // changes.
        QPalette pal = line->palette();
        pal.setColor(QPalette::WindowText, reviewReasonColor(KitTheme::current().isDark()));
        line->setPalette(pal);
        bodyCol->addWidget(line);
        // Reasons have no label, so several of them share this one key; a lookup that stops at the
        // first hit sees one reason only.
        m_facts.append({QStringLiteral("Why it is here"), text});
    }
    bodyCol->addSpacing(8);
}

void MatchReviewPanel::addActionButtons(QVBoxLayout* col, const ReviewItem& item, const Actions& actions)
{
    auto* bar = new QWidget;
    auto* grid = new QGridLayout(bar);
    grid->setContentsMargins(0, 0, 0, 0);
    QList<KitButton*> buttons;
    // Collects the buttons in the order they are made, and that order decides their place in the
    // grid below. They have no parent until the grid takes them.
    const auto button = [&buttons](const QString& text, const QString& tip, const char* id, bool primary = false) {
        auto* b = new KitButton(text, primary ? KitButton::Kind::Accent : KitButton::Kind::Standard);
        b->setToolTip(tip);
        b->setObjectName(QString::fromLatin1(id));
        buttons << b;
        return b;
    };
    // Each callback is copied out of `actions`, because the constructor's argument ends before the
    // first click. This one is called without a test, so whoever opens the panel must set it.
    const auto decide = actions.decide;
    connect(button(QStringLiteral("Looks right"),
                   QStringLiteral("This is right as it stands. It leaves the queue and nothing about it changes."),
                   "review-looks-right", true),
            &QPushButton::clicked, this, [decide] { decide(DismissalOutcome::accepted); });
    connect(button(QStringLiteral("Ignore"),
                   QStringLiteral("Stop asking about this one. It stays in your library unchanged; renaming it "
                                  "brings it back."),
                   "review-ignore"),
            &QPushButton::clicked, this, [decide] { decide(DismissalOutcome::ignored); });
    if (const auto fix = actions.fix) {
        // A show-level item offers two scopes: true changes the whole show, false this file alone.
        // Other items get the one button, which passes false.
        if (isShowLevelFix(item)) {
            connect(button(QStringLiteral("Fix the show's match…"),
                           QStringLiteral("Search for the right show. This changes every episode listed under %1.")
                               .arg(item.label),
                           "review-fix-show"),
                    &QPushButton::clicked, this, [fix] { fix(true); });
            connect(button(QStringLiteral("Fix this file's match…"),
                           QStringLiteral("Set the show, season and episode for this file only."), "review-fix-file"),
                    &QPushButton::clicked, this, [fix] { fix(false); });
        } else {
            connect(
                button(QStringLiteral("Fix match…"),
                       item.section == ReviewSection::movies ? QStringLiteral("Correct what PEL has for this film.")
                                                             : QStringLiteral("Correct what PEL has for this file."),
                       "review-fix"),
                &QPushButton::clicked, this, [fix] { fix(false); });
        }
    }
    if (const auto send = actions.sendToSortbay)
        connect(button(QStringLiteral("Send to Sortbay"),
                       QStringLiteral("Look this up and rebuild its name in the Sortbay. It leaves this queue."),
                       "review-send"),
                &QPushButton::clicked, this, [send] { send(); });
    if (const auto open = actions.openFolder)
        connect(
            button(QStringLiteral("Open folder"), QStringLiteral("Open the folder this is in"), "review-open-folder"),
            &QPushButton::clicked, this, [open] { open(); });
    // Two to a row, filled left to right: button 2 lands in row 1, column 0. As absent actions
    // make no button, the rest close up without gaps.
    for (int i = 0; i < buttons.size(); ++i)
        grid->addWidget(buttons[i], i / 2, i % 2);
    col->addWidget(bar);
}

}  // namespace pel::views
