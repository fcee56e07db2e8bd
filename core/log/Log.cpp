// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"

#include "core/types/TextForms.h"

#include <QCoreApplication>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include <unistd.h>

namespace pel {

namespace log_impl {

// The registered values as one immutable list, longest first. Lines take a
// copy of the pointer and match without the lock, so threads that log (or a
// diagnostics file scrubbing a million texts) never wait on each other.
using SecretList = std::shared_ptr<const QStringList>;

struct LogState {
    QMutex mutex;
    SecretList secrets = std::make_shared<const QStringList>();
    QMap<int, LogListener> listeners;
    int nextId = 1;
    // Lines not yet on standard error, each ended by a line break, in the
    // order the listeners saw them.
    QByteArray pending;
    // Lines let go of from the front of pending while standard error took
    // nothing; one line saying how many goes out in their place.
    qint64 droppedLines = 0;
    QWaitCondition linesWaiting;
    bool writerStarted = false;
    bool writerIdle = false;  // asleep on linesWaiting
    bool exiting = false;     // exit has begun: every line is written before it returns
    // Held while one batch goes out, so two batches never interleave or
    // overtake each other.
    std::mutex writeMutex;
};

// Never destroyed: a destructor that logs late in exit still finds the log,
// and the detached writer never reads a destroyed object.
LogState& logState()
{
    static LogState* const state = new LogState;
    return *state;
}

void writeAll(const char* data, qsizetype left)
{
    while (left > 0) {
        const ssize_t wrote = ::write(STDERR_FILENO, data, size_t(left));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;  // standard error is gone; nothing else to tell
        data += wrote;
        left -= wrote;
    }
}

// Standard error that is never read must not grow the program without bound:
// past this much waiting text the oldest lines go, down to three quarters of
// it, so the cut (a move of the rest) is made once per megabyte, not per line.
constexpr qsizetype kPendingCap = 4 * 1024 * 1024;
constexpr qsizetype kPendingKept = kPendingCap / 4 * 3;

// Under s.mutex.
void capPending(LogState& s)
{
    if (s.pending.size() <= kPendingCap)
        return;
    const qsizetype excess = s.pending.size() - kPendingKept;
    // Whole lines only: up to the line break that ends the excess.
    const qsizetype lineEnd = s.pending.indexOf('\n', excess - 1);
    const qsizetype cut = lineEnd < 0 ? s.pending.size() : lineEnd + 1;
    s.droppedLines += std::count(s.pending.cbegin(), s.pending.cbegin() + cut, '\n');
    s.pending.remove(0, cut);
}

// Fits any count; written from a fixed buffer, as the crash path may not allocate.
struct DropLine {
    std::array<char, 64> text{};
    std::size_t size = 0;
};

DropLine dropLine(qint64 dropped)
{
    static constexpr std::string_view head = "[log] ";
    static constexpr std::string_view tail = " lines dropped\n";
    DropLine line;
    char* at = std::copy(head.begin(), head.end(), line.text.data());
    at = std::to_chars(at, line.text.data() + line.text.size() - tail.size(), dropped).ptr;
    at = std::copy(tail.begin(), tail.end(), at);
    line.size = std::size_t(at - line.text.data());
    return line;
}

void writeAll(const QByteArray& bytes)
{
    writeAll(bytes.constData(), bytes.size());
}

void writeAll(const DropLine& line)
{
    writeAll(line.text.data(), qsizetype(line.size));
}

void writePending(LogState& s)
{
    const std::lock_guard<std::mutex> writing(s.writeMutex);
    QByteArray batch;
    qint64 dropped = 0;
    {
        QMutexLocker lock(&s.mutex);
        batch.swap(s.pending);
        dropped = std::exchange(s.droppedLines, 0);
    }
    if (dropped > 0)
        writeAll(dropLine(dropped));
    writeAll(batch);
}

[[noreturn]] void writerLoop()
{
    LogState& s = logState();
    for (;;) {
        {
            QMutexLocker lock(&s.mutex);
            while (s.pending.isEmpty() && s.droppedLines == 0) {
                s.writerIdle = true;
                s.linesWaiting.wait(&s.mutex);
            }
            s.writerIdle = false;
        }
        writePending(s);
    }
}

void writeAtExit()
{
    LogState& s = logState();
    {
        QMutexLocker lock(&s.mutex);
        s.exiting = true;
    }
    writePending(s);
}

// Under s.mutex. False when no thread could be made: the caller then writes.
bool ensureWriter(LogState& s)
{
    if (s.writerStarted)
        return true;
    try {
        std::thread(&writerLoop).detach();
    } catch (const std::system_error&) {
        return false;
    }
    s.writerStarted = true;
    std::atexit(&writeAtExit);
    return true;
}

// Only the interface thread hands its lines to the writer. Any other thread
// writes them itself (and whatever is pending before them): it may wait, and
// a line logged just before the process ends from there (the exit watchdog,
// a worker about to crash) is then already out.
bool onInterfaceThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

SecretList secretsNow()
{
    LogState& s = logState();
    QMutexLocker lock(&s.mutex);
    return s.secrets;
}

const QString kMask = QStringLiteral("***");

// Names under which secrets travel in queries, forms, headers and JSON.
const QString kSecretName = QStringLiteral(
    "[A-Za-z0-9_.-]*(?:token|api[_-]?key|apikey|password|passwd|passphrase|secret|"
    "access[_-]?key|signature|credential|session[_-]?id)[A-Za-z0-9_.-]*");

// What one pass over a text found; a rule runs only when the text holds
// everything its pattern cannot match without.
enum Feature : unsigned {
    kSchemeSep = 1u << 0,   // "://"
    kAt = 1u << 1,          // '@'
    kColon = 1u << 2,       // ':'
    kEquals = 1u << 3,      // '='
    kQuote = 1u << 4,       // '"'
    kHeaderName = 1u << 5,  // authorization, token, api-key, cookie
    kSecretWord = 1u << 6,  // a word that kSecretName cannot match without
};

unsigned scanFeatures(QStringView text)
{
    static constexpr QLatin1StringView kHeaderWords[] = {QLatin1StringView("authorization"),
                                                         QLatin1StringView("-token"), QLatin1StringView("api-key"),
                                                         QLatin1StringView("cookie")};
    // Every alternative of kSecretName holds one of these.
    static constexpr QLatin1StringView kSecretWords[] = {
        QLatin1StringView("token"),      QLatin1StringView("api"),    QLatin1StringView("pass"),
        QLatin1StringView("secret"),     QLatin1StringView("access"), QLatin1StringView("signature"),
        QLatin1StringView("credential"), QLatin1StringView("session")};
    unsigned found = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = foldedAsciiUnit(text[i].unicode());
        switch (c) {
            case u':':
                found |= kColon;
                if (i + 2 < n && text[i + 1] == u'/' && text[i + 2] == u'/')
                    found |= kSchemeSep;
                continue;
            case u'@': found |= kAt; continue;
            case u'=': found |= kEquals; continue;
            case u'"': found |= kQuote; continue;
            case u'-':
            case u'a':
            case u'c':
            case u'p':
            case u's':
            case u't': break;
            default: continue;
        }
        if (!(found & kHeaderName))
            for (QLatin1StringView w : kHeaderWords)
                if (char16_t(w[0].unicode()) == c && foldedWordAt(text, i, w)) {
                    found |= kHeaderName;
                    break;
                }
        if (!(found & kSecretWord))
            for (QLatin1StringView w : kSecretWords)
                if (char16_t(w[0].unicode()) == c && foldedWordAt(text, i, w)) {
                    found |= kSecretWord;
                    break;
                }
    }
    return found;
}

struct MaskRule {
    QRegularExpression pattern;
    QString replacement;
    unsigned needs;  // features the pattern cannot match without
};

const std::vector<MaskRule>& maskRules()
{
    static const std::vector<MaskRule> rules = [] {
        const auto ci = QRegularExpression::CaseInsensitiveOption;
        std::vector<MaskRule> r;
        // scheme://user:password@host and scheme://token@host
        r.push_back({QRegularExpression(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/\\s@]+@")),
                     QStringLiteral("\\1***@"), kSchemeSep | kAt});
        // Authorization: Bearer abc / X-Plex-Token: abc / Cookie: a=b
        r.push_back({QRegularExpression(QStringLiteral("\\b((?:proxy-)?authorization|x-plex-token|x-emby-token|"
                                                       "x-mediabrowser-token|x-api-key|api-key|cookie|set-cookie)"
                                                       "(\\s*[:=]\\s*)((?:bearer|basic|digest|token|mediabrowser)\\s+)?"
                                                       "[^\\s,;&]+"),
                                        ci),
                     QStringLiteral("\\1\\2\\3***"), kHeaderName});
        // "password": "abc" in JSON
        r.push_back(
            {QRegularExpression(
                 QStringLiteral("(\"") + kSecretName + QStringLiteral("\"\\s*:\\s*\")(?:[^\"\\\\]|\\\\.)*\""), ci),
             QStringLiteral("\\1***\""), kQuote | kColon | kSecretWord});
        // token=abc in queries and forms
        r.push_back({QRegularExpression(QStringLiteral("\\b(") + kSecretName + QStringLiteral(")=[^&\\s\"'#,;]+"), ci),
                     QStringLiteral("\\1=***"), kEquals | kSecretWord});
        for (MaskRule& rule : r)
            rule.pattern.optimize();
        return r;
    }();
    return rules;
}

// Every place a registered value covers is masked, in one pass over the
// text: a value is tried only where its first unit stands. Overlapping
// occurrences (a value inside a longer one, or two sharing characters) become
// one mask, so no part of either shows; back-to-back ones stay two.
QString maskRegistered(const QStringList& secrets, const QString& text)
{
    if (secrets.isEmpty() || text.isEmpty())
        return text;
    std::array<quint64, 4> firstUnits{};  // a 256-bit filter on the low byte of each value's first unit
    for (const QString& secret : secrets) {
        const unsigned b = secret.front().unicode() & 0xFFu;
        firstUnits[b >> 6] |= quint64(1) << (b & 63u);
    }
    QString out;
    qsizetype copied = 0;      // text before this is in out
    qsizetype maskStart = -1;  // the open mask, none when -1
    qsizetype maskEnd = 0;
    const QStringView view(text);
    const qsizetype n = view.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = view[i].unicode();
        const unsigned b = c & 0xFFu;
        if (!(firstUnits[b >> 6] & (quint64(1) << (b & 63u))))
            continue;
        for (const QString& secret : secrets) {  // longest first: the first hit reaches furthest
            if (secret.front().unicode() != c || !view.mid(i).startsWith(secret))
                continue;
            const qsizetype end = i + secret.size();
            if (maskStart >= 0 && i < maskEnd) {
                maskEnd = std::max(maskEnd, end);
            } else {
                if (maskStart >= 0) {
                    out += kMask;
                    copied = maskEnd;
                }
                out += view.mid(copied, i - copied);
                maskStart = i;
                maskEnd = end;
            }
            break;
        }
    }
    if (maskStart < 0)
        return text;
    out += kMask;
    out += view.mid(maskEnd);
    return out;
}

QString masked(const QStringList& secrets, const QString& text)
{
    QString out = maskRegistered(secrets, text);
    const unsigned found = scanFeatures(out);
    for (const MaskRule& rule : maskRules())
        if ((found & rule.needs) == rule.needs)
            out.replace(rule.pattern, rule.replacement);
    return out;
}

void emitLine(const QString& rawLine)
{
    const SecretList secrets = secretsNow();
    const QString line = masked(*secrets, rawLine);
    QByteArray bytes = line.toUtf8();
    bytes += '\n';
    const bool interfaceThread = onInterfaceThread();
    LogState& s = logState();
    bool handedOff = false;
    {
        QMutexLocker lock(&s.mutex);
        s.pending += bytes;
        capPending(s);
        for (const LogListener& listener : std::as_const(s.listeners))
            listener(line);
        if (interfaceThread && !s.exiting && ensureWriter(s)) {
            handedOff = true;
            if (s.writerIdle) {
                s.writerIdle = false;
                s.linesWaiting.wakeOne();
            }
        }
    }
    if (!handedOff)
        writePending(s);
}

void writeAfterCrash()
{
    LogState& s = logState();
    // The writer may be in the middle of a batch; the thread that crashed may
    // hold a lock for good. Wait a little for each, then give up.
    const timespec pause{0, 2'000'000};
    int tries = 100;
    while (!s.writeMutex.try_lock()) {
        if (--tries == 0)
            return;
        ::nanosleep(&pause, nullptr);
    }
    while (!s.mutex.tryLock()) {
        if (--tries <= 0) {
            s.writeMutex.unlock();
            return;
        }
        ::nanosleep(&pause, nullptr);
    }
    // Both locks stay held: the process ends next, and the writer must not
    // put these lines out a second time. Nothing here allocates or frees, as
    // the crashed thread may hold the allocator's lock.
    if (s.droppedLines > 0)
        writeAll(dropLine(s.droppedLines));
    writeAll(s.pending);
}

}  // namespace log_impl

void logLine(const QString& source, const QString& message)
{
    log_impl::emitLine(source + QStringLiteral(": ") + message);
}

void logTagged(const QString& tag, const QString& message)
{
    log_impl::emitLine(QLatin1Char('[') + tag + QStringLiteral("] ") + message);
}

void flushLog()
{
    log_impl::writePending(log_impl::logState());
}

void flushLogAfterCrash()
{
    log_impl::writeAfterCrash();
}

void registerLogSecret(const QString& value)
{
    if (value.size() < 4)
        return;
    log_impl::LogState& s = log_impl::logState();
    QMutexLocker lock(&s.mutex);
    if (s.secrets->contains(value))
        return;
    QStringList next = *s.secrets;
    next.append(value);
    std::stable_sort(next.begin(), next.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    s.secrets = std::make_shared<const QStringList>(std::move(next));
}

void forgetLogSecret(const QString& value)
{
    log_impl::LogState& s = log_impl::logState();
    QMutexLocker lock(&s.mutex);
    if (!s.secrets->contains(value))
        return;
    QStringList next = *s.secrets;
    next.removeAll(value);
    s.secrets = std::make_shared<const QStringList>(std::move(next));
}

QString maskSecrets(const QString& text)
{
    const log_impl::SecretList secrets = log_impl::secretsNow();
    return log_impl::masked(*secrets, text);
}

QString logSafeUrl(const QUrl& url)
{
    if (!url.isValid())
        return QStringLiteral("<invalid address>");
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

int addLogListener(LogListener listener)
{
    log_impl::LogState& s = log_impl::logState();
    QMutexLocker lock(&s.mutex);
    const int id = s.nextId++;
    s.listeners.insert(id, std::move(listener));
    return id;
}

void removeLogListener(int id)
{
    log_impl::LogState& s = log_impl::logState();
    QMutexLocker lock(&s.mutex);
    s.listeners.remove(id);
}

struct LogCapture::State {
    mutable QMutex mutex;
    QStringList lines;
};

LogCapture::LogCapture() : m_state(new State)
{
    State* st = m_state;
    m_id = addLogListener([st](const QString& line) {
        QMutexLocker lock(&st->mutex);
        st->lines.append(line);
    });
}

LogCapture::~LogCapture()
{
    removeLogListener(m_id);
    delete m_state;
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->lines;
}

bool LogCapture::contains(const QString& text) const
{
    QMutexLocker lock(&m_state->mutex);
    return std::any_of(m_state->lines.cbegin(), m_state->lines.cend(),
                       [&](const QString& l) { return l.contains(text); });
}

}  // namespace pel
