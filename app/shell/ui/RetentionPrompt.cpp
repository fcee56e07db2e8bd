// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/RetentionPrompt.h"

#include "core/theme/AppPalette.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitTheme.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace pel::app {

namespace {

constexpr RetentionChoice kChoices[] = {RetentionChoice::sevenDays, RetentionChoice::thirtyDays,
                                        RetentionChoice::ninetyDays, RetentionChoice::keepForever};

// One choice: radio mark, label and description; painted by its state.
class RetentionTile : public QWidget {
public:
    RetentionTile(RetentionChoice choice, std::function<void()> pick, QWidget* parent)
        : QWidget(parent), m_pick(std::move(pick))
    {
        setObjectName(QStringLiteral("retentionTile"));
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(38, 10, 12, 10);
        layout->setSpacing(2);
        auto* label = new QLabel(retentionChoiceLabel(choice), this);
        QFont f = label->font();
        f.setPixelSize(13);
        f.setWeight(QFont::DemiBold);
        label->setFont(f);
        auto* text = new QLabel(retentionChoiceDescription(choice), this);
        text->setWordWrap(true);
        QFont small = text->font();
        small.setPixelSize(11);
        text->setFont(small);
        layout->addWidget(label);
        layout->addWidget(text);
    }
    void setSelected(bool on)
    {
        m_selected = on;
        update();
    }
    bool isSelected() const { return m_selected; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_pick();
    }
    void paintEvent(QPaintEvent*) override
    {
        const AppPalette& palette = KitTheme::current().palette();
        const QColor accent = toQColor(KitTheme::current().kitAccent());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QColor fill = accent;
        fill.setAlphaF(0.14);
        p.setBrush(m_selected ? fill : toQColor(palette.controlFillColor()));
        p.setPen(m_selected ? QPen(accent, 1.5) : QPen(toQColor(palette.borderColor()), 1));
        p.drawRoundedRect(box, 4, 4);
        const QRectF mark(12, 12, 16, 16);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(m_selected ? accent : toQColor(palette.mutedTextColor()), 1.5));
        p.drawEllipse(mark);
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawEllipse(mark.adjusted(4, 4, -4, -4));
        }
    }

private:
    std::function<void()> m_pick;
    bool m_selected = false;
};

}  // namespace

QString retentionChoiceLabel(RetentionChoice choice)
{
    switch (choice) {
        case RetentionChoice::sevenDays: return QStringLiteral("7 days");
        case RetentionChoice::thirtyDays: return QStringLiteral("30 days");
        case RetentionChoice::ninetyDays: return QStringLiteral("90 days");
        case RetentionChoice::keepForever: return QStringLiteral("Forever");
    }
    return {};
}

QString retentionChoiceDescription(RetentionChoice choice)
{
    switch (choice) {
        case RetentionChoice::sevenDays:
            return QStringLiteral(
                "Auto-delete originals after a week. Best for users with limited disk space who trust the renamer.");
        case RetentionChoice::thirtyDays:
            return QStringLiteral("A month of safety net before auto-cleanup. Catches mistakes you find later.");
        case RetentionChoice::ninetyDays:
            return QStringLiteral("A season of safety net. Room to notice a problem long after the change.");
        case RetentionChoice::keepForever:
            return QStringLiteral(
                "Never auto-delete. Originals surface as duplicates in the Stats Dashboard so you can clean up on your "
                "own schedule. This is also what happens if you dismiss this prompt.");
    }
    return {};
}

media::RetentionPeriod retentionChoicePeriod(RetentionChoice choice)
{
    switch (choice) {
        case RetentionChoice::sevenDays: return std::chrono::hours(24 * 7);
        case RetentionChoice::thirtyDays: return std::chrono::hours(24 * 30);
        case RetentionChoice::ninetyDays: return std::chrono::hours(24 * 90);
        case RetentionChoice::keepForever: return std::nullopt;
    }
    return std::nullopt;
}

QString retentionOperationWord(const QString& kind)
{
    if (kind == QStringLiteral("transcoder"))
        return QStringLiteral("transcode");
    if (kind == QStringLiteral("audio_normalization"))
        return QStringLiteral("audio normalization");
    if (kind == QStringLiteral("manual_rename"))
        return QStringLiteral("rename");
    return QStringLiteral("operation");
}

RetentionPromptDialog::RetentionPromptDialog(const QString& kind, QWidget* parent)
    : ContentDialog(QStringLiteral("Keep original files how long?"), parent)
{
    auto* content = new QWidget(this);
    content->setFixedWidth(480);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* text =
        new QLabel(QStringLiteral("PEL just preserved the original file from your ") + retentionOperationWord(kind) +
                       QStringLiteral(" so you can roll back if anything went wrong. How long should "
                                      "preserved originals stick around before they're auto-deleted?"),
                   content);
    text->setObjectName(QStringLiteral("retentionText"));
    text->setWordWrap(true);
    layout->addWidget(text);
    const QString accent = toQColor(KitTheme::current().kitAccent()).name();
    auto* link = new QLabel(QStringLiteral("<a href=\"settings\" style=\"color:%1; text-decoration: underline;\">You "
                                           "can change this any time in Settings → Storage &amp; Backups.</a>")
                                .arg(accent),
                            content);
    link->setObjectName(QStringLiteral("retentionSettingsLink"));
    QFont small = link->font();
    small.setPixelSize(11);
    link->setFont(small);
    connect(link, &QLabel::linkActivated, this, [this] {
        if (openStorageSettings)
            openStorageSettings();
    });
    layout->addWidget(link);
    for (RetentionChoice choice : kChoices) {
        auto* tile = new RetentionTile(
            choice, [this, choice] { select(choice); }, content);
        m_tiles.append(tile);
        layout->addWidget(tile);
    }
    setContent(content);
    setCloseButtonText(QStringLiteral("Decide later"));
    setPrimaryButtonText(QStringLiteral("Save"));
    select(RetentionChoice::keepForever);
}

void RetentionPromptDialog::select(RetentionChoice choice)
{
    m_selected = choice;
    for (int i = 0; i < m_tiles.size(); ++i)
        static_cast<RetentionTile*>(m_tiles[i])->setSelected(kChoices[i] == choice);
}

QWidget* RetentionPromptDialog::tile(RetentionChoice choice) const
{
    for (int i = 0; i < m_tiles.size(); ++i)
        if (kChoices[i] == choice)
            return m_tiles[i];
    return nullptr;
}

QCoro::Task<std::optional<RetentionChoice>> showRetentionPrompt(QWidget* parent, QString kind,
                                                                std::function<void()> openStorageSettings)
{
    ScopedDialog<RetentionPromptDialog> dialog(new RetentionPromptDialog(kind, parent ? parent->window() : nullptr));
    dialog->openStorageSettings = std::move(openStorageSettings);
    const ContentDialog::Result result = co_await askAwaited(dialog.get());
    if (result != ContentDialog::Result::Primary || !dialog.get())
        co_return std::nullopt;
    const std::optional<RetentionChoice> out = dialog->selected();
    co_return out;
}

QCoro::Task<bool> askRetentionForSource(QWidget* context, QString source, PreferencesAccess& prefs,
                                        AuthorizeDeletion authorize, std::function<void()> openStorageSettings)
{
    QPointer<QWidget> window(context);
    const std::optional<RetentionChoice> choice =
        co_await showRetentionPrompt(context, source, std::move(openStorageSettings));
    if (!choice) {
        co_await media::markRetentionPromptAnswered(prefs, source);
        co_return false;
    }
    const media::RetentionPeriod period = retentionChoicePeriod(*choice);
    if (!period) {
        const media::RetentionPeriod keepForever;
        co_await media::savePreservedOriginalsRetention(prefs, source, keepForever);
        co_return true;
    }
    // No lock service given: no lock is set, so nothing to ask.
    bool allowed = window && !authorize;
    if (window && authorize) {
        const QString message = QStringLiteral("Deleting originals automatically after ") +
                                retentionChoiceLabel(*choice) + QStringLiteral(" needs your PIN or password.");
        allowed = co_await authorize(window.data(), message, QStringLiteral("Originals will be kept"),
                                     QStringLiteral("You can choose a number of days later in Settings → Storage & "
                                                    "Backups."));
    }
    if (!allowed) {
        co_await media::markRetentionPromptAnswered(prefs, source);
        co_return false;
    }
    co_await media::savePreservedOriginalsRetention(prefs, source, period);
    co_return true;
}

}  // namespace pel::app
