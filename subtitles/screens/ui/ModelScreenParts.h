// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the AI models page and the "Add a model" dialog build alike: the
// lines of a model row, the texts a row shows, and the start of a download.

#include "core/ui/SettingsPieces.h"
#include "subtitles/models/CuratedModels.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QPointer>
#include <QStringList>

#include <functional>

class QLabel;
class QWidget;

namespace pel {

class PreferencesAccess;

// The property a label with markup keeps its plain text under.
inline constexpr const char* kModelRowPlainText = "pelPlainText";

// One wrapping line of a model row.
QLabel* modelRowLine(const QString& text, QWidget* parent, double points, TextTone tone = TextTone::Primary,
                     int weight = QFont::Normal);

// Every text the row shows: each label's plain text, then the error texts.
QStringList modelRowTexts(const QWidget& row);

// Online mode, then the model's terms, before a download starts: true when it
// may start and the screen is still there. With online mode off, `offline`
// runs, while the screen is there, so that it can say so.
QCoro::Task<bool> downloadMayStart(QPointer<QWidget> screen, std::function<QCoro::Task<bool>()> readOnline,
                                   PreferencesAccess* preferences, ModelProfile profile, std::function<void()> offline);

// Turns online mode on through `enableOnline`, when there is one: true when
// the screen is still there afterwards.
QCoro::Task<bool> turnOnlineFrom(QPointer<QWidget> screen, std::function<QCoro::Task<>()> enableOnline);

}  // namespace pel
