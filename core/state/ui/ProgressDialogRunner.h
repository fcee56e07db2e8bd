// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <variant>

class QLabel;

namespace pel {

class ProgressRing;

// A modal dialog the user cannot dismiss: a progress ring and one message.
class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    ProgressDialog(const QString& message, QWidget* parent);

    bool wasShown() const { return m_shown; }
    // The window the dialog was first shown over.
    QWidget* shownOver() const { return m_shownOver; }
    QString message() const;

    void reject() override {}  // Escape and the window's close button do nothing

signals:
    void firstShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_label;
    bool m_shown = false;
    QPointer<QWidget> m_shownOver;
};

namespace progress_detail {
ProgressDialog* openProgressDialog(const QString& message, QWidget* context);
// Waits (up to `limit`) for the dialog to have been shown, then closes it.
QCoro::Task<> closeProgressDialog(QPointer<ProgressDialog> dialog, QPointer<QWidget> context,
                                  std::chrono::milliseconds limit);
}  // namespace progress_detail

// Runs `task` under a modal progress dialog over `context` and gives its
// value; a failure is raised again once the dialog has closed.
template <class T>
QCoro::Task<T> runWithProgressDialog(std::function<QCoro::Task<T>()> task, QString message, QWidget* context,
                                     std::chrono::milliseconds showWait = std::chrono::seconds(2))
{
    QPointer<QWidget> place(context);
    QPointer<ProgressDialog> dialog(progress_detail::openProgressDialog(message, context));
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task();
            value.emplace();
        } else {
            T result = co_await task();
            value.emplace(std::move(result));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_await progress_detail::closeProgressDialog(dialog, place, showWait);
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>) {
        T out = std::move(*value);
        co_return out;
    }
}

}  // namespace pel
