// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/support/ui/SupportScreen.h"

#include "app/work/StartedWork.h"
#include "app/work/ui/DiagnosticsNotice.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/PageStack.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "support/cases/SupportService.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

namespace pel {

namespace {

// Runs the support page: a help tab with a choice between a private ticket form and public
// reporting, a tab with the user's tickets and their threads, and a tab for feature requests. User
// actions change member state and then call refreshHelp(), which updates the existing help
// widgets, or refreshTickets(), which rebuilds the ticket page from scratch. Service calls run as
// coroutines begun with app::startWork; they hold the screen through a QPointer and check it after
// waiting, before touching members. Outside links go through openAllowlistedLink(), which refuses
// hosts that are not listed.
void supportLog(const QString& message)
{
    logLine(QStringLiteral("SupportScreen"), message);
}

// Text is plain because ticket titles, messages and error details pass through here and must
// appear as written. It can also be selected with the mouse, so labels placed inside clickable
// buttons have to turn that off again.
QLabel* supportText(const QString& text, double points, TextTone tone, QWidget* parent, int weight = QFont::Normal)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("supportText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    styleLabel(label, points, tone, weight);
    return label;
}

// The body grows with the page up to maxWidth; past that the trailing stretch takes the remaining
// width and the body stays at the left. The scroll area is returned without a parent, so the
// caller must place it somewhere that takes ownership.
QWidget* scrolled(QWidget* body, int maxWidth)
{
    body->setMaximumWidth(maxWidth);
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(16, 16, 16, 16);
    row->addWidget(body, 1, Qt::AlignTop);
    row->addStretch(0);
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(holder);
    return area;
}

// A light shade on the dark theme and a dark one on the light theme, so the text stays readable on
// either. greenInk() follows the same pattern.
QColor amberInk()
{
    return KitTheme::current().isDark() ? QColor(252, 211, 77) : QColor(146, 64, 14);
}

QColor greenInk()
{
    return KitTheme::current().isDark() ? QColor(134, 239, 172) : QColor(22, 101, 52);
}

// A small rounded status label coloured by what it says.
QLabel* statusBadge(const QString& label, QWidget* parent)
{
    const AppPalette& p = KitTheme::current().palette();
    // Matching ignores case, so "Open" and "open" get the same colour. A label not named below
    // keeps the neutral text and fill colours.
    const QString key = label.toLower();
    QColor ink = toQColor(p.primaryTextColor());
    QColor fill = toQColor(p.controlFillColor());
    if (key == QLatin1String("open") || key == QLatin1String("answered"))
        ink = amberInk();
    else if (key == QLatin1String("in progress") || key == QLatin1String("on github"))
        ink = toQColor(p.accentColor());
    else if (key == QLatin1String("resolved") || key == QLatin1String("fixed"))
        ink = greenInk();
    else if (key == QLatin1String("closed"))
        ink = toQColor(p.mutedTextColor());
    // A changed ink marks a recognised status, whose fill becomes the same colour at 15 percent
    // opacity. This compares colours, not keys, so a status whose ink equals the primary text
    // colour keeps the neutral fill.
    if (ink != toQColor(p.primaryTextColor())) {
        fill = ink;
        fill.setAlphaF(0.15);
    }
    auto* badge = new QLabel(label, parent);
    badge->setObjectName(QStringLiteral("supportStatusBadge"));
    styleLabel(badge, 11, TextTone::Primary, QFont::DemiBold);
    // HexArgb writes the alpha into the colour name; the default format would drop it and paint
    // the fill fully opaque, in the same colour as the text.
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 4px; padding: 1px 6px; }")
                             .arg(ink.name(QColor::HexArgb), fill.name(QColor::HexArgb)));
    badge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    return badge;
}

const QSet<QString>& linkHostAllowlist()
{
    // Hosts are compared whole, so a subdomain is refused unless it has its own entry. That is why
    // several www forms are listed next to the bare name.
    static const QSet<QString> hosts{
        QStringLiteral("github.com"),         QStringLiteral("pelorin.app"),     QStringLiteral("www.pelorin.app"),
        QStringLiteral("status.pelorin.app"), QStringLiteral("api.pelorin.app"), QStringLiteral("pelorin.org"),
        QStringLiteral("www.pelorin.org"),    QStringLiteral("reddit.com"),      QStringLiteral("www.reddit.com"),
        QStringLiteral("thetvdb.com"),        QStringLiteral("themoviedb.org"),  QStringLiteral("www.themoviedb.org"),
    };
    return hosts;
}

}  // namespace

// Requires a valid address, http or https, and a listed host. The scheme test keeps out file
// addresses and custom schemes that could start another program; path and query are not examined.
bool isSupportLinkAllowed(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
           linkHostAllowlist().contains(url.host());
}

QString SupportScreen::issuesAddress()
{
    return QStringLiteral("https://github.com/pelorin/pelorin/issues");
}

// Builds the widgets first, then fills them from state, then starts the asynchronous reads. The
// page is therefore usable at once with what is known, and is refreshed when the online state and
// the tickets arrive.
SupportScreen::SupportScreen(Deps deps, QWidget* parent) : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("supportScreen"));
    // Filling in these two defaults here lets the rest of the class call now() and openUrl()
    // without testing them first.
    if (!m_deps.now)
        m_deps.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_deps.openUrl)
        m_deps.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    auto* back = new IconButton(QStringLiteral("chevron-left"), QStringLiteral("Back"), this);
    back->setObjectName(QStringLiteral("supportBack"));
    connect(back, &QToolButton::clicked, this, [this] { PageStack::closePageOf(this); });
    header->addWidget(back);
    header->addWidget(supportText(QStringLiteral("Support"), 16, TextTone::Primary, this, QFont::DemiBold), 1);
    column->addLayout(header);
    m_tabs = new QTabBar(this);
    m_tabs->setExpanding(true);
    m_tabs->setDocumentMode(true);
    const QColor ink = toQColor(KitTheme::current().palette().secondaryTextColor());
    m_tabs->addTab(kitIcon(QStringLiteral("info"), ink), QStringLiteral("Get help"));
    m_tabs->addTab(kitIcon(QStringLiteral("menu"), ink), QStringLiteral("My tickets"));
    m_tabs->addTab(kitIcon(QStringLiteral("add"), ink), QStringLiteral("Feature requests"));
    column->addWidget(m_tabs);
    m_stack = new QStackedWidget(this);
    // Pages are added in the same order as the tabs above, because setTab() uses one index for
    // both: 0 help, 1 tickets, 2 feature requests.
    m_stack->addWidget(buildHelpTab());
    auto* tickets = new QWidget;
    m_ticketsLayout = new QVBoxLayout(tickets);
    m_ticketsLayout->setContentsMargins(16, 16, 16, 16);
    m_stack->addWidget(tickets);
    m_stack->addWidget(buildFeatureTab());
    column->addWidget(m_stack, 1);
    // Connected after the tabs and pages exist. Adding the first tab already changes the current
    // index, so an earlier connection would run setTab() before there was a stack to switch.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { setTab(index); });
    // Both refreshes rely on widgets made above: refreshHelp() on those from buildHelpTab(),
    // refreshTickets() on m_ticketsLayout.
    refreshHelp();
    refreshTickets();

    if (m_deps.readOnline) {
        // The screen may be closed while the online state is being read. The QPointer then turns
        // null and the coroutine ends without touching it.
        QPointer<SupportScreen> self(this);
        const auto read = m_deps.readOnline;
        app::startWork([self, read]() -> QCoro::Task<> {
            const bool on = co_await read();
            if (!self)
                co_return;
            self->m_online = on;
            self->refreshHelp();
            self->refreshTickets();
        });
    }
    reloadCases();
}

// Out-of-range values are clamped, so 7 opens the last tab. m_tab is stored before the tab bar is
// changed because setCurrentIndex() emits currentChanged and calls back in here; the nested call
// finds the index already equal and does not recurse again.
void SupportScreen::setTab(int tab)
{
    m_tab = std::clamp(tab, 0, 2);
    if (m_tabs->currentIndex() != m_tab)
        m_tabs->setCurrentIndex(m_tab);
    m_stack->setCurrentIndex(m_tab);
    // The ticket page is rebuilt on entry, so its relative ages are worked out from the current
    // time.
    if (m_tab == 1)
        refreshTickets();
}

QWidget* SupportScreen::buildHelpTab()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(
        supportText(QStringLiteral("What kind of help do you need?"), 14, TextTone::Primary, body, QFont::DemiBold));
    column->addLayout(helpKindCards(body));
    column->addWidget(publicReportsBox(body));
    column->addWidget(ticketFormBox(body));
    column->addStretch(1);
    return scrolled(body, 700);
}

QHBoxLayout* SupportScreen::helpKindCards(QWidget* body)
{
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    // The first string of each choice is a key, not a label. It becomes part of the object names
    // and the value of m_helpKind, and refreshHelp() compares the two, so all places must use the
    // same spelling.
    const std::tuple<QString, QString, QString, QString> choices[] = {
        {QStringLiteral("private"), QStringLiteral("Something isn't working on my setup"),
         QStringLiteral("Open a private ticket — it may need details about your configuration."),
         QStringLiteral("shield")},
        {QStringLiteral("public"), QStringLiteral("A product bug or a feature idea"),
         QStringLiteral("Report it publicly on GitHub so others can confirm and vote."), QStringLiteral("eye")},
    };
    const AppPalette& palette = KitTheme::current().palette();
    QColor tint = toQColor(palette.accentColor());
    tint.setAlphaF(0.08);
    // The checked look comes from the button's own checked state through the style sheet. The tint
    // is written as HexArgb because its 8 percent opacity would be lost in the plain colour name.
    const QString cardStyle =
        QStringLiteral(
            "QPushButton { background: %1; border: 1px solid %2; border-radius: 8px; text-align: left; }"
            "QPushButton:checked { background: %3; border: 1.5px solid %4; }")
            .arg(toQColor(palette.cardBackgroundColor()).name(), toQColor(palette.borderColor()).name(),
                 tint.name(QColor::HexArgb), toQColor(palette.accentColor()).name());
    for (const auto& [kind, title, text, icon] : choices) {
        auto* card = new QPushButton(body);
        card->setObjectName(QStringLiteral("supportHelp_") + kind);
        card->setCheckable(true);
        card->setCursor(Qt::PointingHandCursor);
        card->setStyleSheet(cardStyle);
        auto* inside = new QVBoxLayout(card);
        inside->setContentsMargins(14, 10, 14, 10);
        QLabel* heading = supportText(title, 12, TextTone::Primary, card, QFont::DemiBold);
        QLabel* line = supportText(text, 11, TextTone::Secondary, card);
        // Selectable labels would take mouse presses for text selection, and a click on the words
        // would not reach the card beneath them.
        for (QLabel* label : {heading, line})
            label->setTextInteractionFlags(Qt::NoTextInteraction);
        auto* mark = new QLabel(card);
        mark->setObjectName(QStringLiteral("supportHelpIcon_") + kind);
        // The icon's name is stored on the label because refreshHelp() draws the pixmap again in
        // another colour whenever the choice changes. Until that first refresh the label is empty.
        mark->setProperty("iconName", icon);
        m_cardIcons.append(mark);
        inside->addWidget(mark);
        inside->addWidget(heading);
        inside->addWidget(line);
        // A push button works out its size from its own text and icon and ignores a layout placed
        // inside it, so the height for the icon and two texts has to be reserved by hand.
        card->setMinimumHeight(88);
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        const QString chosen = kind;
        // Uses clicked and not toggled: refreshHelp() calls setChecked(), which emits toggled and
        // would lead back here. Clicking the chosen card again unchecks it for a moment, and the
        // refresh checks it once more.
        connect(card, &QPushButton::clicked, this, [this, chosen] { chooseHelp(chosen); });
        cards->addWidget(card, 1);
        m_cards.append(card);
    }
    return cards;
}

// Shown when the public choice is active. These fixed links are subject to the same host check as
// links from tickets, so moving the board to another host also needs an entry in the allowlist;
// otherwise the buttons do nothing but write a log line.
QWidget* SupportScreen::publicReportsBox(QWidget* body)
{
    m_publicBox = new QWidget(body);
    auto* publicColumn = new QVBoxLayout(m_publicBox);
    publicColumn->setContentsMargins(0, 0, 0, 0);
    publicColumn->addWidget(supportText(
        QStringLiteral("Public reports live on our GitHub board where everyone can see them and vote with a thumbs-up "
                       "reaction. Please leave out personal details — reports are visible to anyone."),
        12, TextTone::Secondary, m_publicBox));
    auto* links = new QHBoxLayout;
    const std::pair<QString, QString> publicLinks[] = {
        {QStringLiteral("Report a bug"), issuesAddress() + QStringLiteral("/new?template=bug_report.yml")},
        {QStringLiteral("Request a feature"), issuesAddress() + QStringLiteral("/new?template=feature_request.yml")},
        {QStringLiteral("Browse & vote"), issuesAddress()},
    };
    for (const auto& [label, address] : publicLinks) {
        auto* button = new KitButton(label, KitButton::Kind::Standard, m_publicBox);
        const QString link = address;
        connect(button, &QPushButton::clicked, this, [this, link] { openAllowlistedLink(link); });
        links->addWidget(button);
    }
    links->addStretch(1);
    publicColumn->addLayout(links);
    return m_publicBox;
}

// m_formBox must be set before the helpers run, since they use it as the parent of the widgets
// they create. The box is shown when the private choice is active.
QWidget* SupportScreen::ticketFormBox(QWidget* body)
{
    m_formBox = new QWidget(body);
    auto* form = new QVBoxLayout(m_formBox);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);
    form->addWidget(offlineWarning(m_formBox));
    addTicketFields(form);
    addSubmitAndDiagnostics(form);
    return m_formBox;
}

// Built once and kept; refreshHelp() shows or hides it as m_online changes. It sits inside the
// form box, so it appears only together with the private form.
QWidget* SupportScreen::offlineWarning(QWidget* parent)
{
    m_offlineWarning = new QWidget(parent);
    auto* warning = new QVBoxLayout(m_offlineWarning);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->addWidget(
        new NoticeCard(NoticeSeverity::Warning,
                       QStringLiteral("Online mode is off\nSupport tickets are sent to PEL support, which "
                                      "needs online mode. The ticket form stays disabled until online "
                                      "mode is enabled."),
                       m_offlineWarning));
    auto* enable = new KitButton(QStringLiteral("Enable online mode"), KitButton::Kind::Standard, m_offlineWarning);
    enable->setObjectName(QStringLiteral("supportEnableOnline"));
    connect(enable, &QPushButton::clicked, this, &SupportScreen::enableOnlineMode);
    warning->addWidget(enable, 0, Qt::AlignLeft);
    return m_offlineWarning;
}

void SupportScreen::addTicketFields(QVBoxLayout* form)
{
    form->addWidget(supportText(QStringLiteral("Tickets are anonymous — no personal data is sent."), 12,
                                TextTone::Muted, m_formBox));
    form->addWidget(supportText(QStringLiteral("Category"), 12, TextTone::Secondary, m_formBox));
    const QList<ChoiceItem> categories{{QStringLiteral("bug"), QStringLiteral("Bug report"), {}},
                                       {QStringLiteral("question"), QStringLiteral("Question"), {}},
                                       {QStringLiteral("setup"), QStringLiteral("Setup help"), {}}};
    // The callback writes the chosen value straight into m_category, which submitTicket() reads
    // later. No refresh is needed because nothing else on the page depends on it.
    auto* category = new ChoiceBox(
        categories, m_category, [this](const QVariant& value) { m_category = value.toString(); },
        PelComboWidth::standard, {}, m_formBox);
    form->addWidget(category, 0, Qt::AlignLeft);
    form->addWidget(supportText(QStringLiteral("Title"), 12, TextTone::Secondary, m_formBox));
    m_title = new TextBox(QStringLiteral("Short description of the problem"), m_formBox);
    m_title->setObjectName(QStringLiteral("supportTitle"));
    m_title->setMaxLength(200);
    form->addWidget(m_title);
    form->addWidget(supportText(QStringLiteral("Details"), 12, TextTone::Secondary, m_formBox));
    m_details = new QPlainTextEdit(m_formBox);
    m_details->setObjectName(QStringLiteral("supportDetails"));
    m_details->setPlaceholderText(QStringLiteral("Steps to reproduce, expected vs actual behavior, etc."));
    const int line = m_details->fontMetrics().lineSpacing();
    m_details->setMinimumHeight(line * 4 + 12);
    m_details->setMaximumHeight(line * 8 + 12);
    // QPlainTextEdit has no length limit of its own, so the text is cut after each change. Setting
    // 4000 characters emits textChanged once more, but 4000 is not above the limit and the handler
    // stops there. What goes is the end of the text, even when the new characters were inserted in
    // the middle.
    connect(m_details, &QPlainTextEdit::textChanged, this, [this] {
        if (m_details->toPlainText().size() > 4000) {
            QString cut = m_details->toPlainText().left(4000);
            m_details->setPlainText(cut);
            // setPlainText() puts the cursor back at the start, so it is moved to the end for
            // typing to carry on there.
            m_details->moveCursor(QTextCursor::End);
        }
    });
    form->addWidget(m_details);
}

void SupportScreen::addSubmitAndDiagnostics(QVBoxLayout* form)
{
    auto* submitRow = new QHBoxLayout;
    m_submit = new KitButton(QStringLiteral("Submit ticket"), KitButton::Kind::Accent, m_formBox);
    m_submit->setObjectName(QStringLiteral("supportSubmit"));
    connect(m_submit, &QPushButton::clicked, this, &SupportScreen::submitTicket);
    submitRow->addWidget(m_submit);
    m_validationLabel = new QLabel(m_formBox);
    m_validationLabel->setObjectName(QStringLiteral("supportText"));
    const QColor red = KitTheme::current().isDark() ? QColor(255, 176, 166) : QColor(150, 18, 18);
    m_validationLabel->setStyleSheet(QStringLiteral("color: %1;").arg(red.name()));
    submitRow->addWidget(m_validationLabel);
    submitRow->addStretch(1);
    form->addLayout(submitRow);
    // An empty holder whose layout refreshHelp() clears and refills with the result of the last
    // submission. It has a fixed place between the submit row and the diagnostics button.
    m_submitNotice = new QWidget(m_formBox);
    new QVBoxLayout(m_submitNotice);
    m_submitNotice->layout()->setContentsMargins(0, 0, 0, 0);
    form->addWidget(m_submitNotice);
    m_collect = new KitButton(QStringLiteral("Collect diagnostics file"), KitButton::Kind::Standard, m_formBox);
    m_collect->setObjectName(QStringLiteral("supportCollect"));
    connect(m_collect, &QPushButton::clicked, this, &SupportScreen::collectDiagnostics);
    form->addWidget(m_collect, 0, Qt::AlignLeft);
    form->addWidget(supportText(QStringLiteral("Package recent errors and app info into a zip you can attach to a "
                                               "ticket — nothing is sent automatically."),
                                10, TextTone::Muted, m_formBox));
}

QWidget* SupportScreen::buildFeatureTab()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(
        supportText(QStringLiteral("Feature requests live on GitHub"), 14, TextTone::Accent, body, QFont::DemiBold));
    column->addWidget(supportText(QStringLiteral("Browse ideas from other users, vote for the ones you want with a "
                                                 "thumbs-up reaction, and add your own. Votes directly shape the "
                                                 "roadmap."),
                                  12, TextTone::Secondary, body));
    auto* row = new QHBoxLayout;
    auto* browse = new KitButton(QStringLiteral("Browse && vote"), KitButton::Kind::Accent, body);
    connect(browse, &QPushButton::clicked, this, [this] { openAllowlistedLink(issuesAddress()); });
    auto* request = new KitButton(QStringLiteral("Request a feature"), KitButton::Kind::Standard, body);
    connect(request, &QPushButton::clicked, this,
            [this] { openAllowlistedLink(issuesAddress() + QStringLiteral("/new?template=feature_request.yml")); });
    row->addWidget(browse);
    row->addWidget(request);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    return scrolled(body, 600);
}

// Records the choice and leaves the display to refreshHelp(). It is also called from the empty
// ticket page, whose button opens the private form before switching tabs.
void SupportScreen::chooseHelp(const QString& kind)
{
    m_helpKind = kind;
    refreshHelp();
}

// Turns a service result into a card plus an optional line of technical details. Title and text
// share the card, separated by a line break, or the title stands alone when there is no text.
// successText supplies the wording for a result that went well.
QWidget* SupportScreen::resultNotice(const SupportIntakeResult& result, const QString& successText, QWidget* parent)
{
    const SupportResultNotice notice = supportResultNotice(result, successText);
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    const QString text = notice.text.isEmpty() ? notice.title : notice.title + u'\n' + notice.text;
    auto* card = new NoticeCard(notice.severity, text, box);
    card->setObjectName(QStringLiteral("supportResult"));
    column->addWidget(card);
    if (notice.details)
        column->addWidget(supportText(QStringLiteral("Details: ") + *notice.details, 10, TextTone::Muted, box));
    return box;
}

// Brings the help tab in line with the member state. It can be called at any time after
// construction and keeps the form fields, so typed text survives it.
void SupportScreen::refreshHelp()
{
    for (QPushButton* card : m_cards)
        card->setChecked(m_helpKind && card->objectName() == QStringLiteral("supportHelp_") + *m_helpKind);
    // The chosen card's icon takes the accent colour, the other a plain one.
    for (QLabel* mark : m_cardIcons) {
        const bool chosen = m_helpKind && mark->objectName() == QStringLiteral("supportHelpIcon_") + *m_helpKind;
        mark->setPixmap(kitIconPixmap(mark->property("iconName").toString(),
                                      toneColor(chosen ? TextTone::Accent : TextTone::Primary), 20,
                                      mark->devicePixelRatioF()));
    }
    // Before a choice is made m_helpKind holds no value and matches neither string, so both boxes
    // stay hidden and only the two cards are visible.
    m_publicBox->setVisible(m_helpKind == QStringLiteral("public"));
    m_formBox->setVisible(m_helpKind == QStringLiteral("private"));
    const bool offline = m_online == false;
    m_offlineWarning->setVisible(offline);
    // The button is blocked while a request is running or when online mode is known to be off. The
    // change of label shows the user which request is in progress.
    m_submit->setEnabled(!m_submitting && !offline);
    m_submit->setText(m_submitting ? QStringLiteral("Submitting...") : QStringLiteral("Submit ticket"));
    m_validationLabel->setText(m_validation.value_or(QString()));
    m_validationLabel->setVisible(m_validation.has_value());
    QLayout* notices = m_submitNotice->layout();
    // takeAt() only detaches the item from the layout; the widget still has its parent and would
    // stay visible. The widget is deleted before the item because it is reached through it.
    while (QLayoutItem* item = notices->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_submitResult)
        notices->addWidget(resultNotice(
            *m_submitResult, QStringLiteral("Ticket submitted — track it under My tickets."), m_submitNotice));
    m_submitNotice->setVisible(m_submitResult.has_value());
    // Without a collectDiagnostics callback the button stays disabled for the life of the page.
    m_collect->setEnabled(!m_collecting && m_deps.collectDiagnostics);
}

// Checks the title, marks the form busy, then sends. A title of nothing but spaces is trimmed to
// empty and refused with a message; empty details are accepted.
void SupportScreen::submitTicket()
{
    const QString title = m_title->text().trimmed();
    if (title.isEmpty()) {
        m_validation = QStringLiteral("Please enter a title.");
        refreshHelp();
        return;
    }
    // A second submission while the first is still running would create the ticket twice, so it is
    // ignored.
    if (m_submitting || !m_deps.service)
        return;
    m_submitting = true;
    // The message and result of the previous attempt are cleared before the refresh, so the page
    // does not show an old outcome next to "Submitting...".
    m_validation.reset();
    m_submitResult.reset();
    refreshHelp();
    QPointer<SupportScreen> self(this);
    SupportService* service = m_deps.service;
    // Category, title and details are copied before the request starts. What the user changes in
    // the form while waiting does not alter the ticket being sent.
    const QString category = m_category;
    const QString details = m_details->toPlainText().trimmed();
    app::startWork([self, service, title, category, details]() -> QCoro::Task<> {
        SupportIntakeResult result;
        try {
            result = co_await service->createCase(title, category, details);
        } catch (...) {
            // The anonymous id could not be read or stored: the form must not stay busy.
            result.ok = false;
            result.kind = SupportErrorKind::unexpected;
            result.details = errorText(std::current_exception());
        }
        if (!self)
            co_return;
        self->m_submitting = false;
        self->m_submitResult = result;
        // Only a success clears the fields; after a failure the typed text stays for another try.
        // Selecting the new case makes the ticket page open its thread as soon as the case is in
        // m_cases; until the reload brings it, refreshTickets() finds no match and shows its
        // ordinary view.
        if (result.ok) {
            self->m_title->clear();
            self->m_details->clear();
            self->m_selected = result.caseId;
            self->refreshHelp();
            self->setTab(1);
            self->reloadCases();
        } else {
            self->refreshHelp();
        }
        // Emitted after success and failure alike, so a listener has to look at the state to learn
        // which it was.
        emit self->submitted();
    });
}

// The new state is taken over only after enable() has finished. If it throws, the lines after the
// wait are skipped, m_online keeps its value and the warning stays on the page.
void SupportScreen::enableOnlineMode()
{
    QPointer<SupportScreen> self(this);
    const auto enable = m_deps.enableOnline;
    app::startWork(
        [self, enable]() -> QCoro::Task<> {
            if (enable)
                co_await enable();
            if (!self)
                co_return;
            self->m_online = true;
            self->refreshHelp();
            self->refreshTickets();
        },
        supportLog);
}

void SupportScreen::collectDiagnostics()
{
    // Repeats the button's own conditions, so a direct call cannot start a second collection
    // either.
    if (m_collecting || !m_deps.collectDiagnostics)
        return;
    m_collecting = true;
    refreshHelp();
    QPointer<SupportScreen> self(this);
    const auto collect = m_deps.collectDiagnostics;
    app::startWork([self, collect]() -> QCoro::Task<> {
        std::optional<QString> path;
        // Keeps a thrown error apart from a call that ended normally without giving a path; both
        // leave path empty, and the outcome notice is told which one happened.
        bool failed = false;
        try {
            path = co_await collect(self.data());
        } catch (...) {
            supportLog(QStringLiteral("diagnostics collect failed: ") + errorText(std::current_exception()));
            failed = true;
        }
        if (!self)
            co_return;
        // The busy flag is reset before the notice is shown and whatever the outcome was, so the
        // button is usable again even if no overlay is found.
        self->m_collecting = false;
        self->refreshHelp();
        NoticeOverlay* overlay = NoticeOverlay::of(self);
        if (overlay)
            showDiagnosticsOutcome(*overlay, failed, path, QStringLiteral("your ticket"));
    });
}

// Shows the cached tickets first and replaces them when the service answers. Without a service it
// does nothing, and casesReloaded is not emitted.
void SupportScreen::reloadCases()
{
    if (!m_deps.service)
        return;
    // Set before the refresh below, so that a page with no tickets shows the progress ring and not
    // the "No tickets yet." message while the answer is pending.
    m_loading = true;
    const QList<SupportCase> cached = m_deps.service->readCachedCases();
    // An empty cache does not wipe tickets that are already on the page.
    if (!cached.isEmpty())
        m_cases = cached;
    refreshTickets();
    QPointer<SupportScreen> self(this);
    SupportService* service = m_deps.service;
    app::startWork([self, service]() -> QCoro::Task<> {
        SupportStatusResult result;
        try {
            result = co_await service->checkStatus();
        } catch (...) {
            result.ok = false;
        }
        if (!self)
            co_return;
        // A failed check keeps the tickets shown so far. A successful one replaces the whole list,
        // even with an empty one.
        if (result.ok)
            self->m_cases = result.cases;
        // Must be cleared before the refresh; with no tickets the ring would otherwise stay after
        // the work has ended.
        self->m_loading = false;
        self->refreshTickets();
        emit self->casesReloaded();
    });
}

// Opens a ticket's thread and marks it as seen. The last reply error is dropped because it may
// belong to another ticket and would appear under this one.
void SupportScreen::selectCase(const QString& caseId)
{
    m_selected = caseId;
    m_replyResult.reset();
    if (m_deps.service)
        m_deps.service->markCaseSeen(caseId);
    refreshTickets();
}

// Without a selection refreshTickets() falls back to the list. The reply field goes with the
// thread, so an unsent draft is lost here.
void SupportScreen::backToTickets()
{
    m_selected.reset();
    refreshTickets();
}

// Sends the text of the reply field to the selected ticket. The field exists only while a thread
// is shown, so m_reply is tested first.
void SupportScreen::sendReply()
{
    // Pressing Enter in the field comes here without going through the Reply button, so disabling
    // the button alone would not prevent sending twice.
    if (!m_reply || m_sending || !m_deps.service)
        return;
    // Text and ticket id are copied out before the refresh below, which deletes the field the text
    // comes from, and before the wait, during which the selection may change.
    const QString text = m_reply->text().trimmed();
    if (text.isEmpty() || !m_selected)
        return;
    m_sending = true;
    m_replyResult.reset();
    refreshTickets();
    QPointer<SupportScreen> self(this);
    SupportService* service = m_deps.service;
    const QString caseId = *m_selected;
    app::startWork([self, service, caseId, text]() -> QCoro::Task<> {
        SupportIntakeResult result;
        try {
            result = co_await service->replyToCase(caseId, text);
        } catch (...) {
            result.ok = false;
            result.details = errorText(std::current_exception());
        }
        if (!self)
            co_return;
        self->m_sending = false;
        if (result.ok) {
            // The field is emptied before the refresh because refreshTickets() carries its text
            // over into the new field. After a failure that same carry-over keeps the reply for
            // another try.
            if (self->m_reply)
                self->m_reply->clear();
            self->refreshTickets();
            // The reply is not added to the thread locally; it appears once the reloaded tickets
            // contain it.
            self->reloadCases();
        } else {
            self->m_replyResult = result;
            self->refreshTickets();
        }
        emit self->replied();
    });
}

// Returns whether the link was passed on for opening. Addresses can come from ticket data, so they
// are checked here and not by the callers.
bool SupportScreen::openAllowlistedLink(const QString& link)
{
    // Strict mode rejects a malformed address, where the tolerant default would try to repair it.
    // An invalid link fails silently, while a refused host is logged.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    if (!isSupportLinkAllowed(url)) {
        supportLog(QStringLiteral("blocked host \"%1\" — not allowlisted").arg(url.host()));
        return false;
    }
    m_deps.openUrl(url);
    return true;
}

// Rebuilds the ticket page from m_cases, m_selected and m_loading. It picks the first view that
// fits: the selected thread, the progress ring, the empty page, or the list.
void SupportScreen::refreshTickets()
{
    // The reply field is deleted with the old view. Its text is saved first and its pointer
    // cleared, so that ticketThread() can set a new field and the draft can be put back below.
    const QString typed = m_reply ? m_reply->text() : QString();
    m_reply = nullptr;
    while (QLayoutItem* item = m_ticketsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Points into m_cases and is used within this call only, since reloadCases() may replace the
    // list later. An id that is no longer in the list leaves it null, and the thread gives way to
    // another view.
    const SupportCase* shown = nullptr;
    if (m_selected)
        for (const SupportCase& c : m_cases)
            if (c.caseId == *m_selected) {
                shown = &c;
                break;
            }
    QWidget* view = nullptr;
    if (shown) {
        view = ticketThread(*shown);
        // Of the views, only ticketThread() makes a reply field, so the saved draft is restored in
        // this branch alone.
        if (m_reply)
            m_reply->setText(typed);
    } else if (m_loading && m_cases.isEmpty()) {
        view = new QWidget;
        auto* centre = new QHBoxLayout(view);
        centre->addStretch(1);
        centre->addWidget(new ProgressRing(24, 2.5, view));
        centre->addStretch(1);
    } else if (m_cases.isEmpty()) {
        view = new QWidget;
        auto* column = new QVBoxLayout(view);
        column->addStretch(1);
        auto* icon = new QLabel(view);
        icon->setPixmap(kitIconPixmap(QStringLiteral("info"), toQColor(KitTheme::current().palette().mutedTextColor()),
                                      32, devicePixelRatioF()));
        column->addWidget(icon, 0, Qt::AlignHCenter);
        column->addWidget(supportText(QStringLiteral("No tickets yet."), 13, TextTone::Secondary, view), 0,
                          Qt::AlignHCenter);
        auto* open = new KitButton(QStringLiteral("Open a ticket"), KitButton::Kind::Accent, view);
        connect(open, &QPushButton::clicked, this, [this] {
            // The form is chosen before the switch, so the help tab opens with the ticket fields
            // already showing.
            chooseHelp(QStringLiteral("private"));
            setTab(0);
        });
        column->addWidget(open, 0, Qt::AlignHCenter);
        column->addStretch(2);
    } else {
        view = ticketList();
    }
    m_ticketsLayout->addWidget(view, 1);
}

QWidget* SupportScreen::ticketList()
{
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    QLabel* heading = supportText(QStringLiteral("Your support tickets"), 14, TextTone::Primary, view, QFont::DemiBold);
    // supportText() turns wrapping on, which would let the heading be squeezed onto several lines
    // next to the offline text; that one takes the spare width instead.
    heading->setWordWrap(false);
    header->addWidget(heading);
    QLabel* offline =
        supportText(QStringLiteral("Offline — showing the last downloaded status."), 10, TextTone::Muted, view);
    offline->setVisible(m_online == false);
    header->addWidget(offline, 1);
    auto* refresh = new IconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), view);
    connect(refresh, &QToolButton::clicked, this, &SupportScreen::reloadCases);
    header->addWidget(refresh);
    column->addLayout(header);
    bool waiting = false;
    QLabel* summary = supportText(supportSummaryLine(m_cases, &waiting), 12, TextTone::Primary, view,
                                  waiting ? QFont::DemiBold : QFont::Normal);
    if (waiting)
        summary->setStyleSheet(QStringLiteral("color: %1;").arg(amberInk().name()));
    column->addWidget(summary);
    auto* rows = new QWidget;
    auto* rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(6);
    // Read once, so that the ages in all rows are measured from the same moment.
    const QDateTime now = m_deps.now();
    for (const SupportCase& c : m_cases) {
        auto* row = new QPushButton(rows);
        row->setObjectName(QStringLiteral("supportCaseRow"));
        row->setCursor(Qt::PointingHandCursor);
        row->setFlat(true);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(10, 8, 10, 8);
        line->addWidget(statusBadge(supportTicketStatusLabel(c.status), row), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* title = supportText(c.title, 12, TextTone::Primary, row, QFont::DemiBold);
        // As with the help cards, selectable text would hold back clicks meant for the row.
        title->setTextInteractionFlags(Qt::NoTextInteraction);
        // Limits a long title to about two lines. With a line spacing of 16 pixels the label may
        // be 34 pixels high, and text beyond that is cut off.
        title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(title);
        QLabel* sub = supportText(supportCaseSubline(c, now), 10, TextTone::Muted, row);
        sub->setTextInteractionFlags(Qt::NoTextInteraction);
        texts->addWidget(sub);
        line->addLayout(texts, 1);
        auto* chevron = new QLabel(row);
        chevron->setPixmap(kitIconPixmap(QStringLiteral("chevron-right"),
                                         toQColor(KitTheme::current().palette().mutedTextColor()), 16,
                                         devicePixelRatioF()));
        line->addWidget(chevron);
        // The row is a push button too, so its height does not follow the layout inside it and
        // needs a minimum.
        row->setMinimumHeight(56);
        // The handler keeps only the id, because the case it refers to may be replaced by a
        // reload. selectCase() looks it up again through refreshTickets().
        const QString id = c.caseId;
        connect(row, &QPushButton::clicked, this, [this, id] { selectCase(id); });
        rowsColumn->addWidget(row);
    }
    rowsColumn->addStretch(1);
    auto* area = new QScrollArea(view);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(rows);
    column->addWidget(area, 1);
    return view;
}

// Builds the thread for one ticket: header, linked issues, messages and reply row. The case is a
// reference into m_cases and is read during this call only; the handlers copy what they need. It
// also sets m_reply, which refreshTickets() relies on.
QWidget* SupportScreen::ticketThread(const SupportCase& c)
{
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    auto* back = new IconButton(QStringLiteral("chevron-left"), QStringLiteral("Back to tickets"), view);
    back->setObjectName(QStringLiteral("supportBackToTickets"));
    connect(back, &QToolButton::clicked, this, &SupportScreen::backToTickets);
    header->addWidget(back);
    header->addWidget(statusBadge(supportTicketStatusLabel(c.status), view));
    header->addWidget(supportText(c.title, 13, TextTone::Primary, view, QFont::DemiBold), 1);
    auto* refresh = new IconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), view);
    connect(refresh, &QToolButton::clicked, this, &SupportScreen::reloadCases);
    header->addWidget(refresh);
    column->addLayout(header);
    for (const SupportCaseIssue& issue : c.issues) {
        auto* chip = new QHBoxLayout;
        chip->addWidget(statusBadge(supportIssueStatusLabel(issue.status), view));
        QLabel* summary = supportText(issue.summary, 10, TextTone::Secondary, view);
        summary->setMaximumWidth(280);
        chip->addWidget(summary);
        // Only issues with a public reference get a link button. The reference comes with the
        // ticket, so it passes the host check when clicked.
        if (issue.ghIssueRef) {
            auto* link = new IconButton(QStringLiteral("search"), QStringLiteral("Tracked publicly on GitHub"), view);
            const QString ref = *issue.ghIssueRef;
            connect(link, &QToolButton::clicked, this, [this, ref] { openAllowlistedLink(ref); });
            chip->addWidget(link);
        }
        chip->addStretch(1);
        column->addLayout(chip);
    }
    auto* messages = new QWidget;
    auto* messageColumn = new QVBoxLayout(messages);
    messageColumn->setContentsMargins(0, 0, 0, 0);
    messageColumn->setSpacing(8);
    const AppPalette& p = KitTheme::current().palette();
    const QDateTime now = m_deps.now();
    for (const SupportCaseResponse& r : c.responses) {
        // The user's own messages are told apart by the exact author value "user"; any other
        // author is drawn as the other side, in neutral colours.
        const bool mine = r.author == QLatin1String("user");
        auto* bubble = new QFrame(messages);
        bubble->setObjectName(QStringLiteral("supportBubble"));
        bubble->setMaximumWidth(500);
        QColor fill = mine ? toQColor(p.accentColor()) : toQColor(p.controlFillColor());
        QColor border = mine ? toQColor(p.accentColor()) : toQColor(p.borderColor());
        if (mine) {
            fill.setAlphaF(0.12);
            border.setAlphaF(0.30);
        }
        // The rule names the bubble's object name because QLabel is itself a QFrame: a rule for
        // plain QFrame would also draw a border and background around each text inside.
        bubble->setStyleSheet(QStringLiteral("QFrame#supportBubble { background: %1; border: 1px solid %2; "
                                             "border-radius: 8px; }")
                                  .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
        auto* inner = new QVBoxLayout(bubble);
        inner->setContentsMargins(10, 8, 10, 8);
        auto* top = new QHBoxLayout;
        top->addWidget(supportText(supportAuthorLabel(r.author), 10, TextTone::Secondary, bubble, QFont::DemiBold));
        top->addStretch(1);
        top->addWidget(supportText(relativeAgeText(r.createdAt, now), 10, TextTone::Muted, bubble));
        inner->addLayout(top);
        inner->addWidget(supportText(r.body, 12, TextTone::Primary, bubble));
        auto* place = new QHBoxLayout;
        // Own messages sit at the right, others at the left. The fixed 48 pixels keep a gap on the
        // far side even in a narrow window; of the rest the bubble gets about three parts in four,
        // up to its 500 pixel limit.
        if (mine) {
            place->addSpacing(48);
            place->addStretch(1);
            place->addWidget(bubble, 3);
        } else {
            place->addWidget(bubble, 3);
            place->addStretch(1);
            place->addSpacing(48);
        }
        messageColumn->addLayout(place);
    }
    messageColumn->addStretch(1);
    auto* area = new QScrollArea(view);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(messages);
    column->addWidget(area, 1);
    // sendReply() stores a result only when sending failed, so no success wording is needed here.
    if (m_replyResult)
        column->addWidget(resultNotice(*m_replyResult, QString(), view));
    auto* replyRow = new QHBoxLayout;
    m_reply = new TextBox(QStringLiteral("Type a reply..."), view);
    m_reply->setObjectName(QStringLiteral("supportReply"));
    m_reply->setMaxLength(4000);
    connect(m_reply, &QLineEdit::returnPressed, this, &SupportScreen::sendReply);
    replyRow->addWidget(m_reply, 1);
    auto* send =
        new KitButton(m_sending ? QStringLiteral("Sending…") : QStringLiteral("Reply"), KitButton::Kind::Accent, view);
    send->setObjectName(QStringLiteral("supportSendReply"));
    // The enabled state is fixed when the view is built, which is why sendReply() and
    // enableOnlineMode() call refreshTickets() after changing these flags.
    send->setEnabled(!m_sending && m_online != false);
    connect(send, &QPushButton::clicked, this, &SupportScreen::sendReply);
    replyRow->addWidget(send);
    column->addLayout(replyRow);
    return view;
}

// Collects the texts of the current tab grouped by kind: labels, then notice cards, then buttons.
// The order is therefore not the reading order on the page.
QStringList SupportScreen::shownTexts() const
{
    QStringList out;
    const QWidget* page = m_stack->currentWidget();
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label->isVisibleTo(const_cast<QWidget*>(page)) && !label->text().isEmpty())
            out << label->text();
    for (NoticeCard* card : page->findChildren<NoticeCard*>())
        if (card->isVisibleTo(const_cast<QWidget*>(page)))
            out << card->text();
    for (QPushButton* button : page->findChildren<QPushButton*>())
        if (button->isVisibleTo(const_cast<QWidget*>(page)) && !button->text().isEmpty())
            out << button->text();
    return out;
}

}  // namespace pel
