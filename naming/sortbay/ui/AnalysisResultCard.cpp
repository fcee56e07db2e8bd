// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ui/AnalysisResultCard.h"

#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/SettingsPieces.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace pel::sortbay {

namespace {

QLabel* cardLabel(const QString& text, double points, TextTone tone = TextTone::Primary, int weight = QFont::Normal)
{
    auto* l = new QLabel(text);
    styleLabel(l, points, tone, weight);
    l->setWordWrap(true);
    return l;
}

// A folded block of selectable monospaced text under a header.
void addFolded(QVBoxLayout* col, const QString& title, const QString& text, const char* name)
{
    auto* header = new QToolButton;
    header->setObjectName(QLatin1String(name));
    header->setText(title);
    header->setCheckable(true);
    header->setAutoRaise(true);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setArrowType(Qt::RightArrow);
    auto* body = new QLabel(text);
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    body->setVisible(false);
    QObject::connect(header, &QToolButton::toggled, body, [header, body](bool open) {
        body->setVisible(open);
        header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    col->addWidget(header, 0, Qt::AlignLeft);
    col->addWidget(body);
}

}  // namespace

bool analysisNamesEpisode(const ContentAnalysisResult& result)
{
    return result.episode.has_value() && result.confidence > 0;
}

QString analysisMatchLine(const ContentAnalysisResult& result)
{
    const QString season = result.season ? QString::number(*result.season) : QStringLiteral("?");
    const QString episode = result.episode ? QString::number(*result.episode) : QStringLiteral("?");
    return QStringLiteral("S") + season + QStringLiteral("E") + episode + QStringLiteral(" \u2014 Confidence: ") +
           QString::number(std::lround(result.confidence * 100)) + u'%';
}

AnalysisResultCard::AnalysisResultCard(const ContentAnalysisResult& result, std::function<void()> accept,
                                       std::function<void()> drop, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("analysisResultCard"));
    const bool found = analysisNamesEpisode(result);
    const auto tint = [this, found] {
        const bool dark = KitTheme::current().isDark();
        const QColor ink = found ? toQColor(KitTheme::current().palette().successBackground()) : warningTextColor(dark);
        setStyleSheet(QStringLiteral("#analysisResultCard { border: 1px solid %1; border-radius: 6px; "
                                     "background: rgba(%2,%3,%4,31); }")
                          .arg(ink.name())
                          .arg(ink.red())
                          .arg(ink.green())
                          .arg(ink.blue()));
    };
    tint();
    connect(&KitTheme::current(), &KitTheme::changed, this, tint);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(10, 10, 10, 10);
    col->setSpacing(6);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel;
    const QColor iconColor = found ? toQColor(KitTheme::current().palette().successBackground())
                                   : warningTextColor(KitTheme::current().isDark());
    icon->setPixmap(kitIcon(found ? QStringLiteral("check") : QStringLiteral("info"), iconColor, 16).pixmap(16, 16));
    head->addWidget(icon);
    m_heading = cardLabel(found ? QStringLiteral("Episode match found") : QStringLiteral("No confident match"), 12,
                          TextTone::Primary, QFont::DemiBold);
    m_heading->setObjectName(QStringLiteral("analysisHeading"));
    head->addWidget(m_heading, 1);
    col->addLayout(head);
    if (found) {
        QLabel* line = cardLabel(analysisMatchLine(result), 12);
        line->setObjectName(QStringLiteral("analysisMatchLine"));
        col->addWidget(line);
        col->addWidget(cardLabel(QStringLiteral("Source: ") + result.source, 11, TextTone::Secondary));
    }
    if (result.extractedText && !result.extractedText->isEmpty())
        addFolded(col, QStringLiteral("Extracted text"), *result.extractedText, "analysisExtractedText");
    if (result.debugLog && !result.debugLog->isEmpty())
        addFolded(col, QStringLiteral("Analysis log"), *result.debugLog, "analysisLog");

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    if (found) {
        auto* acceptButton = new KitButton(QStringLiteral("Accept match"), KitButton::Kind::Accent);
        connect(acceptButton, &QPushButton::clicked, this, [accept] {
            if (accept)
                accept();
        });
        m_accept = acceptButton;
        buttons->addWidget(acceptButton);
    }
    auto* dropButton = new KitButton(found ? QStringLiteral("Reject") : QStringLiteral("Dismiss"));
    connect(dropButton, &QPushButton::clicked, this, [drop] {
        if (drop)
            drop();
    });
    m_drop = dropButton;
    buttons->addWidget(dropButton);
    buttons->addStretch(1);
    col->addLayout(buttons);
}

}  // namespace pel::sortbay
