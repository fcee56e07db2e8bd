// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The edit dialog of a saved media-server connection, and the edit flow the
// server settings and the reachability banner start.

#include "core/ui/ContentDialog.h"
#include "database/schema/Records.h"
#include "servers/health/ServerConnectionService.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace pel {
class ComboBox;
class KitButton;
class NoticeBar;
class TextBox;
}

namespace pel::db {
class AppDatabase;
}

namespace pel::servers {

class MediaServerHealth;

class ServerEditDialog : public ContentDialog {
    Q_OBJECT
public:
    // Runs the form's connection test; nothing when the server answered.
    using TestFunction = std::function<QCoro::Task<std::optional<ServerFailureDiagnosis>>(ServerConnectionForm form)>;
    enum class TestState { untested, testing, passed, failed };

    ServerEditDialog(const db::ServerConnectionRow& saved, TestFunction test,
                     std::optional<ServerFailureDiagnosis> problem = std::nullopt, QWidget* parent = nullptr);

    // What "Save changes" returns: the cleaned name (the type's " Server"
    // name when empty), the trimmed address, and a token only when typed.
    ServerConnectionForm values() const;
    // Type, trimmed address, trimmed token and the certificate choice: a
    // passed test counts only while these stay as they were tested.
    QString fingerprint() const;

    ComboBox* typeBox() const { return m_type; }
    TextBox* nameField() const { return m_name; }
    TextBox* urlField() const { return m_url; }
    TextBox* tokenField() const { return m_token; }
    TextBox* prefixField() const { return m_prefix; }
    QAbstractButton* metadataBox() const { return m_metadata; }
    QAbstractButton* localBox() const { return m_local; }
    QAbstractButton* selfSignedBox() const { return m_selfSigned; }
    KitButton* testButton() const { return m_testButton; }
    TestState testState() const { return m_state; }
    // The "Connection OK" / "Connection failed" block; null until a test ended.
    NoticeBar* testResult() const { return m_result; }
    NoticeBar* problemBlock() const { return m_problem; }
    QLabel* saveHint() const { return m_saveHint; }
    QLabel* tokenHelp() const { return m_tokenHelp; }

    // The test action (awaitable for callers and tests).
    QCoro::Task<> runTest();

private:
    void invalidate();
    void refresh();
    TestFunction m_test;
    QString m_savedType;
    ComboBox* m_type;
    TextBox* m_name;
    TextBox* m_url;
    TextBox* m_token;
    QLabel* m_tokenHelp;
    TextBox* m_prefix;
    QAbstractButton* m_metadata;
    QAbstractButton* m_local;
    QAbstractButton* m_selfSigned;
    QLabel* m_selfSignedWarning;
    KitButton* m_testButton;
    QWidget* m_testing;
    QVBoxLayout* m_resultSlot;
    NoticeBar* m_result = nullptr;
    NoticeBar* m_problem = nullptr;
    QLabel* m_saveHint;
    TestState m_state = TestState::untested;
    std::optional<QString> m_message;
    bool m_refused = false;
    QString m_testedFingerprint;
    int m_testRun = 0;
};

// The form's values, or nothing when cancelled. `openDialog` may be replaced
// by a test.
using EditDialogOpener = std::function<QCoro::Task<std::optional<ServerConnectionForm>>(
    QWidget* screen, db::ServerConnectionRow saved, ServerEditDialog::TestFunction test,
    std::optional<ServerFailureDiagnosis> problem)>;
QCoro::Task<std::optional<ServerConnectionForm>> openServerEditDialog(QWidget* screen, db::ServerConnectionRow saved,
                                                                      ServerEditDialog::TestFunction test,
                                                                      std::optional<ServerFailureDiagnosis> problem);

// "Trust the new certificate": the pending fingerprint becomes the pin.
QCoro::Task<> trustPendingServerCertificate(QWidget* screen, db::AppDatabase& database, qint64 connectionId);

// PIN check, dialog, save, notices; the health is told of the edited names.
QCoro::Task<> editMediaServerConnection(QWidget* screen, ServerConnectionService& service, MediaServerHealth& health,
                                        ServerSideServices hooks, db::ServerConnectionRow saved,
                                        EditDialogOpener openDialog = openServerEditDialog);

}  // namespace pel::servers
