// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desktop's file-chooser portal, played on the test's session bus: it
// takes OpenFile and SaveFile calls, notes them, and answers each with the
// path the test set (or a cancel).

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDir>
#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace pel::test {

class FakeFileChooserPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    struct Call {
        QString method;
        QString parentWindow;
        QString title;
        QVariantMap options;
    };

    FakeFileChooserPortal();
    ~FakeFileChooserPortal() override;
    // Takes the portal's name on a connection of its own; false when it could not.
    bool start();

    // The next answers: a local path is sent as its file URI; none cancels.
    void answerWith(std::optional<QString> path) { m_answer = std::move(path); }
    // Further local paths sent after the answer's (a choice of several files).
    void alsoAnswerWith(QStringList paths) { m_more = std::move(paths); }
    // Answers with a place that is not a local file.
    void answerWithUri(const QString& uri) { m_uri = uri; }
    // Accepts the call but never answers (the user is still choosing).
    void holdAnswers(bool hold) { m_hold = hold; }
    const QList<Call>& calls() const { return m_calls; }

public slots:
    QDBusObjectPath OpenFile(const QString& parent_window, const QString& title, const QVariantMap& options);
    QDBusObjectPath SaveFile(const QString& parent_window, const QString& title, const QVariantMap& options);

private:
    QDBusObjectPath take(const QString& method, const QString& parentWindow, const QString& title,
                         const QVariantMap& options);

    QString m_connectionName;
    std::optional<QString> m_answer;
    std::optional<QString> m_uri;
    QStringList m_more;
    bool m_hold = false;
    bool m_started = false;
    QList<Call> m_calls;
};

// The fake portal owns a well-known name on the session bus that the whole
// test run shares: tests that put it there, or need it absent, take turns.
struct PortalTurn {
    QLockFile lock{QDir::temp().filePath(QStringLiteral("pel-test-file-chooser-portal.lock"))};
    PortalTurn()
    {
        lock.setStaleLockTime(0);
        EXPECT_TRUE(lock.tryLock(120000));
    }
};

}  // namespace pel::test
