// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pel {
class ProgressRing;
class IconButton;
}  // namespace pel

namespace pel::security {

class PinService;

// Validation of the two panels; the message, or none when the entry may be stored.
std::optional<QString> pinEntryError(const QString& pin, const QString& confirmation);
std::optional<QString> passwordEntryError(const QString& password, const QString& confirmation);

// Sets, changes or removes one credential of the app lock.
class CredentialPanel : public QWidget {
    Q_OBJECT
public:
    enum class Kind { pin, password };
    CredentialPanel(Kind kind, PinService& pins, std::function<void()> onSaved, std::function<void()> onRemoved,
                    QWidget* parent = nullptr);

    QLineEdit* newField() const { return m_new; }
    QLineEdit* confirmField() const { return m_confirm; }
    QPushButton* setButton() const { return m_set; }
    QPushButton* removeButton() const { return m_remove; }
    std::optional<QString> errorText() const { return m_error; }
    bool busy() const { return m_busy; }

    QCoro::Task<> save();
    QCoro::Task<> removeCredential();

private:
    QCoro::Task<> refreshSet();
    void redraw();

    Kind m_kind;
    PinService& m_pins;
    std::function<void()> m_onSaved;
    std::function<void()> m_onRemoved;
    std::optional<QString> m_error;
    bool m_busy = false;
    bool m_obscure = true;
    bool m_credentialSet = false;
    QLineEdit* m_new;
    QLineEdit* m_confirm;
    QLabel* m_errorLine;
    QPushButton* m_set;
    ProgressRing* m_ring;
    QPushButton* m_remove;
    IconButton* m_eye = nullptr;
};

class PinSetupPanel : public CredentialPanel {
    Q_OBJECT
public:
    PinSetupPanel(PinService& pins, std::function<void()> onSaved, std::function<void()> onRemoved,
                  QWidget* parent = nullptr)
        : CredentialPanel(Kind::pin, pins, std::move(onSaved), std::move(onRemoved), parent)
    {}
};

class PasswordSetupPanel : public CredentialPanel {
    Q_OBJECT
public:
    PasswordSetupPanel(PinService& pins, std::function<void()> onSaved, std::function<void()> onRemoved,
                       QWidget* parent = nullptr)
        : CredentialPanel(Kind::password, pins, std::move(onSaved), std::move(onRemoved), parent)
    {}
};

}  // namespace pel::security
