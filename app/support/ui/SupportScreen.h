// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The support page: private tickets with the support desk and their
// threads, the public board for bugs and ideas, and the diagnostics file.

#include "support/cases/SupportTexts.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace pel {

class ChoiceBox;
class KitButton;
class SupportService;

// Exact host names a support link may open; a sub-domain is not enough.
bool isSupportLinkAllowed(const QUrl& url);

class SupportScreen : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        SupportService* service = nullptr;
        // Online mode as stored, read without waiting on the interface.
        std::function<QCoro::Task<bool>()> readOnline;
        std::function<QCoro::Task<>()> enableOnline;
        // Asks where and saves the diagnostics file: the path, or none when cancelled.
        std::function<QCoro::Task<std::optional<QString>>(QWidget* page)> collectDiagnostics;
        // Opens an allowlisted address in the browser; none: the desktop's.
        std::function<void(const QUrl& url)> openUrl;
        std::function<QDateTime()> now;
    };
    static QString issuesAddress();

    explicit SupportScreen(Deps deps, QWidget* parent = nullptr);

    // The state the tabs show.
    int tab() const { return m_tab; }
    void setTab(int tab);
    std::optional<bool> online() const { return m_online; }
    std::optional<QString> helpKind() const { return m_helpKind; }
    void chooseHelp(const QString& kind);
    const QList<SupportCase>& cases() const { return m_cases; }
    const std::optional<QString>& selectedCaseId() const { return m_selected; }
    const std::optional<QString>& validationMessage() const { return m_validation; }
    const std::optional<SupportIntakeResult>& submitResult() const { return m_submitResult; }
    const std::optional<SupportIntakeResult>& replyResult() const { return m_replyResult; }
    bool submitting() const { return m_submitting; }

    QLineEdit* titleInput() const { return m_title; }
    QPlainTextEdit* detailsInput() const { return m_details; }
    QLineEdit* replyInput() const { return m_reply; }
    KitButton* submitButton() const { return m_submit; }

    void submitTicket();
    void enableOnlineMode();
    void collectDiagnostics();
    void reloadCases();
    void selectCase(const QString& caseId);
    void backToTickets();
    void sendReply();
    bool openAllowlistedLink(const QString& link);
    // Every text now shown on the current tab, for checks.
    QStringList shownTexts() const;

signals:
    void casesReloaded();
    void submitted();
    void replied();

private:
    QWidget* buildHelpTab();
    // The help tab's sections, top to bottom.
    QHBoxLayout* helpKindCards(QWidget* body);
    QWidget* publicReportsBox(QWidget* body);
    QWidget* ticketFormBox(QWidget* body);
    QWidget* offlineWarning(QWidget* parent);
    void addTicketFields(QVBoxLayout* form);
    void addSubmitAndDiagnostics(QVBoxLayout* form);
    QWidget* buildFeatureTab();
    void refreshHelp();
    void refreshTickets();
    QWidget* ticketList();
    QWidget* ticketThread(const SupportCase& c);
    QWidget* resultNotice(const SupportIntakeResult& result, const QString& successText, QWidget* parent);

    Deps m_deps;
    int m_tab = 0;
    std::optional<bool> m_online;
    std::optional<QString> m_helpKind;
    QString m_category = QStringLiteral("bug");
    bool m_submitting = false;
    std::optional<QString> m_validation;
    std::optional<SupportIntakeResult> m_submitResult;
    bool m_collecting = false;
    QList<SupportCase> m_cases;
    bool m_loading = false;
    std::optional<QString> m_selected;
    bool m_sending = false;
    std::optional<SupportIntakeResult> m_replyResult;

    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_stack = nullptr;
    QVBoxLayout* m_privateBox = nullptr;
    QWidget* m_publicBox = nullptr;
    QWidget* m_formBox = nullptr;
    QWidget* m_offlineWarning = nullptr;
    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_details = nullptr;
    KitButton* m_submit = nullptr;
    QLabel* m_validationLabel = nullptr;
    QWidget* m_submitNotice = nullptr;
    KitButton* m_collect = nullptr;
    QList<QPushButton*> m_cards;
    QList<QLabel*> m_cardIcons;
    QVBoxLayout* m_ticketsLayout = nullptr;
    QLineEdit* m_reply = nullptr;
};

}  // namespace pel
