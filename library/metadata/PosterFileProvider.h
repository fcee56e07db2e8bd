// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The poster file of each film address as poster views watch it: a found
// file stays for the run; a missing one is looked for again the next time a
// view watches the address. Interface thread only.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace pel {

class PosterArtService;

class PosterFileProvider : public QObject {
    Q_OBJECT
public:
    explicit PosterFileProvider(PosterArtService& service, QObject* parent = nullptr);
    ~PosterFileProvider() override;

    // The file known now. Without one a look-up starts (one per address at a
    // time), and `posterFileChanged` tells the views when it finds a file.
    std::optional<QString> watch(const QString& address);

signals:
    void posterFileChanged(const QString& address, const QString& file);

private:
    PosterArtService& m_service;
    QHash<QString, QString> m_files;
    QSet<QString> m_looking;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
