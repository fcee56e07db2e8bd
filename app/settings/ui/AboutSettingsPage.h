// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <functional>

namespace pel {

class KitButton;

// The About category: which build this is, and the project's links, the
// release notes and the open-source licences.
class AboutSettingsPage : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        // Each opens its dialog over the page; none: the program's own.
        std::function<void(QWidget* page)> openWhatsNew;
        std::function<void(QWidget* page)> openLicenses;
        // Opens a web address of the project; none: the desktop's browser.
        std::function<bool(QWidget* page, const QString& address)> openLink;
    };
    explicit AboutSettingsPage(Deps deps = {}, QWidget* parent = nullptr);

    KitButton* linkButton(const QString& text) const;

    static QString websiteAddress();
    static QString statusAddress();
    static QString changelogAddress();

private:
    Deps m_deps;
};

}  // namespace pel
