// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Episode numbering in Plex": starts the episode-order check and shows its
// last result per Plex server, with examples and what to set in Plex.

#include "servers/matchcheck/PlexOrderCheck.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QToolButton;

namespace pel {
class KitButton;
}

namespace pel::matchcheck {

// "The Movie Database", "TheTVDB (Aired)", ...; others unchanged.
QString orderingLabel(const QString& ordering);
// "2 shows need a look · checked <time>", "Nothing to change · ...", "Not checked yet".
QString orderCardStatus(const PlexOrderCheckState& state, const QLocale& locale);
// The rich text of one server's block.
QString orderServerBlock(const PlexOrderServerResult& server, bool showAll);

class PlexOrderCard : public QWidget {
    Q_OBJECT
public:
    PlexOrderCard(PlexOrderCheck& check, std::function<bool()> onlineMode, QWidget* parent = nullptr);
    QString headerText() const;
    KitButton* button() const { return m_button; }
    // Whether the screen shows the card's place (its audit view). The card
    // shows there only while a saved Plex server is there to check; the saved
    // servers are read again each time the place is shown.
    void setPlaceShown(bool shown);
    // Settled once the saved servers were read.
    bool plexServerKnown() const { return m_hasPlex; }

private:
    void refresh();
    QCoro::Task<> start();
    QCoro::Task<> followServers();

    PlexOrderCheck& m_check;
    std::function<bool()> m_online;
    QToolButton* m_header = nullptr;
    KitButton* m_button = nullptr;
    QWidget* m_body = nullptr;
    QCheckBox* m_showAll = nullptr;
    QLabel* m_content = nullptr;
    bool m_placeShown = true;
    bool m_hasPlex = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~PlexOrderCard() override { *m_alive = false; }
};

}  // namespace pel::matchcheck
