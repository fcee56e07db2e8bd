// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ui/NamingRulesPanel.h"

#include "core/types/Enum.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "core/ui/SettingsPieces.h"
#include "naming/engine/FileNaming.h"
#include "naming/engine/NamingSettings.h"
#include "naming/rules/RenameProfileStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace pel::sortbay {

namespace {

// Shows the settings that shape rule-built names and stores each change. rebuild draws the whole
// body from m_kind, m_rulesState, m_rules and the stored preferences; it runs once in the
// constructor and again when loadRules has its answer. A control's signal goes to a save method,
// which awaits the store and then calls afterChange, and that queues another rebuild and awaits
// the re-proposal link. Since the controls are filled from the preferences each time, the panel
// keeps no second copy of the settings. After a wait the panel is tested through a QPointer before
// it is used again.
QLabel* panelLabel(const QString& text, double points, TextTone tone = TextTone::Primary, int weight = QFont::Normal)
{
    auto* l = new QLabel(text);
    styleLabel(l, points, tone, weight);
    l->setWordWrap(true);
    return l;
}

QString kindWord(FileParameterKind kind)
{
    switch (kind) {
        case FileParameterKind::photo: return QStringLiteral("pictures");
        case FileParameterKind::audio: return QStringLiteral("music");
        case FileParameterKind::other: break;
    }
    return QStringLiteral("files like this one");
}

// Stored value and caption of each date form, in the drop-down's order.
const std::array<std::pair<const char*, const char*>, 4> kDateForms{{
    {"iso", "2024-01-31_14-05-09"},
    {"compact", "20240131_140509"},
    {"dotted", "2024.01.31_14.05.09"},
    {"dateOnly", "2024-01-31 (date only)"},
}};

}  // namespace

NamingRulesPanel::NamingRulesPanel(const db::MediaItem& item, NamingRulesLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("namingRulesPanel"));
    // Without kinds, or for a file that gets none, m_kind stays empty: the panel then shows only
    // its explanation with the settings button, and no rules are read.
    if (m_links.kinds)
        m_kind = namingKindForFile(item.originalPath.isEmpty() ? item.fileName : item.originalPath, *m_links.kinds);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // Started and not awaited. QCoro runs it at once up to its first wait, so without a profile
    // store the failed state is drawn before the constructor ends.
    if (m_kind)
        loadRules();
}

// Each kind has its own list of ticked rules, found by the kind's enum name. Callers test m_kind
// first, so the key for no kind is not used.
PreferenceKeyAt<QStringList> NamingRulesPanel::rulesKey() const
{
    return NamingKeys::rules.at(m_kind ? enumName(*m_kind) : QString());
}

QList<qint64> NamingRulesPanel::tickedRuleIds() const
{
    QList<qint64> ids;
    if (!m_links.preferences || !m_kind)
        return ids;
    for (const QString& entry : rulesKey().stored(*m_links.preferences).value_or(QStringList())) {
        // Entries are stored as text, and one that is no number is skipped: "3", " 8 " and "x"
        // give 3 and 8. Ids are not checked against m_rules, so one without a rule stays in the
        // list.
        bool ok = false;
        const qint64 id = entry.trimmed().toLongLong(&ok);
        if (ok)
            ids.append(id);
    }
    return ids;
}

QCoro::Task<> NamingRulesPanel::loadRules()
{
    QPointer<NamingRulesPanel> self(this);
    RenameProfileRepository* profiles = m_links.profiles;
    QList<RenameProfile> rules;
    bool failed = !profiles;
    if (profiles) {
        try {
            rules = co_await profiles->selectAll();
        } catch (...) {
            // The constructor does not await this task, so a failure is turned into a state the
            // panel can show rather than passed on.
            failed = true;
        }
    }
    if (!self)
        co_return;
    m_rules = rules;
    m_rulesState = failed ? Rules::failed : Rules::loaded;
    rebuild();
}

void NamingRulesPanel::rebuild()
{
    // Hidden at once, because deleteLater keeps the old body until the event loop runs and both
    // would show until then.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget;
    auto* col = new QVBoxLayout(m_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    m_layout->addWidget(m_body);

    const auto settingsButton = [this](const QString& text, SettingsCategory category) {
        auto* b = new KitButton(text);
        b->setToolTip(QString(text).replace(QStringLiteral("&&"), QStringLiteral("&")));
        // A long label is cut rather than widening a narrow panel.
        b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        b->setMinimumWidth(0);
        connect(b, &QPushButton::clicked, this, [this, category] {
            if (m_links.openSettings)
                m_links.openSettings(category);
        });
        return b;
    };
    if (!m_kind) {
        col->addWidget(panelLabel(QStringLiteral("Episode and film names follow your naming standards. The rules here "
                                                 "are for pictures, music and other files that are not looked up."),
                                  11, TextTone::Secondary));
        col->addWidget(settingsButton(QStringLiteral("Open Settings → Naming"), SettingsCategory::naming));
        return;
    }
    const PreferencesAccess* prefs = m_links.preferences;
    col->addWidget(panelLabel(QStringLiteral("These shape the names PEL proposes for ") + kindWord(*m_kind) +
                                  QStringLiteral(". A change re-proposes every name PEL built; names you typed stay."),
                              11, TextTone::Secondary));
    if (*m_kind == FileParameterKind::photo) {
        // The box's words wrap in a beside label, so a narrow panel is never pushed wider.
        auto* row = new QHBoxLayout;
        auto* size = new QCheckBox;
        size->setObjectName(QStringLiteral("appendDimensions"));
        // Set before toggled is connected; otherwise filling the box could count as a change, be
        // saved and lead to another rebuild.
        size->setChecked(prefs ? NamingKeys::photoAppendDimensions.read(*prefs) : true);
        connect(size, &QCheckBox::toggled, this, [this](bool on) { saveAppendDimensions(on); });
        row->addWidget(size, 0, Qt::AlignTop);
        QLabel* words = panelLabel(QStringLiteral("Add the picture size to the name (for example 4032x3024)"), 11);
        words->setBuddy(size);
        row->addWidget(words, 1);
        col->addLayout(row);
    }
    if (*m_kind == FileParameterKind::photo || *m_kind == FileParameterKind::audio) {
        col->addWidget(panelLabel(QStringLiteral("Date format"), 11));
        auto* forms = new QComboBox;
        forms->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        forms->setMinimumContentsLength(10);
        forms->setObjectName(QStringLiteral("dateFormat"));
        const QString current = prefs ? NamingKeys::captureDateFormat.read(*prefs) : QString();
        // Stays 0 when the stored value matches no form, so the list then shows the first one. A
        // stored "dotted" gives 2.
        int index = 0;
        for (int i = 0; i < int(kDateForms.size()); ++i) {
            forms->addItem(QString::fromUtf8(kDateForms[size_t(i)].second),
                           QString::fromLatin1(kDateForms[size_t(i)].first));
            if (current == QLatin1String(kDateForms[size_t(i)].first))
                index = i;
        }
        forms->setCurrentIndex(index);
        // activated comes only from the user's choice, so setCurrentIndex above saves nothing.
        connect(forms, &QComboBox::activated, this,
                [this, forms](int i) { saveDateFormat(forms->itemData(i).toString()); });
        col->addWidget(forms);
    }
    col->addWidget(panelLabel(QStringLiteral("Add text to every name (press Enter to apply)"), 11));
    auto* append = new QLineEdit;
    append->setObjectName(QStringLiteral("appendText"));
    append->setPlaceholderText(QStringLiteral("Nothing added"));
    append->setText(prefs ? NamingKeys::appendText.read(*prefs) : QString());
    // Only Enter saves. A rebuild fills a new box from the preferences, so text not yet entered
    // does not carry over.
    connect(append, &QLineEdit::returnPressed, this, [this, append] { saveAppendText(append->text()); });
    col->addWidget(append);

    col->addWidget(panelLabel(QStringLiteral("Rules from pipelines"), 11, TextTone::Primary, QFont::DemiBold));
    if (m_rulesState == Rules::loading) {
        col->addWidget(panelLabel(QStringLiteral("Loading rules…"), 11, TextTone::Muted));
    } else if (m_rulesState == Rules::failed) {
        col->addWidget(panelLabel(QStringLiteral("Rules could not be loaded."), 11, TextTone::Error));
    } else if (m_rules.isEmpty()) {
        col->addWidget(panelLabel(QStringLiteral("No rules yet. Create one in Settings → Rules & profiles."), 11,
                                  TextTone::Muted));
    } else {
        const QList<qint64> ticked = tickedRuleIds();
        for (const RenameProfile& rule : m_rules) {
            auto* tick = new QCheckBox(rule.name + (rule.isBuiltIn ? QStringLiteral(" (built in)") : QString()));
            tick->setObjectName(QStringLiteral("rule-%1").arg(rule.id));
            tick->setChecked(ticked.contains(rule.id));
            tick->setToolTip(tick->text());
            // Ignored keeps a long rule name from widening the panel; the tooltip carries the full
            // text.
            tick->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            const qint64 id = rule.id;
            connect(tick, &QCheckBox::toggled, this, [this, id](bool on) { setRuleTicked(id, on); });
            col->addWidget(tick);
        }
    }
    col->addWidget(settingsButton(QStringLiteral("Edit the rules in Settings → Rules && profiles"),
                                  SettingsCategory::rulesProfiles));
}

// The rebuild is queued before the re-proposal is awaited, so the panel redraws without waiting
// for the new names.
QCoro::Task<> NamingRulesPanel::afterChange()
{
    QPointer<NamingRulesPanel> self(this);
    // The checkbox or box that started the change is replaced after its signal.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->rebuild();
        },
        Qt::QueuedConnection);
    // A copy in the coroutine's frame, so the function and what it captured outlive the panel if
    // that goes during the wait.
    const std::function<QCoro::Task<>()> repropose = m_links.repropose;
    if (repropose)
        co_await repropose();
}

// The list keeps its order and a new tick goes last: ticking 5 with 3 and 8 stored saves 3, 8, 5,
// and a tick already there is not added twice.
QCoro::Task<> NamingRulesPanel::setRuleTicked(qint64 id, bool ticked)
{
    PreferencesAccess* prefs = m_links.preferences;
    if (!prefs || !m_kind)
        co_return;
    QPointer<NamingRulesPanel> self(this);
    QList<qint64> ids = tickedRuleIds();
    if (ticked && !ids.contains(id))
        ids.append(id);
    if (!ticked)
        ids.removeAll(id);
    QStringList saved;
    for (qint64 n : ids)
        saved.append(QString::number(n));
    const PreferenceKeyAt<QStringList> key = rulesKey();
    co_await key.store(*prefs, saved);
    if (self)
        co_await afterChange();
}

// The ends are trimmed: " trip " is stored as "trip". This and the two settings below are not kept
// per kind, so no m_kind test is needed.
QCoro::Task<> NamingRulesPanel::saveAppendText(QString text)
{
    PreferencesAccess* prefs = m_links.preferences;
    if (!prefs)
        co_return;
    QPointer<NamingRulesPanel> self(this);
    co_await NamingKeys::appendText.store(*prefs, text.trimmed());
    if (self)
        co_await afterChange();
}

// form is the stored value from kDateForms, such as "compact", not the caption. Pictures and music
// share this one setting.
QCoro::Task<> NamingRulesPanel::saveDateFormat(QString form)
{
    PreferencesAccess* prefs = m_links.preferences;
    if (!prefs)
        co_return;
    QPointer<NamingRulesPanel> self(this);
    co_await NamingKeys::captureDateFormat.store(*prefs, form);
    if (self)
        co_await afterChange();
}

// With no preferences it returns before afterChange, so neither a rebuild nor a re-proposal
// follows.
QCoro::Task<> NamingRulesPanel::saveAppendDimensions(bool on)
{
    PreferencesAccess* prefs = m_links.preferences;
    if (!prefs)
        co_return;
    QPointer<NamingRulesPanel> self(this);
    co_await NamingKeys::photoAppendDimensions.store(*prefs, on);
    if (self)
        co_await afterChange();
}

}  // namespace pel::sortbay
