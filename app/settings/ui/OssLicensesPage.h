// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Licenses & bundled components": the licence texts of the packages the
// program is built from (less those used only while developing) and the
// notices of the native libraries delivered beside it.

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace pel {

// One licence of the build's registry: the packages it covers and its paragraphs.
struct LicenseEntry {
    QStringList packages;
    QStringList paragraphs;
};

// One row of the dialog: a package or bundled component and its licence texts.
struct OssLicenseRow {
    QString name;
    QStringList texts;
};

// The heading line of the notices document after which the native libraries follow.
QString nativeNoticesHeading();

// The build's licence registry, in registration order.
QList<LicenseEntry> builtLicenseEntries();

// Files the entries under their packages (dev-only ones left out; `devOnlyManifest`
// none or undecodable: nothing left out), adds the notices document's components
// as "<name> (bundled component)" and sorts by name without regard to case.
// `log` gets what could not be read (without the class name).
QList<OssLicenseRow> ossLicenseRows(const QList<LicenseEntry>& entries,
                                    const std::optional<QByteArray>& devOnlyManifest,
                                    const std::optional<QString>& notices,
                                    const std::function<void(const QString&)>& log = {});

class OssLicensesPage : public QDialog {
    Q_OBJECT
public:
    // Reads an asset by name ("assets/docs/shipped_packages.json",
    // "THIRD_PARTY_NOTICES.md"); none: it could not be read.
    using AssetReader = std::function<std::optional<QByteArray>(const QString& name)>;
    struct Sources {
        std::function<QList<LicenseEntry>()> entries;  // none: the build's registry
        AssetReader readAsset;                         // none: the program's own assets
    };
    explicit OssLicensesPage(Sources sources = {}, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    const QList<OssLicenseRow>& rows() const { return m_rows; }
    QLabel* countLabel() const { return m_count; }
    // The body text of a row: its texts with a "---" line between them.
    static QString rowBody(const OssLicenseRow& row);

signals:
    void loaded();

private:
    void load();
    void showRows();

    Sources m_sources;
    bool m_loading = true;
    QList<OssLicenseRow> m_rows;
    QLabel* m_count;
    QWidget* m_ring;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
};

}  // namespace pel
