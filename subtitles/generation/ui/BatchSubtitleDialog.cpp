// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/generation/ui/BatchSubtitleDialog.h"

#include "core/log/Log.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "subtitles/generation/ui/SpeechModelPicker.h"

#include <QButtonGroup>
#include <QCoro/QCoroSignal>
#include <QCheckBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

namespace {

using LineKind = PickerListEntry::Kind;

// Measures the top-level window around the parent, not the parent itself, since the dialog and its
// list are sized in proportion to it. Without a parent the fallback of 1280 by 800 gives a dialog
// of 896 by 720 and a list 272 high.
QSize batchWindowSize(const QWidget* parent)
{
    const QWidget* window = parent ? parent->window() : nullptr;
    return window ? window->size() : QSize(1280, 800);
}

}  // namespace

// Replaces everything in one model reset, so a view loses its scroll position and the caller has
// to restore it. The selection arrives as an ordered list and is kept as a set, because data()
// looks keys up for every painted line.
void PickerListModel::show(QList<PickerListEntry> entries, QList<QString> selected, QSet<QString> collapsed)
{
    beginResetModel();
    m_entries = std::move(entries);
    m_selected = QSet<QString>(selected.begin(), selected.end());
    m_collapsed = std::move(collapsed);
    endResetModel();
}

int PickerListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is one of the lines, and lines have no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant PickerListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const PickerListEntry& e = m_entries.at(index.row());
    switch (role) {
        case Qt::DisplayRole: return e.kind == LineKind::video ? e.row.text : e.label;
        case KindRole: return int(e.kind);
        // Counted afresh from the header's keys on each request, so it needs no upkeep when the
        // selection changes. A season with 12 keys of which 3 are selected reports 3, and
        // TotalRole reports 12.
        case SelectedCountRole: {
            int n = 0;
            for (const QString& k : e.keys)
                n += m_selected.contains(k);
            return n;
        }
        case TotalRole: return int(e.keys.size());
        case FoldedRole: return m_collapsed.contains(e.foldKey);
        // The kind is tested first, so headers report unchecked without a row key being built for
        // them.
        case CheckedRole: return e.kind == LineKind::video && m_selected.contains(pickerKey(e.row));
        case IsMovieRole: return e.kind == LineKind::video && e.row.kind == PickerItemKind::movie;
        default: return {};
    }
}

QRect PickerLineDelegate::selectButtonRect(const QRect& line)
{
    return QRect(line.right() - 84, line.top() + 3, 80, line.height() - 6);
}

// Draws a whole line from the model's roles, as the check box and the select button are only
// painted and not real widgets. Clicks on them are worked out later in clickLine().
void PickerLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto kind = LineKind(index.data(PickerListModel::KindRole).toInt());
    const QString text = index.data(Qt::DisplayRole).toString();
    const QRect r = option.rect;
    painter->save();
    QFont font = option.font;
    if (kind == LineKind::video) {
        const bool checked = index.data(PickerListModel::CheckedRole).toBool();
        if (checked) {
            QColor tint = option.palette.color(QPalette::Highlight);
            tint.setAlphaF(0.12);
            painter->fillRect(r, tint);
        }
        // Films sit at 24 and other videos at 40, which places the latter deeper than their season
        // header at 20.
        const int indent = index.data(PickerListModel::IsMovieRole).toBool() ? 24 : 40;
        QStyleOptionButton box;
        box.rect = QRect(r.left() + indent, r.center().y() - 8, 16, 16);
        box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
        // The style comes from the widget in the option, so this delegate must be painted by a
        // view that sets it, as QListView does.
        option.widget->style()->drawControl(QStyle::CE_CheckBox, &box, painter, option.widget);
        font.setWeight(checked ? QFont::DemiBold : QFont::Normal);
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::Text));
        // The text starts 24 past the indent, clear of the 16-wide box, and ends 8 before the
        // right edge: 24 plus 8 is the 32 taken off the width.
        const QRect textRect(r.left() + indent + 24, r.top(), r.width() - indent - 32, r.height());
        // Measured with the font set above, because the heavier weight of a checked line needs
        // more room.
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width()));
    } else {
        const bool season = kind == LineKind::seasonHeader;
        const int indent = season ? 20 : 4;
        const bool folded = index.data(PickerListModel::FoldedRole).toBool();
        const int selected = index.data(PickerListModel::SelectedCountRole).toInt();
        const int total = index.data(PickerListModel::TotalRole).toInt();
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(QRect(r.left() + indent, r.top(), 14, r.height()), Qt::AlignCenter,
                          folded ? QStringLiteral("▸") : QStringLiteral("▾"));
        font.setWeight(QFont::Bold);
        if (season)
            font.setPointSizeF(font.pointSizeF() * 0.92);
        painter->setFont(font);
        // With nothing selected the header shows just the total, such as 12; with three selected
        // it shows 3/12.
        const QString count = selected >= 1 ? QStringLiteral("%1/%2").arg(selected).arg(total) : QString::number(total);
        // The text area starts at indent + 18 and ends 102 before the line's right end, while the
        // button begins 85 before it, so long titles are cut off short of the button.
        painter->drawText(QRect(r.left() + indent + 18, r.top(), r.width() - indent - 120, r.height()),
                          Qt::AlignVCenter | Qt::AlignLeft, text + QStringLiteral("   ") + count);
        font.setWeight(QFont::Normal);
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::Link));
        // "Unselect" appears only when every key is selected, the same condition clickLine() uses
        // to decide what a press does.
        painter->drawText(selectButtonRect(r), Qt::AlignCenter,
                          total > 0 && selected == total ? QStringLiteral("Unselect") : QStringLiteral("Select all"));
    }
    painter->restore();
}

// The height depends on the font alone and not on the index. It has to stay so, because the list
// is told that all its items are the same size.
QSize PickerLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(200, option.fontMetrics.height() + 14);
}

// Builds the widgets first, then connects signals, starts the library feeds, and brings the
// controls and list in line with the state. The order matters: applyChoices() and rebuild() use
// pointers that the section methods fill in. open() comes last and may carry on after the
// constructor has returned.
BatchSubtitleDialog::BatchSubtitleDialog(BatchSubtitleDialogLinks links, QWidget* parent)
    : QDialog(parent), m_links(std::move(links))
{
    setWindowTitle(QStringLiteral("Generate AI subtitles"));
    setModal(true);
    const QSize win = batchWindowSize(parent);
    // The limits keep the dialog usable over a very small window and stop it from growing past
    // 1200 either way on a large one.
    resize(std::clamp(int(win.width() * 0.7), 680, 1200), std::clamp(int(win.height() * 0.9), 560, 1200));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(20, 18, 20, 8);
    layout->setSpacing(8);

    addSourceVideoSection(layout, body, win);
    layout->addSpacing(4);
    m_language = addAudioLanguageSection(layout, body);
    const TranslateSection translate = addTranslateSection(layout, body);
    m_translate = translate.box;
    m_translateHint = translate.hint;

    addRunModeSection(layout, body);
    addModelSection(layout, body);
    layout->addStretch(1);
    scroll->setWidget(body);
    // Only the body scrolls. The button row is added to the outer layout, so Cancel and Start stay
    // visible at any height.
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 8, 20, 16);
    buttons->addStretch(1);
    auto* cancel = new KitButton(QStringLiteral("Cancel"), KitButton::Kind::Standard, this);
    m_start = new KitButton(QStringLiteral("Start generating"), KitButton::Kind::Accent, this);
    buttons->addWidget(cancel);
    buttons->addWidget(m_start);
    outer->addLayout(buttons);

    wireControls(cancel);
    watchLibraryRows();
    applyChoices();
    rebuild();
    // The returned task is dropped on purpose: a QCoro task starts at once and keeps running
    // without its handle. The QPointer lets it notice that the dialog has gone.
    open(QPointer<BatchSubtitleDialog>(this));
}

// Creates the search, list and filter widgets without connecting them. Their texts, enabled states
// and visibility are settled by the first rebuild().
void BatchSubtitleDialog::addSourceVideoSection(QVBoxLayout* layout, QWidget* body, QSize win)
{
    layout->addWidget(generationSectionLabel(QStringLiteral("Source video"), body));
    m_search = new TextBox(QStringLiteral("Search shows, movies, or episodes…"), body);
    layout->addWidget(m_search);
    m_unreadable = generationHintLabel(QString(), body);
    m_unreadable->hide();
    layout->addWidget(m_unreadable);
    auto* bar = new QHBoxLayout;
    m_selectedLabel = new QLabel(body);
    bar->addWidget(m_selectedLabel, 1);
    m_fold = new KitButton(QStringLiteral("Collapse all"), KitButton::Kind::Standard, body);
    m_selectShown = new KitButton(QStringLiteral("Select all shown"), KitButton::Kind::Standard, body);
    m_clear = new KitButton(QStringLiteral("Clear"), KitButton::Kind::Standard, body);
    bar->addWidget(m_fold);
    bar->addWidget(m_selectShown);
    bar->addWidget(m_clear);
    layout->addLayout(bar);
    m_model = new PickerListModel(this);
    m_list = new QListView(body);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new PickerLineDelegate(m_list));
    m_list->setUniformItemSizes(true);
    // Qt's own selection is off because the chosen videos are kept by key in m_selected, which
    // survives filtering, folding and model resets.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A fixed height gives the list its own scroll bar inside the scrolling body, instead of
    // letting the two compete for space.
    m_list->setFixedHeight(std::clamp(int(win.height() * 0.34), 220, 520));
    layout->addWidget(m_list);
    m_empty = generationHintLabel(QStringLiteral("No matching library items"), body);
    layout->addWidget(m_empty);
    m_hide = new QCheckBox(QStringLiteral("Hide items that already have a subtitle"), body);
    // Ticked before wireControls() connects the box, so no rebuild runs on half-built widgets. It
    // also means the filter is not written here, so the filter's initial value has to agree with
    // this tick.
    m_hide->setChecked(true);
    layout->addWidget(m_hide);
}

// The row with the file count belongs to the first mode only, and is shown or hidden along with
// it.
void BatchSubtitleDialog::addRunModeSection(QVBoxLayout* layout, QWidget* body)
{
    layout->addWidget(generationSectionLabel(QStringLiteral("Run mode"), body));
    m_several = new QRadioButton(QStringLiteral("Several at a time"), body);
    m_oneAtATime = new QRadioButton(QStringLiteral("One at a time"), body);
    auto* modes = new QButtonGroup(this);
    modes->addButton(m_several);
    modes->addButton(m_oneAtATime);
    m_several->setChecked(true);
    layout->addWidget(m_several);
    layout->addWidget(m_oneAtATime);
    m_filesRow = new QWidget(body);
    auto* filesLayout = new QVBoxLayout(m_filesRow);
    filesLayout->setContentsMargins(24, 0, 0, 0);
    auto* filesLine = new QHBoxLayout;
    filesLine->addWidget(new QLabel(QStringLiteral("How many at a time"), m_filesRow));
    m_files = new ComboBox(m_filesRow);
    // Item n sits at index n - 1. The click handler and applyChoices() both rely on that offset of
    // one, so the entries must stay consecutive from 1.
    for (int n = 1; n <= 4; ++n)
        m_files->addItem(QString::number(n), n);
    m_files->setCurrentIndex(m_filesAtOnce - 1);
    filesLine->addWidget(m_files);
    filesLine->addStretch(1);
    filesLayout->addLayout(filesLine);
    filesLayout->addWidget(
        generationHintLabel(QStringLiteral("Two keeps the machine busy without the files getting in each "
                                           "other's way. Raise it if your graphics card is sitting idle; "
                                           "lower it if everything else slows down."),
                            m_filesRow));
    layout->addWidget(m_filesRow);
}

void BatchSubtitleDialog::addModelSection(QVBoxLayout* layout, QWidget* body)
{
    const SingleSubtitleDialogLinks& common = m_links.common;
    // The callback records the picked profile and then refreshes the widgets through
    // applyChoices(), so the picker does not have to update its neighbours itself.
    SpeechModelSection model = addSpeechModelSection(
        layout, common, m_choices.profileId,
        [this](QString id) {
            m_choices.profileId = id;
            applyChoices();
        },
        body);
    // Kept because open() needs the offered ids to read the stored choice and to recommend a
    // model.
    m_offered = std::move(model.offered);
    m_picker = model.picker;
    m_note = model.note;
    if (NoticeBar* engine = engineMissingNotice(common, body))
        layout->addWidget(engine);
}

// Handlers follow one pattern: they change a member, then redraw from it. Changes to filter,
// folding or selection go through rebuild(), and changes to model or translation through
// applyChoices().
void BatchSubtitleDialog::wireControls(KitButton* cancel)
{
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filter.searchQuery = text.trimmed().toLower();
        rebuild();
    });
    connect(m_hide, &QCheckBox::toggled, this, [this](bool on) {
        m_filter.hideWithSubtitle = on;
        rebuild();
    });
    connect(m_fold, &QPushButton::clicked, this, [this] {
        const QSet<QString> groups = pickerGroupNames(m_shown);
        // The same test picks the button's caption in rebuild(). Keep the two alike, or the button
        // would do something other than what it says.
        const bool allFolded = !groups.isEmpty() && std::all_of(groups.begin(), groups.end(), [this](const QString& g) {
            return m_collapsed.contains(g);
        });
        // Expanding clears every folded group, including ones the filter currently hides, while
        // collapsing adds only the groups on show.
        if (allFolded)
            m_collapsed.clear();
        else
            m_collapsed.unite(groups);
        rebuild();
    });
    connect(m_selectShown, &QPushButton::clicked, this, [this] {
        QStringList keys;
        // m_shown is the filtered list before folding, so videos inside collapsed groups are
        // selected too. Earlier selections outside the filter stay.
        for (const PickerRow& r : std::as_const(m_shown))
            keys << pickerKey(r);
        toggleKeys(keys, true);
    });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        // Drops hidden selections as well, not just the visible ones.
        m_selected.clear();
        rebuild();
    });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The clicked signal carries only an index, so the pointer position is read separately. It
        // is mapped to the viewport because visualRect() uses those coordinates.
        const QPoint at = m_list->viewport()->mapFromGlobal(QCursor::pos());
        clickLine(index.row(), PickerLineDelegate::selectButtonRect(m_list->visualRect(index)).contains(at));
    });
    // activated fires for the user's choice and not when code sets the index, so applyChoices()
    // cannot trigger this handler.
    connect(m_language, &QComboBox::activated, this,
            [this](int index) { m_choices.language = audioLanguageAt(m_language, index); });
    connect(m_translate, &QCheckBox::toggled, this, [this](bool on) {
        m_choices.translateToEnglish = on;
        applyChoices();
    });
    // One connection covers both modes: the buttons are exclusive, so choosing the other one
    // toggles this one off.
    connect(m_several, &QRadioButton::toggled, this, [this](bool on) {
        m_runSeveral = on;
        m_filesRow->setVisible(on);
    });
    connect(m_files, &QComboBox::activated, this, [this](int index) {
        m_filesAtOnce = index + 1;
        if (PreferencesAccess* prefs = m_links.common.preferences)
            saveFilesAtOnce(*prefs, m_filesAtOnce);  // not waited for
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_start, &QPushButton::clicked, this, [this] { start(QPointer<BatchSubtitleDialog>(this)); });
}

// Without a database no feed is made, and the rows can come from setFeeds() instead. The two feeds
// load independently, so the list may for a time show episodes without films or the reverse.
void BatchSubtitleDialog::watchLibraryRows()
{
    if (m_links.database) {
        m_episodeFeed = std::make_unique<db::WatchedRows<db::LibraryEpisode>>(*m_links.database);
        m_movieFeed = std::make_unique<db::WatchedRows<db::LibraryMovie>>(*m_links.database);
        connect(&m_episodeFeed->watch(), &db::TableWatch::loaded, this, [this] {
            m_episodes = m_episodeFeed->rows();
            rebuild();
        });
        connect(&m_movieFeed->watch(), &db::TableWatch::loaded, this, [this] {
            m_movies = m_movieFeed->rows();
            rebuild();
        });
        // Started only after the connections are in place, so that a first load cannot go
        // unnoticed.
        m_episodeFeed->start();
        m_movieFeed->start();
    }
}

void BatchSubtitleDialog::setFeeds(QList<db::LibraryEpisode> episodes, QList<db::LibraryMovie> movies)
{
    m_episodes = std::move(episodes);
    m_movies = std::move(movies);
    rebuild();
}

// Pushes the members into the widgets, never the other way round. It is safe to call repeatedly,
// and is needed whenever a choice changes in code.
void BatchSubtitleDialog::applyChoices()
{
    showGenerationChoices(m_choices, m_language, {m_translate, m_translateHint}, m_picker, m_note);
    // While blocked, the buttons cannot write m_runSeveral back. Their handler does not run
    // either, which is why the file row's visibility is set by hand below.
    const QSignalBlocker blockSeveral(m_several);
    const QSignalBlocker blockOne(m_oneAtATime);
    m_several->setChecked(m_runSeveral);
    // Both calls are needed. Qt ignores unchecking the active button of an exclusive group, so
    // switching to one at a time takes effect through the second call.
    m_oneAtATime->setChecked(!m_runSeveral);
    m_filesRow->setVisible(m_runSeveral);
    m_files->setCurrentIndex(m_filesAtOnce - 1);
}

// Recomputes everything that depends on rows, filter, selection or folding: labels, button states
// and the list. Any method that changes one of these must end here, or the dialog shows stale
// data.
void BatchSubtitleDialog::rebuild()
{
    m_shown = buildPickerRows(m_episodes, m_movies, m_filter);
    // Entries are added or refreshed but not removed, so a selected video that the filter later
    // hides can still be turned into a request by start().
    for (const PickerRow& r : std::as_const(m_shown))
        m_rowsByKey.insert(pickerKey(r), r);
    const int unreadable = countUnreadableRows(m_episodes, m_movies);
    m_unreadable->setVisible(unreadable > 0);
    if (unreadable > 0)
        m_unreadable->setText(unreadableRowsText(unreadable));

    QSet<QString> shownKeys;
    for (const PickerRow& r : std::as_const(m_shown))
        shownKeys.insert(pickerKey(r));
    // Counts only selected videos that pass the filter, while the start button counts them all.
    // With five selected and three filtered out, the label reads "2 selected" and the button
    // "Queue 5 jobs".
    int shownSelected = 0;
    for (const QString& k : std::as_const(m_selected))
        shownSelected += shownKeys.contains(k);
    m_selectedLabel->setText(QString::number(shownSelected) + QStringLiteral(" selected"));
    const QSet<QString> groups = pickerGroupNames(m_shown);
    const bool allFolded = !groups.isEmpty() && std::all_of(groups.begin(), groups.end(), [this](const QString& g) {
        return m_collapsed.contains(g);
    });
    m_fold->setText(allFolded ? QStringLiteral("Expand all") : QStringLiteral("Collapse all"));
    m_fold->setEnabled(!groups.isEmpty());
    m_selectShown->setEnabled(!m_shown.isEmpty());
    m_clear->setEnabled(!m_selected.isEmpty());

    const QList<PickerListEntry> lines = buildPickerList(m_shown, m_collapsed);
    // The model reset in show() sends the view back to the top, so the position is saved before it
    // and restored after. If the list became shorter, the scroll bar limits the value to its new
    // range.
    const int scrolled = m_list->verticalScrollBar() ? m_list->verticalScrollBar()->value() : 0;
    m_model->show(lines, m_selected, m_collapsed);
    if (m_list->verticalScrollBar())
        m_list->verticalScrollBar()->setValue(scrolled);
    m_list->setVisible(!lines.isEmpty());
    m_empty->setVisible(lines.isEmpty());

    const qsizetype n = m_selected.size();
    m_start->setText(n < 2 ? QStringLiteral("Start generating")
                           : QStringLiteral("Queue ") + QString::number(n) + QStringLiteral(" jobs"));
    m_start->setEnabled(n >= 1);
}

// Adding skips keys already present, so m_selected has no duplicates and keeps the order of
// choosing. The list is rebuilt once for the whole batch, not once per key.
void BatchSubtitleDialog::toggleKeys(const QStringList& keys, bool add)
{
    for (const QString& k : keys) {
        if (add && !m_selected.contains(k))
            m_selected.append(k);
        else if (!add)
            m_selected.removeAll(k);
    }
    rebuild();
}

void BatchSubtitleDialog::clickLine(int row, bool onButton)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A copy, not a reference: toggleKeys() ends in rebuild(), which replaces the model's entries
    // while the keys of this one are still in use.
    const PickerListEntry e = m_model->entry(row);
    if (e.kind == LineKind::video) {
        const QString key = pickerKey(e.row);
        toggleKeys({key}, !m_selected.contains(key));
        return;
    }
    if (onButton) {
        // A partly selected group is completed first: with 3 of 10 chosen, a press adds the other
        // 7, and the next press removes all 10.
        const bool all = !e.keys.isEmpty() && std::all_of(e.keys.begin(), e.keys.end(),
                                                          [this](const QString& k) { return m_selected.contains(k); });
        toggleKeys(e.keys, !all);
        return;
    }
    if (m_collapsed.contains(e.foldKey))
        m_collapsed.remove(e.foldKey);
    else
        m_collapsed.insert(e.foldKey);
    rebuild();
}

// Loads the stored preferences, shows them, then waits for the speech outlook. It is static and
// holds a QPointer because the dialog can be destroyed during the wait, after which no member may
// be touched.
QCoro::Task<> BatchSubtitleDialog::open(QPointer<BatchSubtitleDialog> self)
{
    QStringList offeredIds;
    for (const ModelProfile& p : std::as_const(self->m_offered))
        offeredIds << p.profileId;
    if (PreferencesAccess* prefs = self->m_links.common.preferences) {
        const SubtitleGenSettings settings = SubtitleGenSettings::fromPrefs(*prefs);
        self->m_choices = GenerationChoices::fromSettings(settings, offeredIds);
        self->m_filesAtOnce = settings.filesAtOnce;
        // Any stored mode other than sequential counts as several at a time.
        self->m_runSeveral = settings.runMode != TessalyRunMode::sequential;
    }
    // Shown before the wait, so the user sees the stored choices at once instead of after the
    // outlook arrives.
    self->applyChoices();
    SpeechOutlook outlook;
    if (self->m_links.common.outlook) {
        outlook = co_await readSpeechOutlook(self->m_links.common.outlook);
        if (!self)
            co_return;
    }
    self->m_picker->setOutlook(outlook);
    self->m_note->setOutlook(outlook);
    // Checked after the wait, so a model the user picked in the meantime is kept and the
    // recommendation fills in only when there is none.
    if (!self->m_choices.profileId) {
        self->m_choices.profileId = recommendedProfileAmong(offeredIds, outlook);
        self->applyChoices();
    }
    self->m_openingDone = true;
    emit self->openingFinished();
}

QCoro::Task<> BatchSubtitleDialog::start(QPointer<BatchSubtitleDialog> self)
{
    // Copied so that the links can be used across the waits without reaching through a dialog that
    // may have gone.
    const SingleSubtitleDialogLinks links = self->m_links.common;
    try {
        const std::optional<QString> profile = self->m_choices.profileId;
        if (profile && links.preferences)
            co_await rememberLastUsedProfile(*links.preferences, profile);
        if (!self)
            co_return;
        // Built after the wait, from the selection and choices as they are at that moment. Hidden
        // selections count too, since their rows are still held by key.
        const QList<SubtitleGenRequest> requests =
            batchGenerationRequests(self->m_selected, self->m_rowsByKey, self->m_choices);
        // With nothing to send or no queue, the dialog simply stays open.
        if (requests.isEmpty() || !links.queue)
            co_return;
        co_await links.queue->enqueue(requests, self->m_runSeveral);
        if (!self)
            co_return;
        // Emitted once the queue call has completed and before the dialog closes; a failed call
        // goes to the handler below and emits nothing.
        emit self->queued();
        self->accept();
    } catch (const std::exception& error) {
        // The dialog stays open with its choices; the log keeps the reason.
        logLine(QStringLiteral("[SubtitleGen]"), QStringLiteral("batch dialog: could not queue: ") + errorText(error));
    }
}

QCoro::Task<> showBatchSubtitleDialog(QPointer<QWidget> over, BatchSubtitleDialogLinks links)
{
    // The caller's widget may have been destroyed already, in which case no dialog is opened.
    if (!over)
        co_return;
    const QPointer<BatchSubtitleDialog> dialog(new BatchSubtitleDialog(std::move(links), over->window()));
    // Created before show(), so that an early close cannot be missed.
    const auto watch = std::make_unique<DialogEndWatch>(dialog.data());
    dialog->show();
    co_await qCoro(watch.get(), &DialogEndWatch::ended);
    // Resumed from inside the dialog's own close, so not deleted here and now.
    if (dialog)
        dialog->deleteLater();
}

}  // namespace pel
