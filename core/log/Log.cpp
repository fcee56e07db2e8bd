// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

namespace pel {

namespace log_impl {

struct LogState {
    QMutex mutex;
    QStringList secrets;  // longest first, so a value containing another is masked whole
    QMap<int, LogListener> listeners;
    int nextId = 1;
};

LogState& logState()
{
    static LogState state;
    return state;
}

const QString kMask = QStringLiteral("***");

// Names under which secrets travel in queries, forms, headers and JSON.
const QString kSecretName = QStringLiteral(
    "[A-Za-z0-9_.-]*(?:token|api[_-]?key|apikey|password|passwd|passphrase|secret|"
    "access[_-]?key|signature|credential|session[_-]?id)[A-Za-z0-9_.-]*");

struct MaskRule {
    QRegularExpression pattern;
    QString replacement;
};

const std::vector<MaskRule>& maskRules()
{
    static const std::vector<MaskRule> rules = [] {
        const auto ci = QRegularExpression::CaseInsensitiveOption;
        std::vector<MaskRule> r;
        // scheme://user:password@host and scheme://token@host
        r.push_back(
            {QRegularExpression(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/\\s@]+@")), QStringLiteral("\\1***@")});
        // Authorization: Bearer abc / X-Plex-Token: abc / Cookie: a=b
        r.push_back({QRegularExpression(QStringLiteral("\\b((?:proxy-)?authorization|x-plex-token|x-emby-token|"
                                                       "x-mediabrowser-token|x-api-key|api-key|cookie|set-cookie)"
                                                       "(\\s*[:=]\\s*)((?:bearer|basic|digest|token|mediabrowser)\\s+)?"
                                                       "[^\\s,;&]+"),
                                        ci),
                     QStringLiteral("\\1\\2\\3***")});
        // "password": "abc" in JSON
        r.push_back(
            {QRegularExpression(
                 QStringLiteral("(\"") + kSecretName + QStringLiteral("\"\\s*:\\s*\")(?:[^\"\\\\]|\\\\.)*\""), ci),
             QStringLiteral("\\1***\"")});
        // token=abc in queries and forms
        r.push_back({QRegularExpression(QStringLiteral("\\b(") + kSecretName + QStringLiteral(")=[^&\\s\"'#,;]+"), ci),
                     QStringLiteral("\\1=***")});
        return r;
    }();
    return rules;
}

// The caller holds the state's mutex.
QString maskedLocked(const LogState& s, const QString& text)
{
    QString out = text;
    for (const QString& secret : s.secrets)
        out.replace(secret, kMask);
    for (const MaskRule& rule : maskRules())
        out.replace(rule.pattern, rule.replacement);
    return out;
}

void emitLine(const QString& rawLine)
{
    LogState& s = logState();
    QMutexLocker lock(&s.mutex);
    const QString line = maskedLocked(s, rawLine);
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
    for (const LogListener& listener : std::as_const(s.listeners))
        listener(line);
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

void registerLogSecret(const QString& value)
{
    if (value.size() < 4)
        return;
    log_impl::LogState& s = log_impl::logState();
    QMutexLocker lock(&s.mutex);
    if (s.secrets.contains(value))
        return;
    s.secrets.append(value);
    std::stable_sort(s.secrets.begin(), s.secrets.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

void forgetLogSecret(const QString& value)
{
    log_impl::LogState& s = log_impl::logState();
    QMutexLocker lock(&s.mutex);
    s.secrets.removeAll(value);
}

QString maskSecrets(const QString& text)
{
    log_impl::LogState& s = log_impl::logState();
    QMutexLocker lock(&s.mutex);
    return log_impl::maskedLocked(s, text);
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
