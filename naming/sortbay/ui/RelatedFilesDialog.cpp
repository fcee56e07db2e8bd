// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ui/RelatedFilesDialog.h"

#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/SettingsPieces.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pel::sortbay {

RelatedFilesDialog::RelatedFilesDialog(const RelatedShowGroups& groups, const QString& showName, QSet<qint64> ticked,
                                       QWidget* parent)
    : ContentDialog(QStringLiteral("Apply to related files?"), parent), m_ticked(std::move(ticked))
{
    setObjectName(QStringLiteral("relatedFilesDialog"));
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* intro = new QLabel(QStringLiteral("Apply '") + showName +
                             QStringLiteral("' to the selected files. Groups are by parsed show name (e.g. Example "
                                            "Show vs Example Show (UK))."));
    styleLabel(intro, 12, TextTone::Secondary);
    intro->setWordWrap(true);
    col->addWidget(intro);
    for (const RelatedFilesGroup& group : groups.groups) {
        QList<qint64> ids;
        auto* card = new QFrame;
        auto* cardCol = new QVBoxLayout(card);
        cardCol->setContentsMargins(0, 0, 0, 0);
        cardCol->setSpacing(4);
        auto* head = new QHBoxLayout;
        const QString label = (group.label.isEmpty() ? QStringLiteral("Show") : group.label) + QStringLiteral(" (") +
                              QString::number(group.candidates.size()) + u')';
        auto* title = new QLabel(label);
        styleLabel(title, 12, TextTone::Primary, QFont::DemiBold);
        title->setToolTip(label);
        title->setWordWrap(true);
        head->addWidget(title, 1);
        auto* toggle = new QPushButton;
        toggle->setFlat(true);
        toggle->setObjectName(QStringLiteral("groupToggle"));
        head->addWidget(toggle);
        cardCol->addLayout(head);
        for (qsizetype j = 0; j < group.candidates.size(); ++j) {
            const db::MediaItem& m = group.candidates[j];
            ids.append(m.id);
            const QString name = j < group.fileNames.size() ? group.fileNames[j] : m.fileName;
            auto* tick = new QCheckBox(name);
            tick->setToolTip(name);
            m_ticks.insert(m.id, tick);
            const qint64 id = m.id;
            connect(tick, &QCheckBox::toggled, this, [this, id](bool on) {
                if (on)
                    m_ticked.insert(id);
                else
                    m_ticked.remove(id);
                refresh();
            });
            cardCol->addWidget(tick);
        }
        const int index = int(m_groupIds.size());
        m_groupIds.append(ids);
        m_toggles.append(toggle);
        connect(toggle, &QPushButton::clicked, this, [this, index] {
            const QList<qint64>& groupIds = m_groupIds[index];
            const bool all =
                std::all_of(groupIds.begin(), groupIds.end(), [this](qint64 id) { return m_ticked.contains(id); });
            for (qint64 id : groupIds) {
                if (all)
                    m_ticked.remove(id);
                else
                    m_ticked.insert(id);
            }
            refresh();
        });
        col->addWidget(card);
    }
    col->addSpacing(8);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inner);
    setContent(scroll);
    setCloseButtonText(QStringLiteral("Only this file"));
    // At most 520 wide and 0.8 of the window; tall enough to show the lists.
    const int width = parent ? std::min(520, int(parent->window()->width() * 0.8)) : 520;
    const int height = parent ? int(parent->window()->height() * 0.5) : 360;
    scroll->setMinimumWidth(std::max(width - 48, 240));
    scroll->setMinimumHeight(std::min(inner->sizeHint().height(), std::max(height, 160)));
    setMaximumWidth(std::max(width, 280));
    refresh();
}

void RelatedFilesDialog::refresh()
{
    for (auto it = m_ticks.constBegin(); it != m_ticks.constEnd(); ++it) {
        const QSignalBlocker quiet(it.value());
        it.value()->setChecked(m_ticked.contains(it.key()));
    }
    for (qsizetype i = 0; i < m_toggles.size(); ++i) {
        const QList<qint64>& ids = m_groupIds[i];
        const bool all = std::all_of(ids.begin(), ids.end(), [this](qint64 id) { return m_ticked.contains(id); });
        m_toggles[i]->setText(all ? QStringLiteral("Deselect all") : QStringLiteral("Select all"));
    }
    setPrimaryButtonText(m_ticked.isEmpty()
                             ? QStringLiteral("Apply to selected")
                             : QStringLiteral("Apply to selected (") + QString::number(m_ticked.size()) + u')');
    setPrimaryEnabled(!m_ticked.isEmpty());
}

QCoro::Task<std::optional<QSet<qint64>>> pickRelatedFiles(QWidget* context, db::AppDatabase& database,
                                                          db::MediaItem item, QString showName)
{
    QPointer<QWidget> alive(context);
    const RelatedShowGroups groups = co_await relatedShowGroups(database, item.id, showName);
    if (!alive || groups.fileCount() == 0)
        co_return std::nullopt;
    QSet<qint64> first;
    for (const db::MediaItem& m : groups.groups.front().candidates)
        first.insert(m.id);
    ScopedDialog<RelatedFilesDialog> dialog(new RelatedFilesDialog(groups, showName, first, context->window()));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    if (!alive || !dialog.get() || answer != ContentDialog::Result::Primary || dialog->ticked().isEmpty())
        co_return std::nullopt;
    const QSet<qint64> ticked = dialog->ticked();
    co_return ticked;
}

}  // namespace pel::sortbay
