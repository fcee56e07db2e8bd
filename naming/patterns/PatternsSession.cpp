// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/patterns/PatternsSession.h"

#include "core/settings/OnlineMode.h"
#include "core/settings/PreferencesAccess.h"
#include "naming/patterns/DescriptionRules.h"
#include "naming/patterns/ExampleRules.h"
#include "naming/patterns/PatternAssist.h"
#include "naming/patterns/PatternImport.h"

#include <QPointer>

namespace pel {

PatternsSession::PatternsSession(Setup setup, QObject* parent) : QObject(parent), m_setup(setup) {}

QCoro::Task<> PatternsSession::load()
{
    QPointer<PatternsSession> self(this);
    const bool online = !m_setup.preferences || onlineModeOn(*m_setup.preferences);
    AgentAiSettings loaded;
    if (m_setup.preferences && m_setup.secure)
        loaded = co_await loadAgentAiSettings(*m_setup.preferences, *m_setup.secure);
    if (!self)
        co_return;
    onlineMode = online;
    settings = loaded;
    endpointConfigured = online && loaded.isEndpointSet() && m_setup.assist;
    endpointText = loaded.endpoint.value_or(QString());
    emit changed();
}

QCoro::Task<AgentAiSettings> PatternsSession::currentSettings()
{
    if (settings)
        co_return AgentAiSettings(*settings);
    if (m_setup.preferences && m_setup.secure) {
        const AgentAiSettings loaded = co_await loadAgentAiSettings(*m_setup.preferences, *m_setup.secure);
        co_return loaded;
    }
    co_return AgentAiSettings{};
}

void PatternsSession::selectTab(PatternsTab t)
{
    tab = t;
    suggestions.clear();
    message.reset();
    emit changed();
}

void PatternsSession::addExample()
{
    examples.append(QPair<QString, QString>());
    emit changed();
}

void PatternsSession::removeExample(int row)
{
    if (examples.size() <= 1 || row < 0 || row >= examples.size())
        return;
    examples.removeAt(row);
    emit changed();
}

void PatternsSession::startOver()
{
    suggestions.clear();
    history.clear();
    hasGenerated = false;
    message.reset();
    emit changed();
}

QCoro::Task<> PatternsSession::generate()
{
    if (busy)
        co_return;
    QPointer<PatternsSession> self(this);
    busy = true;
    message.reset();
    suggestions.clear();
    emit changed();
    try {
        switch (tab) {
            case PatternsTab::describe: {
                const QString text = describeText.trimmed();
                if (text.isEmpty()) {
                    message = QStringLiteral("Please enter a description.");
                    break;
                }
                const AgentAiSettings s = co_await currentSettings();
                if (!self)
                    co_return;
                QList<PatternSuggestion> list = suggestFromDescription(text);
                if (endpointConfigured && m_setup.assist && s.isEndpointSet()) {
                    history.clear();
                    const QList<PatternSuggestion> more = co_await m_setup.assist->suggest(
                        s.apiKey.value_or(QString()), text, s.endpoint->trimmed(), s.modelOrDefault(), QList<Json>{});
                    if (!self)
                        co_return;
                    if (!more.isEmpty()) {
                        history.append(chatMessage(QStringLiteral("user"), renameTaskMessage(text)));
                        list.append(more);
                    }
                }
                hasGenerated = true;
                sortByConfidence(list);
                suggestions = list;
                break;
            }
            case PatternsTab::examples: {
                QList<RenameExample> pairs;
                for (const auto& row : examples)
                    if (!row.first.trimmed().isEmpty() && !row.second.trimmed().isEmpty())
                        pairs.append({row.first.trimmed(), row.second.trimmed()});
                if (pairs.isEmpty()) {
                    message = QStringLiteral("Please provide at least one before/after example.");
                    break;
                }
                QList<PatternSuggestion> list = suggestFromExamples(pairs);
                sortByConfidence(list);
                suggestions = list;
                break;
            }
            case PatternsTab::flatten: {
                const QString text = flattenText.trimmed();
                if (text.isEmpty()) {
                    message = QStringLiteral("Please paste a regex to flatten.");
                    break;
                }
                suggestions = flattenRegex(text);
                break;
            }
            case PatternsTab::import: {
                const QString text = importText.trimmed();
                if (text.isEmpty()) {
                    message = QStringLiteral("Please paste a pattern from another tool.");
                    break;
                }
                const PatternImportResult r = importPattern(text);
                if (r.message) {
                    message = r.message;
                } else if (r.rule) {
                    PatternSuggestion s;
                    s.label = QStringLiteral("Imported pattern (adds as regex replace rule)");
                    s.rule = *r.rule;
                    s.confidence = 0.9;
                    s.source = QStringLiteral("imported");
                    suggestions = {s};
                } else {
                    message = QStringLiteral("Could not parse pattern.");
                }
                break;
            }
            case PatternsTab::browse: break;
        }
        if (suggestions.isEmpty() && !message)
            message = QStringLiteral("No suggestions found. Try different wording.");
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        message = QStringLiteral("Error: ") + QString::fromUtf8(e.what());
    }
    busy = false;
    emit changed();
}

QCoro::Task<> PatternsSession::refine()
{
    const QString text = refineText.trimmed();
    if (text.isEmpty() || busy)
        co_return;
    QPointer<PatternsSession> self(this);
    busy = true;
    message.reset();
    emit changed();
    try {
        const AgentAiSettings s = co_await currentSettings();
        if (!self)
            co_return;
        if (!s.isEndpointSet() || !m_setup.assist) {
            message = QStringLiteral("No AI endpoint configured. Set one in Settings.");
        } else {
            history.append(chatMessage(QStringLiteral("user"), refineMessage(text)));
            const QList<Json> sent = history;
            const QList<PatternSuggestion> fresh = co_await m_setup.assist->suggest(
                s.apiKey.value_or(QString()), text, s.endpoint->trimmed(), s.modelOrDefault(), sent);
            if (!self)
                co_return;
            if (fresh.isEmpty()) {
                message = QStringLiteral("AI did not return updated suggestions. Try rewording.");
            } else {
                suggestions.erase(
                    std::remove_if(suggestions.begin(), suggestions.end(),
                                   [](const PatternSuggestion& p) { return p.source == QLatin1String("llm"); }),
                    suggestions.end());
                for (const PatternSuggestion& p : fresh)
                    suggestions.prepend(p);
            }
            refineText.clear();
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        message = QStringLiteral("Refinement error: ") + QString::fromUtf8(e.what());
    }
    busy = false;
    emit changed();
}

}  // namespace pel
