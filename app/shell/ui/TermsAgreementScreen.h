// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/ui/ScreenState.h"

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QStackedLayout;
class QScrollArea;
class QUrl;

namespace pel {
class MarkdownView;
}

namespace pel::app {

// The licence and the terms of use, to be accepted before the program can be
// used. Both texts are the program's own, shipped as resources.
class TermsAgreementScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLicence = 0;
    static constexpr int kTerms = 1;

    TermsAgreementScreen(std::function<void()> agree, std::function<void()> quit, QWidget* parent = nullptr);

    // The selected document and its text (none while loading).
    int selectedDocument() const;
    std::optional<QString> documentText() const;
    // Loads the selected document; a late text for a document the user has
    // left is dropped.
    void loadDocument(int index);

    // The resource path of a document.
    static QString documentPath(int index);
    // The maker's pages behind "View online" and "Privacy policy".
    static QString termsPageAddress();
    static QString privacyPageAddress();
    // Opens a web address in the desktop's browser; tests give their own.
    void setUrlLauncher(std::function<bool(const QUrl&)> launch) { m_launch = std::move(launch); }
    void openLink(const QString& address);
    MarkdownView* documentView() const { return m_document; }

private:
    struct State {
        int selected = kLicence;
        std::optional<QString> text;
    };
    void showText();

    std::function<void()> m_agree;
    std::function<void()> m_quit;
    std::function<bool(const QUrl&)> m_launch;
    QPushButton* m_tabs[2] = {nullptr, nullptr};
    QStackedLayout* m_box = nullptr;
    QScrollArea* m_scroll = nullptr;
    MarkdownView* m_document = nullptr;
    bool m_frameAsked = false;
    bool m_frameDrawn = false;
    ScreenState<State> m_state;
};

}  // namespace pel::app
