// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The card of a queued file whose other version already sits at its
// destination: an offer to compare quality, the comparison while it runs,
// then the side-by-side result until the user dismisses it.

#include "naming/sortbay/VersionQuality.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace pel {
class KitButton;
}

namespace pel::sortbay {

// This file's and the existing file's facts, with a verdict and "Dismiss".
class QualityCompareCard : public QFrame {
    Q_OBJECT
public:
    QualityCompareCard(const QualityAnalysisResult& mine, const QualityAnalysisResult& existing,
                       std::function<void()> dismiss, QWidget* parent = nullptr);
    QualityLead lead() const { return m_lead; }
    QLabel* verdictLabel() const { return m_verdict; }
    // The value cell of a row ("Resolution", "Codec", …); column 0 is this file.
    QString value(const QString& row, int column) const;

private:
    QualityLead m_lead;
    QLabel* m_verdict = nullptr;
    QHash<QString, std::array<QLabel*, 2>> m_cells;
};

struct VersionConflictLinks {
    QualityMeasure measure;
    StoredQuality stored;  // none: a destination that cannot be read shows as "?"
};

class VersionConflictCard : public QWidget {
    Q_OBJECT
public:
    enum class Face { offer, analysing, result };

    VersionConflictCard(QString itemPath, std::optional<QString> target, VersionConflictLinks links,
                        QWidget* parent = nullptr);

    Face face() const { return m_face; }
    KitButton* compareButton() const { return m_compare; }
    QString errorText() const { return m_error; }
    QualityCompareCard* result() const { return m_result; }

    // Measures both files anew; ends quietly when the card goes.
    QCoro::Task<> compareVersionQuality();
    void dismissQualityComparison();

private:
    void rebuild();

    QString m_itemPath;
    std::optional<QString> m_target;
    VersionConflictLinks m_links;
    Face m_face = Face::offer;
    QString m_error;
    std::optional<VersionQualityPair> m_results;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_shown = nullptr;
    KitButton* m_compare = nullptr;
    QualityCompareCard* m_result = nullptr;
};

}  // namespace pel::sortbay
