// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The dashboard's pages of cards, their JSON forms, the built-in pages, the
// store that keeps them in the preferences, and the layout document that
// carries them between installs through the clipboard.

#include "core/json/Json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace pel {
class PreferencesAccess;
}

namespace pel::dashboard {

struct DashboardCard {
    QString id;
    QString cardType;
    Json config = Json::object();

    // The section a "sectionWidget" card shows; none for other cards.
    std::optional<QString> sectionId() const;
    Json toJson() const;
    // Throws std::runtime_error when a field is missing or mistyped.
    static DashboardCard fromJson(const Json& object);
    bool operator==(const DashboardCard&) const = default;
};

struct DashboardPage {
    QString id;
    QString name;
    QList<DashboardCard> cards;
    bool builtIn = false;

    QStringList sectionIds() const;
    Json toJson() const;
    static DashboardPage fromJson(const Json& object);
    // A page of the first storage form: a list of section ids.
    static DashboardPage fromV1Json(const Json& object);
    bool operator==(const DashboardPage&) const = default;
};

DashboardCard sectionCard(const QString& sectionId);
DashboardCard newCustomCard(const QString& cardType, Json config,
                            const QDateTime& now = QDateTime::currentDateTimeUtc());
QList<DashboardPage> builtInDashboardPages();
QString nextFreePageId(const QList<DashboardPage>& pages);
// Where a section goes on a page so it follows the sections that precede it
// on the built-in page of the same id; 0 (the top) otherwise.
int sectionInsertIndex(const DashboardPage& page, const QString& sectionId);

// Keeps the pages in the preferences; reads the store afresh every time.
class DashboardPagesService {
public:
    explicit DashboardPagesService(PreferencesAccess& preferences) : m_prefs(preferences) {}

    // Never empty: repaired, completed with the built-in pages and stored again when changed.
    QCoro::Task<QList<DashboardPage>> loadPages();
    QCoro::Task<> savePages(QList<DashboardPage> pages);
    QCoro::Task<> saveActivePageId(QString id);
    QCoro::Task<> resetToDefaults();

    static std::optional<QList<DashboardPage>> decodePages(const QString& text);
    static std::optional<QList<DashboardPage>> migrateV1Pages(const QString& text);
    static QString encodePages(const QList<DashboardPage>& pages);

private:
    PreferencesAccess& m_prefs;
};

// A layout document that cannot be read; the message is shown as it stands.
class LayoutFormatError : public std::runtime_error {
public:
    explicit LayoutFormatError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// scope is "active" or "all"; `now` is the local time written as exportedAt.
QString buildDashboardLayoutJson(const QList<DashboardPage>& pages, const QString& scope,
                                 const QDateTime& now = QDateTime::currentDateTime());
// The pages of a pasted document, never empty; throws LayoutFormatError.
QList<DashboardPage> parseDashboardLayout(const QString& text);
// Appends imported pages, renaming ids that collide and never built in.
void appendImportedPages(QList<DashboardPage>& working, const QList<DashboardPage>& imported);

}  // namespace pel::dashboard
