// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/organise/ui/OrganisePage.h"

#include "core/fs/FileOperations.h"
#include "core/theme/ColorF.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "naming/organise/OrganisePrepare.h"
#include "naming/track_record/FileMoves.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPromise>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>

namespace pel {

namespace {

QLabel* orgWrapped(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

void orgWarn(QLabel* label)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, toQColor(NoticeBar::inkColor(NoticeSeverity::Warning)));
    label->setPalette(p);
}

QString orgReasonText(const OrganiseMove& m)
{
    switch (m.reason) {
        case OrganiseReason::ok:
            return m.crossDrive ? QStringLiteral("Moves (copied to the other drive)") : QStringLiteral("Moves");
        case OrganiseReason::alreadyThere: return QStringLiteral("Already in place");
        case OrganiseReason::seriesFolder: return QStringLiteral("Already in its folder");
        case OrganiseReason::ignored: return QStringLiteral("You ignored this file");
        case OrganiseReason::noFacts: return QStringLiteral("Not enough known to place it");
        case OrganiseReason::outsideRoot: return QStringLiteral("Outside your library folders");
        case OrganiseReason::layoutFolderTwice: return QStringLiteral("The destination is a genre or year folder");
        case OrganiseReason::secondFolder: return QStringLiteral("Already has a folder elsewhere");
        case OrganiseReason::collision: return QStringLiteral("Another file is already there");
    }
    return QString();
}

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
    outer->addWidget(orgWrapped(QStringLiteral("Files move into folders by the layout you pick. Names do not change, "
                                               "subtitles and artwork travel with each file, and every move shows in "
                                               "Track Record so Undo puts it back."),
                                this));
    outer->addWidget(new KitLabel(QStringLiteral("Layout"), KitLabel::Role::Primary, 11, this));
    auto* cards = new QGridLayout();
    for (int i = 0; i < enumCount<OrganiseLayout>(); ++i) {
        const auto layout = OrganiseLayout(i);
        auto* card = new KitButton(QString(), KitButton::Kind::Standard, this);
        card->setObjectName(QStringLiteral("organise-layout-") + enumName(layout));
        card->setCheckable(true);
        connect(card, &QPushButton::clicked, this, [this, layout] { chooseLayout(layout); });
        cards->addWidget(card, i / 4, i % 4);
        m_cards << card;
    }
    outer->addLayout(cards);
    m_genreNote = orgWrapped(QString(), this);
    m_folderNote = orgWrapped(QString(), this);
    outer->addWidget(m_genreNote);
    outer->addWidget(m_folderNote);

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

    auto* listTools = new QHBoxLayout();
    m_search = new TextBox(QStringLiteral("Search the From or To folder, or a file name"), this);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_list->setSearch(text);
        fillList();
    });
    m_showPlaced = new QCheckBox(this);
    m_showIgnored = new QCheckBox(this);
    connect(m_showPlaced, &QCheckBox::toggled, this, [this](bool on) {
        m_list->setShowPlaced(on);
        fillList();
    });
    connect(m_showIgnored, &QCheckBox::toggled, this, [this](bool on) {
        m_list->setShowIgnored(on);
        fillList();
    });
    listTools->addWidget(m_search, 1);
    listTools->addWidget(m_showPlaced);
    listTools->addWidget(m_showIgnored);
    outer->addLayout(listTools);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("organise-plan-list"));
    m_tree->setRootIsDecorated(false);
    m_tree->setHeaderLabels({QStringLiteral("File"), QStringLiteral("From"), QStringLiteral("To")});
    m_tree->header()->setStretchLastSection(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setMinimumHeight(160);
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTreeWidgetItem* item = m_tree->itemAt(at);
        if (!item)
            return;
        const QString path = item->data(0, Qt::UserRole).toString();
        const bool ignored = item->data(0, Qt::UserRole + 1).toBool();
        QMenu menu(this);
        QAction* act = menu.addAction(ignored ? QStringLiteral("Show this suggestion again")
                                              : QStringLiteral("Ignore this file in Organize"));
        if (menu.exec(m_tree->viewport()->mapToGlobal(at)) == act)
            toggleIgnored(path, !ignored);
    });
    outer->addWidget(m_tree, 1);
    redraw();
    replan();
}

OrganisePage::~OrganisePage() = default;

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
        OrganisePlan plan;
        bool planned = false;
        try {
            plan = co_await planOrganiseAsync(items, layout, root, cache.get(), destination, libraries, inPlace);
            planned = true;
        } catch (...) {
        }
        if (!planned)
            plan = planOrganise(items, layout, root, destination, libraries, {}, inPlace);
        if (!self || self->m_closed || self->m_generation != generation)
            co_return;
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
        card->setText(organiseLayoutLabel(layout) + u'\n' + reason.value_or(organiseLayoutHint(layout)));
        card->setEnabled(!reason);
        card->setChecked(layout == m_layout);
        card->setProperty("reason", reason.value_or(QString()));
    }
    const bool genreLayout = m_layout == OrganiseLayout::genre || m_layout == OrganiseLayout::genreFiles;
    m_genreNote->setVisible(genreLayout && m_facts.anyFilm);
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
    m_showPlaced->setText(QStringLiteral("Show the ") + QString::number(placed) + QStringLiteral(" already in place"));
    m_showIgnored->setText(QStringLiteral("Show the ") + QString::number(ignored) + QStringLiteral(" ignored"));
    m_showPlaced->setVisible(hasPlan && placed > 0);
    m_showIgnored->setVisible(hasPlan && ignored > 0);
    m_tree->clear();
    for (const OrganiseMove& m : m_list->rows()) {
        auto* item = new QTreeWidgetItem(m_tree);
        item->setText(0, displayFileName(m.item));
        item->setText(1, m_list->fromText(m));
        item->setText(2,
                      m.reason == OrganiseReason::ok || m.destination.isEmpty() ? m_list->toText(m) : orgReasonText(m));
        item->setToolTip(2, orgReasonText(m));
        item->setData(0, Qt::UserRole, m.item.path);
        item->setData(0, Qt::UserRole + 1, m.reason == OrganiseReason::ignored);
        if (m.destination.isEmpty())
            item->setText(2, orgReasonText(m));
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
