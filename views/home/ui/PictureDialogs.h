// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The full-size pictures of the Home media page: one zoom-and-pan picture
// view, the viewer that steps through a list of pictures, and the dialog that
// sets two photos side by side with one zoom shared by both.

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QLabel;
class QPushButton;

namespace pel {
class PictureRenderService;
}

namespace pel::views {
class PictureViewer;
}

namespace pel::home {

// One zoom and pan, shared by the panes that show it.
class ZoomTransform : public QObject {
    Q_OBJECT
public:
    static constexpr double kMaxScale = 8.0;
    using QObject::QObject;
    double scale() const { return m_scale; }
    QPointF offset() const { return m_offset; }
    bool isIdentity() const { return m_scale == 1.0 && m_offset.isNull(); }
    // Zooms by `factor` keeping `anchor` (from the view's centre) in place.
    void zoomAt(double factor, QPointF anchor);
    void pan(QPointF delta);
    void reset();

signals:
    void changed();

private:
    double m_scale = 1.0;
    QPointF m_offset;
};

struct PictureSources {
    PictureRenderService* renders = nullptr;
};

// The shared full-size picture in a zoom-and-pan area: the wheel zooms, a drag pans.
class ZoomedPicture : public QWidget {
    Q_OBJECT
public:
    ZoomedPicture(PictureSources sources, ZoomTransform* transform, QWidget* parent = nullptr);
    void setPicture(const QString& path);
    QString path() const { return m_path; }
    bool isLoaded() const;
    std::optional<QString> problem() const;
    views::PictureViewer* viewer() const { return m_viewer; }

signals:
    void loaded();

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void applyZoom();
    PictureSources m_sources;
    QPointer<ZoomTransform> m_transform;
    QString m_path;
    views::PictureViewer* m_viewer = nullptr;
    QPointF m_dragFrom;
};

// One picture of a list at full size, with Previous and Next that wrap.
class PictureViewerDialog : public QDialog {
    Q_OBJECT
public:
    PictureViewerDialog(PictureSources sources, QStringList paths, QHash<QString, QString> titles, int start,
                        QWidget* parent = nullptr);
    int currentIndex() const { return m_index; }
    void step(int by);
    ZoomTransform* transform() const { return m_transform; }
    ZoomedPicture* picture() const { return m_picture; }
    QLabel* positionLabel() const { return m_position; }
    QPushButton* nextButton() const { return m_next; }
    QString currentTitle() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showAt(int index);
    QStringList m_paths;
    QHash<QString, QString> m_titles;
    int m_index = 0;
    ZoomTransform* m_transform;
    ZoomedPicture* m_picture;
    QLabel* m_title;
    QLabel* m_position;
    QPushButton* m_previous;
    QPushButton* m_next;
};

// Opens the viewer on `paths` at the start index clamped into the list;
// nothing with an empty list.
PictureViewerDialog* showPictureViewer(QWidget* context, PictureSources sources, QHash<QString, QString> namesByPath,
                                       QStringList paths, int start);

// "4032 × 3024" from the file's header, without decoding it; none when unknown.
QCoro::Task<std::optional<QString>> pictureDimensionsText(db::LibraryMediaItem row);

class PhotoComparePane : public QWidget {
    Q_OBJECT
public:
    PhotoComparePane(const QString& label, db::LibraryMediaItem row, PictureSources sources, ZoomTransform* shared,
                     QWidget* parent = nullptr);
    QString dimensionsText() const;
    QPushButton* removeButton() const { return m_remove; }
    ZoomedPicture* picture() const { return m_picture; }
    QString factText(const QString& label) const;

signals:
    void removeChosen();

private:
    static QCoro::Task<> readDimensions(QPointer<PhotoComparePane> self, db::LibraryMediaItem row);
    std::optional<QString> m_dimensions;
    QLabel* m_dimensionsValue;
    QHash<QString, QLabel*> m_facts;
    ZoomedPicture* m_picture;
    QPushButton* m_remove;
};

class PhotoCompareDialog : public QDialog {
    Q_OBJECT
public:
    PhotoCompareDialog(db::LibraryMediaItem a, db::LibraryMediaItem b, PictureSources sources,
                       QWidget* parent = nullptr);
    std::optional<db::LibraryMediaItem> chosen() const { return m_chosen; }
    ZoomTransform* transform() const { return m_transform; }
    PhotoComparePane* pane(int i) const { return i == 0 ? m_a : m_b; }

private:
    ZoomTransform* m_transform;
    PhotoComparePane* m_a;
    PhotoComparePane* m_b;
    std::optional<db::LibraryMediaItem> m_chosen;
};

// The photo the user chose to remove or delete, or none when the dialog closed otherwise.
QCoro::Task<std::optional<db::LibraryMediaItem>> showPhotoCompare(QWidget* context, PictureSources sources,
                                                                  db::LibraryMediaItem a, db::LibraryMediaItem b);

}  // namespace pel::home
