// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/home/ui/PictureDialogs.h"

#include "core/types/Failures.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/UiScaleScope.h"
#include "core/work/PoolRun.h"
#include "jobs/cleanup/TrashService.h"
#include "media/pictures/PictureRenders.h"
#include "views/tiles/ui/MediaTileViews.h"
#include "views/home/HomeMediaModel.h"

#include <QCoro/QCoroSignal>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>

namespace pel::home {

// Clamping comes first, so the offset is corrected by the ratio really applied and not by the
// requested factor. With scale 1, no offset, factor 1.25 and anchor (100, 0), the offset becomes
// 100 - 100 * 1.25 = -25, and content at 100 is still drawn at 100 * 1.25 - 25 = 100.
void ZoomTransform::zoomAt(double factor, QPointF anchor)
{
    const double next = std::clamp(m_scale * factor, 1.0, kMaxScale);
    // At either limit the clamp gives back the current scale, so neither the offset nor the
    // listeners are touched.
    if (next == m_scale)
        return;
    const double applied = next / m_scale;
    // The point under the anchor stays under it.
    m_offset = anchor - (anchor - m_offset) * applied;
    m_scale = next;
    // At scale 1 the picture has its base size, so any leftover offset is dropped. Otherwise it
    // would sit off centre, and pan() refuses to move it at this scale.
    if (m_scale == 1.0)
        m_offset = QPointF();
    emit changed();
}

// Panning works only while zoomed in, which keeps the rule that scale 1 goes with a zero offset.
// The delta is in widget pixels and is not divided by the scale.
void ZoomTransform::pan(QPointF delta)
{
    if (m_scale <= 1.0 || delta.isNull())
        return;
    m_offset += delta;
    emit changed();
}

// Emits changed() only if something was really reset, so a caller that needs the zoom applied
// regardless, such as setPicture(), has to push it itself.
void ZoomTransform::reset()
{
    if (isIdentity())
        return;
    m_scale = 1.0;
    m_offset = QPointF();
    emit changed();
}

// The transform may be null, which fixes the picture at scale 1, or be shared by several of these
// widgets, which then follow each other through changed(). It is not owned here and must outlive
// this widget's use of it.
ZoomedPicture::ZoomedPicture(PictureSources sources, ZoomTransform* transform, QWidget* parent)
    : QWidget(parent), m_sources(sources), m_transform(transform)
{
    setMinimumSize(120, 120);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (transform)
        connect(transform, &ZoomTransform::changed, this, &ZoomedPicture::applyZoom);
}

void ZoomedPicture::setPicture(const QString& path)
{
    m_path = path;
    // deleteLater() keeps the old viewer alive until control is back in the event loop, so
    // replacing a picture does not destroy a viewer that may still be on the call stack.
    if (m_viewer)
        m_viewer->deleteLater();
    m_viewer = new views::PictureViewer({nullptr, nullptr, m_sources.renders}, path, this);
    m_viewer->setCornerRadius(6);
    connect(m_viewer, &views::PictureViewer::settled, this, &ZoomedPicture::loaded);
    layout()->addWidget(m_viewer);
    // A new viewer has heard no earlier changed() signal, so the current zoom is handed to it
    // directly.
    applyZoom();
}

// False until setPicture() has been called, and after that it speaks for the newest viewer only,
// so it can drop back when the picture is replaced.
bool ZoomedPicture::isLoaded() const
{
    return m_viewer && m_viewer->loaded();
}

std::optional<QString> ZoomedPicture::problem() const
{
    return m_viewer ? m_viewer->problem() : std::nullopt;
}

void ZoomedPicture::applyZoom()
{
    if (m_viewer)
        m_viewer->setZoom(m_transform ? m_transform->scale() : 1.0, m_transform ? m_transform->offset() : QPointF());
}

// Paints the card behind the viewer with the same radius of 6 that the viewer's corners get; keep
// the two equal or the card's edge will no longer match the picture's. The colour is read at each
// paint, so a repaint picks up the current theme.
void ZoomedPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(card, toQColor(KitTheme::current().palette().cardBackgroundColor()));
}

void ZoomedPicture::wheelEvent(QWheelEvent* event)
{
    if (!m_transform)
        return;
    // Qt reports 120 units for one ordinary wheel notch, and finer devices send fractions of it.
    // One notch forward multiplies the scale by 1.25, one back by 0.8, and 60 units by about
    // 1.118. A purely sideways scroll gives 0 and is left alone.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    // The anchor is measured from the widget's centre, the same origin the offset uses. In a
    // widget 400 wide, a pointer at x = 300 gives an anchor x of 100.
    m_transform->zoomAt(std::pow(1.25, steps), event->position() - QRectF(rect()).center());
    event->accept();
}

void ZoomedPicture::mousePressEvent(QMouseEvent* event)
{
    m_dragFrom = event->position();
}

void ZoomedPicture::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_transform || !(event->buttons() & Qt::LeftButton))
        return;
    // Each move pans by the distance since the previous event, so the start point has to advance
    // every time; left at the press position, the earlier movement would be added again.
    m_transform->pan(event->position() - m_dragFrom);
    m_dragFrom = event->position();
}

PictureViewerDialog::PictureViewerDialog(PictureSources sources, QStringList paths, QHash<QString, QString> titles,
                                         int start, QWidget* parent)
    : QDialog(parent),
      m_paths(std::move(paths)),
      m_titles(std::move(titles)),
      m_index(std::clamp(start, 0, int(std::max<qsizetype>(0, m_paths.size() - 1)))),
      m_transform(new ZoomTransform(this))
{
    setObjectName(QStringLiteral("photo-viewer"));
    setWindowTitle(QStringLiteral("Picture"));
    auto* column = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_position = new QLabel(this);
    m_position->setObjectName(QStringLiteral("photo-viewer-position"));
    auto* close = new IconButton(QStringLiteral("dismiss"), QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("photo-viewer-close"));
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(m_position);
    titleRow->addSpacing(8);
    titleRow->addWidget(close);
    column->addLayout(titleRow);
    m_picture = new ZoomedPicture(sources, m_transform, this);
    column->addWidget(m_picture, 1);
    auto* buttons = new QHBoxLayout;
    m_previous = new KitButton(QStringLiteral("Previous"), KitButton::Kind::Standard, this);
    m_next = new KitButton(QStringLiteral("Next"), KitButton::Kind::Standard, this);
    auto* reset = new KitButton(QStringLiteral("Reset zoom"), KitButton::Kind::Standard, this);
    auto* closeButton = new KitButton(QStringLiteral("Close"), KitButton::Kind::Standard, this);
    // A focused button would take the arrow keys for moving focus between buttons. Without focus
    // on these four, the keys keep reaching keyPressEvent() after a click.
    for (QPushButton* b : QList<QPushButton*>{m_previous, m_next, reset, closeButton})
        b->setFocusPolicy(Qt::NoFocus);
    connect(m_previous, &QPushButton::clicked, this, [this] { step(-1); });
    connect(m_next, &QPushButton::clicked, this, [this] { step(+1); });
    connect(reset, &QPushButton::clicked, m_transform, &ZoomTransform::reset);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_previous);
    buttons->addWidget(m_next);
    buttons->addStretch(1);
    buttons->addWidget(reset);
    buttons->addWidget(closeButton);
    column->addLayout(buttons);
    const bool several = m_paths.size() >= 2;
    m_previous->setVisible(several);
    m_next->setVisible(several);
    m_position->setVisible(several);
    watchUiScale(this, [this](const UiScale& s) {
        QFont f = m_title->font();
        f.setPointSizeF(s.fontSize(13));
        m_title->setFont(f);
        QFont small = m_position->font();
        small.setPointSizeF(s.fontSize(11));
        m_position->setFont(small);
        // Sizes follow the parent's window: one of 1000 by 800 gives a dialog of 920 by 736 and a
        // picture area of at least 500 by 400. Without a parent only the fonts change.
        if (QWidget* w = parentWidget() ? parentWidget()->window() : nullptr) {
            resize(int(w->width() * 0.92), int(w->height() * 0.92));
            m_picture->setMinimumSize(int(w->width() * 0.5), int(w->height() * 0.5));
        }
    });
    setFocusPolicy(Qt::StrongFocus);
    // Comes last because showAt() writes to the title, the position label and the picture, which
    // must all exist by then.
    showAt(m_index);
}

// Prefers the title given for this path. If that is missing or empty it uses the part after the
// last slash, so "/a/b.jpg" shows as "b.jpg".
QString PictureViewerDialog::currentTitle() const
{
    if (m_paths.isEmpty())
        return {};
    const QString path = m_paths[m_index];
    const QString title = m_titles.value(path);
    return title.isEmpty() ? path.section(u'/', -1) : title;
}

// The index is not checked here: callers pass one already clamped or wrapped into the list.
void PictureViewerDialog::showAt(int index)
{
    if (m_paths.isEmpty())
        return;
    m_index = index;
    // Reset before the new picture is set, so each picture opens unzoomed instead of taking over
    // the last one's zoom and offset.
    m_transform->reset();
    m_title->setText(currentTitle());
    m_position->setText(QStringLiteral("%1 of %2").arg(m_index + 1).arg(m_paths.size()));
    m_picture->setPicture(m_paths[m_index]);
}

void PictureViewerDialog::step(int by)
{
    const int n = int(m_paths.size());
    if (n < 2)
        return;
    // Wraps at both ends. In C++ the remainder of a negative number is negative, hence the added
    // n: with four pictures, going back from 0 gives (-1 + 4) % 4 = 3, and going on from 3 gives
    // 0.
    showAt(((m_index + by) % n + n) % n);
}

void PictureViewerDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
        case Qt::Key_Right: step(+1); break;
        case Qt::Key_Left: step(-1); break;
        case Qt::Key_Escape: reject(); break;
        // Other keys are not passed to QDialog's own handler, so its Enter handling, which clicks
        // a default button, does not run here.
        default: event->ignore(); return;
    }
    event->accept();
}

// Returns at once with the dialog open, or null if there is nothing to show or no context widget.
// The dialog deletes itself when closed, so a caller keeping the pointer needs a guarded one.
PictureViewerDialog* showPictureViewer(QWidget* context, PictureSources sources, QHash<QString, QString> namesByPath,
                                       QStringList paths, int start)
{
    if (paths.isEmpty() || !context)
        return nullptr;
    auto* dialog = new PictureViewerDialog(sources, std::move(paths), std::move(namesByPath), start, context->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    // Focus goes to the dialog itself so that the arrow keys work without a click first.
    dialog->setFocus();
    return dialog;
}

// The file is read through runInPool() to keep disk access away from the waiting caller. The row
// is taken by value because a reference could dangle while the coroutine is suspended.
QCoro::Task<std::optional<QString>> pictureDimensionsText(db::LibraryMediaItem row)
{
    const QString path = row.filePath;
    const std::function<QSize()> read = [path] {
        QImageReader reader(path);
        return reader.size();
    };
    const QSize size = co_await runInPool(read);
    // QImageReader gives an invalid size when it cannot read the file or its format reports none,
    // and that becomes an empty result.
    if (!size.isValid() || size.width() < 1 || size.height() < 1)
        co_return std::nullopt;
    co_return QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
}

PhotoComparePane::PhotoComparePane(const QString& label, db::LibraryMediaItem row, PictureSources sources,
                                   ZoomTransform* shared, QWidget* parent)
    : QWidget(parent), m_dimensions(row.resolution)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The label is rich text, so the file name must be escaped; a name holding "<" or "&" would
    // otherwise be read as markup.
    auto* head =
        new QLabel(QStringLiteral("<b>%1: </b>%2").arg(label.toHtmlEscaped(), row.fileName.toHtmlEscaped()), this);
    head->setWordWrap(true);
    head->setToolTip(row.filePath);
    // Caps the heading at about two lines, so a long file name cannot push the picture down. The
    // full path stays available in the tooltip.
    head->setMaximumHeight(head->fontMetrics().lineSpacing() * 2 + 4);
    column->addWidget(head);
    column->addSpacing(6);
    m_picture = new ZoomedPicture(sources, shared, this);
    m_picture->setPicture(row.filePath);
    column->addWidget(m_picture, 1);
    column->addSpacing(8);
    auto* facts = new QGridLayout;
    // Adds one name and value row below the existing ones, so call order is display order. The
    // value label is also stored under its name for factText(), so names must be unique within a
    // pane.
    const auto addFact = [this, facts](const QString& name, const QString& value) {
        const int r = facts->rowCount();
        auto* l = new QLabel(name, this);
        QFont f = l->font();
        f.setWeight(QFont::DemiBold);
        l->setFont(f);
        QPalette pl = l->palette();
        pl.setColor(QPalette::WindowText, toQColor(KitTheme::current().palette().secondaryTextColor()));
        l->setPalette(pl);
        l->setFixedWidth(84);
        auto* v = new QLabel(value, this);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->setWordWrap(true);
        facts->addWidget(l, r, 0, Qt::AlignTop);
        facts->addWidget(v, r, 1);
        m_facts.insert(name, v);
        return v;
    };
    m_dimensionsValue = addFact(QStringLiteral("Dimensions"), m_dimensions.value_or(QStringLiteral("Not known")));
    addFact(QStringLiteral("File size"), row.fileSize ? formatFileSize(*row.fileSize) : QStringLiteral("Not known"));
    addFact(QStringLiteral("Date taken"),
            row.dateTaken && row.dateTaken->isValid() ? formatDateYmd(*row.dateTaken) : QStringLiteral("Not recorded"));
    addFact(QStringLiteral("Path"), row.filePath);
    column->addLayout(facts);
    column->addSpacing(6);
    m_remove = new KitButton(QStringLiteral("Remove or delete ") + label + QStringLiteral("…"),
                             KitButton::Kind::Standard, this);
    m_remove->setToolTip(
        QStringLiteral("Keeps the other photo. Asks whether to take this one out of the library or "
                       "delete its file."));
    // The pane removes nothing itself; it only passes the click on, and the dialog decides which
    // photo that means.
    connect(m_remove, &QPushButton::clicked, this, &PhotoComparePane::removeChosen);
    column->addWidget(m_remove, 0, Qt::AlignLeft);
    // Only a row without a stored resolution costs a file read. This starts after the value label
    // exists, and "Not known" stays on show until a result arrives.
    if (!m_dimensions)
        readDimensions(QPointer<PhotoComparePane>(this), row);
}

QString PhotoComparePane::dimensionsText() const
{
    return m_dimensionsValue->text();
}

QString PhotoComparePane::factText(const QString& label) const
{
    QLabel* l = m_facts.value(label);
    return l ? l->text() : QString();
}

// Takes a guarded pointer instead of relying on the object, because the pane may be destroyed
// while the read is pending. After the await, a vanished pane or an unreadable picture ends the
// task with the label unchanged.
QCoro::Task<> PhotoComparePane::readDimensions(QPointer<PhotoComparePane> self, db::LibraryMediaItem row)
{
    const std::optional<QString> text = co_await pictureDimensionsText(row);
    if (!self || !text)
        co_return;
    self->m_dimensions = text;
    self->m_dimensionsValue->setText(*text);
}

PhotoCompareDialog::PhotoCompareDialog(db::LibraryMediaItem a, db::LibraryMediaItem b, PictureSources sources,
                                       QWidget* parent)
    : QDialog(parent), m_transform(new ZoomTransform(this))
{
    setObjectName(QStringLiteral("photo-compare"));
    setWindowTitle(QStringLiteral("Compare photos"));
    auto* column = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(kitIconPixmap(QStringLiteral("copy"), toQColor(KitTheme::current().palette().primaryTextColor()),
                                  18, devicePixelRatioF()));
    auto* title = new QLabel(QStringLiteral("Compare photos"), this);
    QFont tf = title->font();
    tf.setPointSizeF(14);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    auto* close = new IconButton(QStringLiteral("dismiss"), QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("photo-compare-close"));
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(icon);
    titleRow->addSpacing(8);
    titleRow->addWidget(title, 1);
    titleRow->addWidget(close);
    column->addLayout(titleRow);
    auto* panes = new QHBoxLayout;
    panes->setSpacing(12);
    // Both panes get the same transform, so zooming or dragging in one moves the other equally and
    // the same region can be compared side by side.
    m_a = new PhotoComparePane(QStringLiteral("A"), a, sources, m_transform, this);
    m_b = new PhotoComparePane(QStringLiteral("B"), b, sources, m_transform, this);
    panes->addWidget(m_a, 1);
    panes->addWidget(m_b, 1);
    column->addLayout(panes, 1);
    // The lambda holds its own copy of the row. The choice is stored before accept(), because
    // accepting ends the dialog and the waiting code then reads it.
    connect(m_a, &PhotoComparePane::removeChosen, this, [this, a] {
        m_chosen = a;
        accept();
    });
    connect(m_b, &PhotoComparePane::removeChosen, this, [this, b] {
        m_chosen = b;
        accept();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* reset = new KitButton(QStringLiteral("Reset zoom"), KitButton::Kind::Standard, this);
    auto* closeButton = new KitButton(QStringLiteral("Close"), KitButton::Kind::Standard, this);
    connect(reset, &QPushButton::clicked, m_transform, &ZoomTransform::reset);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(reset);
    buttons->addWidget(closeButton);
    column->addLayout(buttons);
    if (QWidget* w = parent ? parent->window() : nullptr)
        resize(int(w->width() * 0.94), int(w->height() * 0.94));
}

// Gives the photo whose remove button was pressed, and changes no file or library entry itself;
// acting on the result is up to the caller.
QCoro::Task<std::optional<db::LibraryMediaItem>> showPhotoCompare(QWidget* context, PictureSources sources,
                                                                  db::LibraryMediaItem a, db::LibraryMediaItem b)
{
    ScopedDialog<PhotoCompareDialog> dialog(
        new PhotoCompareDialog(std::move(a), std::move(b), sources, context ? context->window() : nullptr));
    // The watch is set up before the dialog opens, so that its end is observed from the start.
    auto watch = std::make_unique<DialogEndWatch>(dialog.get());
    dialog->setModal(true);
    dialog->open();
    co_await qCoro(watch.get(), &DialogEndWatch::ended);
    // The parent window can destroy the dialog during the wait, so the pointer is checked again
    // before use; a vanished dialog counts as no choice.
    if (!dialog.get())
        co_return std::nullopt;
    const std::optional<db::LibraryMediaItem> chosen = dialog->chosen();
    co_return chosen;
}

}  // namespace pel::home
