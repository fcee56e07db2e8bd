// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/startup/DatabaseFailure.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace pel {
class KitButton;
class NoticeBar;
}  // namespace pel

namespace pel::app {

// What the recovery window can do about the failed pre-flight.
struct RecoveryActions {
    std::function<QCoro::Task<>()> preflight;
    // Sets the database file aside; its new path, none without a file.
    std::function<std::optional<QString>()> sideline;
    // The second half of the start; replaces this window on success.
    std::function<QCoro::Task<>()> runMainApp;
    // "Start fresh?"; completes with true for "Start fresh". The dialog when not given.
    std::function<QCoro::Task<bool>(QWidget* parent)> confirmStartFresh;
};

// Shown instead of the application when the database cannot be opened: says
// why in plain words and offers a retry or a fresh start that keeps the old file.
class DatabaseRecoveryScreen : public QWidget {
    Q_OBJECT
public:
    DatabaseRecoveryScreen(std::exception_ptr failure, RecoveryActions actions, QWidget* parent = nullptr);

    QCoro::Task<> retry();
    QCoro::Task<> startFresh();

    bool isBusy() const { return m_busy; }
    QString titleText() const;
    QString messageText() const;
    QString detailsText() const;
    std::optional<QString> notice() const { return m_notice; }
    KitButton* retryButton() const { return m_retry; }
    KitButton* startFreshButton() const { return m_startFresh; }
    QToolButton* advancedToggle() const { return m_advancedToggle; }
    QWidget* advancedPanel() const { return m_advanced; }

    // Completes when the dialog closes; true for "Start fresh".
    static QCoro::Task<bool> askStartFresh(QWidget* parent);

private:
    void setBusy(bool busy);
    void restyle();
    void showFailure(std::exception_ptr failure);
    void setNotice(std::optional<QString> notice);

    std::exception_ptr m_failure;
    RecoveryActions m_actions;
    bool m_busy = false;
    std::optional<QString> m_notice;

    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_message;
    QVBoxLayout* m_noticeSlot;
    NoticeBar* m_noticeBar = nullptr;
    QStackedWidget* m_retryStack;
    KitButton* m_retry;
    QToolButton* m_advancedToggle;
    QWidget* m_advanced;
    KitButton* m_startFresh;
    QLabel* m_details;
};

}  // namespace pel::app
