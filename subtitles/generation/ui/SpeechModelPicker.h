// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The speech-model choice of the generation dialogs: the installed models,
// the ones that suit this computer marked, and "Add a model…". It keeps no
// choice of its own: the hosting dialog passes the chosen id back in. Under
// it, the note that warns before a model that will be slow here.

#include "subtitles/models/ModelAdvice.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace pel {

class ComboBox;
class KitButton;
class NoticeBar;

struct SpeechModelPickerLinks {
    std::function<QCoro::Task<QSet<QString>>()> installedIds;
    // The add-model flow with the picker's profiles: the id of a model it added, or none.
    std::function<QCoro::Task<std::optional<QString>>(QPointer<QWidget>, QList<ModelProfile>)> addModel;
};

// Draws an entry's text and, under it in a smaller style, its second text.
class TwoLineEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kSecondTextRole = Qt::UserRole + 20;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class SpeechModelPicker : public QWidget {
    Q_OBJECT
public:
    static inline const QString kAddModelValue = QStringLiteral("__add_model__");

    SpeechModelPicker(SpeechModelPickerLinks links, QList<ModelProfile> profiles, std::optional<QString> selectedId,
                      std::function<void(QString)> onChanged, QWidget* parent = nullptr);

    void setSelectedId(std::optional<QString> id);
    void setOutlook(SpeechOutlook outlook);
    // Reads the installed models again (after a download).
    void reload();

    bool isLoading() const { return m_loading; }
    ComboBox* box() const { return m_box; }
    QLabel* message() const { return m_message; }
    KitButton* addButton() const { return m_add; }
    // Chooses the entry at `index` as the user does.
    void choose(int index);

signals:
    void installedRead();

private:
    static QCoro::Task<> load(QPointer<SpeechModelPicker> self);
    static QCoro::Task<> openAddModel(QPointer<SpeechModelPicker> self);
    void rebuild();

    SpeechModelPickerLinks m_links;
    QList<ModelProfile> m_profiles;
    std::optional<QString> m_selected;
    std::function<void(QString)> m_onChanged;
    SpeechOutlook m_outlook;
    bool m_loading = true;
    std::optional<QSet<QString>> m_installed;
    int m_generation = 0;

    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    ComboBox* m_box = nullptr;
    QLabel* m_message = nullptr;
    KitButton* m_add = nullptr;
};

// A notice under the picker when the chosen model will be slow here; empty otherwise.
class SpeechModelHardwareNote : public QWidget {
    Q_OBJECT
public:
    SpeechModelHardwareNote(QList<ModelProfile> profiles, std::optional<QString> selectedId, QWidget* parent = nullptr);
    void setSelectedId(std::optional<QString> id);
    void setOutlook(SpeechOutlook outlook);
    NoticeBar* notice() const { return m_notice; }

private:
    void rebuild();
    QList<ModelProfile> m_profiles;
    std::optional<QString> m_selected;
    SpeechOutlook m_outlook;
    QVBoxLayout* m_layout;
    NoticeBar* m_notice = nullptr;
};

}  // namespace pel
