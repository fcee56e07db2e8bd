// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace pel {

// The one debug log. Lines read "Source: message" (a class or function name)
// or "[tag] message". Every line passes the secret filter below before it is
// written anywhere, so a token that slips into a message is still masked.
void logLine(const QString& source, const QString& message);
void logTagged(const QString& tag, const QString& message);

// Lines logged on the interface thread reach standard error from a writer
// thread of the log's own, in order, moments later; lines from any other
// thread are written before the call returns. Exit through exit() or a return
// from main writes what is pending. Before _exit or _Exit, call flushLog(); a
// crash handler calls flushLogAfterCrash(), which gives up rather than wait
// on a lock the crashed thread may hold, and leaves the log shut: the process
// is to end right after it.
// While standard error takes nothing (a pipe nobody reads), at most 4 MiB of
// lines wait for it: the oldest go first, and one "[log] N lines dropped"
// line goes out in their place. Listeners still get every line.
void flushLog();
void flushLogAfterCrash();

// Values that must never be written out (keys, tokens, passwords read at run
// time): every later line has each occurrence replaced by "***". Values
// shorter than four characters are ignored, since masking them would mangle
// ordinary words.
void registerLogSecret(const QString& value);
void forgetLogSecret(const QString& value);

// The masking applied to every line: registered values, credentials in URLs
// (user:password@), secret-looking query and header values (token=, api_key=,
// X-Plex-Token=, password=, Authorization: Bearer ...).
QString maskSecrets(const QString& text);

// An address fit for a message: scheme, host, port and path only; user info,
// query and fragment (where tokens travel) are dropped.
QString logSafeUrl(const QUrl& url);

// Where lines go besides standard error; for the error journal and tests.
// Listeners run on the logging thread, under the log's lock: keep them short
// and never log from inside one.
using LogListener = std::function<void(const QString& line)>;
int addLogListener(LogListener listener);
void removeLogListener(int id);

// Collects the lines logged while it lives (tests).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    QStringList lines() const;
    bool contains(const QString& text) const;  // any line containing the text

private:
    struct State;
    State* m_state;
    int m_id;
};

}  // namespace pel
