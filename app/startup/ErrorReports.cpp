// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/ErrorReports.h"

#include "core/log/Log.h"

#include <QMutex>
#include <QtGlobal>

namespace pel::app {

namespace error_reports {

// Takes error texts from two sides, uncaught errors and the toolkit's message handler, drops those
// known to be harmless, and sends the rest to the log and then to the journal sink. The mutex
// guards the sink, which can be replaced at run time. Until a sink is set, errors go to the log
// alone.
QMutex sinkMutex;
ErrorJournalSink journalSink;
QtMessageHandler previousHandler = nullptr;

void toJournal(const QString& message, const QString& source, const QString& where)
{
    // The sink is copied under the lock and called after the lock is released. A sink that reports
    // an error or sets a new sink would otherwise block on this mutex, which is not recursive.
    ErrorJournalSink sink;
    {
        QMutexLocker lock(&sinkMutex);
        sink = journalSink;
    }
    if (!sink)
        return;
    try {
        sink(message, source, where);
    } catch (...) {
        // The journal's own failures are ignored.
    }
}

// Up to three frames joined by " < ".
QString stackWhere(const QString& stack)
{
    // A stack of "a\nb\nc\nd" gives "a < b < c"; an empty stack gives an empty text.
    QStringList frames;
    for (const QString& line : stack.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        frames << line.trimmed();
        if (frames.size() == 3)
            break;
    }
    return frames.join(QStringLiteral(" < "));
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // A fatal message ends the program once it has been handled, so the report is made before the
    // message is passed on.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        reportToolkitError(message);
    if (previousHandler)
        previousHandler(type, context, message);
}

}  // namespace error_reports

bool isIgnoredErrorText(const QString& text)
{
    const bool sliderIndicator = text.contains(QLatin1String("Slider"), Qt::CaseInsensitive) &&
                                 text.contains(QLatin1String("showValueIndicator"));
    // The slider text is enough by itself, while a store file's name must come with one of the
    // known failure texts below. Other errors about that file are still reported.
    if (sliderIndicator)
        return true;
    // QtKeychain's plain-text fallback file (the secure store's data file).
    const bool storeFile = text.contains(QLatin1String("keychain"), Qt::CaseInsensitive) ||
                           text.contains(QLatin1String("secure_store"), Qt::CaseInsensitive);
    if (!storeFile)
        return false;
    return text.contains(QLatin1String("being used by another process")) ||
           text.contains(QLatin1String("errno = 32")) || text.contains(QLatin1String("Failed to decrypt data"));
}

void setErrorJournalSink(ErrorJournalSink sink)
{
    QMutexLocker lock(&error_reports::sinkMutex);
    error_reports::journalSink = std::move(sink);
}

void reportUncaughtError(const QString& text, const QString& stack)
{
    if (isIgnoredErrorText(text))
        return;
    const QString tag = QStringLiteral("startup");
    logTagged(tag, QStringLiteral("=== Uncaught async error ==="));
    logTagged(tag, text);
    logTagged(tag, stack.isEmpty() ? QStringLiteral("(no stack)") : stack);
    error_reports::toJournal(text, QStringLiteral("async"), error_reports::stackWhere(stack));
}

void reportToolkitError(const QString& text, const QString& stack)
{
    if (isIgnoredErrorText(text))
        return;
    logTagged(QStringLiteral("Qt"), QStringLiteral("=== Toolkit error report === ") + text +
                                        (stack.isEmpty() ? QString() : QLatin1Char('\n') + stack));
    error_reports::toJournal(text, QStringLiteral("qt"), error_reports::stackWhere(stack));
}

void installToolkitErrorHandler()
{
    // The handler that was in place is kept, since messageHandler passes each message on to it.
    error_reports::previousHandler = qInstallMessageHandler(&error_reports::messageHandler);
}

}  // namespace pel::app
