// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/patterns/ui/PatternAssistCard.h"

#include "core/settings/OnlineMode.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "naming/patterns/PatternAssist.h"
#include "naming/rules/ui/EditorLook.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace pel {

namespace {

struct Preset {
    const char* label;
    const char* endpoint;
    const char* model;
    bool keepKey;
};

constexpr const char* kOpenAiEndpoint = "https://api.openai.com/v1/chat/completions";

const Preset kPresets[] = {
    {"Ollama (local)", "http://localhost:11434/v1/chat/completions", "llama3.2", false},
    {"LM Studio", "http://localhost:1234/v1/chat/completions", "local-model", false},
    {"OpenAI", kOpenAiEndpoint, "gpt-4o-mini", true},
};

QWidget* cardField(const QString& label, QWidget* box)
{
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    l->addWidget(makeLabel(label, 10, {}, 500));
    l->addWidget(box);
    return w;
}

std::optional<QString> presentOrNone(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

}  // namespace

PatternAssistCard::PatternAssistCard(Setup setup, QWidget* parent) : QFrame(parent), m_setup(std::move(setup))
{
    // The page around the card carries its hero header; the card holds the sections.
    setObjectName(QStringLiteral("patternAssistCard"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);

    m_loadingRing = new ProgressRing(this);
    col->addWidget(m_loadingRing, 0, Qt::AlignHCenter);

    m_offline = new QWidget;
    {
        auto* l = new QVBoxLayout(m_offline);
        l->setContentsMargins(0, 0, 0, 0);
        auto* enable = new KitButton(QStringLiteral("Enable online mode"));
        enable->setObjectName(QStringLiteral("enableOnline"));
        connect(enable, &QPushButton::clicked, this, [this] { enableOnlineMode(); });
        auto* bar =
            new NoticeBar(NoticeSeverity::Warning, QStringLiteral("Online mode is off"),
                          QStringLiteral("LLM calls are blocked while offline, so this whole section is disabled. "
                                         "The offline prediction and keyword engines keep working regardless."),
                          enable, true);
        bar->setClosable(false);
        bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        l->addWidget(bar);
    }
    col->addWidget(m_offline);

    m_body = new QWidget;
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(14);
    auto* agent = new SettingsSection(QStringLiteral("Agent instructions"), m_body);
    agent->addWidget(new SettingsHint(
        QStringLiteral("Optional. Steers how the agent reviews files and decides naming. Example: \"Prefer subtitle "
                       "match over OCR; only suggest episode if confidence > 0.6\". Leave empty to use defaults.")));
    m_instructions = new QPlainTextEdit;
    m_instructions->setPlaceholderText(QStringLiteral("Optional instructions for the rename agent\u2026"));
    m_instructions->setFixedHeight(m_instructions->fontMetrics().lineSpacing() * 4 + 16);
    agent->addWidget(m_instructions);
    body->addWidget(agent);
    auto* service = new SettingsSection(QStringLiteral("Optional AI service"), m_body);
    service->addWidget(new SettingsHint(QStringLiteral(
        "Connect a public or local LLM (Ollama, LM Studio, OpenAI, compatible OpenAI proxy). The API key "
        "is stored in OS-keychain-backed secure storage, never plain text on disk. Leave the endpoint "
        "empty to disable LLM-assisted suggestions entirely.")));
    QVBoxLayout* fields = service->body();
    auto* presets = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        auto* b = new KitButton(QString::fromUtf8(kPresets[i].label));
        connect(b, &QPushButton::clicked, this, [this, i] { applyPreset(i); });
        m_presets.append(b);
        presets->addWidget(b);
    }
    presets->addStretch();
    fields->addLayout(presets);
    m_endpoint = new TextBox(QString::fromLatin1(kOpenAiEndpoint));
    fields->addWidget(cardField(QStringLiteral("Endpoint"), m_endpoint));
    m_key = new TextBox(QStringLiteral("Leave empty for local Ollama"));
    m_key->setEchoMode(QLineEdit::Password);
    fields->addWidget(cardField(QStringLiteral("API key"), m_key));
    m_model = new TextBox(QStringLiteral("gpt-4o-mini, llama3.2, mistral, \u2026"));
    fields->addWidget(cardField(QStringLiteral("Model"), m_model));
    auto* buttons = new QHBoxLayout;
    m_save = new KitButton(QStringLiteral("Save"), KitButton::Kind::Accent);
    m_test = new KitButton(QStringLiteral("Test connection"));
    auto paintPlug = [this] {
        m_test->setIcon(kitIcon(QStringLiteral("plug"), m_test->palette().color(QPalette::ButtonText)));
    };
    paintPlug();
    connect(&KitTheme::current(), &KitTheme::changed, m_test, paintPlug);
    m_testRing = new ProgressRing(16, 2, this);
    m_testRing->hide();
    buttons->addWidget(m_save);
    buttons->addWidget(m_test);
    buttons->addWidget(m_testRing);
    buttons->addStretch();
    fields->addLayout(buttons);
    m_result = new QLabel;
    m_result->setWordWrap(true);
    m_result->setContentsMargins(10, 6, 10, 6);
    QFont small = m_result->font();
    small.setPointSizeF(11);
    m_result->setFont(small);
    m_result->setObjectName(QStringLiteral("patternAssistStatus"));
    m_result->setStyleSheet(
        QStringLiteral("QLabel#patternAssistStatus { color: %1; border: 1px solid %2; border-radius: 6px; }")
            .arg(toneColor(TextTone::Secondary).name(QColor::HexArgb), cssColor(themeBorder())));
    m_result->hide();
    fields->addWidget(m_result);
    body->addWidget(service);
    col->addWidget(m_body);
    col->addStretch(1);

    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_test, &QPushButton::clicked, this, [this] { testConnection(); });
    redraw();
    loadFields();
}

void PatternAssistCard::notice(int severity, const QString& text)
{
    emit noticed(text);
    if (NoticeOverlay* overlay = NoticeOverlay::of(this))
        overlay->showBar(new NoticeBar(NoticeSeverity(severity), text, QString()), 5000);
}

void PatternAssistCard::redraw()
{
    m_loadingRing->setVisible(m_loading);
    if (m_loading) {
        m_offline->hide();
        m_body->hide();
        return;
    }
    m_body->show();
    m_offline->setVisible(!m_online);
    m_body->setEnabled(m_online);
    if (m_online) {
        m_body->setGraphicsEffect(nullptr);
    } else {
        auto* faded = new QGraphicsOpacityEffect(m_body);
        faded->setOpacity(0.45);
        m_body->setGraphicsEffect(faded);
    }
    m_test->setText(m_testing ? QStringLiteral("Testing\u2026") : QStringLiteral("Test connection"));
    m_test->setEnabled(!m_testing);
    m_testRing->setVisible(m_testing);
    m_save->setText(m_saving ? QStringLiteral("Saving\u2026") : QStringLiteral("Save"));
    m_save->setEnabled(!m_saving);
    m_result->setVisible(!m_result->text().isEmpty());
}

QCoro::Task<> PatternAssistCard::loadFields()
{
    QPointer<PatternAssistCard> self(this);
    if (m_setup.preferences && m_setup.secure) {
        const bool online = co_await readOnlineMode(*m_setup.preferences);
        if (!self)
            co_return;
        m_online = online;
        const AgentAiSettings s = co_await loadAgentAiSettings(*m_setup.preferences, *m_setup.secure);
        if (!self)
            co_return;
        m_cached = s;
        m_instructions->setPlainText(s.instructions);
        m_endpoint->setText(s.endpoint.value_or(QString()));
        m_key->setText(s.apiKey.value_or(QString()));
        m_model->setText(s.model.value_or(QString()));
    }
    m_loading = false;
    redraw();
    emit loaded();
}

void PatternAssistCard::applyPreset(int index)
{
    const Preset& p = kPresets[index];
    m_endpoint->setText(QString::fromUtf8(p.endpoint));
    m_model->setText(QString::fromUtf8(p.model));
    if (!p.keepKey)
        m_key->clear();
    AgentAiSettings cached = m_cached.value_or(AgentAiSettings{});
    cached.endpoint = m_endpoint->text();
    cached.model = m_model->text();
    cached.apiKey = presentOrNone(m_key->text());
    m_cached = cached;
    m_result->clear();
    redraw();
}

void PatternAssistCard::refreshOnlineMode()
{
    m_online = !m_setup.preferences || onlineModeOn(*m_setup.preferences);
    redraw();
}

QCoro::Task<> PatternAssistCard::enableOnlineMode()
{
    QPointer<PatternAssistCard> self(this);
    if (m_setup.setUseOnlineMode)
        co_await m_setup.setUseOnlineMode(true);
    if (self)
        refreshOnlineMode();
}

QCoro::Task<> PatternAssistCard::testConnection()
{
    const QString endpoint = m_endpoint->text().trimmed();
    if (endpoint.isEmpty()) {
        notice(int(NoticeSeverity::Warning), QStringLiteral("Set an endpoint URL first"));
        co_return;
    }
    if (m_testing || !m_setup.assist)
        co_return;
    QPointer<PatternAssistCard> self(this);
    m_testing = true;
    m_result->clear();
    redraw();
    const QString model =
        m_model->text().trimmed().isEmpty() ? QString::fromLatin1(kDefaultAgentModel) : m_model->text().trimmed();
    std::optional<QString> answer;
    std::optional<QString> raised;
    try {
        answer = co_await m_setup.assist->testConnection(m_key->text().trimmed(), endpoint, model);
    } catch (const std::exception& e) {
        raised = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (raised) {
        m_result->setText(*raised);
        notice(int(NoticeSeverity::Error), QStringLiteral("Connection failed: ") + *raised);
    } else {
        m_result->setText(answer.value_or(QString()));
        if (!answer) {
            m_lastPassed = endpoint;
            notice(int(NoticeSeverity::Success), QStringLiteral("Connection successful"));
        } else {
            notice(int(NoticeSeverity::Error), QStringLiteral("Connection failed"));
        }
    }
    m_testing = false;
    redraw();
}

QCoro::Task<> PatternAssistCard::save()
{
    const QString endpoint = m_endpoint->text().trimmed();
    if (!endpoint.isEmpty() && endpoint != m_lastPassed) {
        notice(int(NoticeSeverity::Warning), QStringLiteral("Test the connection first - Save is only enabled for an "
                                                            "endpoint that has passed Test connection."));
        co_return;
    }
    if (m_saving || !m_setup.preferences || !m_setup.secure)
        co_return;
    QPointer<PatternAssistCard> self(this);
    m_saving = true;
    redraw();
    AgentAiSettings s;
    s.instructions = m_instructions->toPlainText();
    s.endpoint = presentOrNone(endpoint);
    s.apiKey = presentOrNone(m_key->text().trimmed());
    s.model = presentOrNone(m_model->text().trimmed());
    std::optional<QString> failure;
    try {
        co_await storeAgentAiSettings(*m_setup.preferences, *m_setup.secure, s);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (failure) {
        notice(int(NoticeSeverity::Error), QStringLiteral("Save failed: ") + *failure);
    } else {
        m_cached = s;
        notice(int(NoticeSeverity::Success), QStringLiteral("Pattern Assist settings saved"));
    }
    m_saving = false;
    redraw();
}

}  // namespace pel
