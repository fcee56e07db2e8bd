// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small stateless pieces the settings pages share with the setup and a few
// other screens: the selectable option card, the status badge and sample
// queue row that preview the chosen colours, the media-server kind row, the
// card that explains one way of working, the application logo, the copy of an
// unreachable folder's details and the first-letter capitaliser of a licence
// label. Each is given its texts and actions by its owner and stores nothing.

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QStringList>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace pel {

class AppPalette;
class KitButton;

// The colour of a queue status's icon, by exact status text.
QColor renameStatusColor(const AppPalette& palette, const QString& status);

// "model" → "Model": only a leading ASCII lower-case letter changes.
QString capitalizeFirstLetter(const QString& text);

// What an unreachable folder row copies: label, path, "state. description" and,
// when the system gave one, its message.
struct FolderIssue {
    QString label;
    QString path;
    QString shortState;
    QString description;
    std::optional<QString> systemMessage;
};
QString folderIssueDetails(const FolderIssue& issue);
// Puts those details on the clipboard and says so over `context`.
void copyFolderIssueDetails(QWidget* context, const FolderIssue& issue);

// An accent icon and a line of secondary text beside it.
class IconTextRow : public QWidget {
    Q_OBJECT
public:
    IconTextRow(const QString& iconName, const QString& text, QWidget* parent = nullptr);
    QString text() const;

private:
    void repaintIcon();
    QString m_iconName;
    QLabel* m_icon;
    QLabel* m_text;
};

// A selectable card: icon, title over description, and a check mark when
// selected. Its look follows selection and hover with a short animation.
class OptionCard : public QAbstractButton {
    Q_OBJECT
public:
    OptionCard(const QString& iconName, const QString& title, const QString& description, bool selected,
               std::function<void()> onTap, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString title() const;
    QString description() const;
    // How far the look has moved towards selected (0..1); ends at the selection.
    double selectedLook() const { return m_selectedLook; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void animateTo(double selected, double hover);
    void repaintIcon();
    QString m_iconName;
    bool m_selected;
    bool m_hover = false;
    double m_selectedLook;
    double m_hoverLook = 0;
    double m_fromSelected = 0;
    double m_fromHover = 0;
    double m_toSelected = 0;
    double m_toHover = 0;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_description;
    QLabel* m_check;
    QVariantAnimation* m_look;
};

// A card explaining one way of working: what it is, when to use it, what it
// does, and a button that leads into it with a short note beside it.
class ChoiceCard : public QFrame {
    Q_OBJECT
public:
    struct Content {
        QString iconName;
        QString title;
        QString description;
        QStringList useWhen;
        QStringList whatItDoes;
        QString buttonLabel;
        QString note;
    };
    ChoiceCard(Content content, std::function<void()> onButton, QWidget* parent = nullptr);
    KitButton* button() const { return m_button; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitButton* m_button;
};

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
