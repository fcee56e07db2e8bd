// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/FakeFileChooserPortal.h"

#include <QDBusMessage>
#include <QTimer>
#include <QUrl>

namespace pel::test {

namespace {

// Stands in for the desktop's file chooser portal on the session bus. After start, OpenFile and
// SaveFile calls arrive over D-Bus and both go through take, which records the call, returns a
// request handle at once and later sends the Response signal with the prepared answer. Each
// instance has a connection of its own, with a numbered name, so it does not share the one used by
// the code under test.
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
int g_connections = 0;

}  // namespace

FakeFileChooserPortal::FakeFileChooserPortal()
    : m_connectionName(QStringLiteral("pel-fake-portal-%1").arg(++g_connections))
{}

FakeFileChooserPortal::~FakeFileChooserPortal()
{
    if (m_started) {
        // This object is gone at the end of the block, before the connection is closed by name
        // below.
        QDBusConnection bus(m_connectionName);
        bus.unregisterObject(kPath);
        bus.unregisterService(kService);
    }
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool FakeFileChooserPortal::start()
{
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    if (!bus.isConnected())
        return false;
    // Registered before the service name, so a caller that sees the name also finds the object.
    // Claiming the name fails if a real portal already holds it, and start then returns false.
    if (!bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots))
        return false;
    m_started = bus.registerService(kService);
    return m_started;
}

QDBusObjectPath FakeFileChooserPortal::OpenFile(const QString& parent_window, const QString& title,
                                                const QVariantMap& options)
{
    return take(QStringLiteral("OpenFile"), parent_window, title, options);
}

QDBusObjectPath FakeFileChooserPortal::SaveFile(const QString& parent_window, const QString& title,
                                                const QVariantMap& options)
{
    return take(QStringLiteral("SaveFile"), parent_window, title, options);
}

QDBusObjectPath FakeFileChooserPortal::take(const QString& method, const QString& parentWindow, const QString& title,
                                            const QVariantMap& options)
{
    m_calls.append({method, parentWindow, title, options});
    // The portal interface derives the request path from the caller's bus name and token, so that
    // the caller can listen beforehand. ":1.42" with the token "t" gives ".../request/1_42/t".
    QString sender = message().service();
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString handle = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') +
                           options.value(QStringLiteral("handle_token")).toString();
    // While held, the call is recorded and gets its handle, but no Response follows.
    if (!m_hold) {
        // Copied now, so that changes made by the test before the timer fires do not alter this
        // answer.
        const std::optional<QString> answer = m_answer;
        const std::optional<QString> uri = m_uri;
        const QStringList more = m_more;
        const QString name = m_connectionName;
        // Sent from the event loop, so the handle is returned before the signal goes out. With
        // this as context, nothing is sent once the portal is destroyed.
        QTimer::singleShot(0, this, [handle, answer, uri, more, name] {
            QDBusMessage signal = QDBusMessage::createSignal(handle, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            QVariantMap results;
            // 1 means the user cancelled, which is the result when neither a URI nor a path was
            // prepared. A prepared URI wins over a path and is sent unchanged, without the
            // additional files.
            uint response = 1;
            if (uri) {
                response = 0;
                results.insert(QStringLiteral("uris"), QStringList{*uri});
            } else if (answer) {
                response = 0;
                QStringList uris{QUrl::fromLocalFile(*answer).toString()};
                for (const QString& path : more)
                    uris << QUrl::fromLocalFile(path).toString();
                results.insert(QStringLiteral("uris"), uris);
            }
            signal << response << results;
            QDBusConnection(name).send(signal);
        });
    }
    return QDBusObjectPath(handle);
}

}  // namespace pel::test
