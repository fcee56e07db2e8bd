// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small stateless pieces the settings pages share with the setup and a few
// other screens: the status badge and sample queue row that preview the
// chosen colours, the media-server kind row, the application logo, and the
// first-letter capitaliser of a licence label. Each is given its texts and
// actions by its owner and stores nothing.

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPixmap>

#include <functional>

namespace pel {

class AppPalette;

// The colour of a queue status's icon, by exact status text.
QColor renameStatusColor(const AppPalette& palette, const QString& status);

// "model" → "Model": only a leading ASCII lower-case letter changes.
QString capitalizeFirstLetter(const QString& text);

// A status text on a rounded chip in the queue's status colours.
class StatusBadge : public QLabel {
    Q_OBJECT
public:
    explicit StatusBadge(const QString& status, QWidget* parent = nullptr);
    QString status() const { return m_status; }

private:
    void restyle();
    QString m_status;
};

// A sample row of the rename queue: status icon, file name and badge.
class QueuePreviewRow : public QFrame {
    Q_OBJECT
public:
    QueuePreviewRow(const QString& fileName, const QString& status, bool selected, QWidget* parent = nullptr);
    bool isSelected() const { return m_selected; }

private:
    void restyle();
    QString m_status;
    bool m_selected;
    QLabel* m_icon;
};

// One kind of media server to choose: its icon, label and a chevron.
class ServerKindRow : public QAbstractButton {
    Q_OBJECT
public:
    ServerKindRow(const QString& kind, const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
    // The kit icon for a kind; Jellyfin and Emby share one.
    static QString iconNameFor(const QString& kind);
    QString kind() const { return m_kind; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_kind;
    bool m_hover = false;
};

// The logo picture, square with rounded corners, and optionally the word mark.
class AppLogo : public QWidget {
    Q_OBJECT
public:
    AppLogo(QPixmap picture, double size, bool wordMark, QWidget* parent = nullptr);
    // The word mark's font size for a logo size, kept within 12..22 points.
    static double wordMarkPoints(double size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont wordFont() const;
    QPixmap m_picture;
    double m_size;
    bool m_wordMark;
};

}  // namespace pel
