// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/ui/PathMappingPanel.h"

#include "core/ui/KitControls.h"
#include "servers/matchcheck/PathMapping.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace pel::matchcheck {

namespace {

// Proposes, for each server connection with sampled paths, which path prefix on the server belongs
// to which local folder, and passes an accepted prefix to a callback. New samples or library roots
// are stored first, then the whole body widget is thrown away and built again from the stored
// state. What the user picks in the combo boxes is kept per connection id outside those widgets,
// so it outlives a rebuild. A pick therefore only needs to be stored and followed by a rebuild for
// the sentence, the pickers and the Apply button to agree.
QComboBox* prefixPicker(QWidget* parent, const QString& label, const QStringList& options, const QString& chosen,
                        QVBoxLayout* into)
{
    auto* title = new QLabel(QStringLiteral("<b><small>%1</small></b>").arg(label), parent);
    into->addWidget(title);
    auto* box = new QComboBox(parent);
    for (const QString& option : options)
        box->addItem(option.isEmpty() ? QStringLiteral("(no prefix)") : option, option);
    // indexOf gives -1 for a value that is not offered; the lower bound of 0 then selects the
    // first entry.
    box->setCurrentIndex(std::max<qsizetype>(0, options.indexOf(chosen)));
    into->addWidget(box);
    return box;
}

}  // namespace

PathMappingPanel::PathMappingPanel(std::function<void(qint64, QString)> apply, QWidget* parent)
    : QWidget(parent), m_apply(std::move(apply))
{
    setObjectName(QStringLiteral("match-path-mapping"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void PathMappingPanel::setInput(const QHash<qint64, QStringList>& samples, const QStringList& roots)
{
    // Repeating the same input keeps the widgets, so an open combo box is not destroyed under the
    // user. Without a body nothing was built yet, so the first call builds even when both lists
    // are empty.
    if (samples == m_samples && roots == m_roots && m_body)
        return;
    m_samples = samples;
    m_roots = roots;
    rebuild();
}

void PathMappingPanel::setOpenServerSettings(std::function<void()> open)
{
    m_openSettings = std::move(open);
    // The links are created only while a callback is set, so an existing body has to be built
    // again. Before the first input there is none, and that build will find the callback.
    if (m_body)
        rebuild();
}

void PathMappingPanel::rebuild()
{
    const auto settingsLink = [this](const QString& text, QWidget* parent) -> QWidget* {
        auto* link = new QLabel(QStringLiteral("<a href=\"settings\">%1</a>").arg(text.toHtmlEscaped()), parent);
        link->setObjectName(QStringLiteral("match-path-settings"));
        link->setTextFormat(Qt::RichText);
        connect(link, &QLabel::linkActivated, this, [this] {
            if (m_openSettings)
                m_openSettings();
        });
        return link;
    };
    // Deleting the body deletes its cards, combo boxes and buttons and ends their connections. For
    // that reason a signal handler of one of these widgets must not call rebuild directly.
    delete m_body;
    m_body = new QWidget(this);
    m_layout->addWidget(m_body);
    auto* layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without samples the new body stays empty: neither a card nor the box about a failed guess
    // appears.
    if (m_samples.isEmpty())
        return;
    // QHash has no fixed order; sorting by id keeps the cards in place from one rebuild to the
    // next.
    QList<qint64> ids = m_samples.keys();
    std::sort(ids.begin(), ids.end());
    int cards = 0;
    for (const qint64 id : ids) {
        const std::optional<PathMappingSuggestion> suggestion = inferServerPathMapping(m_roots, m_samples.value(id));
        if (!suggestion)
            continue;
        // The heading comes once, above the first card. Connections without a suggestion are not
        // counted, and a count of 0 leads to the box below.
        if (cards++ == 0)
            layout->addWidget(
                new KitLabel(QStringLiteral("Map the server to your library"), KitLabel::Role::Primary, 11, m_body));
        // A choice no longer offered falls back to the suggestion.
        QString prefix = m_chosenPrefix.value(id, suggestion->serverPrefix);
        if (!suggestion->serverPrefixOptions.contains(prefix))
            prefix = suggestion->serverPrefix;
        // The folder shapes the sentence and the picker only; Apply hands over just the prefix.
        QString folder = m_chosenFolder.value(id, suggestion->localFolder);
        if (!suggestion->localFolderOptions.contains(folder))
            folder = suggestion->localFolder;
        auto* card = new QWidget(m_body);
        card->setObjectName(QStringLiteral("match-path-card-%1").arg(id));
        auto* c = new QVBoxLayout(card);
        auto* sentence = new QLabel(card);
        sentence->setObjectName(QStringLiteral("match-path-sentence"));
        sentence->setTextFormat(Qt::RichText);
        sentence->setWordWrap(true);
        sentence->setText(QStringLiteral("Your server sees files under <b>%1</b>. The matching local folder is "
                                         "<b>%2</b>. Map them?")
                              .arg((prefix.isEmpty() ? QStringLiteral("(no prefix)") : prefix).toHtmlEscaped(),
                                   folder.toHtmlEscaped()));
        c->addWidget(sentence);
        auto* pickers = new QHBoxLayout;
        auto* left = new QVBoxLayout;
        auto* right = new QVBoxLayout;
        QComboBox* server =
            prefixPicker(card, QStringLiteral("Server path"), suggestion->serverPrefixOptions, prefix, left);
        QComboBox* local =
            prefixPicker(card, QStringLiteral("Local folder"), suggestion->localFolderOptions, folder, right);
        pickers->addLayout(left, 1);
        pickers->addWidget(new QLabel(QStringLiteral("→"), card));
        pickers->addLayout(right, 1);
        c->addLayout(pickers);
        const QString example = suggestion->matchedSegments > 0
                                    ? QStringLiteral("Example: ") + suggestion->exampleServerPath
                                    : QStringLiteral(
                                          "We couldn't match a sample path automatically — double-check the "
                                          "pair above before applying. Example: ") +
                                          suggestion->exampleServerPath;
        c->addWidget(new KitLabel(example, KitLabel::Role::Muted, 9, card));
        auto* applyRow = new QHBoxLayout;
        auto* apply = new KitButton(QStringLiteral("Apply mapping"), KitButton::Kind::Accent, card);
        apply->setObjectName(QStringLiteral("match-path-apply"));
        applyRow->addWidget(apply);
        applyRow->addWidget(
            new KitLabel(QStringLiteral("Re-scans automatically after applying."), KitLabel::Role::Muted, 9, card));
        applyRow->addStretch(1);
        c->addLayout(applyRow);
        layout->addWidget(card);
        // activated fires for the user's picks, not for setCurrentIndex. The rebuild is queued
        // because it deletes the combo box that is still emitting this signal.
        connect(server, &QComboBox::activated, this, [this, id, server] {
            m_chosenPrefix[id] = server->currentData().toString();
            QMetaObject::invokeMethod(
                this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
        connect(local, &QComboBox::activated, this, [this, id, local] {
            m_chosenFolder[id] = local->currentData().toString();
            QMetaObject::invokeMethod(
                this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
        // The prefix is captured as it was when the card was built, which works because each pick
        // builds a new card with a new capture.
        connect(apply, &QPushButton::clicked, this, [this, id, prefix] {
            if (m_apply)
                m_apply(id, prefix);
        });
    }
    // No connection gave a suggestion. Without roots there is nothing to match against, so the
    // text asks for one; otherwise it points to the manual setting.
    if (cards == 0) {
        auto* box = new QLabel(
            m_roots.isEmpty() ? QStringLiteral("Add a library root first, then re-scan — we'll suggest the mapping "
                                               "automatically once there are local folders to match against.")
                              : QStringLiteral("We couldn't infer a path mapping from the server's paths and your "
                                               "library roots. Open Server Integrations and set the media path "
                                               "prefix manually."),
            m_body);
        box->setObjectName(QStringLiteral("match-path-none"));
        box->setWordWrap(true);
        box->setFrameShape(QFrame::StyledPanel);
        layout->addWidget(box);
        if (m_openSettings)
            layout->addWidget(settingsLink(QStringLiteral("Open Server Integrations settings"), m_body));
    } else if (m_openSettings) {
        layout->addWidget(settingsLink(QStringLiteral("Or edit it manually in Server Integrations"), m_body));
    }
}

}  // namespace pel::matchcheck
