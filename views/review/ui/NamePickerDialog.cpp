// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/review/ui/NamePickerDialog.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "views/library/actions/TitleOverrideService.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace pel::views {

namespace {

// Lets the user choose the name used for one film or show: the service's name, one of its other
// titles, or a typed one. m_chosenKey holds the choice as "service", "typed" or "choice:" with an
// index into the loaded titles, and refresh brings the widgets in line with that key and the
// loading and saving state. loadTitles fetches the titles and rebuilds the lines; saveChoice
// checks the choice and hands it to the configured save. Both are coroutines that may outlast the
// dialog, so they hold a guarded pointer and test it after waiting.
const QString kNameLog = QStringLiteral("Name\u2026");

QLabel* pickerLabel(const QString& text, double points, TextTone tone = TextTone::Primary, int weight = QFont::Normal)
{
    auto* l = new QLabel(text);
    styleLabel(l, points, tone, weight);
    l->setWordWrap(true);
    return l;
}

}  // namespace

QString titleSubjectKindWord(const TitleSubject& subject)
{
    // Two kinds are told apart: whatever is not "show" reads as a film.
    return subject.kind == QLatin1String("show") ? QStringLiteral("show") : QStringLiteral("film");
}

void checkTitleSubjectMatched(const TitleSubject& subject)
{
    // One positive id from either service is enough; a missing id counts as 0. The exception's
    // text is meant for the user, and saveChoice shows it under the typed name.
    if (subject.tvdbId.value_or(0) > 0 || subject.tmdbId.value_or(0) > 0)
        return;
    throw NameOverrideFailure(QStringLiteral("This ") + titleSubjectKindWord(subject) +
                              QStringLiteral(" is not matched yet. Use Fix match first, then choose its name."));
}

// The base class is built before the members, so it can still read `config` for the title. After
// the move only m_config may be used.
NamePickerDialog::NamePickerDialog(NamePickerConfig config, QWidget* parent)
    : ContentDialog(QStringLiteral("Name this ") + titleSubjectKindWord(config.subject), parent),
      m_config(std::move(config))
{
    const QString kind = titleSubjectKindWord(m_config.subject);
    setMaximumWidth(560);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(pickerLabel(QStringLiteral("Pick the name PEL uses for this ") + kind +
                                   QStringLiteral(": in the library, in Organize and when it renames files. Nothing "
                                                  "on disk changes until you rename or organise."),
                               12));

    if (!m_config.verificationReasons.isEmpty()) {
        auto* box = new QFrame;
        box->setObjectName(QStringLiteral("nameVerification"));
        const QColor amber = warningTextColor(KitTheme::current().isDark());
        // The selector names the frame, so the labels inside it do not take on the border. The
        // fill is the same amber at 31 of 255, about 12 percent.
        box->setStyleSheet(QStringLiteral("#nameVerification { border: 1px solid %1; border-radius: 6px; "
                                          "background: rgba(%2,%3,%4,31); }")
                               .arg(amber.name())
                               .arg(amber.red())
                               .arg(amber.green())
                               .arg(amber.blue()));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(10, 8, 10, 8);
        auto* icon = new QLabel;
        icon->setPixmap(kitIcon(QStringLiteral("warning"), amber, 16).pixmap(16, 16));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->addWidget(pickerLabel(QStringLiteral("Needs verification"), 12, TextTone::Primary, QFont::DemiBold));
        QLabel* reasons = pickerLabel(QStringLiteral("This match may be wrong: ") +
                                          m_config.verificationReasons.join(QStringLiteral("; ")) +
                                          QStringLiteral(". Names below come from the match, so check it with Fix "
                                                         "match first if they look unfamiliar."),
                                      11, TextTone::Secondary);
        // The dialog is sized before the box knows its width: it keeps the lines it needs at the narrowest.
        reasons->setMinimumHeight(reasons->heightForWidth(260));
        texts->addWidget(reasons);
        row->addLayout(texts, 1);
        col->addWidget(box);
    }

    auto* statusRow = new QHBoxLayout;
    m_ring = new ProgressRing(16, 2.0);
    statusRow->addWidget(m_ring, 0, Qt::AlignTop);
    m_status = pickerLabel(QString(), 11, TextTone::Secondary);
    m_status->setObjectName(QStringLiteral("nameStatus"));
    statusRow->addWidget(m_status, 1);
    col->addLayout(statusRow);
    m_retry = new KitButton(QStringLiteral("Try again"));
    QPointer<NamePickerDialog> self(this);
    // The empty callback is enough, as loadTitles shows its own result or failure.
    connect(m_retry, &QPushButton::clicked, this, [self] {
        if (self)
            QCoro::connect(self->loadTitles(), self.data(), [] {});
    });
    col->addWidget(m_retry, 0, Qt::AlignLeft);

    auto* scroll = new QScrollArea;
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* linesHost = new QWidget;
    m_lines = new QVBoxLayout(linesHost);
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(6);
    scroll->setWidget(linesHost);
    col->addWidget(scroll);
    // Radio buttons exclude each other by themselves only under one parent. Each line here sits in
    // its own box, and the typed one outside the list, so this group is what keeps a single line
    // checked.
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);

    auto* typedLine = new QRadioButton(QStringLiteral("Type a name"));
    typedLine->setObjectName(QStringLiteral("name-line-typed"));
    // Added once and kept outside m_lines, so rebuilding the list leaves this line and its field
    // alone.
    m_group->addButton(typedLine);
    connect(typedLine, &QRadioButton::clicked, this, [this] { choose(QStringLiteral("typed")); });
    col->addWidget(typedLine);
    m_typed = new QLineEdit;
    m_typed->setObjectName(QStringLiteral("name-typed"));
    m_typed->setPlaceholderText(QStringLiteral("The name to use"));
    m_typed->setMaxLength(200);
    m_typed->installEventFilter(this);
    // textEdited fires for the user's typing but not for setText, so filling the field from code
    // does not count as a pick.
    connect(m_typed, &QLineEdit::textEdited, this, [this] { choose(QStringLiteral("typed")); });
    connect(m_typed, &QLineEdit::returnPressed, this, [self] {
        if (self)
            QCoro::connect(self->saveChoice(), self.data(), [] {});
    });
    col->addWidget(m_typed);
    m_problem = pickerLabel(QString(), 11, TextTone::Error);
    m_problem->setObjectName(QStringLiteral("nameProblem"));
    col->addWidget(m_problem);
    m_failureSlot = new QVBoxLayout;
    col->addLayout(m_failureSlot);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new KitButton(QStringLiteral("Cancel"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    m_use = new KitButton(QStringLiteral("Use this name"), KitButton::Kind::Accent);
    m_use->setObjectName(QStringLiteral("name-use"));
    connect(m_use, &QPushButton::clicked, this, [self] {
        if (self)
            QCoro::connect(self->saveChoice(), self.data(), [] {});
    });
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_use);
    col->addStretch(1);
    col->addLayout(buttons);
    setContent(body);
    // Wide enough for the lines and their origins to read without wrapping much.
    setMinimumWidth(480);
    // The picker's own buttons stand under its lines; the frame's stay hidden.
    setPrimaryButtonText(QString());
    setSecondaryButtonText(QString());
    setCloseButtonText(QString());

    // A first guess until the titles arrive: loadTitles moves it to the matching line if the
    // current name is one of them. The field is filled at once only for a name that was typed.
    if (m_config.current) {
        if (m_config.current->origin == QLatin1String("typed"))
            m_typed->setText(m_config.current->name);
        m_chosenKey = QStringLiteral("typed");
    } else {
        m_chosenKey = QStringLiteral("service");
    }
    rebuildLines();
    if (m_config.online && m_config.titlesLoader)
        QCoro::connect(loadTitles(), this, [] {});
    else
        refresh();
}

std::optional<QString> NamePickerDialog::currentName() const
{
    if (!m_config.current)
        return std::nullopt;
    return m_config.current->name;
}

QStringList NamePickerDialog::lineKeys() const
{
    // m_keys, m_labels and m_origins run in step: the same index in each describes one line of the
    // list, with an empty origin where none is shown. The typed line is not among them.
    return m_keys;
}

QStringList NamePickerDialog::lineLabels() const
{
    return m_labels;
}

QStringList NamePickerDialog::lineOrigins() const
{
    return m_origins;
}

void NamePickerDialog::rebuildLines()
{
    // takeAt gives up ownership, so the layout item is deleted here. The closing stretch is an
    // item without a widget.
    while (QLayoutItem* item = m_lines->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Leaves the group at once because deleteLater waits for the event loop. Until then
            // the old button would share its object name with its replacement, and refresh would
            // find both.
            if (auto* r = w->findChild<QRadioButton*>())
                m_group->removeButton(r);
            w->deleteLater();
        }
        delete item;
    }
    m_keys.clear();
    m_labels.clear();
    m_origins.clear();
    const auto line = [this](const QString& key, const QString& label, const QString& origin) {
        auto* box = new QWidget;
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto* radio = new QRadioButton(label);
        radio->setObjectName(QStringLiteral("name-line-") + key);
        m_group->addButton(radio);
        connect(radio, &QRadioButton::clicked, this, [this, key] { choose(key); });
        col->addWidget(radio);
        if (!origin.isEmpty()) {
            QLabel* sub = pickerLabel(origin, 10, TextTone::Secondary);
            sub->setContentsMargins(24, 0, 0, 0);
            col->addWidget(sub);
        }
        m_lines->addWidget(box);
        m_keys.append(key);
        m_labels.append(label);
        m_origins.append(origin);
    };
    // Freshly loaded titles bring their own service name; before that, or after a failure, the
    // subject's is used.
    line(QStringLiteral("service"), QStringLiteral("Use the service's name"),
         m_titlesState == TitlesState::loaded && m_titles ? m_titles->serviceName : m_config.subject.serviceName);
    // The index in the key is a position in the titles now held, so the lines must be rebuilt
    // whenever m_titles changes.
    if (m_titlesState == TitlesState::loaded && m_titles)
        for (int i = 0; i < m_titles->titles.size(); ++i)
            line(QStringLiteral("choice:") + QString::number(i), m_titles->titles[i].name,
                 titleOriginLabel(m_titles->titles[i]));
    m_lines->addStretch(1);
    // The list shows all its lines up to its cap before it scrolls.
    const int listHeight = std::min(260, m_lines->sizeHint().height() + 12);
    // Equal limits fix the height: lines needing 100 get 112, while lines needing 400 get 260 and
    // scroll.
    m_scroll->setMinimumHeight(listHeight);
    m_scroll->setMaximumHeight(listHeight);
    refresh();
}

// Runs for the user's own picks. m_picked then keeps titles that arrive late from moving the
// choice, and messages about the previous attempt go away.
void NamePickerDialog::choose(const QString& key)
{
    m_chosenKey = key;
    m_problemText.reset();
    m_failure.reset();
    m_picked = true;
    refresh();
}

bool NamePickerDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Entering the field selects its line. The key is tested so that another click there does not
    // wipe the message about a typed name; typing does that. The event is still passed on, or the
    // field would not get its focus or cursor.
    if (watched == m_typed && (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) &&
        m_chosenKey != QLatin1String("typed"))
        choose(QStringLiteral("typed"));
    return ContentDialog::eventFilter(watched, event);
}

void NamePickerDialog::refresh()
{
    const QString kind = titleSubjectKindWord(m_config.subject);
    QString status;
    bool ring = false;
    bool retry = false;
    // The first case that holds wins: offline, then no loader, then the state of the loading. Once
    // titles are loaded the text stays empty and its label is hidden.
    if (!m_config.online) {
        status = QStringLiteral("Online mode is off, so PEL cannot list the ") + kind +
                 QStringLiteral("'s other titles. You can still type a name, or go back to the service's name.");
    } else if (!m_config.titlesLoader) {
        status = QStringLiteral("This ") + kind +
                 QStringLiteral(
                     " is matched through your TMDB key, and PEL lists other titles only for matches from "
                     "its own metadata service. You can still type a name.");
    } else if (m_titlesState == TitlesState::loading) {
        ring = true;
        status = QStringLiteral("Getting the titles the metadata service knows\u2026");
    } else if (m_titlesState == TitlesState::failed) {
        retry = true;
        status = QStringLiteral(
            "PEL could not get the other titles from its metadata service. Check your connection "
            "and try again, or type a name below.");
    }
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
    m_ring->setVisible(ring);
    m_retry->setVisible(retry);
    // Checking the matching button is what unchecks the previous one, as an exclusive group
    // ignores an attempt to uncheck its checked button. setChecked does not emit clicked, so this
    // does not lead back into choose.
    for (QAbstractButton* b : m_group->buttons())
        b->setChecked(b->objectName() == QStringLiteral("name-line-") + m_chosenKey);
    m_problem->setText(m_problemText.value_or(QString()));
    m_problem->setVisible(m_problemText.has_value());
    // The block is replaced only when its text changes or the failure is cleared; other refreshes
    // leave it in place.
    if (m_failureBlock && (!m_failure || m_failureBlock->text() != *m_failure)) {
        delete m_failureBlock.data();
        m_failureBlock = nullptr;
    }
    if (m_failure && !m_failureBlock) {
        m_failureBlock = new CopyableErrorText(*m_failure, 11);
        m_failureBlock->setObjectName(QStringLiteral("nameFailure"));
        m_failureSlot->addWidget(m_failureBlock);
    }
    m_use->setEnabled(m_titlesState != TitlesState::loading && !m_saving);
}

QCoro::Task<> NamePickerDialog::loadTitles()
{
    if (!m_config.titlesLoader)
        co_return;
    QPointer<NamePickerDialog> self(this);
    m_titlesState = TitlesState::loading;
    refresh();
    // Stays empty both when the loader throws and when it answers none, and either one becomes the
    // failed state with its retry button.
    std::optional<AlternativeTitles> titles;
    try {
        titles = co_await m_config.titlesLoader();
    } catch (const std::exception& e) {
        logLine(kNameLog, QStringLiteral("could not list titles: ") + errorText(e));
    }
    if (!self)
        co_return;
    m_titles = titles;
    m_titlesState = titles ? TitlesState::loaded : TitlesState::failed;
    // Without a pick by the user, the line of the name now in use is selected. If that name is the
    // second title the key becomes "choice:1"; if it is not listed, it goes into the typed field
    // instead.
    if (titles && !m_picked) {
        const std::optional<QString> current = currentName();
        if (!current) {
            m_chosenKey = QStringLiteral("service");
        } else {
            m_chosenKey.clear();
            for (int i = 0; i < titles->titles.size(); ++i) {
                // The names must be equal to the letter, and the first of several equal ones is
                // taken.
                if (titles->titles[i].name == *current) {
                    m_chosenKey = QStringLiteral("choice:") + QString::number(i);
                    break;
                }
            }
            if (m_chosenKey.isEmpty()) {
                m_typed->setText(*current);
                m_chosenKey = QStringLiteral("typed");
            }
        }
    }
    rebuildLines();
}

QCoro::Task<> NamePickerDialog::saveChoice()
{
    // Enter in the typed field also lands here, and disabling the button does not stop that, so a
    // second save is turned away while one is running.
    if (m_saving)
        co_return;
    QPointer<NamePickerDialog> self(this);
    const NamePick pick = computeTitleChoice(m_chosenKey, m_titles, m_typed->text(), currentName());
    if (const auto* problem = std::get_if<NameProblem>(&pick)) {
        m_problemText = problem->message;
        refresh();
        co_return;
    }
    // Closes as a cancel does and leaves m_result unset, so nothing is reported as saved.
    if (std::holds_alternative<NothingToChange>(pick)) {
        done(QDialog::Rejected);
        co_return;
    }
    const TitleChoice choice = std::get<TitleChoice>(pick);
    m_saving = true;
    m_failure.reset();
    refresh();
    std::optional<NameChangeResult> result;
    std::optional<QString> refusal;
    std::optional<QString> failure;
    try {
        // Kept inside the try so that an unmatched subject is handled like a refusal from the save
        // itself.
        checkTitleSubjectMatched(m_config.subject);
        result = co_await m_config.save(choice);
    } catch (const NameOverrideFailure& e) {
        refusal = e.toString();
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // Logged before the dialog is tested, so a failure leaves a trace even if the user has closed
    // it meanwhile.
    if (failure)
        logLine(kNameLog, QStringLiteral("could not save the name: ") + *failure);
    if (!self)
        co_return;
    m_saving = false;
    if (result) {
        m_result = result;
        done(QDialog::Accepted);
        co_return;
    }
    // A refusal is shown in its own words as a problem with the choice; other errors go into the
    // copyable block with their details. The dialog stays open in both cases, with the choice kept
    // for another try.
    if (refusal)
        m_problemText = refusal;
    if (failure)
        m_failure =
            QStringLiteral("PEL could not save the name. Nothing was changed; try again.\n\nDetails: ") + *failure;
    refresh();
}

QCoro::Task<std::optional<NameChangeResult>> askNamePicker(QWidget* parent, NamePickerConfig config)
{
    ScopedDialog<NamePickerDialog> dialog(new NamePickerDialog(std::move(config), parent));
    co_await askAwaited(dialog.get());
    std::optional<NameChangeResult> saved;
    // The dialog can be destroyed together with its parent during the wait; the answer is then
    // none.
    if (dialog.get())
        saved = dialog->saved();
    co_return saved;
}

}  // namespace pel::views
