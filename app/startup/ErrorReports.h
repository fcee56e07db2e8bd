// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

namespace pel::app {

// Faults that are known to be harmless: the slider's value-indicator read,
// and a busy or undecryptable secure-store file.
bool isIgnoredErrorText(const QString& text);

// Where reported errors go besides the log (the error journal).
using ErrorJournalSink = std::function<void(const QString& message, const QString& source, const QString& where)>;
void setErrorJournalSink(ErrorJournalSink sink);

// An error that escaped an event handler or a started task. Never throws.
void reportUncaughtError(const QString& text, const QString& stack = {});
// An error the toolkit reported (critical or fatal messages).
void reportToolkitError(const QString& text, const QString& stack = {});

// Routes the toolkit's critical messages through reportToolkitError; other
// messages keep their usual way.
void installToolkitErrorHandler();

}  // namespace pel::app
