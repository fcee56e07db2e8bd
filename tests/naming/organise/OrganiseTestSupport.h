// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "naming/organise/OrganisePlan.h"
#include "tests/support/TestSupport.h"
#include "naming/organise/OrganiseEnums.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pel::orgtest {

inline NamedOrganiseItem episode(const QString& path, const QString& show, std::optional<int> season = 1,
                                 std::optional<QString> genre = std::nullopt)
{
    NamedOrganiseItem i;
    i.kind = OrganiseKind::episode;
    i.path = path;
    i.fileName = QFileInfo(path).fileName();
    i.showName = show;
    i.season = season;
    i.genre = genre;
    return i;
}

inline NamedOrganiseItem film(const QString& path, const QString& title, std::optional<QString> year = std::nullopt,
                              std::optional<QString> genre = std::nullopt)
{
    NamedOrganiseItem i;
    i.kind = OrganiseKind::movie;
    i.path = path;
    i.fileName = QFileInfo(path).fileName();
    i.title = title;
    i.year = year;
    i.genre = genre;
    return i;
}

// A library folder on disk with files laid out as given.
struct Tree {
    Tree() : lib(dir.filePath(QStringLiteral("lib"))) { QDir().mkpath(lib); }
    QString file(const QString& relative, const QByteArray& bytes = "x") const
    {
        const QString path = lib + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    QString folder(const QString& relative) const
    {
        QDir().mkpath(lib + u'/' + relative);
        return lib + u'/' + relative;
    }
    QString at(const QString& relative) const { return lib + u'/' + relative; }
    // The destination below the library folder, or the reason.
    QString rel(const OrganiseMove& m) const
    {
        if (m.destination.startsWith(lib + u'/'))
            return m.destination.mid(lib.size() + 1);
        return m.destination;
    }
    OrganisePlan plan(const QList<NamedOrganiseItem>& items, OrganiseLayout layout, const QString& destination = {},
                      bool inPlace = false) const
    {
        return planOrganise(items, layout, lib, destination.isEmpty() ? lib : destination, {lib}, {}, inPlace);
    }
    test::TempDir dir;
    QString lib;
};

}  // namespace pel::orgtest
