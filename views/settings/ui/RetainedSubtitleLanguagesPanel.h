// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The subtitle languages to keep, as toggle chips. Holds no state: it shows
// the set it is given and hands each click's new set to its owner.

#include <QSet>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace pel {

struct OfferedSubtitleLanguage {
    QString code, name;
};
const QList<OfferedSubtitleLanguage>& offeredSubtitleLanguages();
QString retainedLanguagesSummary(int count);

class RetainedSubtitleLanguagesPanel : public QWidget {
    Q_OBJECT
public:
    using Change = std::function<void(QSet<QString> retained)>;
    RetainedSubtitleLanguagesPanel(QSet<QString> retained, Change onChange, QWidget* parent = nullptr);

    void setRetained(QSet<QString> retained);
    QSet<QString> retained() const { return m_retained; }
    QLabel* summary() const { return m_summary; }
    QList<QAbstractButton*> chips() const { return m_chips; }

private:
    void rebuild();

    QSet<QString> m_retained;
    Change m_onChange;
    QLabel* m_summary;
    QWidget* m_chipArea;
    QList<QAbstractButton*> m_chips;
};

}  // namespace pel
