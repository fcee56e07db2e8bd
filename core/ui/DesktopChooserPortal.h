// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The receiver of the file-chooser portal's answer; used only by the chooser.

#include <QDBusConnection>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QStringList>
#include <QVariantMap>

namespace pel::chooser_detail {

// Takes the one Response signal of a portal request: the chosen local paths,
// none when the user cancelled.
class PortalResponse : public QObject {
    Q_OBJECT
public:
    PortalResponse();
    QFuture<QStringList> future();
    // Follows the request's object path (again when the portal gave another).
    bool listen(QDBusConnection bus, const QString& path);
    void stop(QDBusConnection bus);

public slots:
    void onResponse(uint response, const QVariantMap& results);

private:
    QPromise<QStringList> m_promise;
    QString m_path;
    bool m_done = false;
};

}  // namespace pel::chooser_detail
