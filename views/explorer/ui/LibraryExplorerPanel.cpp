// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/explorer/ui/LibraryExplorerPanel.h"

#include "views/explorer/ui/FileTableDialog.h"

#include "core/theme/AppPalette.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/SettingsPieces.h"
#include "views/charts/ui/BarChartCard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace pel::views {

// Draws a library's files as a bar or pie chart of buckets with a clickable legend, and manages
// saved chart settings. The settings are held in m_query and m_chartType; a control calls a
// setter, which lets go of the chosen saved view and calls rebuild. That computes the buckets from
// the current rows and fills controls, chart and legend from this state, with m_filling keeping
// those writes from counting as user input. Rows come from two database watches or through
// setRows. The saved-view coroutines wait on dialogs and the store, and check after each wait that
// the panel still exists.
QColor explorerPaletteColour(int index)
{
    static const char* const colours[] = {"#4E79A7", "#F28E2B", "#E15759", "#76B7B2", "#59A14F", "#EDC948", "#B07AA1",
                                          "#FF9DA7", "#9C755F", "#BAB0AC", "#1F77B4", "#FF7F0E", "#2CA02C", "#D62728",
                                          "#9467BD", "#8C564B", "#E377C2", "#7F7F7F", "#BCBD22", "#17BECF"};
    // Colours repeat after 20. Adding 20 before the second remainder keeps a negative index in
    // range: 20 gives 0, and -1 gives 19.
    return QColor(QLatin1String(colours[((index % 20) + 20) % 20]));
}

// The pie: one slice per bucket in its palette colour, its share written on
// it from 5 % up.
class ExplorerPieChart : public QWidget {
public:
    using QWidget::QWidget;
    // Only schedules a repaint; all geometry is worked out in paintEvent, so a resize needs
    // nothing more.
    void setBuckets(QList<ExplorerBucket> buckets)
    {
        m_buckets = std::move(buckets);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        double sum = 0;
        for (const ExplorerBucket& b : m_buckets)
            sum += b.value;
        // Leaves the widget blank and keeps the division by the sum below from dividing by zero.
        if (sum <= 0)
            return;
        // The circle fits the shorter side with 8 pixels free at each end. A 600 by 280 widget
        // gives a side of 264, with the circle at 168 from the left and 8 from the top.
        const int side = std::min(width(), height()) - 16;
        const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
        // Qt counts angles counter-clockwise from three o'clock, so the top is 90 and a clockwise
        // slice needs a negative span.
        double start = 90;  // twelve o'clock, clockwise
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        p.setFont(bold);
        for (int i = 0; i < m_buckets.size(); ++i) {
            // Slices are sized in degrees and handed to drawPie in sixteenths. A bucket of 25 in a
            // sum of 100 spans 90 degrees: drawn first, it starts at 1440 and runs -1440, and the
            // next slice starts at 0.
            const double span = m_buckets[i].value / sum * 360;
            // The colour follows the bucket's position, as in the bars and the legend, so one
            // bucket looks the same in all three.
            const QColor colour = explorerPaletteColour(i);
            // The outline has the window's colour, which reads as a thin gap between slices.
            p.setPen(QPen(palette().window().color(), 1));
            p.setBrush(colour);
            // A slice of the whole circle is a disc: drawn as a pie it would
            // show its two straight edges as a line from the centre.
            if (span >= 360 - 1e-9)
                p.drawEllipse(circle);
            else
                p.drawPie(circle, int(std::lround(start * 16)), -int(std::lround(span * 16)));
            if (const std::optional<QString> label = explorerSliceLabel(m_buckets[i].value, sum)) {
                // The label sits on the slice's middle angle, at 64 % of the radius. For a first
                // slice of 90 degrees that is 45 degrees, to the upper right; the sine is
                // subtracted because y grows downwards in a widget.
                const double mid = (start - span / 2) * std::numbers::pi / 180;
                const QPointF at(circle.center().x() + std::cos(mid) * side * 0.32,
                                 circle.center().y() - std::sin(mid) * side * 0.32);
                // Chosen for each slice, because the palette mixes light and dark colours.
                p.setPen(toQColor(contrastingTextColor(ColorF::fromRgb8(colour.red(), colour.green(), colour.blue()))));
                p.drawText(QRectF(at.x() - 30, at.y() - 10, 60, 20), Qt::AlignCenter, *label);
            }
            // Kept as an unrounded number, so the rounding in drawPie does not add up from slice
            // to slice.
            start -= span;
        }
    }

private:
    QList<ExplorerBucket> m_buckets;
};

namespace {

// The key is stored as item data beside the label. Setters and selectChoiceKey work with the key
// alone, so a label can be reworded freely.
QComboBox* explorerChoiceBox(const QList<ExplorerChoice>& choices, const QString& name, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const ExplorerChoice& c : choices)
        box->addItem(c.label, c.key);
    return box;
}

QWidget* explorerCaptioned(const QString& caption, QWidget* control, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* label = new QLabel(caption, holder);
    label->setStyleSheet(
        QStringLiteral("color: %1;").arg(toQColor(KitTheme::current().palette().secondaryTextColor()).name()));
    column->addWidget(label);
    column->addWidget(control);
    return holder;
}

// findData gives -1 for a key that no choice has; the first entry is shown then.
void selectChoiceKey(QComboBox* box, const QString& key)
{
    const int at = box->findData(key);
    box->setCurrentIndex(at >= 0 ? at : 0);
}

// The texts are taken by value because the coroutine still needs them after its caller has moved
// on.
QCoro::Task<std::optional<QString>> standardViewNameDialog(QWidget* parent, QString title, QString confirm,
                                                           QString initial)
{
    ScopedDialog<ContentDialog> dialog(new ContentDialog(title, parent));
    auto* box = new QLineEdit(initial);
    box->setPlaceholderText(QStringLiteral("Name this view"));
    box->setMaxLength(60);
    dialog->setContent(box);
    dialog->setPrimaryButtonText(confirm);
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    // Enter in the box acts as a click on the confirm button, so both ways end in the same answer.
    QObject::connect(box, &QLineEdit::returnPressed, dialog.get(), [d = dialog.get()] { d->primaryButton()->click(); });
    box->setFocus();
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    // The dialog can be gone after the wait, and the line edit with it, so this is tested before
    // the text is read. A cancelled question gives no value, which callers can tell from an empty
    // name.
    if (answer != ContentDialog::Result::Primary || !dialog.get())
        co_return std::nullopt;
    co_return box->text();
}

// The confirm button of a removal, in the danger colours of the theme.
void markDangerButton(QPushButton* button)
{
    // Fill and text colour are fixed when the dialog is made; the text colour is derived from the
    // fill so that it stays legible in both themes.
    const QColor fill = destructiveColor(KitTheme::current().isDark());
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 4px; "
                                         "padding: 4px 14px; }")
                              .arg(fill.name(), readableTextOn(fill).name()));
}

QCoro::Task<bool> standardViewDeleteDialog(QWidget* parent, QString name)
{
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Delete this view?"), parent));
    dialog->setContentText(QLatin1Char('"') + name +
                           QStringLiteral("\" is removed from the list. The chart itself stays as it is on screen."));
    dialog->setPrimaryButtonText(QStringLiteral("Delete"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    dialog->primaryButton()->setObjectName(QStringLiteral("explorer-delete-confirm"));
    markDangerButton(dialog->primaryButton());
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    // Everything but the confirm button counts as no. The dialog is not read after the wait, so it
    // needs no check here.
    co_return answer == ContentDialog::Result::Primary;
}

}  // namespace

// The store takes its directory from m_links, because links has been moved from by then. This
// needs m_links to be initialised before m_store.
LibraryExplorerPanel::LibraryExplorerPanel(LibraryExplorerLinks links, QWidget* parent)
    : QWidget(parent),
      m_links(std::move(links)),
      m_store(std::make_shared<ExplorerViewsStore>(m_links.appDataDirectory))
{
    setObjectName(QStringLiteral("library-explorer"));
    // A caller may bring its own questions. The standard dialogs fill the gaps, so saveView,
    // renameView and deleteView can call them without a check.
    if (!m_links.askName)
        m_links.askName = standardViewNameDialog;
    if (!m_links.confirmDelete)
        m_links.confirmDelete = standardViewDeleteDialog;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Library Explorer"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    m_views = new QComboBox(this);
    m_views->setObjectName(QStringLiteral("explorer-saved-views"));
    m_views->setPlaceholderText(QStringLiteral("Saved views"));
    m_views->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated fires only when the user picks an entry, so refilling this box in fillChoices does
    // not load a view.
    connect(m_views, &QComboBox::activated, this, [this](int index) { chooseView(m_views->itemText(index)); });
    header->addWidget(m_views);
    m_save = new KitButton(QStringLiteral("Save view"), KitButton::Kind::Standard, this);
    m_save->setObjectName(QStringLiteral("explorer-save-view"));
    connect(m_save, &QPushButton::clicked, this, [this] { saveView(); });
    header->addWidget(m_save);
    m_rename = new IconButton(QStringLiteral("settings"), QStringLiteral("Rename this view"), this);
    connect(m_rename, &QToolButton::clicked, this, [this] { renameView(); });
    header->addWidget(m_rename);
    m_delete = new IconButton(QStringLiteral("trash"), QStringLiteral("Delete this view"), this);
    connect(m_delete, &QToolButton::clicked, this, [this] { deleteView(); });
    header->addWidget(m_delete);
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("explorer-total"));
    header->addWidget(m_total);
    m_showFiles = new KitButton(QStringLiteral("Show files"), KitButton::Kind::Standard, this);
    m_showFiles->setObjectName(QStringLiteral("explorer-show-files"));
    m_showFiles->setToolTip(QStringLiteral("List every file this chart counts, to sort, search and look into"));
    connect(m_showFiles, &QPushButton::clicked, this, [this] { openFiles(); });
    header->addWidget(m_showFiles);
    column->addLayout(header);

    auto* controls = new QHBoxLayout;
    m_groupBy = explorerChoiceBox(explorerDimensions(), QStringLiteral("explorer-group-by"), this);
    m_metric = explorerChoiceBox(explorerMetrics(), QStringLiteral("explorer-metric"), this);
    m_chart = explorerChoiceBox(explorerChartTypes(), QStringLiteral("explorer-chart"), this);
    m_content = explorerChoiceBox(explorerContentFilters(), QStringLiteral("explorer-content"), this);
    controls->addWidget(explorerCaptioned(QStringLiteral("Group by"), m_groupBy, this));
    controls->addWidget(explorerCaptioned(QStringLiteral("Metric"), m_metric, this));
    controls->addWidget(explorerCaptioned(QStringLiteral("Chart"), m_chart, this));
    controls->addWidget(explorerCaptioned(QStringLiteral("Content"), m_content, this));
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("explorer-filter"));
    m_filter->setPlaceholderText(QStringLiteral("Name contains..."));
    m_filter->setClearButtonEnabled(true);
    controls->addWidget(explorerCaptioned(QStringLiteral("Filter"), m_filter, this), 1);
    column->addLayout(controls);
    // Ties a box to its setter. currentIndexChanged also fires when code moves the index, so the
    // connection is silent while fillChoices runs; otherwise showing a saved view would at once
    // count as changing it.
    const auto follow = [this](QComboBox* box, void (LibraryExplorerPanel::*set)(const QString&)) {
        connect(box, &QComboBox::currentIndexChanged, this, [this, box, set] {
            if (!m_filling)
                (this->*set)(box->currentData().toString());
        });
    };
    follow(m_groupBy, &LibraryExplorerPanel::setGroupBy);
    follow(m_metric, &LibraryExplorerPanel::setMetric);
    follow(m_chart, &LibraryExplorerPanel::setChartType);
    follow(m_content, &LibraryExplorerPanel::setContentFilter);
    connect(m_filter, &QLineEdit::textEdited, this, [this](const QString& text) { setSearchQuery(text); });

    m_chartStack = new QStackedWidget(this);
    // The height is fixed, so the legend below stays in place when the stack switches between
    // bars, pie and the empty message.
    m_chartStack->setFixedHeight(280);
    m_bars = new BarChartCard({}, kMaxExplorerBuckets, std::nullopt, std::nullopt, m_chartStack);
    m_pie = new ExplorerPieChart(m_chartStack);
    m_pie->setObjectName(QStringLiteral("explorer-pie"));
    m_empty = new QLabel(QStringLiteral("No data for this selection"), m_chartStack);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setObjectName(QStringLiteral("explorer-empty"));
    m_chartStack->addWidget(m_bars);
    m_chartStack->addWidget(m_pie);
    m_chartStack->addWidget(m_empty);
    column->addWidget(m_chartStack);
    m_legend = new QWidget(this);
    m_legend->setObjectName(QStringLiteral("explorer-legend"));
    m_legendFlow = new FlowLayout(m_legend, 12);
    column->addWidget(m_legend);
    column->addStretch(1);

    // Without a database the panel works on whatever rows setRows is given.
    if (m_links.database) {
        m_watchedEpisodes =
            std::make_unique<db::WatchedRows<db::LibraryEpisode>>(*m_links.database, m_links.isBusy, m_links.waits);
        m_watchedFilms =
            std::make_unique<db::WatchedRows<db::LibraryMovie>>(*m_links.database, m_links.isBusy, m_links.waits);
        // Either watch delivers both lists, because setRows replaces both. If one loads first, the
        // other's rows go in as they stand and are replaced when it reports.
        const auto deliver = [this] { setRows(m_watchedEpisodes->rows(), m_watchedFilms->rows()); };
        connect(&m_watchedEpisodes->watch(), &db::TableWatch::loaded, this, deliver);
        connect(&m_watchedFilms->watch(), &db::TableWatch::loaded, this, deliver);
        // Started only after the connections are made, so the first load cannot be missed.
        m_watchedEpisodes->start();
        m_watchedFilms->start();
    }
    // Puts the controls and the chart page into a defined state from the defaults, before rows or
    // saved views have arrived.
    rebuild();
    loadViews();
}

LibraryExplorerPanel::~LibraryExplorerPanel() = default;

QCoro::Task<> LibraryExplorerPanel::loadViews()
{
    // Both locals carry the coroutine over the wait: the guarded pointer tells whether the panel
    // still exists, and the shared store stays alive until its load ends even if the panel does
    // not.
    QPointer<LibraryExplorerPanel> self(this);
    std::shared_ptr<ExplorerViewsStore> store = m_store;
    QList<ExplorerView> views = co_await store->load();
    if (!self)
        co_return;
    // Set once the read has finished, also when the list is empty.
    m_viewsRead = true;
    showViews(std::move(views));
}

// New rows are not a change of settings, so the chosen saved view stays chosen.
void LibraryExplorerPanel::setRows(QList<db::LibraryEpisode> episodes, QList<db::LibraryMovie> films)
{
    m_episodes = std::move(episodes);
    m_films = std::move(films);
    rebuild();
}

// The common end of the setters. Once the user changes anything, Rename and Delete disappear and
// Save no longer offers to overwrite the view.
void LibraryExplorerPanel::settingChanged()
{
    // A saved view is only a starting point.
    m_selected.reset();
    rebuild();
}

void LibraryExplorerPanel::setGroupBy(const QString& key)
{
    m_query.groupBy = key;
    settingChanged();
}

void LibraryExplorerPanel::setMetric(const QString& key)
{
    m_query.metric = key;
    settingChanged();
}

void LibraryExplorerPanel::setChartType(const QString& key)
{
    // Held apart from m_query because it does not affect the buckets, but a saved view records it,
    // so it counts as a setting all the same.
    m_chartType = key;
    settingChanged();
}

void LibraryExplorerPanel::setContentFilter(const QString& key)
{
    m_query.contentFilter = key;
    settingChanged();
}

void LibraryExplorerPanel::setSearchQuery(const QString& text)
{
    m_query.searchQuery = text;
    settingChanged();
}

QWidget* LibraryExplorerPanel::chartArea() const
{
    // Gives the page on show: the bars, the pie or the empty message.
    return m_chartStack->currentWidget();
}

QStringList LibraryExplorerPanel::legendTexts() const
{
    QStringList out;
    // Uses the full keys, while the legend buttons cut long ones.
    for (const ExplorerBucket& b : m_buckets)
        out << b.key + QLatin1Char(' ') + explorerValueText(m_query.metric, b.value);
    return out;
}

FileTableDialog* LibraryExplorerPanel::openFiles(std::optional<QString> bucket)
{
    // Without a bucket this covers the whole chart; with one, only that bucket's files, using the
    // query and buckets now on screen.
    const ExplorerFiles files = explorerFiles(m_episodes, m_films, m_query, bucket, m_buckets);
    QString title = QStringLiteral("Library files");
    // The title names the grouping and the bucket, like "Codec: hevc" for a grouping labelled
    // Codec. If no dimension has the current key, the general title stays.
    if (bucket)
        for (const ExplorerChoice& c : explorerDimensions())
            if (c.key == m_query.groupBy)
                title = c.label + QStringLiteral(": ") + *bucket;
    auto* dialog = new FileTableDialog(title, files.episodes, files.films, this);
    // The dialog deletes itself when closed, so the returned pointer is good only until then. open
    // does not block, and the dialog does not refer back to the local file lists.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

void LibraryExplorerPanel::fillChoices()
{
    // From here the boxes' change signals are ignored. Without this, each selection would call a
    // setter, which would drop m_selected and enter rebuild again. An early return added below
    // would leave the controls dead.
    m_filling = true;
    selectChoiceKey(m_groupBy, m_query.groupBy);
    selectChoiceKey(m_metric, m_query.metric);
    selectChoiceKey(m_chart, m_chartType);
    selectChoiceKey(m_content, m_query.contentFilter);
    // Left alone when equal, so that typing in the box does not lose its cursor position.
    if (m_filter->text() != m_query.searchQuery)
        m_filter->setText(m_query.searchQuery);
    m_views->clear();
    for (const ExplorerView& v : std::as_const(m_saved))
        m_views->addItem(v.name);
    // With -1 nothing is selected and the box shows its placeholder.
    m_views->setCurrentIndex(m_selected ? m_views->findText(*m_selected) : -1);
    m_views->setVisible(!m_saved.isEmpty());
    m_filling = false;
}

// The one place that turns state into what is on screen. Change the settings, rows or m_selected
// first and call this last.
void LibraryExplorerPanel::rebuild()
{
    m_buckets = explorerBuckets(m_episodes, m_films, m_query);
    fillChoices();
    m_save->setToolTip(m_selected ? QStringLiteral("Save over \"%1\"").arg(*m_selected)
                                  : QStringLiteral("Save these settings as a view you can come back to"));
    m_rename->setVisible(m_selected.has_value());
    m_delete->setVisible(m_selected.has_value());
    m_total->setText(QStringLiteral("%1 total").arg(explorerTotal(m_buckets)));

    if (m_buckets.isEmpty()) {
        m_chartStack->setCurrentWidget(m_empty);
    } else if (m_chartType == QLatin1String("pie")) {
        m_pie->setBuckets(m_buckets);
        m_chartStack->setCurrentWidget(m_pie);
    } else {
        // Any chart type other than "pie" ends up here, an unknown one from a saved view included.
        QList<BarChartItem> bars;
        for (int i = 0; i < m_buckets.size(); ++i)
            bars.append({m_buckets[i].key, m_buckets[i].value, explorerPaletteColour(i)});
        m_bars->setItems(bars);
        m_chartStack->setCurrentWidget(m_bars);
    }

    // takeAt hands over the layout item, and the item does not own its widget, so both are
    // deleted, until the layout returns null.
    while (QLayoutItem* item = m_legendFlow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_legend->setVisible(!m_buckets.isEmpty());
    for (int i = 0; i < m_buckets.size(); ++i) {
        auto* entry = new QWidget(m_legend);
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* swatch = new QLabel(entry);
        swatch->setFixedSize(10, 10);
        swatch->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 2px;").arg(explorerPaletteColour(i).name()));
        row->addWidget(swatch);
        auto* key = new QToolButton(entry);
        key->setObjectName(QStringLiteral("explorer-legend-key"));
        key->setAutoRaise(true);
        key->setCursor(Qt::PointingHandCursor);
        // Long keys are cut at 180 pixels to keep entries compact; the tooltip has the whole key.
        key->setText(key->fontMetrics().elidedText(m_buckets[i].key, Qt::ElideRight, 180));
        key->setToolTip(m_buckets[i].key + QStringLiteral(" — list these files"));
        // The key is captured by value, so the click does not depend on m_buckets, which the next
        // rebuild replaces.
        connect(key, &QToolButton::clicked, this, [this, bucket = m_buckets[i].key] { openFiles(bucket); });
        row->addWidget(key);
        auto* value = new QLabel(explorerValueText(m_query.metric, m_buckets[i].value), entry);
        value->setStyleSheet(
            QStringLiteral("color: %1;").arg(toQColor(KitTheme::current().palette().secondaryTextColor()).name()));
        row->addWidget(value);
        m_legendFlow->addWidget(entry);
    }
    // Sent last, so a listener finds buckets, chart and legend already in agreement.
    emit rebuilt();
}

// Set m_selected before calling this: the rebuild looks it up in the new list to mark the chosen
// view.
void LibraryExplorerPanel::showViews(QList<ExplorerView> views)
{
    m_saved = std::move(views);
    rebuild();
}

QCoro::Task<> LibraryExplorerPanel::chooseView(QString name)
{
    for (const ExplorerView& v : std::as_const(m_saved))
        if (v.name == name) {
            // Written straight to the fields, not through the setters, which would clear
            // m_selected and rebuild for each one. An unknown name changes nothing.
            m_query = ExplorerQuery{v.groupBy, v.metric, v.contentFilter, v.searchQuery};
            m_chartType = v.chartType;
            m_selected = v.name;
            rebuild();
            break;
        }
    // There is nothing to wait for; this makes the function a coroutine, as its return type asks.
    co_return;
}

QCoro::Task<> LibraryExplorerPanel::saveView()
{
    QPointer<LibraryExplorerPanel> self(this);
    std::shared_ptr<ExplorerViewsStore> store = m_store;
    // The chosen view's name is filled in, so confirming it unchanged saves over that view.
    const std::optional<QString> entered = co_await m_links.askName(
        this, QStringLiteral("Save this view"), QStringLiteral("Save"), m_selected.value_or(QString()));
    if (!self || !entered || entered->trimmed().isEmpty())
        co_return;
    const QString name = entered->trimmed();
    // Built after the question is answered, so it records the settings as they are at that moment.
    ExplorerView v{name, m_query.groupBy, m_query.metric, m_chartType, m_query.contentFilter, m_query.searchQuery};
    QList<ExplorerView> list = co_await store->save(v);
    if (!self)
        co_return;
    // The store answers with its list after the save. If the name is not in it, in any capitals,
    // the view was not kept; the list and the choice on screen then stay as they were.
    const bool kept = std::any_of(list.cbegin(), list.cend(), [&name](const ExplorerView& s) {
        return s.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (!kept) {
        ScreenNotices(this).notice(NoticeSeverity::Warning, QStringLiteral("View not saved"),
                                   QStringLiteral("You have 100 saved views. Delete one to save another."), 3000);
        co_return;
    }
    m_selected = name;
    showViews(std::move(list));
}

QCoro::Task<> LibraryExplorerPanel::renameView()
{
    if (!m_selected)
        co_return;
    QPointer<LibraryExplorerPanel> self(this);
    std::shared_ptr<ExplorerViewsStore> store = m_store;
    // A copy, because the selection can change or be cleared while the dialog is open.
    const QString old = *m_selected;
    const std::optional<QString> entered =
        co_await m_links.askName(this, QStringLiteral("Rename view"), QStringLiteral("Rename"), old);
    if (!self || !entered || entered->trimmed().isEmpty())
        co_return;
    QList<ExplorerView> list = co_await store->rename(old, *entered);
    if (!self)
        co_return;
    // The store keeps the cleaned name; that is the one a later choice finds.
    const QString cleaned = cleanExplorerViewName(*entered);
    // If cleaning leaves nothing of the entered name, the old one stays selected.
    m_selected = cleaned.isEmpty() ? std::optional<QString>(old) : std::optional<QString>(cleaned);
    showViews(std::move(list));
}

QCoro::Task<> LibraryExplorerPanel::deleteView()
{
    if (!m_selected)
        co_return;
    QPointer<LibraryExplorerPanel> self(this);
    std::shared_ptr<ExplorerViewsStore> store = m_store;
    // Copied for the same reason as in renameView: the view that was asked about is the one
    // removed.
    const QString name = *m_selected;
    const bool confirmed = co_await m_links.confirmDelete(this, name);
    if (!self || !confirmed)
        co_return;
    QList<ExplorerView> list = co_await store->remove(name);
    if (!self)
        co_return;
    // Only the choice is dropped. m_query and the chart type are untouched, so the chart keeps its
    // settings, as the dialog promises.
    m_selected.reset();
    showViews(std::move(list));
}

}  // namespace pel::views
