// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace pel::app {

// Wraps the application's content; when the library was carried forward from
// an earlier install (a note exists), a warning bar above it says once that
// the settings and stored tokens did not come along.
class MovedInstallNotice : public QWidget {
    Q_OBJECT
public:
    MovedInstallNotice(QWidget* child, std::optional<QString> note, QWidget* parent = nullptr);
    bool barShown() const { return m_bar != nullptr && !m_dismissed; }
    void dismiss();

private:
    QWidget* m_bar = nullptr;
    bool m_dismissed = false;
};

}  // namespace pel::app
