// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/player/ui/VideoPreviewDialog.h"

#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "media/player/PelPlayerController.h"
#include "media/player/ui/PelPlayerSurface.h"
#include "media/player/ui/PlayerWidgets.h"
#include "naming/organise/OrganiseTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace pel::player {

namespace {
// Elides to the label's width whenever it is laid out again.
class ElidedTitle : public QLabel {
public:
    // Shows one video's title and size above an embedded player, and fills in the size later if it
    // is not known when the dialog opens. The item lives behind a shared pointer that is also
    // given to the size lookup, and showSize writes the label from that item both times. Closing
    // goes through reject, which stops playback before the base class closes the window, and the
    // destructor disposes of the surface as well.
    ElidedTitle(QString text, QWidget* parent) : QLabel(parent), m_full(std::move(text))
    {
        setToolTip(m_full);
        setMinimumWidth(40);
        // Ignored makes the layout disregard the text's own width, so a long title cannot force
        // the dialog wider.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QLabel::setText(m_full);
    }
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // Elides from m_full, not from the text on show, so letters cut off at a narrow width come
        // back when the label grows.
        QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
        QLabel::resizeEvent(event);
    }

private:
    QString m_full;
};
}  // namespace

// The item is moved into m_item at once, so everything below must read m_item and not the emptied
// parameter.
VideoPreviewDialog::VideoPreviewDialog(PlayerEnvironment environment, VideoPreviewItem item, QWidget* parent)
    : QDialog(parent), m_item(std::make_shared<VideoPreviewItem>(std::move(item)))
{
    QVBoxLayout* col = startPreviewDialog(this);
    m_controller = new PelPlayerController(this);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(this);
    head->addWidget(icon);
    m_title = new ElidedTitle(m_item->title, this);
    m_title->setObjectName(QStringLiteral("video-preview-title"));
    QFont tf = m_title->font();
    tf.setWeight(QFont::DemiBold);
    m_title->setFont(tf);
    head->addWidget(m_title, 1);
    m_size = new QLabel(this);
    m_size->setObjectName(QStringLiteral("video-preview-size"));
    QFont sf = m_size->font();
    sf.setPointSizeF(sf.pointSizeF() * 0.85);
    m_size->setFont(sf);
    head->addWidget(m_size);
    m_closeMark = new IconButton(QStringLiteral("dismiss"), QStringLiteral("Close"), this);
    // Connected to reject, not to close or hide, so the mark also pauses and disposes of the
    // player.
    connect(m_closeMark, &QToolButton::clicked, this, &VideoPreviewDialog::reject);
    head->addWidget(m_closeMark);
    col->addLayout(head);
    // Used for the first styling and again on each theme change. It writes to m_size, so it can
    // run only once that label exists.
    const auto restyle = [this, icon] {
        const AppPalette& pal = KitTheme::current().palette();
        icon->setPixmap(kitIcon(QStringLiteral("video"), toQColor(pal.primaryTextColor()), 20).pixmap(20, 20));
        m_size->setStyleSheet(QStringLiteral("color: %1;").arg(toQColor(pal.secondaryTextColor()).name()));
    };
    restyle();
    connect(&KitTheme::current(), &KitTheme::changed, this, restyle);

    PlayerSource source;
    source.path = m_item->path;
    source.label = m_item->title;
    const PreviewPlayer player =
        addPreviewPlayer(col, this, std::move(environment), m_controller, std::move(source), SurfaceOptions(), false);
    m_surface = player.surface;
    m_close = player.close;
    resize(760, 560);

    // This first call emits sizeShown inside the constructor, before a caller can connect; an
    // outside listener can catch only the one that follows a lookup.
    showSize();
    if (!m_item->sizeKnown) {
        // The lookup may finish after the dialog is gone, hence the guarded pointer. The result
        // itself is ignored: showSize reads the item again, so the lookup has to have stored the
        // size there.
        QPointer<VideoPreviewDialog> self(this);
        QCoro::connect(lookUpPreviewSize(m_item), this, [self](std::optional<qint64>) {
            if (self)
                self->showSize();
        });
    }
}

VideoPreviewDialog::~VideoPreviewDialog()
{
    // Covers destruction without reject, for example along with the parent, while the child
    // widgets are still alive.
    m_surface->dispose();
}

void VideoPreviewDialog::showSize()
{
    // An unknown size leaves the label empty, while a size that is known to be absent is passed on
    // as -1.
    m_size->setText(m_item->sizeKnown ? formatByteSizeOrDash(m_item->size.value_or(-1)) : QString());
    emit sizeShown();
}

void VideoPreviewDialog::reject()
{
    // The player has to stop first, as the base call can lead to the dialog's deletion.
    pauseAndDispose(m_controller, m_surface);
    QDialog::reject();
}

VideoPreviewDialog* showVideoPreview(PlayerEnvironment environment, VideoPreviewItem item, QWidget* parent)
{
    auto* dialog = new VideoPreviewDialog(std::move(environment), std::move(item), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    // Done after open, so that the dialog itself holds the keyboard focus and not one of its
    // buttons.
    dialog->setFocus(Qt::OtherFocusReason);
    return dialog;
}

}  // namespace pel::player
