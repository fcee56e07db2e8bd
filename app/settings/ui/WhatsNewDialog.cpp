// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ui/WhatsNewDialog.h"

#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/theme/UiScale.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/DialogPlacement.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/UiScaleScope.h"

#include <QCoro/QCoroSignal>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace pel {

namespace {

// Turns a Markdown changelog into a dialog and decides at start-up whether to show it. The text is
// split into lines, wrapped list items are joined, and each heading or item becomes one widget in
// a scroll area; only items have their strong marks split out. The constructor builds the frame
// with a progress ring, and load() fills it on a later pass of the event loop. checkWhatsNew
// compares the version stored under this key with the running one, awaits showWhatsNewDialog and
// stores the version last.
constexpr TextPreference kLastSeenKey{"whats_new_last_seen_version"};

// The reader used when the dialog is given none. A failed open is logged and gives nullopt, which
// load() turns into a message; an empty file gives an empty string, so a dialog without any block.
std::optional<QString> programChangelog()
{
    QFile file(QStringLiteral(":/pel/assets/WHATS_NEW.md"));
    if (!file.open(QIODevice::ReadOnly)) {
        logLine(QStringLiteral("WhatsNewDialog"), QStringLiteral("Failed to load WHATS_NEW.md: ") + file.errorString());
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

// The space belongs to the mark, so "-5 dB" is no item. Neither is an indented "  - x": below an
// item it is joined to that item's text.
bool isListItem(const QString& line)
{
    return line.startsWith(QStringLiteral("- "));
}

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// Headings return early as plain-text labels; an item goes on to become a row of bullet and rich
// text.
QWidget* blockWidget(const ChangelogBlock& block, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    switch (block.kind) {
        case ChangelogBlock::Kind::heading:
            label->setTextFormat(Qt::PlainText);
            label->setText(block.text);
            styleLabel(label, 15, TextTone::Accent, QFont::DemiBold);
            label->setContentsMargins(0, 12, 0, 4);
            return label;
        case ChangelogBlock::Kind::subheading:
            label->setTextFormat(Qt::PlainText);
            label->setText(block.text);
            styleLabel(label, 13, TextTone::Primary, QFont::DemiBold);
            label->setContentsMargins(0, 10, 0, 2);
            return label;
        case ChangelogBlock::Kind::item: break;
    }
    QString html;
    // Each span is escaped before the tags go round it: "use **x<y**" becomes "use <b>x&lt;y</b>".
    // Escaping the joined string instead would show the tags themselves as text.
    for (const ChangelogSpan& span : changelogInlineSpans(block.text))
        html += span.strong ? QStringLiteral("<b>") + escaped(span.text) + QStringLiteral("</b>") : escaped(span.text);
    label->setTextFormat(Qt::RichText);
    label->setText(html);
    styleLabel(label, 12, TextTone::Secondary);
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 2, 0, 0);
    line->setSpacing(8);
    auto* dot = new QLabel(QStringLiteral("•"), row);
    styleLabel(dot, 12, TextTone::Secondary);
    line->addWidget(dot, 0, Qt::AlignTop);
    // Adding the label to this layout moves it from `parent` to `row`. The stretch gives it the
    // width beside the dot, so wrapped lines stay clear of the bullet.
    line->addWidget(label, 1);
    return row;
}

}  // namespace

QStringList joinChangelogContinuations(const QStringList& lines)
{
    QStringList kept;
    bool inItem = false;
    for (const QString& line : lines) {
        const bool indented = line.startsWith(u' ') || line.startsWith(u'\t');
        // inItem stays true after a join, so "- Fixed the", "  list", "  order" become "- Fixed
        // the list order". A blank line fails this test, is kept as its own line and ends the
        // item. inItem is only true once a line was appended, so kept.last() exists.
        if (inItem && indented && !line.trimmed().isEmpty()) {
            QString& last = kept.last();
            // Spaces at the item's end go first, so that exactly one joins the parts: "- a  " and
            // "  b" give "- a b".
            while (!last.isEmpty() && last.back().isSpace())
                last.chop(1);
            last += u' ' + line.trimmed();
            continue;
        }
        kept.append(line);
        inItem = isListItem(line);
    }
    return kept;
}

QList<ChangelogBlock> changelogBlocks(const QString& text)
{
    // "\r\n" has to be tried first. Split at "\r" and "\n" separately, it would leave an empty
    // line after each line, and that would end a list item before its continuation.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QList<ChangelogBlock> blocks;
    for (const QString& line : joinChangelogContinuations(text.split(breaks))) {
        // With its space the mark does not match "### x", whose third character is "#", so level 3
        // reaches the next branch.
        if (line.startsWith(QStringLiteral("## ")))
            blocks.append({ChangelogBlock::Kind::heading, line.mid(3).trimmed()});
        else if (line.startsWith(QStringLiteral("### ")))
            blocks.append({ChangelogBlock::Kind::subheading, line.mid(4).trimmed()});
        else if (isListItem(line))
            blocks.append({ChangelogBlock::Kind::item, line.mid(2).trimmed()});
    }
    return blocks;
}

QList<ChangelogSpan> changelogInlineSpans(const QString& text)
{
    // The lazy ".+?" stops at the nearest closing mark, so "**a** b **c**" gives two strong parts,
    // not one long one. A "**" without a partner matches nothing and stays in the plain text.
    static const QRegularExpression strong(QStringLiteral(R"(\*\*(.+?)\*\*)"));
    QList<ChangelogSpan> spans;
    qsizetype at = 0;
    for (auto it = strong.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // For "a **b** c" the match covers 2 to 7: "a " is added as plain, "b" as strong, and `at`
        // becomes 7, which leaves " c" for the tail below. The test avoids an empty span when a
        // match starts the text or follows another directly.
        if (m.capturedStart() > at)
            spans.append({text.mid(at, m.capturedStart() - at), false});
        spans.append({m.captured(1), true});
        at = m.capturedEnd();
    }
    if (at < text.size())
        spans.append({text.mid(at), false});
    return spans;
}

QString WhatsNewDialog::currentVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0.1.0+1") : version;
}

QString WhatsNewDialog::titleFor(const QString& version)
{
    return version.isEmpty() ? QStringLiteral("What's new") : QStringLiteral("What's new — v") + version;
}

// An empty reader is replaced here, so load() can call m_read without testing it.
WhatsNewDialog::WhatsNewDialog(ChangelogReader read, QWidget* parent)
    : QDialog(parent), m_read(read ? std::move(read) : ChangelogReader(programChangelog))
{
    setWindowTitle(QStringLiteral("What's new"));
    auto* col = new QVBoxLayout(this);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* icon = new QLabel(this);
    head->addWidget(icon);
    m_title = new QLabel(titleFor(currentVersion()), this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    head->addWidget(m_title, 1);
    col->addLayout(head);

    m_ring = new ProgressRing(this);
    col->addWidget(m_ring, 0, Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->hide();
    col->addWidget(m_scroll, 1);

    auto* close = new KitButton(QStringLiteral("Close"), KitButton::Kind::Standard, this);
    close->setObjectName(QStringLiteral("closeWhatsNew"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    col->addWidget(close, 0, Qt::AlignRight);

    // The kit dialog's panel: its padding, spacing and heading, at the
    // interface scale, around a notes area of a fixed reading size.
    watchUiScale(this, [this, col, head, icon](const UiScale& s) {
        const int pad = qRound(s.space(24));
        col->setContentsMargins(pad, pad, pad, pad);
        col->setSpacing(qRound(s.space(16)));
        head->setSpacing(qRound(s.space(8)));
        QFont f = m_title->font();
        f.setPointSizeF(s.fontSize(14));
        f.setBold(true);
        m_title->setFont(f);
        const int side = qRound(s.dimension(20));
        icon->setPixmap(kitIconPixmap(QStringLiteral("info"), toneColor(TextTone::Accent), side, devicePixelRatioF()));
        m_scroll->setMinimumWidth(qRound(s.dimension(ContentDialog::kMinimumWidth)));
        m_scroll->setFixedSize(qRound(s.dimension(502)), qRound(s.dimension(360)));
    });

    // Read after the dialog is up, so it opens at once with its ring.
    QPointer<WhatsNewDialog> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->load();
    });
}

QString WhatsNewDialog::title() const
{
    return m_title->text();
}

void WhatsNewDialog::load()
{
    m_text = m_read();
    m_loading = false;
    m_ring->hide();
    m_body = new QWidget;
    auto* col = new QVBoxLayout(m_body);
    col->setContentsMargins(0, 0, 8, 0);
    col->setSpacing(0);
    if (!m_text) {
        auto* none = new QLabel(QStringLiteral("Could not load changelog."), m_body);
        styleLabel(none, 12, TextTone::Secondary);
        col->addWidget(none);
    } else {
        for (const ChangelogBlock& block : changelogBlocks(*m_text))
            col->addWidget(blockWidget(block, m_body));
    }
    col->addStretch(1);
    // The scroll area takes ownership of the body, which had no parent until now. The layout is
    // set before this call because QScrollArea does not show a widget that gets its layout
    // afterwards.
    m_scroll->setWidget(m_body);
    m_scroll->show();
    // The dialog was centred while it held only its ring; with the notes it
    // is taller, so it is centred again unless the user moved it meanwhile.
    if (isVisible()) {
        // Asked before adjustSize() changes the geometry, so the answer is about the position the
        // dialog had on screen.
        const bool placed = DialogPlacement::placedByKit(this);
        adjustSize();
        if (placed)
            DialogPlacement::place(this);
    }
    // Emitted last, so a listener finds isLoading() false and the text and body in place.
    emit loaded();
}

// The watch lives in the coroutine's frame and is made before the dialog opens. The dialog deletes
// itself on closing, so `dialog` must not be used after the await.
QCoro::Task<> showWhatsNewDialog(QWidget* context, WhatsNewDialog::ChangelogReader read)
{
    QPointer<QWidget> alive(context);
    auto* dialog = new WhatsNewDialog(std::move(read), context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto watch = std::make_unique<DialogEndWatch>(dialog);
    dialog->setModal(true);
    dialog->open();
    co_await qCoro(watch.get(), &DialogEndWatch::ended);
}

QCoro::Task<> checkWhatsNew(QWidget* view, PreferencesAccess* preferences, WhatsNewDialog::ChangelogReader read)
{
    QPointer<QWidget> alive(view);
    const QString seen = kLastSeenKey.stored(*preferences).value_or(QString());
    const QString current = WhatsNewDialog::currentVersion();
    // With nothing stored `seen` is empty and, as currentVersion() never is, the dialog is shown.
    // `preferences` is used again after the dialog has ended, so the caller must keep it alive
    // that long.
    if (seen == current || !alive)
        co_return;
    QWidget* target = alive.data();
    co_await showWhatsNewDialog(target, read);
    // Closed by the user or by the program going away: either way the
    // version was shown; a quit before this point shows it again next run.
    co_await kLastSeenKey.store(*preferences, current);
}

}  // namespace pel
