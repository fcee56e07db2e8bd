// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/organise/ui/OrganisePage.h"

#include "core/fs/FileOperations.h"
#include "core/theme/ColorF.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/UiScaleScope.h"
#include "core/work/PoolRun.h"
#include "naming/engine/NameSanitizer.h"
#include "naming/organise/OrganisePrepare.h"
#include "naming/track_record/FileMoves.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPromise>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include <QCoro/QCoroFuture>

namespace pel {

namespace {

QLabel* orgWrapped(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

// Secondary text at a design size, following the theme and the window's scale.
void orgSecondary(QLabel* label, double designPointSize)
{
    const auto recolour = [label] {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, toQColor(KitTheme::current().palette().secondaryTextColor()));
        label->setPalette(p);
    };
    recolour();
    QObject::connect(&KitTheme::current(), &KitTheme::changed, label, recolour);
    watchUiScale(label, [label, designPointSize](const UiScale& s) {
        QFont f = label->font();
        f.setPointSizeF(s.fontSize(designPointSize));
        label->setFont(f);
    });
}

// The warning ink of text on the page's own background (the notice ink is
// meant for a warning fill and does not read on the dark theme).
void orgWarn(QLabel* label)
{
    const auto recolour = [label] {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, warningTextColor(KitTheme::current().isDark()));
        label->setPalette(p);
    };
    recolour();
    QObject::connect(&KitTheme::current(), &KitTheme::changed, label, recolour);
}

// A layout card: a radio choice with the layout's title and, below it, its
// pattern, or in the warning colour why it cannot be chosen. The two lines
// wrap within the card instead of being cut.
class OrganiseLayoutCard : public KitButton {
public:
    OrganiseLayoutCard(QWidget* parent) : KitButton(QString(), KitButton::Kind::Standard, parent)
    {
        setCheckable(true);
        // As wide as its column, at least 170; as tall as the tallest card of its row.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        connect(&KitTheme::current(), &KitTheme::changed, this, [this] { update(); });
    }
    void setCard(const QString& title, const QString& second, bool available)
    {
        setText(title + u'\n' + second);
        m_title = title;
        m_second = second;
        setEnabled(available);
        updateGeometry();
        update();
    }
    // Wide enough for its lines on one line each where there is room (up to
    // 240), never narrower than 170.
    QSize sizeHint() const override
    {
        const UiScale s = uiScaleOf(this);
        const int chrome = int(s.space(12)) * 2 + kRadio + int(s.space(8));
        const int natural = std::max(QFontMetrics(titleFont()).horizontalAdvance(m_title),
                                     QFontMetrics(secondFont()).horizontalAdvance(m_second)) +
                            chrome + 2;
        const int w = std::clamp(natural, int(s.dimension(170)), int(s.dimension(240)));
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override
    {
        const int w = int(uiScaleOf(this).dimension(170));
        return {w, heightForWidth(w)};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const UiScale s = uiScaleOf(this);
        const int textWidth = std::max(1, width - int(s.space(12)) * 2 - kRadio - int(s.space(8)));
        const QRect title =
            QFontMetrics(titleFont()).boundingRect(QRect(0, 0, textWidth, 10000), int(Qt::TextWordWrap), m_title);
        const QRect second =
            QFontMetrics(secondFont()).boundingRect(QRect(0, 0, textWidth, 10000), int(Qt::TextWordWrap), m_second);
        return title.height() + second.height() + int(s.space(kPadY)) * 2 + int(s.space(2));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const UiScale s = uiScaleOf(this);
        const AppPalette& pal = KitTheme::current().palette();
        const bool dark = KitTheme::current().isDark();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor accent = toQColor(KitTheme::current().kitAccent());
        QColor fill = toQColor(pal.controlFillColor());
        if (isChecked()) {
            fill = accent;
            fill.setAlphaF(0.14);
        }
        p.setPen(QPen(isChecked() ? accent : toQColor(pal.borderColor()), isChecked() ? 1.5 : 1));
        p.setBrush(fill);
        p.drawRoundedRect(box, s.radius(6), s.radius(6));
        const int pad = int(s.space(12));
        const int top = int(s.space(kPadY));
        // The radio.
        const QRectF radio(pad, top + 2, kRadio, kRadio);
        p.setPen(QPen(isChecked() ? accent : toQColor(pal.mutedTextColor()), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(radio);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawEllipse(radio.adjusted(3.5, 3.5, -3.5, -3.5));
        }
        const int x = pad + kRadio + int(s.space(8));
        const int textWidth = std::max(1, width() - x - pad);
        QColor ink = toQColor(pal.primaryTextColor());
        if (!isEnabled())
            ink.setAlphaF(0.6);
        p.setFont(titleFont());
        p.setPen(ink);
        QRect titleBox(x, top, textWidth, 10000);
        titleBox = p.boundingRect(titleBox, int(Qt::TextWordWrap), m_title);
        p.drawText(titleBox, int(Qt::TextWordWrap), m_title);
        p.setFont(secondFont());
        p.setPen(isEnabled() ? toQColor(pal.secondaryTextColor()) : warningTextColor(dark));
        p.drawText(QRect(x, titleBox.bottom() + int(s.space(2)), textWidth, height()), int(Qt::TextWordWrap), m_second);
    }

private:
    static constexpr int kRadio = 14;
    static constexpr double kPadY = 5;
    // The kit's button size for the title and the pattern below it, so
    // that seven cards stay within the dialog.
    QFont titleFont() const
    {
        QFont f = font();
        f.setPointSizeF(uiScaleOf(this).fontSize(KitButton::kDesignFontSize));
        f.setWeight(QFont::DemiBold);
        return f;
    }
    QFont secondFont() const
    {
        QFont f = font();
        f.setPointSizeF(uiScaleOf(this).fontSize(KitButton::kDesignFontSize));
        f.setWeight(QFont::Normal);
        return f;
    }
    QString m_title;
    QString m_second;
};

}  // namespace

OrganisePage::OrganisePage(OrganisePageInputs inputs, QWidget* parent) : QWidget(parent), m_in(std::move(inputs))
{
    m_facts = OrganiseSelectionFacts::of(m_in.items);
    if (m_in.choicesStore)
        m_choices = m_in.choicesStore->load();
    if (!m_in.chooser)
        m_in.chooser = desktopFolderChooser();
    m_layout = m_facts.anyEpisode ? OrganiseLayout::showSeason : OrganiseLayout::flat;
    m_inPlace = !basesOf(m_layout).isEmpty();
    m_list = std::make_unique<OrganisePlanList>(OrganisePlan{}, [this](const QString& p) { return displayPath(p); });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    buildLayoutCards(outer);
    buildGenreSummary(outer);
    buildDestinationRow(outer);
    buildPlanSummary(outer);
    buildListTools(outer);
    buildPlanTree(outer);
    redraw();
    replan();
}

OrganisePage::~OrganisePage() = default;

// What organising does, then a card per layout.
void OrganisePage::buildLayoutCards(QVBoxLayout* outer)
{
    outer->addWidget(orgWrapped(QStringLiteral("Files move into folders by the layout you pick. Names do not change, "
                                               "subtitles and artwork travel with each file, and every move shows in "
                                               "Track Record so Undo puts it back."),
                                this));
    outer->addWidget(new KitLabel(QStringLiteral("Layout"), KitLabel::Role::Primary, 11, this));
    auto* cards = new QGridLayout();
    for (int i = 0; i < enumCount<OrganiseLayout>(); ++i) {
        const auto layout = OrganiseLayout(i);
        auto* card = new OrganiseLayoutCard(this);
        card->setObjectName(QStringLiteral("organize-layout-") + enumName(layout));
        connect(card, &QPushButton::clicked, this, [this, layout] { chooseLayout(layout); });
        cards->addWidget(card, i / 4, i % 4);
        cards->setColumnStretch(i % 4, 1);
        m_cards << card;
    }
    outer->addLayout(cards);
}

// The notes on genre and existing folders, and how items match genres.
void OrganisePage::buildGenreSummary(QVBoxLayout* outer)
{
    m_genreNote = orgWrapped(QString(), this);
    m_folderNote = orgWrapped(QString(), this);
    outer->addWidget(m_genreNote);
    m_genreSummary = new QWidget(this);
    auto* summaryLayout = new QVBoxLayout(m_genreSummary);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    m_matchSummary = orgWrapped(QString(), m_genreSummary);
    m_matchSummary->setObjectName(QStringLiteral("organize-match-summary"));
    orgSecondary(m_matchSummary, 12);
    summaryLayout->addWidget(m_matchSummary);
    auto* orderRow = new QHBoxLayout();
    m_genreOrderLine = orgWrapped(QString(), m_genreSummary);
    m_genreOrderLine->setObjectName(QStringLiteral("organize-genre-order-line"));
    orderRow->addWidget(m_genreOrderLine, 1);
    orderRow->addSpacing(8);
    auto* orderButton = new KitButton(QStringLiteral("Genre order…"), KitButton::Kind::Standard, m_genreSummary);
    orderButton->setObjectName(QStringLiteral("organize-genre-order"));
    connect(orderButton, &QPushButton::clicked, this, [this] { editGenreOrder(); });
    orderRow->addWidget(orderButton);
    summaryLayout->addLayout(orderRow);
    outer->addWidget(m_genreSummary);
    outer->addWidget(m_folderNote);
}

void OrganisePage::buildDestinationRow(QVBoxLayout* outer)
{
    outer->addWidget(new KitLabel(QStringLiteral("Destination folder"), KitLabel::Role::Primary, 11, this));
    auto* row = new QHBoxLayout();
    m_destination = new ComboBox(this);
    m_destination->setObjectName(QStringLiteral("organise-destination"));
    connect(m_destination, &QComboBox::activated, this, [this](int index) { pickDestination(index); });
    auto* choose = new KitButton(QStringLiteral("Choose a folder…"), KitButton::Kind::Standard, this);
    choose->setObjectName(QStringLiteral("organise-choose-folder"));
    connect(choose, &QPushButton::clicked, this, [this] { chooseDestinationFolder(); });
    row->addWidget(m_destination, 1);
    row->addWidget(choose);
    outer->addLayout(row);
    m_destinationText = orgWrapped(QString(), this);
    m_errorText = orgWrapped(QString(), this);
    m_errorText->setObjectName(QStringLiteral("organise-destination-error"));
    orgWarn(m_errorText);
    outer->addWidget(m_destinationText);
    outer->addWidget(m_errorText);
}

// The destination check in progress, then what the plan will do.
void OrganisePage::buildPlanSummary(QVBoxLayout* outer)
{
    m_checkingRow = new QWidget(this);
    auto* checkingLayout = new QHBoxLayout(m_checkingRow);
    checkingLayout->setContentsMargins(0, 0, 0, 0);
    checkingLayout->addWidget(new ProgressRing(m_checkingRow));
    m_checkingText = new QLabel(QStringLiteral("Checking the destination folders for ") +
                                    formatFileCount(m_in.items.size()) + QStringLiteral("…"),
                                m_checkingRow);
    checkingLayout->addWidget(m_checkingText, 1);
    outer->addWidget(m_checkingRow);
    m_summary = orgWrapped(QString(), this);
    m_summary->setObjectName(QStringLiteral("organise-summary"));
    m_nothing = orgWrapped(QString(), this);
    orgWarn(m_nothing);
    outer->addWidget(m_summary);
    outer->addWidget(m_nothing);
}

// The list's search, its size toggle, its status and what it shows.
void OrganisePage::buildListTools(QVBoxLayout* outer)
{
    auto* listTools = new QHBoxLayout();
    m_search = new TextBox(QStringLiteral("Search the From or To folder, or a file name"), this);
    m_search->setObjectName(QStringLiteral("organize-search"));
    // A plan can hold thousands of moves: the list is searched once typing
    // pauses, not on every keystroke.
    m_searchPause = new QTimer(this);
    m_searchPause->setSingleShot(true);
    m_searchPause->setInterval(kSearchPauseMs);
    connect(m_searchPause, &QTimer::timeout, this, [this] {
        m_list->setSearch(m_search->text());
        fillList();
    });
    connect(m_search, &QLineEdit::textChanged, this, [this] { m_searchPause->start(); });
    m_showPlaced = new QCheckBox(this);
    m_showPlaced->setObjectName(QStringLiteral("organize-show-placed"));
    m_showIgnored = new QCheckBox(this);
    m_showIgnored->setObjectName(QStringLiteral("organize-show-ignored"));
    connect(m_showPlaced, &QCheckBox::toggled, this, [this](bool on) {
        m_list->setShowPlaced(on);
        fillList();
    });
    connect(m_showIgnored, &QCheckBox::toggled, this, [this](bool on) {
        m_list->setShowIgnored(on);
        fillList();
    });
    auto* searchRow = new QHBoxLayout();
    searchRow->addWidget(m_search, 1);
    searchRow->addSpacing(8);
    // The size toggle: a chevron down while the list is short, up while tall.
    m_sizeToggle = new IconButton(QStringLiteral("chevron-down"), QStringLiteral("Make the list taller"), this);
    m_sizeToggle->setObjectName(QStringLiteral("organize-list-size"));
    m_sizeShorter = new IconButton(QStringLiteral("chevron-up"), QStringLiteral("Make the list shorter"), this);
    m_sizeShorter->setObjectName(QStringLiteral("organize-list-size"));
    for (IconButton* b : {m_sizeToggle, m_sizeShorter})
        connect(b, &QToolButton::clicked, this, [this] {
            m_taller = !m_taller;
            const int half = window() ? window()->height() / 2 : 0;
            m_tree->setMinimumHeight(m_taller ? std::clamp(half, 280, 600) : 160);
            fillList();
        });
    searchRow->addWidget(m_sizeToggle);
    searchRow->addWidget(m_sizeShorter);
    outer->addLayout(searchRow);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("organize-status"));
    listTools->addWidget(m_status, 1);
    listTools->addWidget(m_showPlaced);
    listTools->addWidget(m_showIgnored);
    outer->addLayout(listTools);
}

void OrganisePage::buildPlanTree(QVBoxLayout* outer)
{
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("organise-plan-list"));
    m_tree->setRootIsDecorated(false);
    m_tree->setHeaderLabels({QStringLiteral("File"), QStringLiteral("From"), QStringLiteral("To"), QString()});
    m_tree->header()->setStretchLastSection(false);
    for (int c = 0; c < 3; ++c)
        m_tree->header()->setSectionResizeMode(c, QHeaderView::Stretch);
    // A path keeps its end in view: the folder a file is in, the name it has.
    m_tree->setTextElideMode(Qt::ElideLeft);
    m_tree->setUniformRowHeights(true);
    m_tree->header()->setSectionResizeMode(3, QHeaderView::Fixed);
    m_tree->header()->resizeSection(3, 28);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setMinimumHeight(160);
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (QTreeWidgetItem* item = m_tree->itemAt(at))
            openRowMenu(item->data(0, Qt::UserRole).toString(), m_tree->viewport()->mapToGlobal(at));
    });
    outer->addWidget(m_tree, 1);
    auto* emptyHolder = new QVBoxLayout(m_tree->viewport());
    m_emptyList = new QLabel(m_tree->viewport());
    m_emptyList->setObjectName(QStringLiteral("organize-list-empty"));
    m_emptyList->setAlignment(Qt::AlignCenter);
    orgSecondary(m_emptyList, 12);
    emptyHolder->addWidget(m_emptyList);
}

QStringList OrganisePage::basesOf(OrganiseLayout layout)
{
    auto it = m_bases.constFind(int(layout));
    if (it == m_bases.constEnd())
        it = m_bases.insert(int(layout), existingBaseFolders(m_in.items, layout, m_in.libraryFolders));
    return *it;
}

QString OrganisePage::rootForFolder(const QString& folder) const
{
    const QString f = lexicalCanonicalPath(folder);
    for (const QString& lib : m_in.libraryFolders) {
        const QString l = lexicalCanonicalPath(lib);
        if (f == l || f.startsWith(l == QStringLiteral("/") ? l : l + u'/'))
            return lib;
    }
    return m_in.defaultFolder;
}

QString OrganisePage::currentDestination()
{
    std::optional<QString> d;
    if (m_inPlace) {
        const QStringList bases = basesOf(m_layout);
        if (!bases.isEmpty())
            d = bases.first();
    } else {
        d = m_chosen;
    }
    return d.value_or(m_in.defaultFolder);
}

QString OrganisePage::displayPath(const QString& path) const
{
    const QString p = lexicalCanonicalPath(path);
    for (const QString& lib : m_in.libraryFolders) {
        const QString l = lexicalCanonicalPath(lib);
        if (p == l)
            return lib;
        if (p.startsWith(l == QStringLiteral("/") ? l : l + u'/'))
            return l.mid(l.lastIndexOf(u'/') + 1) + u'/' + p.mid(l.size() + (l == QStringLiteral("/") ? 0 : 1));
    }
    return path;
}

QStringList OrganisePage::destinationChoices() const
{
    QStringList out;
    const QStringList bases = m_bases.value(int(m_layout));
    if (!bases.isEmpty())
        out << (bases.size() == 1 ? QStringLiteral("Where it already lives: ") + bases.first()
                                  : QStringLiteral("Where each already lives (") + QString::number(bases.size()) +
                                        QStringLiteral(" folders)"));
    out << m_in.libraryFolders;
    if (m_chosen && !m_in.libraryFolders.contains(*m_chosen))
        out << *m_chosen;
    return out;
}

void OrganisePage::chooseLayout(OrganiseLayout layout)
{
    if (layoutUnavailableReason(layout, m_facts))
        return;
    m_layout = layout;
    if (m_inPlace && basesOf(layout).isEmpty())
        m_inPlace = false;
    basesOf(layout);
    replan();
}

void OrganisePage::pickDestination(int index)
{
    const bool hasInPlace = !basesOf(m_layout).isEmpty();
    if (hasInPlace && index == 0) {
        m_inPlace = true;
    } else {
        const QStringList choices = destinationChoices();
        if (index < 0 || index >= choices.size())
            return;
        m_inPlace = false;
        m_chosen = choices[index];
    }
    m_destinationError.reset();
    replan();
}

void OrganisePage::chooseDestinationFolder()
{
    auto run = [](QPointer<OrganisePage> self) -> QCoro::Task<> {
        std::optional<QString> answer;
        bool failed = false;
        const FolderChooser chooser = self->m_in.chooser;
        try {
            answer = co_await chooser(self.data(), QStringLiteral("Choose where the files go"));
        } catch (...) {
            failed = true;
        }
        if (!self || self->m_closed)
            co_return;
        if (failed) {
            self->m_destinationError =
                QStringLiteral("The folder picker could not open. Pick a library folder from the list instead.");
            self->redraw();
            co_return;
        }
        if (!answer || answer->isEmpty())
            co_return;
        const QString folder = lexicalCanonicalPath(*answer);
        for (const QString& lib : self->m_in.libraryFolders) {
            const QString l = lexicalCanonicalPath(lib);
            if (folder == l || folder.startsWith(l + u'/')) {
                self->m_chosen = folder;
                self->m_inPlace = false;
                self->m_destinationError.reset();
                self->replan();
                co_return;
            }
        }
        self->m_destinationError = *answer + QStringLiteral(" is not inside one of your library folders for ") +
                                   organiseKindNoun(self->m_in.kindText) +
                                   QStringLiteral(", so nothing can move there.");
        self->redraw();
    };
    run(QPointer<OrganisePage>(this));
}

void OrganisePage::toggleIgnored(const QString& path, bool ignore)
{
    if (!m_in.choicesStore)
        return;
    m_choices = ignore ? m_in.choicesStore->ignore({path}) : m_in.choicesStore->unignore({path});
    if (!m_closed)
        replan();
}

void OrganisePage::setGenreChoice(const QString& path, const std::optional<QString>& genre)
{
    if (!m_in.choicesStore)
        return;
    m_choices = m_in.choicesStore->setGenreChoice(path, genre);
    if (!m_closed)
        replan();
}

void OrganisePage::setGenreOrder(const QStringList& genres)
{
    if (!m_in.choicesStore)
        return;
    m_choices = m_in.choicesStore->setGenreOrder(genres);
    if (!m_closed)
        replan();
}

void OrganisePage::editGenreOrder()
{
    auto run = [](QPointer<OrganisePage> self) -> QCoro::Task<> {
        auto* dialog = new ContentDialog(QStringLiteral("Genre order"), self.data());
        auto* body = new QWidget(dialog);
        auto* layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(orgWrapped(QStringLiteral("The genres a film goes under first, separated by commas. A film "
                                                    "takes the first of its genres in this order; leave it empty to "
                                                    "use the order each film's record lists."),
                                     body));
        auto* box = new TextBox(QStringLiteral("Drama, Comedy, Action"), body);
        box->setObjectName(QStringLiteral("organize-genre-order-text"));
        box->setText(self->m_choices.genreOrder.join(QStringLiteral(", ")));
        layout->addWidget(box);
        dialog->setContent(body);
        dialog->setPrimaryButtonText(QStringLiteral("Save"));
        dialog->setCloseButtonText(QStringLiteral("Cancel"));
        const QPointer<ContentDialog> shown(dialog);
        const ContentDialog::Result result = co_await askAwaited(dialog);
        QStringList genres;
        if (shown)
            for (const QString& g : box->text().split(u','))
                if (!g.trimmed().isEmpty())
                    genres << g.trimmed();
        if (shown)
            shown->deleteLater();
        if (!self || self->m_closed || !shown || result != ContentDialog::Result::Primary)
            co_return;
        self->setGenreOrder(genres);
    };
    run(QPointer<OrganisePage>(this));
}

QStringList OrganisePage::genresFor(const OrganiseMove& move) const
{
    if (!m_scan)
        return {};
    return organiseGenresOffered(move.item, *m_scan);
}

std::optional<QString> OrganisePage::genreChoiceFor(const OrganiseMove& move) const
{
    if (!m_scan)
        return std::nullopt;
    return organiseGenreChoiceFor(move.item, m_choices);
}

void OrganisePage::openRowMenu(const QString& path, const QPoint& at)
{
    if (!m_plan)
        return;
    const auto found = std::find_if(m_plan->entries.cbegin(), m_plan->entries.cend(),
                                    [&path](const OrganiseMove& m) { return m.item.path == path; });
    if (found == m_plan->entries.cend())
        return;
    const OrganiseMove move = *found;
    const bool ignored = move.reason == OrganiseReason::ignored;
    const QColor ink = palette().color(QPalette::WindowText);
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* act = menu->addAction(
        kitIcon(ignored ? QStringLiteral("eye") : QStringLiteral("dismiss"), ink, 12),
        ignored ? QStringLiteral("Show this suggestion again") : QStringLiteral("Ignore this file in Organize"));
    act->setObjectName(QStringLiteral("organize-row-ignore"));
    QPointer<OrganisePage> self(this);
    connect(act, &QAction::triggered, this, [self, path, ignored] {
        if (self)
            self->toggleIgnored(path, !ignored);
    });
    const QStringList genres = ignored ? QStringList() : genresFor(move);
    if (!genres.isEmpty()) {
        const std::optional<QString> chosen = genreChoiceFor(move);
        QMenu* sub = menu->addMenu(kitIcon(QStringLiteral("folder"), ink, 12), QStringLiteral("Put in genre"));
        sub->setObjectName(QStringLiteral("organize-row-genres"));
        for (const QString& genre : genres) {
            const bool on = chosen && normalizeTitleKey(*chosen) == normalizeTitleKey(genre);
            QAction* pick =
                sub->addAction(kitIcon(on ? QStringLiteral("check") : QStringLiteral("folder"), ink, 12), genre);
            pick->setObjectName(QStringLiteral("organize-row-genre-") + genre);
            connect(pick, &QAction::triggered, this, [self, path, genre] {
                if (self)
                    self->setGenreChoice(path, genre);
            });
        }
        if (chosen) {
            sub->addSeparator();
            QAction* reset = sub->addAction(QStringLiteral("Use my genre order again"));
            reset->setObjectName(QStringLiteral("organize-row-genre-order"));
            connect(reset, &QAction::triggered, this, [self, path] {
                if (self)
                    self->setGenreChoice(path, std::nullopt);
            });
        }
    }
    menu->popup(at);
}

QStringList OrganisePage::genreScanBases()
{
    if (m_inPlace) {
        const QStringList bases = basesOf(m_layout);
        if (!bases.isEmpty())
            return bases;
    }
    return {currentDestination()};
}

void OrganisePage::replan()
{
    const int generation = ++m_generation;
    m_checking = true;
    redraw();
    auto run = [](QPointer<OrganisePage> self, int generation) -> QCoro::Task<> {
        const QList<NamedOrganiseItem> items = self->m_in.items;
        const OrganiseLayout layout = self->m_layout;
        const bool inPlace = self->m_inPlace;
        const QString destination = self->currentDestination();
        const QString root = self->rootForFolder(destination);
        const QStringList libraries = self->m_in.libraryFolders;
        const std::shared_ptr<ChildFolderCache> cache = self->m_cache;
        const OrganiseChoices choices = self->m_choices;
        // The genre folders already there, listed once per set of bases.
        std::optional<GenreFolderScan> scan;
        if (self->m_facts.anyFilm && (layout == OrganiseLayout::genre || layout == OrganiseLayout::genreFiles)) {
            const QStringList bases = self->genreScanBases();
            const QString key = bases.join(u'\n');
            if (self->m_scans.contains(key)) {
                scan = self->m_scans.value(key);
            } else {
                std::function<GenreFolderScan()> job = [items, bases] {
                    return scanGenreFolders(items, bases, listChildFolderNames);
                };
                GenreFolderScan found;
                bool scanned = false;
                try {
                    found = co_await runInPool(std::move(job));
                    scanned = true;
                } catch (...) {
                }
                if (!self || self->m_closed || self->m_generation != generation)
                    co_return;
                if (scanned) {
                    self->m_scans.insert(key, found);
                    scan = found;
                }
            }
            if (scan && !followsGenreFolders(layout, items, *scan))
                scan.reset();
        }
        const QList<NamedOrganiseItem> planned = scan ? withFollowedGenres(items, *scan, choices) : items;
        OrganisePlan plan;
        bool done = false;
        try {
            plan = co_await planOrganiseAsync(planned, layout, root, cache.get(), destination, libraries, inPlace);
            done = true;
        } catch (...) {
        }
        if (!self || self->m_closed || self->m_generation != generation)
            co_return;
        if (!done)
            plan = planOrganise(planned, layout, root, destination, libraries, {}, inPlace);
        if (scan)
            plan = keepSeriesFolders(plan, *scan, choices);
        self->m_scan = scan;
        self->m_plan = applyIgnoredChoices(plan, self->m_choices);
        self->m_checking = false;
        self->m_list->setPlan(*self->m_plan);
        self->redraw();
        emit self->planChanged();
    };
    run(QPointer<OrganisePage>(this), generation);
}

void OrganisePage::close()
{
    m_closed = true;
    ++m_generation;
}

QString OrganisePage::mainButtonText() const
{
    if (m_checking || !m_plan)
        return QStringLiteral("Checking…");
    if (m_plan->movedCount() > 0)
        return QStringLiteral("Move ") + formatFileCount(m_plan->movedCount());
    return QStringLiteral("Nothing to move");
}

bool OrganisePage::mainButtonEnabled() const
{
    return !m_checking && m_plan && m_plan->movedCount() > 0;
}

QString OrganisePage::mainButtonTooltip() const
{
    if (m_checking || !m_plan)
        return QStringLiteral("Still checking the destination folders.");
    if (m_plan->movedCount() > 0)
        return QStringLiteral("Start moving; progress is under Processing.");
    return nothingToMoveReason(*m_plan);
}

void OrganisePage::redraw()
{
    for (int i = 0; i < m_cards.size(); ++i) {
        const auto layout = OrganiseLayout(i);
        const std::optional<QString> reason = layoutUnavailableReason(layout, m_facts);
        KitButton* card = m_cards[i];
        static_cast<OrganiseLayoutCard*>(card)->setCard(organiseLayoutLabel(layout),
                                                        reason.value_or(organiseLayoutHint(layout)), !reason);
        card->setChecked(layout == m_layout);
        card->setProperty("reason", reason.value_or(QString()));
    }
    const bool genreLayout = m_layout == OrganiseLayout::genre || m_layout == OrganiseLayout::genreFiles;
    const bool following = m_scan && m_plan && genreLayout;
    m_genreNote->setVisible(genreLayout && m_facts.anyFilm && !following);
    m_genreSummary->setVisible(following);
    if (following) {
        m_matchSummary->setText(genreSummaryText(*m_scan));
        m_genreOrderLine->setText(genreOrderText(m_choices.genreOrder));
    }
    if (m_facts.filmsWithoutGenre > 0) {
        const int n = m_facts.filmsWithoutGenre;
        m_genreNote->setText(QString::number(n) + QStringLiteral(" film") +
                             (n == 1 ? QStringLiteral(" has") : QStringLiteral("s have")) +
                             QStringLiteral(" no genre yet and go") + (n == 1 ? QStringLiteral("es") : QString()) +
                             QStringLiteral(" under \"Unsorted\"; Fetch missing on Movies fills genres in. A film with "
                                            "several goes under the first."));
    } else {
        m_genreNote->setText(
            QStringLiteral("Each film goes under the first genre its provider record lists, when it lists several."));
    }
    const bool noFilmFolders = m_layout == OrganiseLayout::noFolders || m_layout == OrganiseLayout::genreFiles ||
                               m_layout == OrganiseLayout::yearFiles;
    QStringList note;
    if (m_facts.anyFilm)
        note << QStringLiteral("The poster, fanart and NFO in a film's own folder go with it, renamed after the film.");
    if (m_facts.anyEpisode)
        note << QStringLiteral("Episodes keep their show and season folders.");
    if (m_facts.anyFilm)
        note << QStringLiteral(
            "Jellyfin expects a folder per film, and needs one for several versions of a film and "
            "for extras. Plex works either way.");
    m_folderNote->setText(note.join(u' '));
    m_folderNote->setVisible(noFilmFolders && m_facts.anyNotEpisode);

    const QStringList choices = destinationChoices();
    m_destination->blockSignals(true);
    m_destination->clear();
    m_destination->addItems(choices);
    int selected = 0;
    const bool hasInPlace = !m_bases.value(int(m_layout)).isEmpty();
    if (!m_inPlace) {
        const QString want = m_chosen.value_or(m_in.defaultFolder);
        const int at = choices.indexOf(want, hasInPlace ? 1 : 0);
        selected = at >= 0 ? at : 0;
    }
    m_destination->setCurrentIndex(selected);
    m_destination->blockSignals(false);
    if (m_inPlace)
        m_destinationText->setText(
            QStringLiteral("Each show and film is organized where it already is, so none of "
                           "them gets a second folder somewhere else."));
    else
        m_destinationText->setText(QStringLiteral("Files go under ") + m_chosen.value_or(m_in.defaultFolder) +
                                   QStringLiteral(". A show or film that already has a folder elsewhere in the "
                                                  "library stays there, and the list below says so."));
    m_errorText->setText(m_destinationError.value_or(QString()));
    m_errorText->setVisible(m_destinationError.has_value());

    m_checkingRow->setVisible(m_checking);
    const bool showSummary = !m_checking && m_plan;
    m_summary->setVisible(showSummary);
    m_nothing->setVisible(false);
    if (showSummary) {
        m_summary->setText(organisePlanSummary(*m_plan));
        const bool nothing = !m_plan->entries.isEmpty() && m_plan->movedCount() == 0;
        m_nothing->setVisible(nothing);
        m_nothing->setText(nothing ? nothingToMoveReason(*m_plan) : QString());
    }
    fillList();
    emit stateChanged();
}

void OrganisePage::fillList()
{
    const bool hasPlan = m_plan.has_value();
    m_search->setVisible(hasPlan);
    m_tree->setVisible(hasPlan);
    const int placed = m_list->groupSize(OrganisePlanGroup::placed);
    const int ignored = m_list->groupSize(OrganisePlanGroup::ignored);
    m_showPlaced->setText(QStringLiteral("Show the ") + formatThousands(placed) + QStringLiteral(" already in place"));
    m_showIgnored->setText(QStringLiteral("Show the ") + formatThousands(ignored) + QStringLiteral(" ignored"));
    m_status->setVisible(hasPlan);
    m_status->setText(organiseListStatus(int(m_list->rows().size()), m_list->matchCount(), m_list->entryCount(),
                                         !m_search->text().trimmed().isEmpty()));
    m_showPlaced->setVisible(hasPlan && placed > 0);
    m_showIgnored->setVisible(hasPlan && ignored > 0);
    m_sizeToggle->setVisible(hasPlan && !m_taller);
    m_sizeShorter->setVisible(hasPlan && m_taller);
    m_emptyList->setVisible(hasPlan && m_list->rows().isEmpty());
    m_emptyList->setText(m_search->text().trimmed().isEmpty() ? QStringLiteral("Nothing to list.")
                                                              : QStringLiteral("Nothing here matches the search."));
    m_tree->clear();
    const bool dark = KitTheme::current().isDark();
    const QColor secondary = toQColor(KitTheme::current().palette().secondaryTextColor());
    const QColor warning = warningTextColor(dark);
    for (const OrganiseMove& listed : m_list->rows()) {
        // The folder a reason names is shown as the other folders are.
        OrganiseMove m = listed;
        if (m.existingFolder)
            m.existingFolder = displayPath(*m.existingFolder);
        auto* item = new QTreeWidgetItem(m_tree);
        const OrganisePlanGroup group = planGroupOf(m.reason);
        const QString toLabel = m.destination.isEmpty() ? QString() : m_list->toFolderText(m);
        const QString fromLabel = m_list->fromText(m);
        const QColor ink = group == OrganisePlanGroup::refused ? warning : secondary;
        const QString icon = group == OrganisePlanGroup::moving
                                 ? (m.crossDrive ? QStringLiteral("copy") : QStringLiteral("folder"))
                             : group == OrganisePlanGroup::refused ? QStringLiteral("warning")
                                                                   : QStringLiteral("check");
        item->setIcon(0, kitIcon(icon, ink, 12));
        item->setText(0, displayFileName(m.item));
        item->setToolTip(0, m.item.path);
        item->setText(1, fromLabel);
        item->setToolTip(1, fromLabel);
        item->setForeground(1, secondary);
        item->setText(2, organiseToCellText(m, toLabel, m.reason == OrganiseReason::ok && genreChoiceFor(m)));
        item->setToolTip(2, organiseToCellTooltip(m, toLabel));
        item->setForeground(2, ink);
        item->setData(0, Qt::UserRole, m.item.path);
        item->setSizeHint(0, QSize(0, int(uiScaleOf(this).dimension(30))));
        // At most a few hundred rows are listed, so each keeps its own button.
        auto* more = new QToolButton(m_tree);
        more->setObjectName(QStringLiteral("organize-row-menu-") + m.item.path);
        more->setIcon(kitIcon(QStringLiteral("menu"), palette().color(QPalette::WindowText), 12));
        more->setAutoRaise(true);
        more->setToolTip(QStringLiteral("Ignore, or choose its genre"));
        const QString path = m.item.path;
        connect(more, &QToolButton::clicked, this,
                [this, more, path] { openRowMenu(path, more->mapToGlobal(QPoint(0, more->height()))); });
        m_tree->setItemWidget(item, 3, more);
    }
}

QCoro::Task<std::optional<OrganisePlan>> askOrganise(QWidget* parent, OrganisePage* page, int openDelayMs)
{
    QPointer<OrganisePage> guard(page);
    {
        // Opens at the first plan or after the delay, whichever comes first;
        // the promise is connected before anything can settle it.
        auto promise = std::make_shared<QPromise<void>>();
        QFuture<void> future = promise->future();
        promise->start();
        auto settled = std::make_shared<bool>(false);
        const std::function<void()> settle = [promise, settled] {
            if (*settled)
                return;
            *settled = true;
            promise->finish();
        };
        QObject::connect(page, &OrganisePage::planChanged, page, settle);
        QObject::connect(page, &QObject::destroyed, page, settle);
        QTimer::singleShot(openDelayMs, page, settle);
        if (page->plan())
            settle();
        co_await future;
    }
    if (!guard)
        co_return std::nullopt;
    auto* dialog = new ContentDialog(QStringLiteral("Organize ") + formatFileCount(page->itemCount()), parent);
    dialog->setContent(page);
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    // Held as std::function (as is settle): a lambda type in this coroutine's frame would lack linkage.
    const std::function<void()> sync = [dialog, page] {
        dialog->setPrimaryButtonText(page->mainButtonText());
        dialog->setPrimaryEnabled(page->mainButtonEnabled());
        if (dialog->primaryButton())
            dialog->primaryButton()->setToolTip(page->mainButtonTooltip());
    };
    QObject::connect(page, &OrganisePage::stateChanged, dialog, sync);
    sync();
    const QPointer<ContentDialog> shown(dialog);
    const ContentDialog::Result result = co_await askAwaited(dialog);
    std::optional<OrganisePlan> plan;
    if (guard) {
        guard->close();
        if (result == ContentDialog::Result::Primary)
            plan = guard->plan();
    }
    if (shown)
        shown->deleteLater();
    co_return plan;
}

}  // namespace pel
