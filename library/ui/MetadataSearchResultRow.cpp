// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/ui/MetadataSearchResultRow.h"

#include "library/identify/ManualSearch.h"
#include "library/metadata/MetadataRecords.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

namespace pel {

// Draws one search result as a row that can be tapped and selected. The constructor fills in the
// texts and a placeholder mark, then starts loadPoster() if there is both an address and a way to
// fetch it. Mouse and keyboard both end in the same onTap callback; the owner sets the selection
// through setSelected(). The shared m_alive flag tells a poster load that finishes late whether
// the row still exists.
MetadataSearchResultRow::MetadataSearchResultRow(const Json& result, bool isFilm, bool selected,
                                                 std::function<void()> onTap, PosterBytes posterBytes, QWidget* parent)
    : QWidget(parent), m_selected(selected), m_onTap(std::move(onTap)), m_posterBytes(std::move(posterBytes))
{
    // Without a focus policy the row would get no key events, and keyPressEvent() could not answer
    // Enter or Space.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(10);

    m_poster = new QLabel(this);
    m_poster->setObjectName(QString::fromUtf8("posterBox"));
    m_poster->setFixedSize(36, 52);
    m_poster->setAlignment(Qt::AlignCenter);
    // Marks until a picture arrives: a play sign for films, "TV" for shows.
    m_poster->setText(isFilm ? QString::fromUtf8("\u25B6") : QString::fromUtf8("TV"));
    m_poster->setProperty("mark", isFilm ? QString::fromUtf8("film") : QString::fromUtf8("show"));
    layout->addWidget(m_poster);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    QString title = jsonNameOrTitle(result);
    const QString year = jsonReleaseDate(result);
    if (!year.isEmpty())
        title += QString::fromUtf8(" (") + year + QLatin1Char(')');
    m_title = new QLabel(title, this);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(13);
    m_title->setFont(titleFont);
    const MetadataSearchResult reader{result};
    const QString overview = reader.overview();
    m_subtitle = new QLabel(overview.isEmpty() ? QString::fromUtf8("TheTVDB") : overview, this);
    QFont subFont = m_subtitle->font();
    subFont.setPixelSize(11);
    m_subtitle->setFont(subFont);
    m_subtitle->setWordWrap(false);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    layout->addLayout(texts, 1);
    applyStyle();

    // Comes last because loadPoster() may run straight through and write to m_poster.
    if (const std::optional<QString> url = reader.imageUrl(); url && m_posterBytes)
        loadPoster(*url);
}

// A waiting loadPoster() holds its own reference to this flag and reads false once the row is
// gone.
MetadataSearchResultRow::~MetadataSearchResultRow()
{
    *m_alive = false;
}

QString MetadataSearchResultRow::titleText() const
{
    return m_title->text();
}

QString MetadataSearchResultRow::subtitleText() const
{
    return m_subtitle->text();
}

void MetadataSearchResultRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    applyStyle();
}

void MetadataSearchResultRow::applyStyle()
{
    setProperty("selected", m_selected);
    // A plain QWidget paints its Window colour when auto-fill is on. Turning it off is enough to
    // drop the tint, even though the tinted colour stays in the palette.
    setAutoFillBackground(m_selected);
    QPalette p = palette();
    if (m_selected)
        p.setColor(QPalette::Window, p.color(QPalette::Highlight).lighter(170));
    setPalette(p);
}

QCoro::Task<> MetadataSearchResultRow::loadPoster(QString url)
{
    // Copied into the coroutine before the wait, since m_alive itself is destroyed with the row.
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await m_posterBytes(url);
    } catch (...) {
        bytes.reset();
    }
    // The flag is tested before any member is touched. A failed fetch and one without a picture
    // both leave the mark in place.
    if (!*alive || !bytes)
        co_return;
    QPixmap picture;
    if (!picture.loadFromData(*bytes))
        co_return;
    // The picture fills the box and may overlap it: 300 by 450 scaled for 36 by 52 becomes 36 by
    // 54.
    m_poster->setPixmap(picture.scaled(m_poster->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    m_showsPicture = true;
}

void MetadataSearchResultRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the row and released outside does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
    QWidget::mouseReleaseEvent(event);
}

void MetadataSearchResultRow::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onTap) {
        m_onTap();
        // Returning without the base class keeps the key event accepted, so it does not travel on
        // to the parent.
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace pel
