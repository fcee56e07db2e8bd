// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the audio balance review page lists and says: the rows of the flagged
// (or ignored) reports with their measurements read once, narrowed by grade
// and search, ordered, and the texts of the summary, status and empty page.

#include "database/access/AppDatabase.h"
#include "subtitles/balance/AudioBalance.h"
#include "subtitles/balance/AudioBalanceBatch.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace pel {

enum class AudioBalanceFilter { strong, mild, all, ignored };
enum class AudioBalanceSort { worst, name, folder, newest };

QString audioBalanceFilterLabel(AudioBalanceFilter filter);
QString audioBalanceSortLabel(AudioBalanceSort sort);

// The stored file name when it is the path's base name in other letter case, else the base name.
QString audioBalanceDisplayName(const QString& path, const QString& storedName);

struct AudioBalanceRowView {
    db::AudioBalanceReport row;
    std::optional<AudioBalanceMeasurement> measurement;
    QString displayName;
    QString folderLabel;

    int severityRank() const;
    double dialogueGap() const;
    double worstScore() const;
    // "dialogue sits 7.5 dB under the rest of the mix; loudness swings 19.0 dB across the file."
    QString summaryLine() const;
};

struct AudioBalanceCounts {
    int worth = 0;
    int milder = 0;
    int all = 0;
};

// Keeps the row views of unchanged reports, so a redraw while a batch adds
// rows reads only the new reports.
class AudioBalanceRowViews {
public:
    // `storedNames`: stored file names by path, where known.
    QList<AudioBalanceRowView> build(const QList<db::AudioBalanceReport>& rows,
                                     const QHash<QString, QString>& storedNames);
    int cachedCount() const { return int(m_cache.size()); }
    int readCount() const { return m_reads; }

private:
    struct Entry {
        QDateTime measuredAt;
        QString storedName;
        AudioBalanceRowView view;
    };
    QHash<qint64, Entry> m_cache;
    int m_reads = 0;
};

AudioBalanceCounts audioBalanceCounts(const QList<AudioBalanceRowView>& rows);
// Filter, then search (trimmed, any letter case, against the whole path), then order.
QList<AudioBalanceRowView> shownAudioBalanceRows(const QList<AudioBalanceRowView>& rows, AudioBalanceFilter filter,
                                                 const QString& search, AudioBalanceSort sort);

// The one message shown in place of an empty list.
QString audioBalanceEmptyText(const QString& search, AudioBalanceFilter filter, int listedCount, bool batchRunning);
// The status area's first line.
QString audioBalanceStatusText(const AudioBalanceBatchState& state, int listedCount);

}  // namespace pel
