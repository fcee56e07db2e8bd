// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shown when a comparison saw server items but could pair none with the
// library: per server, the inferred pair of server path and local folder,
// which the user may change and apply.

#include <QHash>
#include <QStringList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace pel::matchcheck {

class PathMappingPanel : public QWidget {
    Q_OBJECT
public:
    // `apply` gets the connection id and the chosen server prefix.
    explicit PathMappingPanel(std::function<void(qint64, QString)> apply, QWidget* parent = nullptr);
    void setInput(const QHash<qint64, QStringList>& samples, const QStringList& roots);
    // The links into the Server Integrations settings; none: not shown.
    void setOpenServerSettings(std::function<void()> open);

private:
    void rebuild();

    std::function<void(qint64, QString)> m_apply;
    std::function<void()> m_openSettings;
    QHash<qint64, QStringList> m_samples;
    QStringList m_roots;
    QHash<qint64, QString> m_chosenPrefix;
    QHash<qint64, QString> m_chosenFolder;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_layout = nullptr;
};

}  // namespace pel::matchcheck
