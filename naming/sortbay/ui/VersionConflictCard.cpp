// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ui/VersionConflictCard.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/ui/AppNotice.h"
#include "core/theme/AppPalette.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace pel::sortbay {

namespace {

QLabel* conflictLabel(const QString& text, double points, TextTone tone = TextTone::Primary, int weight = QFont::Normal)
{
    auto* l = new QLabel(text);
    styleLabel(l, points, tone, weight);
    l->setWordWrap(true);
    return l;
}

QString rgba(const QColor& c, double alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(int(alpha * 255));
}

QColor leadColor(QualityLead lead)
{
    const AppPalette& pal = KitTheme::current().palette();
    switch (lead) {
        case QualityLead::thisFile: return toQColor(pal.successBackground());
        case QualityLead::existing: return warningTextColor(KitTheme::current().isDark());
        case QualityLead::similar: break;
    }
    return toQColor(pal.primaryTextColor());
}

}  // namespace

// --- result view ---------------------------------------------------------------------

QualityCompareCard::QualityCompareCard(const QualityAnalysisResult& mine, const QualityAnalysisResult& existing,
                                       std::function<void()> dismiss, QWidget* parent)
    : QFrame(parent), m_lead(compareQualityScores(mine, existing))
{
    setObjectName(QStringLiteral("qualityCompareCard"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(10, 10, 10, 10);
    col->setSpacing(8);

    auto* head = new QHBoxLayout;
    auto* arrow = conflictLabel(m_lead == QualityLead::thisFile   ? QStringLiteral("\u2191")
                                : m_lead == QualityLead::existing ? QStringLiteral("\u2193")
                                                                  : QStringLiteral("="),
                                16, TextTone::Primary, QFont::Bold);
    arrow->setWordWrap(false);
    arrow->setObjectName(QStringLiteral("qualityArrow"));
    m_verdict = conflictLabel(qualityLeadText(m_lead), 13, TextTone::Primary, QFont::DemiBold);
    m_verdict->setObjectName(QStringLiteral("qualityVerdict"));
    head->addWidget(arrow);
    head->addWidget(m_verdict, 1);
    col->addLayout(head);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(2, 3);
    grid->addWidget(conflictLabel(QStringLiteral("This file"), 11, TextTone::Secondary, QFont::DemiBold), 0, 1);
    grid->addWidget(conflictLabel(QStringLiteral("Existing"), 11, TextTone::Secondary, QFont::DemiBold), 0, 2);
    const QualityFactTexts a = qualityFactTexts(mine);
    const QualityFactTexts d = qualityFactTexts(existing);
    const std::array<std::tuple<QString, QString, QString>, 6> rows{{
        {QStringLiteral("Resolution"), a.resolution, d.resolution},
        {QStringLiteral("Codec"), a.codec, d.codec},
        {QStringLiteral("Bitrate"), a.bitrate, d.bitrate},
        {QStringLiteral("Audio"), a.audio, d.audio},
        {QStringLiteral("Size"), a.size, d.size},
        {QStringLiteral("Score"), a.score, d.score},
    }};
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    int r = 1;
    for (const auto& [label, left, right] : rows) {
        grid->addWidget(conflictLabel(label, 11, TextTone::Secondary), r, 0);
        std::array<QLabel*, 2> cells{conflictLabel(left, 11), conflictLabel(right, 11)};
        for (int c = 0; c < 2; ++c) {
            QFont f = mono;
            f.setPointSizeF(cells[size_t(c)]->font().pointSizeF());
            cells[size_t(c)]->setFont(f);
            grid->addWidget(cells[size_t(c)], r, c + 1);
        }
        m_cells.insert(label, cells);
        ++r;
    }
    col->addLayout(grid);

    auto* close = new KitButton(QStringLiteral("Dismiss"));
    connect(close, &QPushButton::clicked, this, [dismiss = std::move(dismiss)] {
        if (dismiss)
            dismiss();
    });
    col->addWidget(close, 0, Qt::AlignLeft);

    const auto paint = [this, arrow] {
        const AppPalette& pal = KitTheme::current().palette();
        const QColor ink = leadColor(m_lead);
        const bool similar = m_lead == QualityLead::similar;
        const QString fill = similar ? toQColor(pal.controlFillColor()).name() : rgba(ink, 0.08);
        const QString border = similar ? toQColor(pal.borderColor()).name() : rgba(ink, 0.30);
        setStyleSheet(
            QStringLiteral("#qualityCompareCard { background: %1; border: 1px solid %2; border-radius: 6px; }")
                .arg(fill, border));
        m_verdict->setStyleSheet(QStringLiteral("color: %1;").arg(ink.name()));
        const QColor mark = similar ? toQColor(pal.mutedTextColor()) : ink;
        arrow->setStyleSheet(QStringLiteral("color: %1;").arg(mark.name()));
    };
    paint();
    connect(&KitTheme::current(), &KitTheme::changed, this, paint);
}

QString QualityCompareCard::value(const QString& row, int column) const
{
    const auto it = m_cells.constFind(row);
    if (it == m_cells.constEnd() || column < 0 || column > 1)
        return {};
    return (*it)[size_t(column)]->text();
}

// --- the card -------------------------------------------------------------------------

VersionConflictCard::VersionConflictCard(QString itemPath, std::optional<QString> target, VersionConflictLinks links,
                                         QWidget* parent)
    : QWidget(parent), m_itemPath(std::move(itemPath)), m_target(std::move(target)), m_links(std::move(links))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void VersionConflictCard::rebuild()
{
    if (m_shown) {
        m_shown->hide();
        m_shown->deleteLater();
    }
    m_compare = nullptr;
    m_result = nullptr;
    auto* face = new QWidget;
    auto* col = new QVBoxLayout(face);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    if (m_face == Face::analysing) {
        auto* row = new QHBoxLayout;
        row->addWidget(new ProgressRing(16, 2.0));
        row->addWidget(conflictLabel(QStringLiteral("Analyzing quality..."), 11, TextTone::Secondary), 1);
        col->addLayout(row);
    } else if (m_face == Face::result && m_results) {
        m_result = new QualityCompareCard(m_results->mine, m_results->existing, [this] { dismissQualityComparison(); });
        col->addWidget(m_result);
    } else {
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel;
        icon->setPixmap(
            kitIcon(QStringLiteral("warning"), warningTextColor(KitTheme::current().isDark()), 16).pixmap(16, 16));
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(
            conflictLabel(QStringLiteral("Different version of the same episode exists at the destination."), 11), 1);
        col->addLayout(row);
        m_compare = new KitButton(QStringLiteral("Compare quality"));
        m_compare->setObjectName(QStringLiteral("compareQuality"));
        m_compare->setEnabled(m_target.has_value() && m_links.measure);
        connect(m_compare, &QPushButton::clicked, this, [this] { compareVersionQuality(); });
        col->addWidget(m_compare, 0, Qt::AlignLeft);
        if (!m_target)
            col->addWidget(conflictLabel(QStringLiteral("No destination path is known for this file yet, so there is "
                                                        "nothing to compare against."),
                                         10, TextTone::Secondary));
        if (!m_error.isEmpty()) {
            auto* error = new CopyableErrorText(m_error, 11);
            error->setObjectName(QStringLiteral("compareError"));
            col->addWidget(error);
        }
    }
    m_shown = face;
    m_layout->addWidget(face);
}

QCoro::Task<> VersionConflictCard::compareVersionQuality()
{
    if (!m_target || !m_links.measure || m_face == Face::analysing)
        co_return;
    QPointer<VersionConflictCard> self(this);
    m_face = Face::analysing;
    m_error.clear();
    m_results.reset();
    rebuild();
    // Copies: the card may go while the probes run.
    const QualityMeasure measure = m_links.measure;
    const StoredQuality stored = m_links.stored;
    const QString mine = m_itemPath;
    const QString existing = *m_target;
    std::optional<VersionQualityPair> pair;
    QString failure;
    try {
        pair = co_await measureVersionQuality(measure, stored, mine, existing);
    } catch (const std::exception& e) {
        failure = pel::errorText(e);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!failure.isEmpty())
        logLine(QStringLiteral("[sortbay]"), QStringLiteral("Quality comparison error: ") + failure);
    if (!self)
        co_return;
    if (pair) {
        m_results = std::move(pair);
        m_face = Face::result;
    } else {
        m_error = QStringLiteral("Could not compare the two files: ") + failure;
        m_face = Face::offer;
    }
    rebuild();
}

void VersionConflictCard::dismissQualityComparison()
{
    m_results.reset();
    m_face = Face::offer;
    // The Dismiss button that called this belongs to the face being replaced.
    QMetaObject::invokeMethod(
        this, [this] { rebuild(); }, Qt::QueuedConnection);
}

}  // namespace pel::sortbay
