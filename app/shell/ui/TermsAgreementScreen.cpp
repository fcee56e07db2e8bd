// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/TermsAgreementScreen.h"
#include "app/shell/ui/AfterFirstPaint.h"

#include "core/ui/KitControls.h"
#include "core/ui/ProgressRing.h"
#include "core/work/PoolRun.h"
#include "views/settings/ui/SettingsLinks.h"
#include "views/docs/ui/MarkdownView.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>

// Resources of a static library are registered by hand, outside any namespace.
static void initLegalResources()
{
    Q_INIT_RESOURCE(pel_app_legal);
}

namespace pel::app {

namespace terms_screen {

// Runs on a pool thread and so touches no widget. A file that can't be opened yields a sentence
// pointing to the online page, which is then shown like any document text.
QString readDocument(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("The document could not be displayed. You can read it online at ") +
               TermsAgreementScreen::termsPageAddress();
    return QString::fromUtf8(file.readAll());
}

}  // namespace terms_screen

QString TermsAgreementScreen::documentPath(int index)
{
    // Registration comes before a path is handed out, so the later read on the pool finds the
    // file.
    initLegalResources();
    // Any index other than kTerms gives the licence.
    return index == kTerms ? QStringLiteral(":/pel/legal/terms-of-service.md") : QStringLiteral(":/pel/legal/eula.md");
}

// Builds the widgets only; no document is read here. The state holder calls loadDocument for the
// licence when the screen is first shown, by which time the tabs, the stacked box and the document
// view it uses exist.
TermsAgreementScreen::TermsAgreementScreen(std::function<void()> agree, std::function<void()> quit, QWidget* parent)
    : QWidget(parent),
      m_agree(std::move(agree)),
      m_quit(std::move(quit)),
      m_state(this, [this](ScreenState<State>&) { loadDocument(kLicence); })
{
    setObjectName(QStringLiteral("termsAgreementScreen"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 20);
    auto* column = new QWidget(this);
    column->setMaximumWidth(760);
    outer->addStretch(1);
    // With stretch 100 against 1 on each side the column takes nearly all the width until it
    // reaches its maximum of 760; beyond that the side stretches share the rest and keep it
    // centred.
    outer->addWidget(column, 100);
    outer->addStretch(1);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* page = new QLabel(QStringLiteral("License Agreement"), column);
    QFont pageFont = page->font();
    pageFont.setPixelSize(13);
    page->setFont(pageFont);
    page->setForegroundRole(QPalette::PlaceholderText);
    auto* heading = new QLabel(QStringLiteral("Please review and agree to continue"), column);
    heading->setObjectName(QStringLiteral("termsHeading"));
    QFont headingFont = heading->font();
    headingFont.setPixelSize(22);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    layout->addWidget(page);
    layout->addWidget(heading);

    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(8);
    // The position in this array is the document index passed to loadDocument, so the order has to
    // agree with kLicence and kTerms.
    const QString labels[2] = {QStringLiteral("License Agreement"), QStringLiteral("Terms of Service")};
    for (int i = 0; i < 2; ++i) {
        auto* tab = new KitButton(labels[i], KitButton::Kind::Standard, column);
        tab->setObjectName(i == kLicence ? QStringLiteral("licenceTab") : QStringLiteral("termsTab"));
        tab->setCheckable(true);
        connect(tab, &QPushButton::clicked, this, [this, i] {
            // Qt has already toggled the checkable button when clicked arrives. A click on the
            // selected tab has therefore unchecked it, and the else branch checks it again without
            // reading the file a second time.
            if (m_state.state() && m_state.state()->selected != i)
                loadDocument(i);
            else
                m_tabs[i]->setChecked(true);
        });
        m_tabs[i] = tab;
        tabs->addWidget(tab);
    }
    // Sets the check mark only; the accent look follows when loadDocument first runs.
    m_tabs[kLicence]->setChecked(true);
    tabs->addStretch(1);
    layout->addLayout(tabs);

    auto* frame = new QFrame(column);
    frame->setObjectName(QStringLiteral("termsDocumentBox"));
    frame->setFrameShape(QFrame::StyledPanel);
    m_box = new QStackedLayout(frame);
    auto* ringPage = new QWidget(frame);
    auto* ringLayout = new QVBoxLayout(ringPage);
    ringLayout->addStretch(1);
    ringLayout->addWidget(new ProgressRing(32, 3.5, ringPage), 0, Qt::AlignHCenter);
    ringLayout->addStretch(1);
    m_scroll = new QScrollArea(frame);
    m_scroll->setObjectName(QStringLiteral("termsDocument"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The document follows the viewport's width, so its text wraps there; with the horizontal bar
    // off, wider content could not be scrolled to.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_document = new MarkdownView;
    m_document->setContentsMargins(14, 14, 14, 14);
    m_scroll->setWidget(m_document);
    // The order counts: showText picks the ring as index 0 and the document as index 1.
    m_box->addWidget(ringPage);
    m_box->addWidget(m_scroll);
    // The box takes the spare height, and its text scrolls inside it, so the links and the footer
    // buttons stay in view.
    layout->addWidget(frame, 1);

    auto* links = new QHBoxLayout;
    links->setSpacing(4);
    auto* online = new KitButton(QStringLiteral("View online"), KitButton::Kind::Standard, column);
    online->setObjectName(QStringLiteral("termsViewOnline"));
    connect(online, &QPushButton::clicked, this, [this] { openLink(termsPageAddress()); });
    auto* privacy = new KitButton(QStringLiteral("Privacy policy"), KitButton::Kind::Standard, column);
    privacy->setObjectName(QStringLiteral("termsPrivacyPolicy"));
    connect(privacy, &QPushButton::clicked, this, [this] { openLink(privacyPageAddress()); });
    links->addWidget(online);
    links->addWidget(privacy);
    links->addStretch(1);
    layout->addLayout(links);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(12);
    auto* notice = new QLabel(
        QStringLiteral(
            "By clicking \u201CAgree and continue\u201D you agree to the End User License Agreement and Terms "
            "of Service, and acknowledge the Privacy Policy."),
        column);
    notice->setObjectName(QStringLiteral("termsFooter"));
    notice->setWordWrap(true);
    QFont small = notice->font();
    small.setPixelSize(12);
    notice->setFont(small);
    auto* quitButton = new KitButton(QStringLiteral("Quit"), KitButton::Kind::Standard, column);
    quitButton->setObjectName(QStringLiteral("declineTerms"));
    auto* agreeButton = new KitButton(QStringLiteral("Agree and continue"), KitButton::Kind::Accent, column);
    agreeButton->setObjectName(QStringLiteral("acceptTerms"));
    connect(quitButton, &QPushButton::clicked, this, [this] {
        if (m_quit)
            m_quit();
    });
    connect(agreeButton, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function would throw, hence the check here and for quitting.
        if (m_agree)
            m_agree();
    });
    footer->addWidget(notice, 1);
    footer->addWidget(quitButton);
    footer->addWidget(agreeButton);
    layout->addLayout(footer);
}

QString TermsAgreementScreen::termsPageAddress()
{
    return QStringLiteral("https://pelorin.app/legal/terms");
}

QString TermsAgreementScreen::privacyPageAddress()
{
    return QStringLiteral("https://pelorin.app/legal/privacy");
}

void TermsAgreementScreen::openLink(const QString& address)
{
    openWebPage(address, m_launch);
}

int TermsAgreementScreen::selectedDocument() const
{
    // ScreenState::state() is not const, so the cast is needed; nothing is changed through it.
    auto* self = const_cast<TermsAgreementScreen*>(this);
    // Without a state, before the first show or after closing, the answer is the licence, the
    // document loaded first.
    return self->m_state.state() ? self->m_state.state()->selected : kLicence;
}

std::optional<QString> TermsAgreementScreen::documentText() const
{
    auto* self = const_cast<TermsAgreementScreen*>(this);
    // No value means either that there is no state or that the text is still being read.
    return self->m_state.state() ? self->m_state.state()->text : std::nullopt;
}

// Selects a document, drops the old text so that the ring shows, and reads the new text on the
// pool. The state holder calls it on the first show and a tab click calls it later; without a
// state it does nothing.
void TermsAgreementScreen::loadDocument(int index)
{
    State* state = m_state.state();
    if (!state)
        return;
    // Set before the read starts, because the result is compared with it on arrival.
    state->selected = index;
    state->text.reset();
    for (int i = 0; i < 2; ++i) {
        // The tabs are in no exclusive group, so the other one has to be unchecked by hand.
        m_tabs[i]->setChecked(i == index);
        // The cast holds because the constructor fills m_tabs with KitButtons only.
        static_cast<KitButton*>(m_tabs[i])->setKind(i == index ? KitButton::Kind::Accent : KitButton::Kind::Standard);
    }
    showText();
    if (!m_frameAsked) {
        // The text is drawn in a turn after the screen's first frame: a text
        // read at once was laid out in the turn that made the screen.
        m_frameAsked = true;
        runAfterFirstPaint(this, this, [this] {
            // Text that came before the frame has been waiting in the state and is shown now;
            // otherwise the ring stays until the read is done.
            m_frameDrawn = true;
            showText();
        });
    }
    // The ticket doesn't change on a tab switch, so the index is compared as well: if the user
    // picks the terms while the licence is still being read, the licence text is dropped on
    // arrival.
    std::function<void(QString)> apply = m_state.whenStillOpen<QString>([this, index](State& s, QString text) {
        if (s.selected != index)
            return;
        s.text = std::move(text);
        if (m_frameDrawn)
            showText();
    });
    const QString path = documentPath(index);
    // Captures just the path, by value, so the pool thread never reaches into the screen.
    std::function<QString()> read = [path] { return terms_screen::readDocument(path); };
    QPointer<TermsAgreementScreen> self(this);
    QCoro::connect(runInPool(std::move(read)), this, [self, apply](QString text) {
        // apply holds plain pointers to the screen and its state holder, so it may only be called
        // while the screen exists.
        if (self)
            apply(std::move(text));
    });
}

// Shows what the state holds at this moment, so it can be called again after any change: the ring
// without a state or text, otherwise the document.
void TermsAgreementScreen::showText()
{
    State* state = m_state.state();
    if (!state || !state->text) {
        m_box->setCurrentIndex(0);
        return;
    }
    // Filled before the box switches to it, so the previous document doesn't flash up.
    m_document->setDocument(*state->text);
    // Both documents share one scroll area, and the new one would otherwise open at the old one's
    // position.
    m_scroll->verticalScrollBar()->setValue(0);
    m_box->setCurrentIndex(1);
}

}  // namespace pel::app
