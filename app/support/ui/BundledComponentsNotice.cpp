// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/support/ui/BundledComponentsNotice.h"

#include "core/log/Log.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <exception>

namespace pel {

namespace {

// Draws a strip about updated or pending tools and runs the update on request. The BinaryUpdate
// object owns the state: the strip copies its notice at construction and again on each
// noticeChanged, then rebuild() derives text, icon, buttons and visibility from that copy and
// m_busy. updateNow() is a coroutine that sets m_busy, waits for the updater, clears the notice
// and reports the result in a notice bar. Code that changes m_notice or m_busy must call rebuild()
// afterwards, or the strip shows the old state.
QColor informationBlue(bool dark)
{
    return dark ? QColor(0x64, 0xB5, 0xF6) : QColor(0x1E, 0x88, 0xE5);
}

QColor pendingFill(bool dark)
{
    return dark ? QColor(0xFF, 0xB7, 0x4D) : QColor(0xF5, 0x7C, 0x00);
}

QColor pendingIcon(bool dark)
{
    return dark ? QColor(0xFF, 0xB7, 0x4D) : QColor(0xB8, 0x5B, 0x00);
}

}  // namespace

QString bundledComponentsNoticeText(const ToolUpdateNotice& notice)
{
    if (notice.isEmpty())
        return {};
    // Pending updates take priority: the list of updated tools is told only when nothing is
    // pending.
    if (notice.pending.isEmpty()) {
        QStringList names;
        for (const QString& key : notice.updated)
            names << toolDisplayName(key);
        return QStringLiteral(
                   "Bundled components were updated (%1). The update takes effect the next time you "
                   "start the app.")
            .arg(names.join(QStringLiteral(", ")));
    }
    QStringList offers;
    for (const PendingToolUpdate& p : notice.pending)
        offers << toolDisplayName(p.key) + QLatin1Char(' ') + p.version;
    return QStringLiteral("A security update for bundled components is available (%1).")
        .arg(offers.join(QStringLiteral(", ")));
}

BundledComponentsNotice::BundledComponentsNotice(BinaryUpdate& updater, QWidget* parent)
    : QWidget(parent),
      m_updater(&updater),
      m_notice(updater.notice()),
      m_icon(new QLabel(this)),
      m_text(new QLabel(this)),
      m_update(new KitButton(QStringLiteral("Update now"), KitButton::Kind::Standard, this)),
      m_working(new QWidget(m_update)),
      m_dismiss(new IconButton(QStringLiteral("dismiss"), QStringLiteral("Dismiss for this session"), this))
{
    setObjectName(QStringLiteral("bundledComponentsNotice"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 8, 12, 8);
    layout->setSpacing(10);
    m_text->setWordWrap(true);
    // Names and versions are shown letter for letter, never read as markup.
    m_text->setTextFormat(Qt::PlainText);
    auto* working = new QHBoxLayout(m_working);
    working->setContentsMargins(0, 0, 0, 0);
    working->setSpacing(6);
    working->addWidget(new ProgressRing(14, 2.0, m_working));
    working->addWidget(new QLabel(QStringLiteral("Updating…"), m_working));
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_update);
    // The ring and "Updating…" stand inside the button in place of its label.
    auto* inButton = new QHBoxLayout(m_update);
    inButton->setContentsMargins(10, 0, 10, 0);
    inButton->addWidget(m_working, 0, Qt::AlignCenter);
    layout->addWidget(m_dismiss);
    connect(m_update, &QPushButton::clicked, this, [this] { updateNow(); });
    connect(m_dismiss, &QToolButton::clicked, this, [this] {
        // Clearing goes through the updater and leaves m_notice alone, which changes only when
        // noticeChanged arrives.
        if (m_updater)
            m_updater->clearNotice();
    });
    connect(&updater, &BinaryUpdate::noticeChanged, this, [this](const ToolUpdateNotice& notice) {
        m_notice = notice;
        rebuild();
    });
    rebuild();
}

QString BundledComponentsNotice::text() const
{
    // isHidden() tells whether the strip itself was hidden, so the text is still returned while a
    // parent window is not yet on screen.
    return isHidden() ? QString() : m_text->text();
}

QCoro::Task<> BundledComponentsNotice::updateNow()
{
    if (m_busy || !m_updater)
        co_return;
    // Set before the first wait, so a second call made meanwhile returns at the check above.
    m_busy = true;
    rebuild();
    // The strip or the updater may be destroyed during the wait. These pointers live in the
    // coroutine and turn null then, so self must be tested before a member is touched.
    QPointer<BundledComponentsNotice> self(this);
    QPointer<BinaryUpdate> updater = m_updater;
    QStringList installed;
    try {
        // If this throws, the list stays empty, and that selects the warning bar below.
        installed = co_await updater->checkAndApply();
    } catch (const std::exception& e) {
        // Reported as "not completed" below; offered again at the next check.
        logLine(QStringLiteral("BinaryUpdate"), QStringLiteral("update now failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    // rebuild() does not hide the strip while m_busy is set, so the flag is cleared before the
    // notice is.
    m_busy = false;
    if (updater)
        updater->clearNotice();
    // The busy state has changed in any case, so the button is restored even if no noticeChanged
    // arrives.
    rebuild();
    NoticeOverlay* overlay = NoticeOverlay::of(this);
    if (!overlay)
        co_return;
    auto* bar = installed.isEmpty()
                    ? new NoticeBar(NoticeSeverity::Warning, QStringLiteral("Update not completed"),
                                    QStringLiteral("The update could not be downloaded. It will be offered again the "
                                                   "next time you start the app."))
                    : new NoticeBar(NoticeSeverity::Success, QStringLiteral("Updated"),
                                    QStringLiteral("The updated components take effect the next time you start the "
                                                   "app."));
    overlay->showBar(bar, 5000);
}

void BundledComponentsNotice::rebuild()
{
    // A running update keeps the strip visible even if the notice becomes empty meanwhile.
    if (m_notice.isEmpty() && !m_busy) {
        setVisible(false);
        return;
    }
    const bool dark = KitTheme::current().isDark();
    const bool pending = isPending();
    const QColor iconColor = pending ? pendingIcon(dark) : informationBlue(dark);
    m_icon->setPixmap(kitIconPixmap(pending ? QStringLiteral("shield") : QStringLiteral("check"), iconColor, 18,
                                    devicePixelRatioF()));
    m_text->setText(bundledComponentsNoticeText(m_notice));
    m_update->setVisible(pending);
    m_update->setEnabled(!m_busy);
    m_update->setText(m_busy ? QString() : QStringLiteral("Update now"));
    // With its label emptied the button needs a width that holds the ring and text. The 20 is the
    // two side margins of 10, so contents 90 wide give a minimum of 110; 0 lifts the limit again.
    m_update->setMinimumWidth(m_busy ? m_working->sizeHint().width() + 20 : 0);
    m_working->setVisible(m_busy);
    m_dismiss->setEnabled(!m_busy);
    setVisible(true);
    // The background colour depends on whether updates are pending, so it is painted again along
    // with the new contents.
    update();
}

void BundledComponentsNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const bool dark = KitTheme::current().isDark();
    QColor fill = isPending() ? pendingFill(dark) : informationBlue(dark);
    // At 15 percent opacity the window colour shows through, so the same fill works as a light
    // tint.
    fill.setAlphaF(0.15);
    painter.setBrush(fill);
    // The insets leave a gap around the fill: a strip of 400 x 50 gets a rounded area of 383 x 45.
    painter.drawRoundedRect(rect().adjusted(8, 4, -9, -1), 6, 6);
}

void BundledComponentsNotice::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The icon is a pixmap with its colour already drawn in, so a palette change needs a new one.
    if (event->type() == QEvent::PaletteChange)
        rebuild();
}

}  // namespace pel
