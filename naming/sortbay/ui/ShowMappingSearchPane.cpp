// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ui/ShowMappingSearchPane.h"

#include "core/ui/KitControls.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "library/identify/ManualSearch.h"
#include "library/metadata/MetadataRecords.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace pel::sortbay {

ShowMappingSearchPane::ShowMappingSearchPane(ShowMappingPanel::Search search, std::function<void(const Json&)> choose,
                                             const ManualSearchMessage* notice, QWidget* parent)
    : QWidget(parent),
      m_state(new ShowMappingPanel(std::move(search), this)),
      m_choose(std::move(choose)),
      m_message(notice)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);

    auto* intro = new QLabel(
        QStringLiteral("No automated matches. Search for a show to map, then use Find episode below."), this);
    intro->setObjectName(QStringLiteral("showMappingIntro"));
    intro->setWordWrap(true);
    QFont italic = intro->font();
    italic.setItalic(true);
    intro->setFont(italic);
    styleLabel(intro, 12, TextTone::Warning);
    col->addWidget(intro);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_box = new TextBox(QStringLiteral("e.g. Example Show, or a TheTVDB id or link"), this);
    m_box->setObjectName(QStringLiteral("showMappingSearchBox"));
    m_button = new KitButton(QStringLiteral("Search"), KitButton::Kind::Standard, this);
    m_button->setObjectName(QStringLiteral("showMappingSearch"));
    // While a search runs, the ring stands in the button for its label.
    m_ring = new ProgressRing(15, 2.0, m_button);
    m_ring->hide();
    row->addWidget(m_box, 1);
    row->addWidget(m_button);
    col->addLayout(row);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("showMappingNotice"));
    m_notice->setWordWrap(true);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    styleLabel(m_notice, 11, TextTone::Secondary);
    col->addWidget(m_notice);

    m_heading = new QLabel(QStringLiteral("Select a show:"), this);
    m_heading->setObjectName(QStringLiteral("showMappingHeading"));
    styleLabel(m_heading, 11, TextTone::Muted, QFont::DemiBold);
    col->addWidget(m_heading);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("showMappingResults"));
    m_list->setMaximumHeight(160);
    m_list->setWordWrap(false);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setUniformItemSizes(true);
    col->addWidget(m_list);

    connect(m_box, &QLineEdit::textChanged, m_state, &ShowMappingPanel::setSearchText);
    connect(m_box, &QLineEdit::returnPressed, this, &ShowMappingSearchPane::search);
    connect(m_button, &QPushButton::clicked, this, &ShowMappingSearchPane::search);
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { chooseRow(m_list->row(item)); });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { chooseRow(m_list->row(item)); });
    connect(m_state, &ShowMappingPanel::changed, this, &ShowMappingSearchPane::refresh);
    if (m_message)
        connect(m_message, &ManualSearchMessage::changed, this, &ShowMappingSearchPane::refresh);
    refresh();
}

QString ShowMappingSearchPane::rowText(const Json& record)
{
    QString text = jsonNameOrTitle(record);
    const QString year = releaseYearFromDate(jsonReleaseDate(record));
    if (!year.isEmpty())
        text += QStringLiteral(" (") + year + u')';
    return text;
}

void ShowMappingSearchPane::search()
{
    m_state->setSearchText(m_box->text());
    // Runs on by itself; an answer for a pane that is gone is dropped there.
    m_state->searchShows();
}

void ShowMappingSearchPane::chooseRow(int row)
{
    const JsonList& results = m_state->results();
    if (row < 0 || row >= results.size())
        return;
    const Json record = results[row];
    // The list empties before the choice is handed on, as the Find episode section redraws at once.
    m_state->clearResults();
    if (m_choose)
        m_choose(record);
}

void ShowMappingSearchPane::refresh()
{
    const bool searching = m_state->searching();
    m_button->setEnabled(!searching);
    m_button->setText(searching ? QString() : QStringLiteral("Search"));
    m_ring->setVisible(searching);
    if (searching)
        m_ring->move((m_button->width() - m_ring->width()) / 2, (m_button->height() - m_ring->height()) / 2);
    const JsonList& results = m_state->results();
    if (results != m_shown) {
        m_shown = results;
        m_list->clear();
        for (const Json& r : results) {
            auto* item = new QListWidgetItem(rowText(r), m_list);
            item->setToolTip(item->text());
        }
    }
    const std::optional<QString> notice = m_message ? m_message->text() : std::nullopt;
    const bool noticeShown = results.isEmpty() && !searching && notice && !notice->isEmpty();
    m_notice->setText(noticeShown ? *notice : QString());
    m_notice->setVisible(noticeShown);
    m_heading->setVisible(!results.isEmpty());
    m_list->setVisible(!results.isEmpty());
}

}  // namespace pel::sortbay
