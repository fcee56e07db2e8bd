// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ui/DropCharactersPanel.h"

#include "app/settings/AppSettings.h"
#include "app/settings/ui/SettingsBlocks.h"
#include "core/text/TitleText.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/SettingsPieces.h"

#include <QCheckBox>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

namespace pel {

namespace {

// Edits the list of characters that are dropped from generated names, through one check box per
// ready group and a text box for the rest. The free functions work on plain lists and leave the
// settings alone. An edit in the panel reads the stored list, runs it through one of them and
// hands the result to save; the settings' change signal then runs sync, which refreshes the check
// boxes and the example line. Text is split by code point with repeats left out, so one entry can
// be two QChars long.
QStringList codePoints(const QString& text)
{
    QStringList out;
    for (const uint u : text.toUcs4()) {
        const char32_t one[] = {char32_t(u)};
        const QString c = QString::fromUcs4(one, 1);
        if (!out.contains(c))
            out.append(c);
    }
    return out;
}

}  // namespace

const QList<DropCharacterGroup>& dropCharacterGroups()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. The panel makes its boxes in this order and sync pairs them by index.
    static const QList<DropCharacterGroup> groups = {
        {QStringLiteral("Apostrophes"), {QStringLiteral("'"), QStringLiteral("\u2019"), QStringLiteral("\u2018")}},
        {QStringLiteral("Commas"), {QStringLiteral(",")}},
        {QStringLiteral("Ampersands"), {QStringLiteral("&")}},
        {QStringLiteral("Exclamation marks"), {QStringLiteral("!")}},
        {QStringLiteral("Periods"), {QStringLiteral(".")}},
        {QStringLiteral("Hyphens"), {QStringLiteral("-")}},
    };
    return groups;
}

QStringList allGroupDropCharacters()
{
    QStringList out;
    for (const DropCharacterGroup& g : dropCharacterGroups())
        out += g.characters;
    return out;
}

bool dropGroupChecked(const QStringList& current, const DropCharacterGroup& group)
{
    // One missing character is enough for false: a set holding ' but neither curly apostrophe
    // leaves the Apostrophes box clear.
    for (const QString& c : group.characters)
        if (!current.contains(c))
            return false;
    return true;
}

QStringList dropSetWithGroup(const QStringList& current, const DropCharacterGroup& group, bool checked)
{
    // Characters outside the group keep their order. Ticking Apostrophes on [",", "'"] gives [",",
    // "'", "’", "‘"]; clearing it again gives [","].
    QStringList out;
    for (const QString& c : current)
        if (checked || !group.characters.contains(c))
            out.append(c);
    if (checked)
        for (const QString& c : group.characters)
            if (!out.contains(c))
                out.append(c);
    return out;
}

QStringList dropSetWithOtherText(const QStringList& current, const QString& typed)
{
    // With [",", "x"] stored and "y, y" typed, the comma stays as a group character, x goes
    // because it is no longer in the text, y is added once and the space is skipped: [",", "y"].
    const QStringList groups = allGroupDropCharacters();
    QStringList out;
    for (const QString& c : current)
        if (groups.contains(c))
            out.append(c);
    for (const QString& c : codePoints(typed))
        if (!c.trimmed().isEmpty() && !out.contains(c))
            out.append(c);
    return out;
}

QString otherDropCharactersText(const QStringList& current)
{
    const QStringList groups = allGroupDropCharacters();
    QString out;
    for (const QString& c : current)
        if (!groups.contains(c))
            out += c;
    return out;
}

DropCharactersPanel::DropCharactersPanel(AppSettings* settings, QWidget* parent) : QWidget(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("dropCharactersPanel"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(settingsNote(
        QStringLiteral("Removed from every name PEL generates, in the Sortbay and in Vestibra's compliance "
                       "suggestions alike. Characters Windows cannot use in a filename (: * ? \" < > | / \\) are "
                       "always removed."),
        TextTone::Secondary, this));

    const QStringList current = settings ? settings->namingDropCharacters() : QStringList();
    auto* boxes = new QWidget(this);
    auto* flow = new FlowLayout(boxes, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const DropCharacterGroup& group : dropCharacterGroups()) {
        // "&" marks a shortcut letter in a check box's text; doubled it shows itself.
        QString shown = group.characters.first();
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto* box = new QCheckBox(group.label + QStringLiteral(" (") + shown + QLatin1Char(')'), boxes);
        // clicked is sent for a user's click but not for setChecked, so sync can tick boxes
        // without starting another save.
        connect(box, &QCheckBox::clicked, this, [this, group](bool on) {
            if (m_settings)
                save(dropSetWithGroup(m_settings->namingDropCharacters(), group, on));
        });
        flow->addWidget(box);
        m_boxes.append(box);
    }
    col->addWidget(boxes);

    m_other = new TextBox(QStringLiteral("Type each character to drop, no separators"), this);
    m_other->setObjectName(QStringLiteral("otherDropCharacters"));
    m_other->setText(otherDropCharactersText(current));
    // textEdited skips text set by code. sync leaves this box alone: rewriting it from the stored
    // set would take away a space while the user is still typing.
    connect(m_other, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_settings)
            save(dropSetWithOtherText(m_settings->namingDropCharacters(), text));
    });
    col->addWidget(new ResponsiveLabeledRow(QStringLiteral("Other characters"), m_other, this));

    auto* before = new QLabel(QStringLiteral("Before:  ") + exampleName(), this);
    before->setTextFormat(Qt::PlainText);
    before->setWordWrap(true);
    styleLabel(before, 10.5, TextTone::Muted);
    col->addWidget(before);
    m_after = new QLabel(this);
    m_after->setObjectName(QStringLiteral("dropCharactersAfter"));
    m_after->setTextFormat(Qt::PlainText);
    m_after->setWordWrap(true);
    styleLabel(m_after, 10.5, TextTone::Primary);
    col->addWidget(m_after);

    if (settings)
        connect(settings, &AppSettings::changeTickChanged, this, &DropCharactersPanel::sync);
    // Has to come last, since it fills m_after and goes through m_boxes.
    sync();
}

// Needs m_settings to be set; both callers test it first.
void DropCharactersPanel::save(QStringList characters)
{
    runSettingWrite(this, m_settings->saveDropCharacters(std::move(characters)));
}

void DropCharactersPanel::sync()
{
    const QStringList current = m_settings ? m_settings->namingDropCharacters() : QStringList();
    const QList<DropCharacterGroup>& groups = dropCharacterGroups();
    for (int i = 0; i < m_boxes.size(); ++i)
        m_boxes[i]->setChecked(dropGroupChecked(current, groups[i]));
    m_after->setText(QStringLiteral("After:   ") +
                     dropCharacters(exampleName(), QSet<QString>(current.begin(), current.end())));
}

}  // namespace pel
