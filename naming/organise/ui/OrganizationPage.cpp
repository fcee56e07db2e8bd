// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/organise/ui/OrganizationPage.h"

#include "core/ui/KitControls.h"
#include "core/ui/SettingsPieces.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pel {

void OrganizationTab::set(int value)
{
    if (m_value == value)
        return;
    m_value = value;
    emit changed(value);
}

OrganizationPage::OrganizationPage(OrganizationPageParts parts, QWidget* parent)
    : QWidget(parent), m_parts(std::move(parts))
{
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    for (int i = 0; i < 4; ++i) {
        auto* tab = new KitButton(QString(), KitButton::Kind::Standard, this);
        tab->setCheckable(true);
        tab->setObjectName(QStringLiteral("organization-tab-") + QString::number(i));
        connect(tab, &QPushButton::clicked, this, [this, i] {
            if (m_parts.tab)
                m_parts.tab->set(i);
            else
                showTab(i);
        });
        row->addWidget(tab);
        m_tabs << tab;
    }
    row->addStretch(1);
    outer->addLayout(row);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack, 1);
    for (int i = 0; i < 4; ++i) {
        m_built << nullptr;
    }
    if (m_parts.tab)
        connect(m_parts.tab, &OrganizationTab::changed, this, [this](int value) { showTab(value); });
    refreshCount();
    showTab(m_parts.tab ? m_parts.tab->value() : 0);
}

int OrganizationPage::currentTab() const
{
    for (int i = 0; i < m_tabs.size(); ++i)
        if (m_tabs[i]->isChecked())
            return i;
    return 0;
}

QStringList OrganizationPage::tabTexts() const
{
    QStringList out;
    for (KitButton* t : m_tabs)
        out << t->text();
    return out;
}

void OrganizationPage::refreshCount()
{
    const int count = m_parts.namingCount ? m_parts.namingCount() : 0;
    m_tabs[0]->setText(QStringLiteral("Folder map"));
    m_tabs[1]->setText(QStringLiteral("Naming (") + QString::number(count) + u')');
    m_tabs[2]->setText(QStringLiteral("File integrity"));
    m_tabs[3]->setText(QStringLiteral("Organize by"));
}

void OrganizationPage::showTab(int value)
{
    const int index = value >= 1 && value <= 3 ? value : 0;
    // The shown tab is drawn accented: a checked standard button looks like the others.
    for (int i = 0; i < m_tabs.size(); ++i) {
        m_tabs[i]->setChecked(i == index);
        m_tabs[i]->setKind(i == index ? KitButton::Kind::Accent : KitButton::Kind::Standard);
    }
    // The folder map's view state starts afresh whenever its tab is shown anew.
    if (index != 0 && m_built[0]) {
        m_stack->removeWidget(m_built[0]);
        m_built[0]->deleteLater();
        m_built[0] = nullptr;
    }
    if (!m_built[index]) {
        const std::function<QWidget*()>* make = index == 0   ? &m_parts.folderMap
                                                : index == 1 ? &m_parts.naming
                                                : index == 2 ? &m_parts.integrity
                                                             : &m_parts.organiseBy;
        QWidget* w = *make ? (*make)() : nullptr;
        if (!w)
            w = new EmptyStateView(QStringLiteral("info"), QStringLiteral("Nothing to show here yet."));
        m_built[index] = w;
        m_stack->addWidget(w);
    }
    m_stack->setCurrentWidget(m_built[index]);
}

}  // namespace pel
