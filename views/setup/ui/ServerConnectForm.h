// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The setup wizard's form for connecting a media server: the four kinds as
// tiles, then label, address and token for the chosen kind, and "Test & save"
// (the library settings have a Plex/Jellyfin form of their own). The
// owner's submit callback tests and stores the entry and answers whether it
// was saved; the form only gathers, trims and waits.

#include "servers/connect/ServerConnectSteps.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace pel {
class KitButton;
class ProgressRing;
class TextBox;
}  // namespace pel

namespace pel::servers {

class ServerConnectForm : public QWidget {
    Q_OBJECT
public:
    // Answers, later, true when the connection was saved. It shows its own
    // notices; a throw reaches the form's caller after the form stops waiting.
    using Submit = std::function<QCoro::Task<bool>(ServerConnectEntry entry)>;

    explicit ServerConnectForm(Submit submit, QWidget* parent = nullptr);

    // The chosen kind's id; none while the tiles show.
    const std::optional<QString>& chosenType() const { return m_type; }
    bool isBusy() const { return m_busy; }
    // A tile's click: sets the kind and puts its label in the label field.
    void chooseType(const QString& typeId);
    // "← Pick a different server": back to the tiles with the fields emptied.
    void pickDifferentServer();
    // "Test & save"; rethrows a failure of the submit callback.
    QCoro::Task<> testAndSaveServer();

    QPushButton* tileFor(const QString& typeId) const;
    QLabel* heading() const { return m_heading; }
    QLabel* tokenTitle() const { return m_tokenTitle; }
    QLabel* helpText() const { return m_help; }
    TextBox* labelField() const { return m_label; }
    TextBox* urlField() const { return m_url; }
    TextBox* tokenField() const { return m_token; }
    QToolButton* revealTokenButton() const { return m_reveal; }
    KitButton* saveButton() const { return m_save; }

signals:
    // After an answer of true: the entry that was saved.
    void saved(const pel::servers::ServerConnectEntry& entry);
    // A tile was chosen, or the form went back to the tiles.
    void chosenTypeChanged();

private:
    void setBusy(bool busy);
    void showTiles();
    Submit m_submit;
    std::optional<QString> m_type;
    bool m_busy = false;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_tiles = nullptr;
    QWidget* m_form = nullptr;
    QList<QPair<QString, QPushButton*>> m_tileButtons;
    QLabel* m_heading = nullptr;
    QLabel* m_tokenTitle = nullptr;
    QLabel* m_help = nullptr;
    TextBox* m_label = nullptr;
    TextBox* m_url = nullptr;
    TextBox* m_token = nullptr;
    QToolButton* m_reveal = nullptr;
    KitButton* m_save = nullptr;
    ProgressRing* m_ring = nullptr;
};

}  // namespace pel::servers
