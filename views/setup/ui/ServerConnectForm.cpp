// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/setup/ui/ServerConnectForm.h"

#include "core/log/Log.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace pel::servers {

namespace {
// Jellyfin and Emby share one icon.
QString kindIcon(const QString& id)
{
    if (id == QLatin1String("plex"))
        return QStringLiteral("home");
    if (id == QLatin1String("tautulli"))
        return QStringLiteral("search");
    return QStringLiteral("folder");
}

// The label wraps, so long help texts do not force the form wide; the parent widget owns and
// deletes it.
QLabel* styled(const QString& text, double points, TextTone tone, QWidget* parent, int weight = QFont::Normal)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    styleLabel(label, points, tone, weight);
    return label;
}
}  // namespace

ServerConnectForm::ServerConnectForm(Submit submit, QWidget* parent) : QWidget(parent), m_submit(std::move(submit))
{
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);

    m_tiles = new QWidget(this);
    auto* grid = new QGridLayout(m_tiles);
    grid->setContentsMargins(0, 0, 0, 0);
    int at = 0;
    for (const ServerTypeChoice& choice : serverTypeChoices()) {
        auto* tile = new QPushButton(choice.label + QStringLiteral("   →"), m_tiles);
        tile->setObjectName(QStringLiteral("server-kind-") + choice.id);
        tile->setIcon(kitIcon(kindIcon(choice.id), palette().color(QPalette::ButtonText), 20));
        tile->setIconSize(QSize(20, 20));
        tile->setMinimumHeight(48);
        // The click handler outlives this loop, so it captures its own copy of the id instead of
        // the loop's reference.
        const QString id = choice.id;
        connect(tile, &QPushButton::clicked, this, [this, id] { chooseType(id); });
        // Fills two columns row by row: the third tile (at = 2) lands in row 1, column 0.
        grid->addWidget(tile, at / 2, at % 2);
        m_tileButtons.append({choice.id, tile});
        ++at;
    }
    // rowCount() is the index just past the last tile row, so this empty row takes the spare
    // height and the tiles stay at the top.
    grid->setRowStretch(grid->rowCount(), 1);
    m_pages->addWidget(m_tiles);

    m_form = new QWidget(this);
    auto* column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 0, 0, 0);
    m_heading = styled(QString(), 14, TextTone::Primary, m_form, QFont::DemiBold);
    column->addWidget(m_heading);
    auto* back = new QToolButton(m_form);
    back->setObjectName(QStringLiteral("pickDifferentServer"));
    back->setText(QStringLiteral("← Pick a different server"));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, [this] { pickDifferentServer(); });
    column->addWidget(back, 0, Qt::AlignLeft);

    column->addWidget(styled(QStringLiteral("Label:"), 10, TextTone::Secondary, m_form));
    m_label = new TextBox(QString(), m_form);
    column->addWidget(m_label);
    column->addWidget(styled(QStringLiteral("Server URL:"), 10, TextTone::Secondary, m_form));
    m_url = new TextBox(QString(), m_form);
    column->addWidget(m_url);
    m_tokenTitle = styled(QString(), 10, TextTone::Secondary, m_form);
    column->addWidget(m_tokenTitle);
    auto* tokenLine = new QHBoxLayout;
    m_token = new TextBox(QStringLiteral("Paste your token"), m_form);
    m_token->setEchoMode(QLineEdit::Password);
    m_reveal = new QToolButton(m_form);
    m_reveal->setText(QStringLiteral("Show"));
    m_reveal->setCheckable(true);
    m_reveal->setToolTip(QStringLiteral("Show the token"));
    connect(m_reveal, &QToolButton::toggled, this, [this](bool on) {
        m_token->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
        m_reveal->setText(on ? QStringLiteral("Hide") : QStringLiteral("Show"));
    });
    tokenLine->addWidget(m_token, 1);
    tokenLine->addWidget(m_reveal);
    column->addLayout(tokenLine);
    m_help = styled(QString(), 9, TextTone::Muted, m_form);
    // Plain text keeps Qt from reading markup into the help text.
    m_help->setTextFormat(Qt::PlainText);
    column->addWidget(m_help);
    auto* saveLine = new QHBoxLayout;
    // The doubled ampersand shows as a single "&"; one alone would mark a keyboard shortcut.
    // setBusy has to restore the same text.
    m_save = new KitButton(QStringLiteral("Test && save"), KitButton::Kind::Accent, m_form);
    m_save->setObjectName(QStringLiteral("testAndSaveServer"));
    m_ring = new ProgressRing(16, 2, m_form);
    m_ring->setVisible(false);
    saveLine->addWidget(m_save);
    saveLine->addWidget(m_ring);
    saveLine->addStretch(1);
    column->addLayout(saveLine);
    column->addStretch(1);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // The form is passed as a parameter, not captured: parameters are copied into the
        // coroutine's frame, while captures would be gone with the temporary lambda at the first
        // suspension. Nobody awaits this task, so a failure is logged here.
        [](QPointer<ServerConnectForm> self) -> QCoro::Task<> {
            try {
                co_await self->testAndSaveServer();
            } catch (...) {
                logTagged(QStringLiteral("ServerConnectForm"),
                          QStringLiteral("saving the server failed: ") + errorText(std::current_exception()));
            }
        }(QPointer<ServerConnectForm>(this));
    });
    m_pages->addWidget(m_form);
    // Comes last because it switches between pages that must already exist.
    showTiles();
}

// Looks the tile up by its exact id; null when there is none.
QPushButton* ServerConnectForm::tileFor(const QString& typeId) const
{
    for (const auto& [id, button] : m_tileButtons)
        if (id == typeId)
            return button;
    return nullptr;
}

// An unknown id changes nothing, not even the page. A known one overwrites the label with the
// kind's name but leaves address and token as they are.
void ServerConnectForm::chooseType(const QString& typeId)
{
    const ServerTypeChoice* choice = serverTypeChoice(typeId);
    if (!choice)
        return;
    m_type = choice->id;
    m_label->setText(choice->label);
    m_label->setPlaceholderText(choice->label + QStringLiteral(" (home)"));
    m_url->setPlaceholderText(choice->addressPlaceholder);
    m_heading->setText(QStringLiteral("Connect to ") + choice->label);
    m_tokenTitle->setText(choice->tokenLabel + u':');
    m_help->setText(choice->helpText);
    m_pages->setCurrentWidget(m_form);
    emit chosenTypeChanged();
}

// Clears the kind before the signal goes out, so a listener that reads chosenType() already finds
// none.
void ServerConnectForm::showTiles()
{
    m_type.reset();
    m_pages->setCurrentWidget(m_tiles);
    emit chosenTypeChanged();
}

void ServerConnectForm::pickDifferentServer()
{
    // The token is emptied too, so one pasted for a server is not carried over to the next kind
    // chosen.
    m_url->clear();
    m_token->clear();
    m_label->clear();
    showTiles();
}

void ServerConnectForm::setBusy(bool busy)
{
    // testAndSaveServer checks this flag itself, since disabling the button stops clicks but not
    // direct calls.
    m_busy = busy;
    m_save->setEnabled(!busy);
    m_save->setText(busy ? QStringLiteral("Connecting…") : QStringLiteral("Test && save"));
    m_ring->setVisible(busy);
}

// Gathers the fields into an entry, awaits the submit callback and then resets the form. The
// fields are emptied only on an answer of true; after false or a throw the input stays for another
// try.
QCoro::Task<> ServerConnectForm::testAndSaveServer()
{
    if (m_busy || !m_type || !m_submit)
        co_return;
    const ServerTypeChoice* choice = serverTypeChoice(*m_type);
    ServerConnectEntry entry;
    entry.typeId = *m_type;
    entry.url = m_url->text().trimmed();
    entry.token = m_token->text().trimmed();
    entry.label = m_label->text().trimmed();
    if (entry.label.isEmpty() && choice)
        entry.label = choice->label;
    // Returns without any message and before the busy state is set; an empty label, by contrast,
    // has been filled from the kind above.
    if (entry.url.isEmpty() || entry.token.isEmpty())
        co_return;
    // The form can be destroyed while the callback is awaited, so after the wait its members are
    // touched only if this pointer still holds.
    QPointer<ServerConnectForm> self(this);
    setBusy(true);
    // A copy in the coroutine's frame keeps the callable alive during the wait even if the form,
    // and m_submit with it, goes away.
    const Submit submit = m_submit;
    bool saved = false;
    std::exception_ptr failure;
    try {
        saved = co_await submit(entry);
    } catch (...) {
        // Held back rather than thrown on, so that the waiting state is ended first.
        failure = std::current_exception();
    }
    if (self) {
        if (saved)
            pickDifferentServer();
        // Ends the wait before the signal, so listeners of saved() find an idle form with its
        // tiles showing. The signal needs self-> because the local bool hides its name.
        setBusy(false);
        if (saved)
            emit self->saved(entry);
    }
    // Outside the check on self, so the caller learns of the failure even when the form is gone.
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace pel::servers
