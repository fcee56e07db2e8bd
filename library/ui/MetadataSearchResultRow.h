// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One clickable row of a manual metadata search: a small poster (or a film
// or TV mark while there is no picture), the name with its year, and the
// overview (or "TheTVDB").

#include "core/json/Json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace pel {

class MetadataSearchResultRow : public QWidget {
    Q_OBJECT
public:
    // The picture bytes of a poster address (none: nothing to show).
    using PosterBytes = std::function<QCoro::Task<std::optional<QByteArray>>(QString url)>;

    MetadataSearchResultRow(const Json& result, bool isFilm, bool selected, std::function<void()> onTap,
                            PosterBytes posterBytes = {}, QWidget* parent = nullptr);
    ~MetadataSearchResultRow() override;

    QString titleText() const;
    QString subtitleText() const;
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // True once a picture replaced the mark.
    bool showsPicture() const { return m_showsPicture; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<> loadPoster(QString url);
    void applyStyle();

    QLabel* m_poster = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    bool m_selected = false;
    bool m_showsPicture = false;
    std::function<void()> m_onTap;
    PosterBytes m_posterBytes;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
