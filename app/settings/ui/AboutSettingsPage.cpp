// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ui/AboutSettingsPage.h"

#include "app/settings/SettingsCatalog.h"
#include "app/settings/ui/OssLicensesPage.h"
#include "app/settings/ui/SettingsBlocks.h"
#include "app/settings/ui/WhatsNewDialog.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/SettingsPieces.h"
#include "views/settings/ui/SettingsLinks.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSysInfo>
#include <QVBoxLayout>

namespace pel {

namespace {

QWidget* infoRow(const QString& label, const QString& value)
{
    auto* text = new QLabel(value);
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setWordWrap(true);
    styleLabel(text, 12, TextTone::Primary);
    return new SettingsLabeledRow(label, text, 140);
}

void openWhatsNewOver(QWidget* page)
{
    // The task runs on by itself; the dialog deletes itself on closing.
    showWhatsNewDialog(page);
}

void openLicensesOver(QWidget* page)
{
    auto* dialog = new OssLicensesPage({}, page->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->open();
}

}  // namespace

QString AboutSettingsPage::websiteAddress()
{
    return QStringLiteral("https://pelorin.app");
}

QString AboutSettingsPage::statusAddress()
{
    return QStringLiteral("https://status.pelorin.app");
}

QString AboutSettingsPage::changelogAddress()
{
    return QStringLiteral("https://pelorin.app/changelog");
}

AboutSettingsPage::AboutSettingsPage(Deps deps, QWidget* parent) : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("aboutPage"));
    if (!m_deps.openWhatsNew)
        m_deps.openWhatsNew = openWhatsNewOver;
    if (!m_deps.openLicenses)
        m_deps.openLicenses = openLicensesOver;
    if (!m_deps.openLink)
        m_deps.openLink = [](QWidget* page, const QString& address) { return openAllowedLink(page, address, false); };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const SettingsPageHeading heading = settingsPageHeading(SettingsCategory::about);
    auto* page = new SettingsPageColumn(new SettingsPageHeader(heading.title, heading.description,
                                                               settingsCategoryInfo(SettingsCategory::about).iconName));
    outer->addWidget(page);

    auto* build = new SettingsSection(QStringLiteral("Build"));
    const QString name = QCoreApplication::applicationName();
    build->addWidget(infoRow(QStringLiteral("Application"), name.isEmpty() ? QStringLiteral("Pelorin") : name));
    build->addWidget(infoRow(QStringLiteral("Version"), WhatsNewDialog::currentVersion()));
    build->addWidget(infoRow(QStringLiteral("Platform"), QSysInfo::prettyProductName()));
    page->addSection(build);

    auto* links = new SettingsSection(QStringLiteral("Links"));
    auto* row = new QWidget;
    auto* flow = new FlowLayout(row, 8);
    auto add = [this, flow, row](const QString& text, std::function<void()> action) {
        auto* button = new KitButton(text, KitButton::Kind::Standard, row);
        button->setObjectName(QStringLiteral("aboutLink"));
        connect(button, &QPushButton::clicked, this, std::move(action));
        flow->addWidget(button);
    };
    add(QStringLiteral("What's new"), [this] { m_deps.openWhatsNew(this); });
    add(QStringLiteral("Open-source licenses"), [this] { m_deps.openLicenses(this); });
    add(QStringLiteral("Website"), [this] { m_deps.openLink(this, websiteAddress()); });
    add(QStringLiteral("Service status"), [this] { m_deps.openLink(this, statusAddress()); });
    add(QStringLiteral("Changelog"), [this] { m_deps.openLink(this, changelogAddress()); });
    links->addWidget(row);
    page->addSection(links);
    page->column()->addStretch(1);
}

KitButton* AboutSettingsPage::linkButton(const QString& text) const
{
    for (KitButton* button : findChildren<KitButton*>(QStringLiteral("aboutLink")))
        if (button->text() == text)
            return button;
    return nullptr;
}

}  // namespace pel
