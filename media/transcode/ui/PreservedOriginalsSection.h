// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Preserved originals" section of the storage settings: how many kept
// originals lie on disk and their size, how long each tool's new ones are
// kept, forgetting the first-use answers, and registering stray
// `_originals` files.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QSlider;

namespace pel {

namespace db {
class AppDatabase;
}
class KitButton;
class PreferencesAccess;
class PreservedOriginals;

// A number of days (1..365) or never (negative): a slider, the value, and
// "Never auto-delete".
class RetentionDaysPicker : public QWidget {
    Q_OBJECT
public:
    RetentionDaysPicker(const QString& title, int days, std::function<void(int)> onChanged, QWidget* parent = nullptr);
    void setDays(int days);
    int days() const { return m_days; }
    QSlider* slider() const { return m_slider; }
    QCheckBox* never() const { return m_never; }
    KitButton* valueButton() const { return m_value; }
    // The "Retention days" question; the entered days, or none.
    static std::optional<int> daysFromText(const QString& text);

private:
    void refresh();
    QCoro::Task<> askDays();

    int m_days = -1;
    std::function<void(int)> m_onChanged;
    QSlider* m_slider = nullptr;
    KitButton* m_value = nullptr;
    QLabel* m_neverLabel = nullptr;
    QCheckBox* m_never = nullptr;
};

struct PreservedOriginalsSectionLinks {
    PreferencesAccess* preferences = nullptr;  // required
    db::AppDatabase* database = nullptr;       // the count and size
    PreservedOriginals* registry = nullptr;    // the folder scan
    // The PIN or password before originals may be deleted automatically.
    std::function<QCoro::Task<bool>(QWidget* context, QString text)> authorizeDeletion;
};

class PreservedOriginalsSection : public QWidget {
    Q_OBJECT
public:
    explicit PreservedOriginalsSection(PreservedOriginalsSectionLinks links, QWidget* parent = nullptr);
    ~PreservedOriginalsSection() override;

    RetentionDaysPicker* picker(int index) const { return m_pickers.value(index); }
    KitButton* resetButton() const { return m_reset; }
    QLabel* countLine() const { return m_count; }
    // A change of one tool's days: a PIN from never to days, then stored.
    QCoro::Task<> setRetention(int index, int days);
    QCoro::Task<> resetPrompts();
    QCoro::Task<> scanFolders();
    QCoro::Task<> reloadCount();

private:
    void refreshReset();

    PreservedOriginalsSectionLinks m_links;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QList<RetentionDaysPicker*> m_pickers;
    QLabel* m_count = nullptr;
    QLabel* m_size = nullptr;
    KitButton* m_scan = nullptr;
    KitButton* m_reset = nullptr;
};

}  // namespace pel
