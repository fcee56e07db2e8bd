// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Library view" and "Audio Quality" cards of the Library page: how a
// show's page opens, and the post-scan dialogue-loudness check.

#include "core/types/SubtitleEnums.h"
#include "subtitles/balance/AudioBalanceEnums.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;

namespace pel {

class AppSettings;
class ToggleSwitch;

// One level of the sensitivity chooser: its title over its hint.
class SensitivityOptionTile : public QAbstractButton {
    Q_OBJECT
public:
    SensitivityOptionTile(AudioBalanceSensitivity value, QWidget* parent = nullptr);
    AudioBalanceSensitivity value() const { return m_value; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    static QString hintFor(AudioBalanceSensitivity value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AudioBalanceSensitivity m_value;
    bool m_selected = false;
};

// The three levels side by side; a click hands the level to the owner.
class SensitivityChooser : public QWidget {
    Q_OBJECT
public:
    SensitivityChooser(AudioBalanceSensitivity current, std::function<void(AudioBalanceSensitivity)> onChange,
                       QWidget* parent = nullptr);
    void setCurrent(AudioBalanceSensitivity value);
    AudioBalanceSensitivity current() const { return m_current; }
    SensitivityOptionTile* tile(AudioBalanceSensitivity value) const;

private:
    AudioBalanceSensitivity m_current;
    QList<SensitivityOptionTile*> m_tiles;
};

class LibraryViewPanel : public QWidget {
    Q_OBJECT
public:
    explicit LibraryViewPanel(AppSettings* settings, QWidget* parent = nullptr);
    ToggleSwitch* foldedSwitch() const { return m_switch; }

private:
    void sync();
    AppSettings* m_settings;
    ToggleSwitch* m_switch;
};

class AudioQualityPanel : public QWidget {
    Q_OBJECT
public:
    explicit AudioQualityPanel(AppSettings* settings, QWidget* parent = nullptr);
    ToggleSwitch* autoScanSwitch() const { return m_autoScan; }
    SensitivityChooser* chooser() const { return m_chooser; }

private:
    AppSettings* m_settings;
    ToggleSwitch* m_autoScan;
    SensitivityChooser* m_chooser;
};

// The two cards, titled, in page order.
QList<QWidget*> libraryViewSections(AppSettings* settings);

}  // namespace pel
