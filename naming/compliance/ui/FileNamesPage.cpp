// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/compliance/ui/FileNamesPage.h"

#include "core/log/Log.h"
#include "core/theme/ColorF.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ToggleSwitch.h"
#include "naming/compliance/DeviationReasons.h"
#include "naming/compliance/FileNameIgnoreStore.h"
#include "naming/engine/ComplianceCache.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace pel {

namespace {

constexpr int kNoticeMs = 5000;
constexpr int kBoxWidth = 28;   // the check box column
constexpr int kCopyWidth = 32;  // the copy button at the right edge
constexpr int kHeaderHeight = 34;
constexpr int kRowLines = 4;

QString filesCount(int n)
{
    return QString::number(n) + (n == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

const FileNamesGroup* groupAt(const FileNamesList* list, int g)
{
    return list && g >= 0 && g < list->groups().size() ? &list->groups()[g] : nullptr;
}

// Paints the list's lines: a header with its box, chevron, name and count, or
// a row with its box (when it can be selected), names, reason and conflict.
class FileNamesDelegate : public QStyledItemDelegate {
public:
    FileNamesDelegate(FileNamesPage* page) : QStyledItemDelegate(page), m_page(page) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int line = option.fontMetrics.height();
        if (index.data(FileNamesModel::KindRole).toInt() == FileNamesModel::Header)
            return {option.rect.width(), std::max(kHeaderHeight, line + 12)};
        return {option.rect.width(), kRowLines * line + 14};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* model = static_cast<const FileNamesModel*>(index.model());
        const FileNamesModel::Line& line = model->line(index.row());
        const FileNamesGroup* group = groupAt(model->list(), line.group);
        if (!group)
            return;
        p->save();
        const QPalette& pal = option.palette;
        const QRect r = option.rect.adjusted(8, 0, -8, 0);
        QStyleOptionButton box;
        box.rect = QRect(r.left(), r.top() + (std::min(r.height(), kHeaderHeight) - 16) / 2, 16, 16);
        if (line.kind == FileNamesModel::Header) {
            const std::optional<bool> state = group->selectableKeys.isEmpty()
                                                  ? std::optional<bool>(false)
                                                  : m_page->selection().headerState(group->selectableKeys);
            box.state = (state ? (*state ? QStyle::State_On : QStyle::State_Off) : QStyle::State_NoChange) |
                        (group->selectableKeys.isEmpty() ? QStyle::State_None : QStyle::State_Enabled);
            QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p);
            const bool open = m_page->expandedGroups().contains(group->name);
            QRect text = r.adjusted(kBoxWidth, 0, 0, 0);
            p->setPen(pal.color(QPalette::Text));
            p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, open ? QStringLiteral("▾") : QStringLiteral("▸"));
            text.adjust(option.fontMetrics.horizontalAdvance(QStringLiteral("▾ ")) + 4, 0, 0, 0);
            QFont semi = option.font;
            semi.setWeight(QFont::DemiBold);
            p->setFont(semi);
            const QString name = QFontMetrics(semi).elidedText(group->name, Qt::ElideRight, text.width() / 2);
            p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, name);
            text.adjust(QFontMetrics(semi).horizontalAdvance(name) + 10, 0, 0, 0);
            QFont small = option.font;
            small.setPointSizeF(option.font.pointSizeF() * 0.85);
            p->setFont(small);
            p->setPen(pal.color(QPalette::PlaceholderText));
            p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, FileNamesList::groupCountText(*group));
            p->restore();
            return;
        }
        const FileNamesRow& row = group->rows[line.row];
        const QString& path = row.deviation->filePath;
        if (!row.conflict && m_page->selection().contains(path))
            // The kit's tint of a ticked row: the names stay readable in both themes.
            p->fillRect(option.rect, toQColor(KitTheme::of(m_page).subtleFillColor()));
        if (!row.conflict) {
            box.rect.moveTop(option.rect.top() + 7);
            box.state =
                QStyle::State_Enabled | (m_page->selection().contains(path) ? QStyle::State_On : QStyle::State_Off);
            QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p);
        }
        const int h = option.fontMetrics.height();
        QRect text(r.left() + kBoxWidth, option.rect.top() + 7, r.width() - kBoxWidth - kCopyWidth, h);
        const auto drawLine = [&](const QString& s, const QColor& color) {
            p->setPen(color);
            p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                        option.fontMetrics.elidedText(s, Qt::ElideRight, text.width()));
            text.translate(0, h);
        };
        drawLine(row.deviation->currentFileName, pal.color(QPalette::Text));
        drawLine(QStringLiteral("→ ") + row.deviation->expectedFileName, pal.color(QPalette::Highlight));
        drawLine(FileNamesList::rowReasonText(row), pal.color(QPalette::PlaceholderText));
        if (row.conflict)
            drawLine(FileNamesList::conflictText(*row.conflict),
                     toQColor(NoticeBar::inkColor(NoticeSeverity::Warning)));
        // The kit's copy icon: not every font has a glyph for it.
        const QRect copy(r.right() - kCopyWidth, option.rect.top() + 7, kCopyWidth, h);
        const int side = std::min(16, h);
        kitIcon(QStringLiteral("copy"), pal.color(QPalette::PlaceholderText), side)
            .paint(p, QRect(copy.center().x() - side / 2, copy.center().y() - side / 2, side, side));
        p->restore();
    }

private:
    FileNamesPage* m_page;
};

}  // namespace

void FileNamesModel::setLines(const FileNamesList* list, QList<Line> lines)
{
    beginResetModel();
    m_list = list;
    m_lines = std::move(lines);
    endResetModel();
}

int FileNamesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant FileNamesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const Line& line = m_lines[index.row()];
    const FileNamesGroup* group = groupAt(m_list, line.group);
    if (!group)
        return {};
    switch (role) {
        case KindRole: return int(line.kind);
        case GroupRole: return group->name;
        case PathRole: return line.kind == Row ? group->rows[line.row].deviation->filePath : QString();
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            if (line.kind == Header)
                return group->name + QStringLiteral(", ") + FileNamesList::groupCountText(*group);
            return group->rows[line.row].deviation->currentFileName + QStringLiteral(" → ") +
                   group->rows[line.row].deviation->expectedFileName;
        default: return {};
    }
}

FileNamesPage::FileNamesPage(FileNamesPageLinks links, QWidget* parent) : QWidget(parent), m_links(std::move(links))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    // Before any check: the explanation and the button.
    m_noReport = new QWidget(m_stack);
    auto* empty = new QVBoxLayout(m_noReport);
    empty->addStretch(1);
    auto* explain = new QLabel(QStringLiteral("PEL checks file names after each library scan, against the naming "
                                              "rules in Settings. Check now to see them sooner."),
                               m_noReport);
    explain->setAlignment(Qt::AlignCenter);
    explain->setWordWrap(true);
    empty->addWidget(explain);
    m_firstCheck = new KitButton(QStringLiteral("Check now"), KitButton::Kind::Standard, m_noReport);
    empty->addWidget(m_firstCheck, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    m_stack->addWidget(m_noReport);

    auto* main = new QWidget(m_stack);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(12, 8, 12, 8);
    auto* header = new QHBoxLayout;
    m_summary = new QLabel(main);
    m_summary->setWordWrap(true);
    header->addWidget(m_summary, 1);
    m_search = new TextBox(QStringLiteral("Search file names..."), main);
    m_search->setFixedWidth(200);
    header->addWidget(m_search);
    m_reasonBox = new ComboBox(main);
    header->addWidget(m_reasonBox);
    m_showIgnored = new ToggleSwitch(QString(), main);
    m_showIgnored->setCheckable(true);
    header->addWidget(m_showIgnored);
    m_check = new KitButton(QStringLiteral("Check now"), KitButton::Kind::Standard, main);
    header->addWidget(m_check);
    column->addLayout(header);

    m_bar = new QWidget(main);
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(8, 0, 0, 0);
    m_allBox = new QCheckBox(m_bar);
    m_allBox->setTristate(true);
    m_allBox->setToolTip(QStringLiteral("Select every file listed (Ctrl+A)"));
    bar->addWidget(m_allBox);
    m_selected = new QLabel(m_bar);
    bar->addWidget(m_selected);
    m_send = new KitButton(QStringLiteral("Send to Sortbay"), KitButton::Kind::Standard, m_bar);
    m_rename = new KitButton(QString(), KitButton::Kind::Accent, m_bar);
    m_ignore = new KitButton(QStringLiteral("Ignore"), KitButton::Kind::Standard, m_bar);
    m_unignore = new KitButton(QStringLiteral("Stop ignoring"), KitButton::Kind::Standard, m_bar);
    m_clear = new KitButton(QStringLiteral("Clear"), KitButton::Kind::Standard, m_bar);
    for (KitButton* b : {m_send, m_rename, m_ignore, m_unignore, m_clear})
        bar->addWidget(b);
    bar->addStretch(1);
    column->addWidget(m_bar);

    m_body = new QStackedWidget(main);
    m_bodyText = new QLabel(m_body);
    m_bodyText->setAlignment(Qt::AlignCenter);
    m_bodyText->setWordWrap(true);
    m_body->addWidget(m_bodyText);
    m_view = new QListView(m_body);
    m_model = new FileNamesModel(m_view);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new FileNamesDelegate(this));
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setMouseTracking(true);
    m_view->viewport()->installEventFilter(this);
    m_body->addWidget(m_view);
    column->addWidget(m_body, 1);
    m_stack->addWidget(main);

    const auto startCheck = [this] { QCoro::connect(checkNow(), this, [] {}); };
    connect(m_firstCheck, &QPushButton::clicked, this, startCheck);
    connect(m_check, &QPushButton::clicked, this, startCheck);
    connect(m_search, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    connect(m_reasonBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_fillingReasons)
            applyFilter();
    });
    connect(m_showIgnored, &QAbstractButton::toggled, this, [this] { applyFilter(); });
    connect(m_allBox, &QCheckBox::clicked, this, [this] { toggleAll(); });
    connect(m_clear, &QPushButton::clicked, this, [this] { clearSelection(); });
    connect(m_send, &QPushButton::clicked, this, [this] { QCoro::connect(sendToSortbay(), this, [] {}); });
    connect(m_rename, &QPushButton::clicked, this, [this] { QCoro::connect(renameSelected(), this, [] {}); });
    connect(m_ignore, &QPushButton::clicked, this, [this] { QCoro::connect(ignoreSelected(true), this, [] {}); });
    connect(m_unignore, &QPushButton::clicked, this, [this] { QCoro::connect(ignoreSelected(false), this, [] {}); });
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_A), QKeySequence(Qt::META | Qt::Key_A)}) {
        auto* all = new QShortcut(keys, this);
        all->setContext(Qt::WidgetWithChildrenShortcut);
        connect(all, &QShortcut::activated, this, [this] { toggleAll(); });
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { clearSelection(); });

    const FileNamesServices& services = m_links.actions->services();
    if (services.report)
        connect(services.report, &ComplianceReportState::changed, this, [this] { refreshReport(); });
    if (IgnoredFileNames* ignored = services.ignored) {
        connect(ignored, &IgnoredFileNames::changed, this, [this, ignored] {
            m_list.setIgnored(ignored->paths());
            rebuild();
        });
        m_list.setIgnored(ignored->paths());
        if (!ignored->loaded())
            QCoro::connect(ignored->refresh(), this, [] {});
    }
    refreshReport();
    // The cache fills an empty holder once the first frame is up.
    FileNamesActions* actions = m_links.actions;
    QTimer::singleShot(0, this, [this, actions] { QCoro::connect(actions->loadCachedReport(), this, [] {}); });
}

FileNamesPage::~FileNamesPage()
{
    *m_alive = false;
}

void FileNamesPage::refreshReport()
{
    const FileNamesServices& services = m_links.actions->services();
    std::optional<ComplianceReport> report = services.report ? services.report->value() : std::nullopt;
    // Conflicts of the old report would name other files: drop them until the
    // new ones are known.
    m_list.setConflicts({});
    m_list.setReport(report);
    rebuild();
    QCoro::connect(refreshConflicts(std::move(report), ++m_conflictGeneration), this, [] {});
}

QCoro::Task<> FileNamesPage::refreshConflicts(std::optional<ComplianceReport> report, int generation)
{
    if (!report || report->deviations.isEmpty())
        co_return;
    std::shared_ptr<bool> alive = m_alive;
    QHash<QString, QString> conflicts = co_await fileNameConflicts(report->deviations);
    if (!*alive || generation != m_conflictGeneration)
        co_return;
    m_list.setConflicts(std::move(conflicts));
    rebuild();
}

void FileNamesPage::applyFilter()
{
    FileNamesFilter filter;
    filter.search = m_search->text().trimmed().toLower();
    const QVariant reason = m_reasonBox->currentData();
    if (reason.isValid() && reason.toInt() >= 0)
        filter.reason = FileNameReason(reason.toInt());
    filter.showIgnored = m_showIgnored->isChecked();
    m_list.setFilter(std::move(filter));
    rebuild();
}

void FileNamesPage::fillReasonBox()
{
    m_fillingReasons = true;
    const std::optional<FileNameReason> chosen = m_list.filter().reason;
    m_reasonBox->clear();
    int current = 0;
    for (const auto& [reason, text] : m_list.reasonChoices()) {
        if (reason && chosen && *reason == *chosen)
            current = m_reasonBox->count();
        m_reasonBox->addItem(text, reason ? int(*reason) : -1);
    }
    m_reasonBox->setCurrentIndex(current);
    m_fillingReasons = false;
}

void FileNamesPage::rebuild()
{
    const bool held = m_list.report().has_value();
    m_stack->setCurrentIndex(held ? 1 : 0);
    m_summary->setText(m_list.summary(m_links.now ? m_links.now() : QDateTime::currentDateTime()));
    const bool any = held && !m_list.report()->deviations.isEmpty();
    m_search->setVisible(any);
    m_reasonBox->setVisible(any);
    m_showIgnored->setVisible(any);
    m_showIgnored->setText(m_list.showIgnoredLabel());
    fillReasonBox();

    QList<FileNamesModel::Line> lines;
    const QList<FileNamesGroup>& groups = m_list.groups();
    for (int g = 0; g < groups.size(); ++g) {
        lines.append({FileNamesModel::Header, g, -1});
        if (m_expanded.contains(groups[g].name))
            for (int r = 0; r < groups[g].rows.size(); ++r)
                lines.append({FileNamesModel::Row, g, r});
    }
    m_model->setLines(&m_list, std::move(lines));
    const QString text = bodyText();
    m_bodyText->setText(text);
    m_body->setCurrentIndex(text.isEmpty() ? 1 : 0);
    updateBar();
    emit refreshed();
}

QStringList FileNamesPage::visibleSelected() const
{
    return m_selection.visibleSelected(m_list.selectableKeys());
}

void FileNamesPage::updateBar()
{
    m_bar->setVisible(m_list.visibleCount() > 0);
    const std::optional<bool> state = m_selection.headerState(m_list.selectableKeys());
    m_allBox->setCheckState(m_list.selectableKeys().isEmpty() || (state && !*state) ? Qt::Unchecked
                            : state                                                 ? Qt::Checked
                                                                                    : Qt::PartiallyChecked);
    const QStringList chosen = visibleSelected();
    const int n = int(chosen.size());
    bool anyIgnored = false;
    bool anyOpen = false;
    for (const QString& p : chosen)
        (m_list.isIgnored(p) ? anyIgnored : anyOpen) = true;
    m_selected->setVisible(n > 0);
    m_selected->setText(QString::number(n) + QStringLiteral(" selected"));
    m_send->setVisible(n > 0);
    m_rename->setVisible(n > 0);
    m_rename->setText(m_busy ? QStringLiteral("Renaming...") : QStringLiteral("Rename ") + filesCount(n));
    m_ignore->setVisible(n > 0 && anyOpen);
    m_unignore->setVisible(n > 0 && anyIgnored);
    m_clear->setVisible(n > 0);
    for (KitButton* b : {m_send, m_rename, m_ignore, m_unignore})
        b->setEnabled(!m_busy);
    m_check->setText(m_checking ? QStringLiteral("Checking...") : QStringLiteral("Check now"));
    m_check->setEnabled(!m_checking);
    m_firstCheck->setText(m_check->text());
    m_firstCheck->setEnabled(!m_checking);
    m_view->viewport()->update();
}

bool FileNamesPage::showsReport() const
{
    return m_list.report().has_value();
}

QString FileNamesPage::summaryText() const
{
    return m_summary->text();
}

QString FileNamesPage::bodyText() const
{
    return m_list.emptyText();
}

QString FileNamesPage::selectedText() const
{
    return m_selected->isVisibleTo(this) ? m_selected->text() : QString();
}

QStringList FileNamesPage::actionTexts() const
{
    QStringList out;
    for (KitButton* b : {m_send, m_rename, m_ignore, m_unignore, m_clear})
        if (b->isVisibleTo(this))
            out << b->text();
    return out;
}

QStringList FileNamesPage::shownLines() const
{
    QStringList out;
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const FileNamesModel::Line& line = m_model->line(i);
        const FileNamesGroup& g = m_list.groups()[line.group];
        if (line.kind == FileNamesModel::Header) {
            out << (m_expanded.contains(g.name) ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) + g.name +
                       QStringLiteral(" — ") + FileNamesList::groupCountText(g);
            continue;
        }
        const FileNamesRow& row = g.rows[line.row];
        QString text = row.deviation->currentFileName + QStringLiteral(" → ") + row.deviation->expectedFileName +
                       QStringLiteral(" | ") + FileNamesList::rowReasonText(row);
        if (row.conflict)
            text += QStringLiteral(" | ") + FileNamesList::conflictText(*row.conflict);
        out << text;
    }
    return out;
}

void FileNamesPage::toggleGroupOpen(const QString& group)
{
    if (!m_expanded.remove(group))
        m_expanded.insert(group);
    rebuild();
}

void FileNamesPage::toggleGroupBox(const QString& group)
{
    for (const FileNamesGroup& g : m_list.groups())
        if (g.name == group && !g.selectableKeys.isEmpty())
            m_selection.setAll(g.selectableKeys);
    updateBar();
}

void FileNamesPage::rowBox(const QString& path, bool shift)
{
    if (m_list.conflicts().contains(path))
        return;
    m_selection.checkBox(m_list.selectableKeys(), path, shift);
    updateBar();
}

void FileNamesPage::rowClick(const QString& path, Qt::KeyboardModifiers modifiers)
{
    if (m_list.conflicts().contains(path))
        return;
    m_selection.click(m_list.selectableKeys(), path, modifiers & Qt::ShiftModifier,
                      modifiers & (Qt::ControlModifier | Qt::MetaModifier));
    updateBar();
}

void FileNamesPage::copyPath(const QString& path)
{
    copyToClipboardWithNotice(this, path, QStringLiteral("path"));
}

void FileNamesPage::toggleAll()
{
    m_selection.setAll(m_list.selectableKeys());
    updateBar();
}

void FileNamesPage::clearSelection()
{
    m_selection.clear();
    updateBar();
}

void FileNamesPage::onViewPressed(const QPoint& pos, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex index = m_view->indexAt(pos);
    if (!index.isValid())
        return;
    const QRect rect = m_view->visualRect(index);
    const int x = pos.x() - rect.left() - 8;
    if (index.data(FileNamesModel::KindRole).toInt() == FileNamesModel::Header) {
        const QString group = index.data(FileNamesModel::GroupRole).toString();
        if (x < kBoxWidth)
            toggleGroupBox(group);
        else
            toggleGroupOpen(group);
        return;
    }
    const QString path = index.data(FileNamesModel::PathRole).toString();
    if (pos.x() > rect.right() - 8 - kCopyWidth)
        copyPath(path);
    else if (x < kBoxWidth)
        rowBox(path, modifiers & Qt::ShiftModifier);
    else
        rowClick(path, modifiers);
}

bool FileNamesPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            onViewPressed(mouse->position().toPoint(), mouse->modifiers());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QList<ComplianceDeviation> FileNamesPage::selectedDeviations() const
{
    const QStringList keys = visibleSelected();
    const QSet<QString> wanted(keys.begin(), keys.end());
    QList<ComplianceDeviation> out;
    for (const FileNamesGroup& g : m_list.groups())
        for (const FileNamesRow& row : g.rows)
            if (wanted.contains(row.deviation->filePath))
                out << *row.deviation;
    return out;
}

void FileNamesPage::showNotice(bool warning, const QString& title, const QString& text, bool offerView, int durationMs)
{
    QPointer<NoticeOverlay> overlay = NoticeOverlay::of(this);
    if (!overlay)
        return;
    KitButton* view = nullptr;
    if (offerView && m_links.openTrackRecord)
        view = new KitButton(QStringLiteral("View"));
    auto* bar = new NoticeBar(warning ? NoticeSeverity::Warning : NoticeSeverity::Success, title, text, view);
    if (view) {
        std::function<void()> open = m_links.openTrackRecord;
        QPointer<NoticeBar> shown(bar);
        connect(view, &QPushButton::clicked, bar, [overlay, shown, open] {
            if (overlay && shown)
                overlay->removeBar(shown);
            open();
        });
    }
    overlay->showBar(bar, durationMs);
}

QCoro::Task<> FileNamesPage::checkNow()
{
    if (m_checking)
        co_return;
    QPointer<FileNamesPage> self(this);
    m_checking = true;
    updateBar();
    try {
        co_await m_links.actions->runCheck();
    } catch (const std::exception& e) {
        if (self)
            postAppNotice(self, QStringLiteral("Could not check the file names"),
                          QStringLiteral("Check the library folders are still reachable, then run it again."),
                          QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    m_checking = false;
    updateBar();
}

QCoro::Task<> FileNamesPage::sendToSortbay()
{
    const QStringList paths = visibleSelected();
    if (paths.isEmpty() || m_busy)
        co_return;
    QPointer<FileNamesPage> self(this);
    m_busy = true;
    updateBar();
    int taken = 0;
    try {
        taken = co_await m_links.actions->sendToSortbay(paths);
    } catch (const std::exception& e) {
        // No notice of its own: the log keeps it, as for any unexpected failure.
        logLine(QStringLiteral("FileNamesPage"),
                QStringLiteral("send to the Sortbay failed: ") + QString::fromUtf8(e.what()));
        if (self) {
            m_busy = false;
            updateBar();
        }
        co_return;
    }
    if (!self)
        co_return;
    m_selection.clear();
    showNotice(false, filesCount(taken) + QStringLiteral(" sent to the Sortbay"),
               QStringLiteral("Review each name there, then rename from the Bay."), false, kNoticeMs);
    m_busy = false;
    updateBar();
}

QCoro::Task<> FileNamesPage::renameSelected()
{
    const QList<ComplianceDeviation> chosen = selectedDeviations();
    if (chosen.isEmpty() || m_busy)
        co_return;
    QPointer<FileNamesPage> self(this);
    ScopedDialog<ContentDialog> dialog(
        new ContentDialog(QStringLiteral("Rename ") + filesCount(int(chosen.size())) + u'?', window()));
    dialog->setContentText(QStringLiteral(
        "Each file gets the name your naming rules give it, in the folder it is in now. Subtitles beside it are "
        "renamed with it. The rename appears in Track Record and can be undone there as one action."));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    dialog->setPrimaryButtonText(QStringLiteral("Rename"));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    if (!self || answer != ContentDialog::Result::Primary)
        co_return;
    m_busy = true;
    updateBar();
    FileRenameOutcome outcome;
    try {
        outcome = co_await m_links.actions->renameToRules(chosen);
    } catch (const std::exception& e) {
        if (self) {
            postAppNotice(self, QStringLiteral("Could not rename the files"),
                          QStringLiteral("Nothing past the error was renamed. Try again, or send them to the Sortbay."),
                          QString::fromUtf8(e.what()));
            m_busy = false;
            updateBar();
        }
        co_return;
    }
    if (!self)
        co_return;
    m_busy = false;
    m_selection.clear();
    const FileRenameNotice notice = fileRenameNotice(outcome);
    showNotice(notice.warning, notice.title, notice.text, notice.offersView, kNoticeMs);
    updateBar();
}

QCoro::Task<> FileNamesPage::ignoreSelected(bool ignore)
{
    const QStringList paths = visibleSelected();
    if (paths.isEmpty())
        co_return;
    QPointer<FileNamesPage> self(this);
    if (ignore)
        co_await m_links.actions->ignore(paths);
    else
        co_await m_links.actions->stopIgnoring(paths);
    if (!self)
        co_return;
    m_selection.clear();
    updateBar();
}

}  // namespace pel
