// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The choice dialogs of the library tabs' actions: a show to move to, a
// playlist, a name for a show or film, the name a merge keeps.

#include "database/access/AppDatabase.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace pel::app {

// What the "Name…" dialog asks with, and what it answers.
struct NameAsk {
    QString kind;     // "show" or "movie"
    QString typed;    // the name in the box
    QString service;  // the service's name
    bool hasChoice = false;
    QString error;  // the refusal of the last try, shown in the dialog
};
struct NameChoice {
    QString name;
    QString origin = QStringLiteral("typed");
    bool clear = false;  // back to the service's name
};

// "Move to another show": a filtered list of show names, or none when cancelled.
QCoro::Task<std::optional<QString>> askMoveTargetShow(QWidget* screen, QStringList names);

// "Add to playlist": one row per playlist, or none when cancelled.
QCoro::Task<std::optional<db::PlaylistRow>> askPlaylistChoice(QWidget* screen, QList<db::PlaylistRow> playlists);

// "Name this show" / "Name this film": the typed name, the service's name, or
// none when cancelled.
QCoro::Task<std::optional<NameChoice>> askChosenName(QWidget* screen, NameAsk ask);

// "Merge into one show": the show key to keep, or none when cancelled. Each
// key is offered under its shown name (the same position of `shownNames`;
// the key itself where that is missing or empty).
QCoro::Task<std::optional<QString>> askMergeKeptName(QWidget* screen, QStringList names, QStringList shownNames = {});

}  // namespace pel::app
