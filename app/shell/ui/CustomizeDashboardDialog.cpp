// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/CustomizeDashboardDialog.h"

#include "app/work/StartedWork.h"
#include "app/shell/ui/HomeView.h"
#include "app/shell/ui/ShellIcons.h"
#include "core/log/Log.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/SelectableRows.h"
#include "core/ui/ToggleSwitch.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace pel::app {

namespace customize_dialog {

const char* kMime = "application/x-pel-home-card-row";

// The drag handle: pressing and moving it drags its row.
class Grip : public QLabel {
public:
    Grip(int index, QWidget* parent) : QLabel(parent), m_index(index)
    {
        setCursor(Qt::OpenHandCursor);
        setPixmap(shellIconPixmap(QStringLiteral("grip"), toQColor(KitTheme::current().palette().mutedTextColor()), 18,
                                  devicePixelRatioF()));
        setObjectName(QStringLiteral("dragHandle"));
    }

protected:
    void mousePressEvent(QMouseEvent* e) override { m_start = e->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!(e->buttons() & Qt::LeftButton) || (e->position().toPoint() - m_start).manhattanLength() < 4)
            return;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(kMime), QByteArray::number(m_index));
        drag->setMimeData(data);
        drag->setPixmap(parentWidget()->grab());
        drag->exec(Qt::MoveAction);
    }

private:
    int m_index;
    QPoint m_start;
};

struct ToolLook {
    QString title;
    QString icon;
};

ToolLook lookOf(const QString& id)
{
    if (const std::optional<HomeTool> tool = homeToolById(id))
        return {tool->title, tool->icon};
    return {id, QStringLiteral("card")};
}

}  // namespace customize_dialog

CustomizeDashboardDialog::CustomizeDashboardDialog(HomeCardLayout& layout, QWidget* parent)
    : QDialog(parent), m_layout(layout), m_working(layout.entries())
{
    setWindowTitle(QStringLiteral("Customize dashboard"));
    setObjectName(QStringLiteral("customizeDashboardDialog"));
    setModal(true);
    setAcceptDrops(true);
    setMinimumWidth(480);
    auto* layoutBox = new QVBoxLayout(this);
    layoutBox->setContentsMargins(24, 20, 24, 20);
    layoutBox->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Customize dashboard"), this);
    QFont tf = title->font();
    tf.setPixelSize(20);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    auto* hint = new QLabel(QStringLiteral("Drag to reorder, toggle visibility, and pick a size for each card."), this);
    hint->setWordWrap(true);
    hint->setForegroundRole(QPalette::PlaceholderText);
    layoutBox->addWidget(title);
    layoutBox->addWidget(hint);
    m_list = new QWidget(this);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(6);
    layoutBox->addWidget(m_list);
    auto* reset = new KitButton(QStringLiteral("Reset to defaults"), KitButton::Kind::Standard, this);
    reset->setObjectName(QStringLiteral("resetLayout"));
    auto* resetRow = new QHBoxLayout;
    resetRow->addWidget(reset);
    resetRow->addStretch(1);
    layoutBox->addLayout(resetRow);
    layoutBox->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new KitButton(QStringLiteral("Cancel"), KitButton::Kind::Standard, this);
    cancel->setObjectName(QStringLiteral("cancelLayout"));
    auto* saveButton = new KitButton(QStringLiteral("Save"), KitButton::Kind::Accent, this);
    saveButton->setObjectName(QStringLiteral("saveLayout"));
    buttons->addWidget(cancel);
    buttons->addWidget(saveButton);
    layoutBox->addLayout(buttons);
    connect(reset, &QPushButton::clicked, this, &CustomizeDashboardDialog::resetToDefaults);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(saveButton, &QPushButton::clicked, this, &CustomizeDashboardDialog::save);
    rebuildRows();
}

QList<QWidget*> CustomizeDashboardDialog::rows() const
{
    QList<QWidget*> out;
    for (int i = 0; i < m_rows->count(); ++i)
        if (QWidget* w = m_rows->itemAt(i)->widget())
            out.append(w);
    return out;
}

void CustomizeDashboardDialog::rebuildRows()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const AppPalette& palette = KitTheme::current().palette();
    for (int i = 0; i < m_working.size(); ++i) {
        const HomeCardEntry& entry = m_working[i];
        const customize_dialog::ToolLook look = customize_dialog::lookOf(entry.id);
        auto* row = new QFrame(m_list);
        row->setObjectName(QStringLiteral("layoutRow"));
        row->setFrameShape(QFrame::StyledPanel);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(8, 6, 8, 6);
        h->setSpacing(10);
        h->addWidget(new customize_dialog::Grip(i, row));
        const QColor ink = toQColor(entry.visible ? palette.primaryTextColor() : palette.mutedTextColor());
        auto* icon = new QLabel(row);
        icon->setPixmap(shellIconPixmap(look.icon, ink, 20, devicePixelRatioF()));
        auto* name = new QLabel(look.title, row);
        name->setObjectName(QStringLiteral("rowTitle"));
        QPalette p = name->palette();
        p.setColor(QPalette::WindowText, ink);
        name->setPalette(p);
        auto* size = new CardSizePicker(
            entry.size, entry.visible, [this, i](QString chosen) { setSizeAt(i, chosen); }, row);
        size->box()->setObjectName(QStringLiteral("sizeBox"));
        auto* visible = new ToggleSwitch(QString(), row);
        visible->setObjectName(QStringLiteral("visibleSwitch"));
        visible->setChecked(entry.visible);
        h->addWidget(icon);
        h->addWidget(name, 1);
        h->addWidget(size);
        h->addWidget(visible);
        connect(visible, &QAbstractButton::toggled, this, [this, i](bool on) { setVisibleAt(i, on); });
        m_rows->addWidget(row);
    }
}

void CustomizeDashboardDialog::moveEntry(int from, int to)
{
    if (from < 0 || from >= m_working.size())
        return;
    to = std::clamp(to, 0, int(m_working.size()));
    if (from < to)
        --to;
    const HomeCardEntry moved = m_working.takeAt(from);
    m_working.insert(to, moved);
    for (int i = 0; i < m_working.size(); ++i)
        m_working[i].order = i;
    rebuildRows();
}

void CustomizeDashboardDialog::setVisibleAt(int index, bool visible)
{
    if (index < 0 || index >= m_working.size() || m_working[index].visible == visible)
        return;
    m_working[index].visible = visible;
    rebuildRows();
}

void CustomizeDashboardDialog::setSizeAt(int index, const QString& size)
{
    if (index >= 0 && index < m_working.size())
        m_working[index].size = size;
}

void CustomizeDashboardDialog::resetToDefaults()
{
    m_working = defaultHomeCardLayout();
    rebuildRows();
}

void CustomizeDashboardDialog::save()
{
    HomeCardLayout* layout = &m_layout;
    const QList<HomeCardEntry> entries = m_working;
    // Not waited for: the holder has the new list at once; a failed write
    // reaches the log and the list stays for this run.
    startWork([layout, entries]() { return layout->save(entries); },
              [](const QString& error) {
                  logLine(QStringLiteral("HomeCardLayout"), QStringLiteral("save failed: ") + error);
              });
    accept();
}

int CustomizeDashboardDialog::dropIndexAt(int y) const
{
    const QList<QWidget*> list = rows();
    const int local = m_list->mapFrom(this, QPoint(0, y)).y();
    for (int i = 0; i < list.size(); ++i)
        if (local < list[i]->geometry().center().y())
            return i;
    return int(list.size());
}

void CustomizeDashboardDialog::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(customize_dialog::kMime)))
        event->acceptProposedAction();
}

void CustomizeDashboardDialog::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(customize_dialog::kMime)))
        event->acceptProposedAction();
}

void CustomizeDashboardDialog::dropEvent(QDropEvent* event)
{
    bool ok = false;
    const int from = event->mimeData()->data(QString::fromLatin1(customize_dialog::kMime)).toInt(&ok);
    if (!ok)
        return;
    event->acceptProposedAction();
    moveEntry(from, dropIndexAt(event->position().toPoint().y()));
}

CustomizeDashboardDialog* showCustomizeDashboardDialog(QWidget* parent, HomeCardLayout& layout)
{
    // Opened, not run in a nested loop; it goes when closed, or with its parent.
    auto* dialog = new CustomizeDashboardDialog(layout, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    return dialog;
}

}  // namespace pel::app
