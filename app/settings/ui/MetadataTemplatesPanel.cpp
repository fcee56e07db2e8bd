// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ui/MetadataTemplatesPanel.h"

#include "app/settings/ui/SettingsBlocks.h"
#include "core/text/TextSanitizer.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTransform>
#include <QVBoxLayout>

namespace pel {

namespace {

// setFamilies() replaces the family given to the constructor: Consolas is tried first, then the
// system's fixed-width font. The style hint steers the choice towards a monospaced face when
// neither is found.
QFont templateFont()
{
    QFont mono(QStringLiteral("Consolas"));
    mono.setStyleHint(QFont::Monospace);
    mono.setFamilies({QStringLiteral("Consolas"), QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    mono.setPointSizeF(12);
    return mono;
}

// The box may already have a parent; it is moved under the new wrapper, which then owns both
// caption and box. The wrapper is what goes into the page's column.
QWidget* labelled(const QString& label, QWidget* box, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 6);
    col->setSpacing(4);
    auto* l = new QLabel(label, w);
    styleLabel(l, 11, TextTone::Secondary);
    col->addWidget(l);
    box->setParent(w);
    col->addWidget(box);
    return w;
}

QPlainTextEdit* twoLineBox(QWidget* parent)
{
    auto* box = new QPlainTextEdit(parent);
    box->setFont(templateFont());
    // Tab moves on to the next field instead of typing a tab character into the template.
    box->setTabChangesFocus(true);
    // The font must be set before this line, as the height is measured from it. With a line
    // spacing of 19 the box is 19 * 2 + 16 = 54 high; longer text scrolls.
    box->setFixedHeight(QFontMetrics(box->font()).lineSpacing() * 2 + 16);
    return box;
}

QLineEdit* oneLineBox(QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setFont(templateFont());
    return box;
}

// Sets the five cleaned values in key order before the first wait, so they
// change together and reach the file in one write, whose end is then awaited.
// A failed write is not reported: the boxes keep what was typed.
QCoro::Task<> storeTemplates(PreferencesAccess* prefs, MetadataTemplates templates)
{
    // Every value passes through this before it is stored, with the length capped at
    // kMaxCodePoints. The boxes are not touched, so the shown text can differ from the stored one
    // until the next load.
    const auto clean = [](const QString& text) {
        return sanitizeDisplayText(text, MetadataTemplates::kMaxCodePoints, false);
    };
    MetadataTemplates::kEpisodeTitleKey.store(*prefs, clean(templates.episodeTitle));
    MetadataTemplates::kEpisodeDescriptionKey.store(*prefs, clean(templates.episodeDescription));
    MetadataTemplates::kMovieTitleKey.store(*prefs, clean(templates.movieTitle));
    MetadataTemplates::kMovieDescriptionKey.store(*prefs, clean(templates.movieDescription));
    // Cleaned outside the try, so the catch below covers the store and its wait alone.
    const QString last = clean(templates.showDescription);
    try {
        co_await MetadataTemplates::kShowDescriptionKey.store(*prefs, last);
    } catch (const std::exception&) {
    }
}

// One drawing serves both directions: the down arrow turned by 180 degrees points up.
QIcon chevron(bool up)
{
    QPixmap p = kitIconPixmap(QStringLiteral("chevron-down"), toneColor(TextTone::Primary), 16);
    if (up)
        p = p.transformed(QTransform().rotate(180));
    return QIcon(p);
}

}  // namespace

QString metadataVariablesHelpText()
{
    static const QList<std::pair<QString, QString>> rows = {
        {QStringLiteral("{show_name}"), QStringLiteral("series name")},
        {QStringLiteral("{season:02d}"), QStringLiteral("season number, zero-padded to 2 digits")},
        {QStringLiteral("{episode:02d}"), QStringLiteral("episode number, zero-padded to 2 digits")},
        {QStringLiteral("{episode_title}"), QStringLiteral("episode title")},
        {QStringLiteral("{year}"), QStringLiteral("release year (movies) / first-aired year (shows)")},
        {QStringLiteral("{air_date}"), QStringLiteral("episode air date (YYYY-MM-DD)")},
        {QStringLiteral("{runtime}"), QStringLiteral("episode runtime in minutes")},
        {QStringLiteral("{description}"), QStringLiteral("long synopsis / plot")},
        {QStringLiteral("{tvdb_id}, {tmdb_id}"), QStringLiteral("external IDs")},
        {QStringLiteral("{rating}"), QStringLiteral("content rating (TV-14, PG-13, etc.)")},
        {QStringLiteral("{network}"), QStringLiteral("broadcasting network")},
        {QStringLiteral("{resolution}"), QStringLiteral("detected video resolution (1080p, 4K, \u2026)")},
    };
    QStringList lines = {QStringLiteral("Variables you can use in any template:"), QString()};
    for (const auto& [placeholder, explanation] : rows) {
        // Pads the placeholder to a column of 20 so the dashes line up in the fixed-width font:
        // "{year}" has 6 characters and gets 14 spaces.
        QString padded = placeholder.leftJustified(20, QLatin1Char(' '));
        // Text that fills the column gets no padding, so one space is added to keep it off the
        // dash. "{tvdb_id}, {tmdb_id}" is exactly 20 long and ends up 21 wide.
        if (placeholder.size() >= 20)
            padded += QLatin1Char(' ');
        lines.append(QStringLiteral("  ") + padded + QStringLiteral("\u2014 ") + explanation);
    }
    lines += {QString(),
              QStringLiteral("Fallback syntax: {description|\"No description available.\"} \u2014 use the literal in "
                             "quotes when the value is empty."),
              QString(),
              QStringLiteral("Padding syntax: {season:02d} \u2192 zero-pad to 2 digits."),
              QString(),
              QStringLiteral("Variables that aren't present in the matched data render as empty unless you provide "
                             "a |\"fallback\" literal.")};
    return lines.join(QLatin1Char('\n'));
}

// Builds all the boxes first and starts load() last, because fill() writes to them and may run
// before this constructor returns. Until then the ring shows in place of the hidden body. Without
// preferences that always happens, so loaded() is emitted before a caller can connect; isLoading()
// tells whether it is still to come.
MetadataTemplatesPanel::MetadataTemplatesPanel(PreferencesAccess* preferences, QWidget* parent)
    : QWidget(parent), m_preferences(preferences)
{
    setObjectName(QStringLiteral("metadataTemplatesPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_ring = new ProgressRing(this);
    outer->addWidget(m_ring, 0, Qt::AlignLeft);

    m_body = new QWidget(this);
    auto* col = new QVBoxLayout(m_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addWidget(settingsNote(
        QStringLiteral("Templates control what gets written into the file when you embed metadata or generate an "
                       "NFO sidecar. Use `{variable}` placeholders to compose the field from the matched data. "
                       "Click \"Show available variables\" below for the full list."),
        TextTone::Muted, m_body));
    m_episodeTitle = oneLineBox(m_body);
    m_episodeDescription = twoLineBox(m_body);
    m_showDescription = twoLineBox(m_body);
    m_movieTitle = oneLineBox(m_body);
    m_movieDescription = twoLineBox(m_body);
    col->addWidget(labelled(QStringLiteral("Episode title"), m_episodeTitle, m_body));
    col->addWidget(labelled(QStringLiteral("Episode description"), m_episodeDescription, m_body));
    col->addWidget(labelled(QStringLiteral("Show description"), m_showDescription, m_body));
    col->addWidget(labelled(QStringLiteral("Movie title"), m_movieTitle, m_body));
    col->addWidget(labelled(QStringLiteral("Movie description"), m_movieDescription, m_body));
    // textChanged also fires when the program sets a text, so saveShown() relies on m_filling to
    // tell typing from filling.
    for (QLineEdit* box : {m_episodeTitle, m_movieTitle})
        connect(box, &QLineEdit::textChanged, this, [this] { saveShown(); });
    for (QPlainTextEdit* box : {m_episodeDescription, m_showDescription, m_movieDescription})
        connect(box, &QPlainTextEdit::textChanged, this, [this] { saveShown(); });

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_restore = new KitButton(QStringLiteral("Restore defaults"), KitButton::Kind::Standard, m_body);
    m_restore->setIcon(kitIcon(QStringLiteral("refresh"), toneColor(TextTone::Primary)));
    // The returned task is dropped; the coroutine runs on by itself and checks after its waits
    // that the panel still exists.
    connect(m_restore, &QPushButton::clicked, this, [this] { restoreDefaultMetadataTemplates(); });
    m_toggle = new KitButton(QString(), KitButton::Kind::Standard, m_body);
    m_toggle->setObjectName(QStringLiteral("metadataVariablesToggle"));
    connect(m_toggle, &QPushButton::clicked, this, [this] { showVariables(!m_variablesShown); });
    row->addWidget(m_restore);
    row->addWidget(m_toggle);
    row->addStretch(1);
    col->addLayout(row);

    m_help = new QLabel(metadataVariablesHelpText(), m_body);
    m_help->setObjectName(QStringLiteral("metadataVariablesHelp"));
    // Keeps the label from reading the help as rich text, so placeholders and quotes appear as
    // written.
    m_help->setTextFormat(Qt::PlainText);
    m_help->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_help->setFont(templateFont());
    m_help->setWordWrap(true);
    m_help->setFrameShape(QFrame::StyledPanel);
    m_help->setContentsMargins(10, 8, 10, 8);
    col->addWidget(m_help);
    // Sets the button's caption and icon and hides the help in one go. It needs m_toggle and
    // m_help, so it comes after both.
    showVariables(false);

    m_body->hide();
    outer->addWidget(m_body);
    load();
}

// Gives the raw text as typed; cleaning and capping happen in storeTemplates().
MetadataTemplates MetadataTemplatesPanel::shownTemplates() const
{
    MetadataTemplates t;
    t.episodeTitle = m_episodeTitle->text();
    t.episodeDescription = m_episodeDescription->toPlainText();
    t.movieTitle = m_movieTitle->text();
    t.movieDescription = m_movieDescription->toPlainText();
    t.showDescription = m_showDescription->toPlainText();
    return t;
}

QCoro::Task<> MetadataTemplatesPanel::load()
{
    // The panel can be destroyed while the read is pending. The guarded pointer turns null then,
    // and no member may be touched after the wait before it is tested.
    QPointer<MetadataTemplatesPanel> self(this);
    // A default-built value holds the built-in templates, which is what the boxes show when there
    // are no preferences.
    MetadataTemplates templates;
    if (m_preferences)
        templates = co_await MetadataTemplates::load(*m_preferences);
    if (!self)
        co_return;
    fill(templates);
}

void MetadataTemplatesPanel::fill(const MetadataTemplates& templates)
{
    // Each setter below emits textChanged. Without this flag the first one would store the new
    // episode title together with the old texts of the other boxes.
    m_filling = true;
    m_episodeTitle->setText(templates.episodeTitle);
    m_episodeDescription->setPlainText(templates.episodeDescription);
    m_showDescription->setPlainText(templates.showDescription);
    m_movieTitle->setText(templates.movieTitle);
    m_movieDescription->setPlainText(templates.movieDescription);
    m_filling = false;
    // Remembers whether this is the first fill, so loaded() is emitted once and not again after a
    // restore.
    const bool first = m_loading;
    m_loading = false;
    m_ring->hide();
    m_body->show();
    // Emitted last, when the boxes are filled, the ring is gone and isLoading() is already false.
    if (first)
        emit loaded();
}

// Runs on every edit, so each keystroke stores all five texts. It does nothing while the boxes are
// being filled, before the first load is done, or without preferences.
void MetadataTemplatesPanel::saveShown()
{
    if (m_filling || m_loading || !m_preferences)
        return;
    const MetadataTemplates shown = shownTemplates();
    // The templates are passed by value into the coroutine, so it keeps its own copy after this
    // function has returned.
    storeTemplates(m_preferences, shown);
}

// The one place that changes m_variablesShown, so the flag, caption, arrow and help text stay in
// step.
void MetadataTemplatesPanel::showVariables(bool shown)
{
    m_variablesShown = shown;
    m_toggle->setText(shown ? QStringLiteral("Hide available variables") : QStringLiteral("Show available variables"));
    m_toggle->setIcon(chevron(shown));
    m_help->setVisible(shown);
}

// Asks first, then stores the defaults and refills the boxes. Anything but the primary button
// leaves templates and boxes as they were.
QCoro::Task<> MetadataTemplatesPanel::restoreDefaultMetadataTemplates()
{
    QPointer<MetadataTemplatesPanel> self(this);
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Restore default templates?"), window()));
    dialog->setContentText(
        QStringLiteral("Every metadata template will be reset to its built-in default. Any "
                       "customisations you made are lost."));
    dialog->setPrimaryButtonText(QStringLiteral("Restore"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    dialog->setMinimumWidth(368);
    dialog->setMaximumWidth(756);
    const ContentDialog::Result r = co_await askAwaited(dialog.get());
    // The panel may have gone while the dialog was open. The test of self has to stand before
    // m_preferences, which is a member and must not be read from a destroyed panel.
    if (r != ContentDialog::Result::Primary || !self || !m_preferences)
        co_return;
    PreferencesAccess* prefs = m_preferences;
    const MetadataTemplates defaults;
    co_await storeTemplates(prefs, defaults);
    if (!self)
        co_return;
    // Reads the templates back instead of showing the defaults directly, so the boxes show what
    // the preferences now hold, cleaning included.
    const MetadataTemplates back = co_await MetadataTemplates::load(*prefs);
    if (self)
        fill(back);
}

}  // namespace pel
