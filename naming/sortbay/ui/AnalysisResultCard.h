// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The answer of a content analysis on the inspector's Match tab: the episode
// it found and how sure it is, with accept and reject, or only dismiss when
// it found nothing to believe.

#include "core/types/ValueTypes.h"

#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;

namespace pel::sortbay {

// An episode and a confidence above 0.
bool analysisNamesEpisode(const ContentAnalysisResult& result);
// "S1E4 — Confidence: 85%", a missing season as a question mark.
QString analysisMatchLine(const ContentAnalysisResult& result);

class AnalysisResultCard : public QFrame {
    Q_OBJECT
public:
    // `accept` runs for "Accept match"; `drop` for "Reject" and "Dismiss".
    AnalysisResultCard(const ContentAnalysisResult& result, std::function<void()> accept, std::function<void()> drop,
                       QWidget* parent = nullptr);
    QLabel* heading() const { return m_heading; }
    QPushButton* acceptButton() const { return m_accept; }
    QPushButton* dropButton() const { return m_drop; }

private:
    QLabel* m_heading = nullptr;
    QPushButton* m_accept = nullptr;
    QPushButton* m_drop = nullptr;
};

}  // namespace pel::sortbay
