// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/ui/ItemDetailsPane.h"

#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pel::views {

namespace {
void setMuted(QLabel* label)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, toQColor(KitTheme::current().palette().mutedTextColor()));
    label->setPalette(p);
}
}  // namespace

ItemDetailsPane::ItemDetailsPane(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("item-details"));
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 0);
    auto* bar = new QHBoxLayout;
    m_back = new IconButton(QStringLiteral("chevron-left"), QString(), this);
    m_back->setObjectName(QStringLiteral("details-back"));
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_details.back)
            m_details.back();
    });
    bar->addWidget(m_back, 0, Qt::AlignTop);
    auto* heading = new QVBoxLayout;
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("details-title"));
    m_title->setWordWrap(true);
    QFont f = m_title->font();
    f.setPointSizeF(15);
    f.setBold(true);
    m_title->setFont(f);
    heading->addWidget(m_title);
    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    heading->addWidget(m_note);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("details-summary"));
    m_summary->setWordWrap(true);
    setMuted(m_summary);
    heading->addWidget(m_summary);
    bar->addLayout(heading, 1);
    outer->addLayout(bar);
    m_actionsHost = new QVBoxLayout;
    m_actionsHost->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_actionsHost);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* row = new QHBoxLayout(body);
    m_poster = new QLabel(body);
    m_poster->setAlignment(Qt::AlignCenter);
    row->addWidget(m_poster, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    m_issues = new QLabel(body);
    m_issues->setObjectName(QStringLiteral("details-issues"));
    column->addWidget(m_issues);
    m_description = new QLabel(body);
    m_description->setObjectName(QStringLiteral("details-description"));
    m_description->setWordWrap(true);
    column->addWidget(m_description);
    auto* factsTitle = new QLabel(QStringLiteral("Details"), body);
    QFont bold = factsTitle->font();
    bold.setBold(true);
    factsTitle->setFont(bold);
    column->addWidget(factsTitle);
    m_factsHost = new QWidget(body);
    m_factsHost->setObjectName(QStringLiteral("details-facts"));
    m_facts = new QFormLayout(m_factsHost);
    m_facts->setContentsMargins(0, 0, 0, 0);
    m_facts->setLabelAlignment(Qt::AlignLeft);
    column->addWidget(m_factsHost);
    m_path = new QLabel(body);
    m_path->setObjectName(QStringLiteral("details-path"));
    m_path->setWordWrap(true);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setMuted(m_path);
    column->addWidget(m_path);
    column->addStretch(1);
    row->addLayout(column, 1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
}

void ItemDetailsPane::setDetails(ItemDetails d)
{
    m_details = std::move(d);
    m_back->setToolTip(m_details.backLabel);
    m_title->setText(m_details.title);
    m_note->setVisible(m_details.note.has_value());
    m_note->setText(m_details.note.value_or(QString()));
    m_summary->setText(m_details.summary);
    QStringList issues;
    if (m_details.issues.noSubtitles)
        issues << QStringLiteral("No subtitle");
    if (m_details.issues.unreadable)
        issues << QStringLiteral("Cannot be played");
    if (m_details.issues.audio)
        issues << QStringLiteral("Audio flagged");
    if (m_details.issues.compress)
        issues << QStringLiteral("Could be smaller");
    m_issues->setVisible(!issues.isEmpty());
    m_issues->setText(issues.join(QStringLiteral(" · ")));
    const int w = m_details.posterWidth;
    m_poster->setFixedSize(w, w * 3 / 2);
    const QPixmap poster = m_details.posterFile ? QPixmap(*m_details.posterFile) : QPixmap();
    if (!poster.isNull())
        m_poster->setPixmap(poster.scaled(m_poster->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        m_poster->setPixmap(kitIconPixmap(
            m_details.posterIcon, toQColor(KitTheme::current().palette().mutedTextColor()), 48, devicePixelRatioF()));
    m_poster->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;")
                                .arg(toQColor(KitTheme::current().palette().subtleFillColor()).name()));
    if (m_details.description) {
        m_description->setText(*m_details.description);
        m_description->setPalette(palette());
    } else {
        m_description->setText(QStringLiteral("No description yet."));
        setMuted(m_description);
    }
    while (m_facts->rowCount() > 0)
        m_facts->removeRow(0);
    for (const auto& [label, value] : m_details.facts) {
        auto* name = new QLabel(label, m_factsHost);
        setMuted(name);
        auto* text = new QLabel(value, m_factsHost);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_facts->addRow(name, text);
    }
    m_path->setText(m_details.filePath);
    delete m_actions;
    m_actions = m_details.actions ? m_details.actions(this) : nullptr;
    if (m_actions)
        m_actionsHost->addWidget(m_actions);
}

void ItemDetailsPane::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_details.back) {
        m_details.back();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace pel::views
