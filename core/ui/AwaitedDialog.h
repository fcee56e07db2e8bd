// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/ContentDialog.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

namespace pel {

// Shows the dialog modally and completes when it closes, without a nested
// event loop: a dialog closed or deleted from outside (the app lock engaging)
// ends the wait as closed. The caller owns the dialog.
QCoro::Task<ContentDialog::Result> askAwaited(ContentDialog* dialog);

// Owns a dialog for a scope unless its parent window took it down first.
template <class D>
class ScopedDialog {
public:
    explicit ScopedDialog(D* dialog) : m_dialog(dialog) {}
    ~ScopedDialog() { delete m_dialog.data(); }
    ScopedDialog(ScopedDialog&& other) noexcept : m_dialog(other.m_dialog) { other.m_dialog.clear(); }
    ScopedDialog(const ScopedDialog&) = delete;
    ScopedDialog& operator=(const ScopedDialog&) = delete;
    D* get() const { return m_dialog.data(); }
    D* operator->() const { return m_dialog.data(); }

private:
    QPointer<D> m_dialog;
};

// Carries a dialog's end, or its destruction, to one awaited signal.
class DialogEndWatch : public QObject {
    Q_OBJECT
public:
    explicit DialogEndWatch(QDialog* dialog);
signals:
    void ended();
};

}  // namespace pel
