// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the clean-up pages (preserved originals, trash, unreadable files)
// build alike.

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace pel {

class CardList;

// A wrapping label; `muted` in the placeholder colour, in `weight`.
QLabel* cleanupLabel(const QString& text, QWidget* parent, bool muted = false, QFont::Weight weight = QFont::Normal);

// Puts a closable notice bar named `name` over the cards in place of the one
// shown before; it leaves by itself after five seconds.
void showCleanupBar(CardList& cards, const QString& name, bool success, const QString& title, const QString& text);

// The confirmation's title and button for removing one file: to the trash, or
// for good while the trash is off.
QString removeOneTitle(bool trash);
QString removeOneButton(bool trash);

}  // namespace pel
