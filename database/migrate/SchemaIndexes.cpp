// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/migrate/SchemaIndexes.h"

#include <cstring>

namespace pel::db {

namespace {

// Holds the index definitions of the schema as two fixed tables and turns an entry into its CREATE
// INDEX statement or its list of key columns. Lookups by name search both tables, so a name has to
// be unique across them. The spans and pointers handed out refer to static arrays and stay valid
// for the life of the program. Whether an index is made, deferred or dropped is decided by the
// callers. The condition below is shared by the needs-probe indexes of episodes and movies, so
// that both select rows alike.
constexpr const char* kNeedsProbe =
    "video_codec IS NULL OR video_codec = '' OR tracks_json IS NULL OR frame_rate IS NULL";

// The order matters, because two upgrade steps pick entries by position, counted from 0. The step
// to version 2 takes 1 to 33 (idx_media_items_status to idx_audit_log_entries_operation), the one
// to version 4 takes 36 to 52 (idx_episodes_tvdb_season_ep to idx_movies_title). An entry
// inserted, removed or moved before position 53 changes what those steps create, so new entries
// belong at the end. The last string of an entry, where given, names the index that supersedes it;
// that one may stand further down or in the ladder table.
const IndexSpec kStandard[] = {
    {"idx_media_items_original_path", "media_items", "original_path", nullptr},
    {"idx_media_items_status", "media_items", "status", nullptr},
    {"idx_media_items_type", "media_items", "type", nullptr},
    {"idx_media_items_file_hash", "media_items", "file_hash", nullptr},
    {"idx_library_episodes_file_path", "library_episodes", "file_path", nullptr, false,
     "idx_library_episodes_file_path_unique"},
    {"idx_library_episodes_series_tvdb_id", "library_episodes", "series_tvdb_id", nullptr},
    {"idx_library_episodes_series_tmdb_id", "library_episodes", "series_tmdb_id", nullptr},
    {"idx_library_episodes_match_status", "library_episodes", "match_status", nullptr, false,
     "idx_episodes_match_status_added"},
    {"idx_library_episodes_integrity_status", "library_episodes", "integrity_status", nullptr},
    {"idx_library_episodes_is_missing", "library_episodes", "is_missing", nullptr},
    {"idx_library_movies_file_path", "library_movies", "file_path", nullptr, false,
     "idx_library_movies_file_path_unique"},
    {"idx_library_movies_tmdb_id", "library_movies", "tmdb_id", nullptr},
    {"idx_library_movies_match_status", "library_movies", "match_status", nullptr, false,
     "idx_movies_match_status_added"},
    {"idx_library_movies_integrity_status", "library_movies", "integrity_status", nullptr},
    {"idx_library_movies_is_missing", "library_movies", "is_missing", nullptr},
    {"idx_library_episodes_needs_probe", "library_episodes", "is_missing", kNeedsProbe},
    {"idx_library_movies_needs_probe", "library_movies", "is_missing", kNeedsProbe},
    {"idx_subtitle_review_items_status", "subtitle_review_items", "status", nullptr},
    {"idx_stats_snapshots_date", "stats_snapshots", "date", nullptr},
    {"idx_watch_events_watched_at", "watch_events", "watched_at", nullptr},
    {"idx_watch_events_show_name", "watch_events", "show_name", nullptr},
    {"idx_watch_events_media_type", "watch_events", "media_type", nullptr},
    {"idx_server_match_issues_status", "server_match_issues", "status", nullptr},
    {"idx_server_match_issues_file_path", "server_match_issues", "file_path", nullptr},
    {"idx_cached_episodes_series_tvdb_id", "cached_episodes", "series_tvdb_id", nullptr},
    {"idx_cached_episodes_season_episode", "cached_episodes", "series_tvdb_id, season, episode", nullptr},
    {"idx_track_record_entries_changed_at", "track_record_entries", "changed_at", nullptr},
    {"idx_track_record_entries_change_type", "track_record_entries", "change_type", nullptr},
    {"idx_indexed_files_file_path", "indexed_files", "file_path", nullptr},
    {"idx_indexed_files_category", "indexed_files", "category", nullptr},
    {"idx_indexed_files_file_hash", "indexed_files", "file_hash", nullptr},
    {"idx_library_media_items_media_type", "library_media_items", "media_type", nullptr},
    {"idx_audit_log_entries_timestamp", "audit_log_entries", "timestamp", nullptr},
    {"idx_audit_log_entries_operation", "audit_log_entries", "operation", nullptr},
    {"idx_transcode_profiles_is_built_in", "transcode_profiles", "is_built_in", nullptr},
    {"idx_transcode_queue_items_status", "transcode_queue_items", "status", nullptr},
    // Only identified rows: a scanned row has no series id yet, and every row
    // keyed (NULL, season, episode) landed in one of a hundred places at once,
    // so each insert rewrote pages all over the index. A look-up by id implies
    // the condition and still reads these.
    {"idx_episodes_tvdb_season_ep", "library_episodes", "series_tvdb_id, season, episode",
     "series_tvdb_id IS NOT NULL"},
    {"idx_episodes_tmdb_season_ep", "library_episodes", "series_tmdb_id, season, episode",
     "series_tmdb_id IS NOT NULL"},
    {"idx_episodes_added_at", "library_episodes", "added_at DESC", nullptr},
    {"idx_movies_added_at", "library_movies", "added_at DESC", nullptr},
    {"idx_episodes_resolution", "library_episodes", "resolution", nullptr},
    {"idx_episodes_video_codec", "library_episodes", "video_codec", nullptr},
    {"idx_movies_resolution", "library_movies", "resolution", nullptr},
    {"idx_movies_video_codec", "library_movies", "video_codec", nullptr},
    {"idx_watch_events_type_time", "watch_events", "media_type, watched_at DESC", nullptr},
    {"idx_watch_events_completed", "watch_events", "completed", nullptr},
    {"idx_track_record_source", "track_record_entries", "source", nullptr},
    {"idx_track_record_reverted", "track_record_entries", "reverted_at", nullptr},
    {"idx_track_record_batch_id", "track_record_entries", "batch_id", nullptr},
    {"idx_transcode_queue_status_time", "transcode_queue_items", "status, queued_at", nullptr},
    {"idx_match_issues_type", "server_match_issues", "issue_type", nullptr},
    {"idx_episodes_show_name", "library_episodes", "show_name", nullptr, false, "idx_episodes_show_summary"},
    {"idx_movies_title", "library_movies", "title", nullptr, false, "idx_movies_title_summary"},
    {"idx_episodes_show_summary", "library_episodes", "show_name, series_tvdb_id, season", nullptr},
    {"idx_movies_title_summary", "library_movies", "title, year, tmdb_id", nullptr},
    {"idx_offline_reports_status", "offline_reports", "status", nullptr},
    {"idx_offline_reports_created_at", "offline_reports", "created_at", nullptr},
    {"idx_episodes_quality_verdict", "library_episodes", "quality_verdict", nullptr},
    {"idx_movies_quality_verdict", "library_movies", "quality_verdict", nullptr},
    {"idx_server_match_issues_path_type_status", "server_match_issues", "file_path, server_type, status", nullptr},
    {"idx_episodes_match_status_added", "library_episodes", "match_status, added_at", nullptr},
    {"idx_movies_match_status_added", "library_movies", "match_status, added_at", nullptr},
    {"idx_preserved_source_feature", "preserved_originals", "source_feature", nullptr},
    {"idx_preserved_retention", "preserved_originals", "retention_until", "user_marked_keep = 0"},
};

// Upgrades reach these entries by name, so their position counts only for a new file, which gets
// them in this order. The names of the three unique entries have to match what the step to version
// 26 puts together from idx_, the table name and _file_path_unique. Two of them are also named as
// superseding indexes in kStandard, so renaming one means changing all these places.
const IndexSpec kLadder[] = {
    {"idx_subtitle_jobs_status", "subtitle_gen_jobs", "status", nullptr},
    {"idx_subtitle_jobs_media_item", "subtitle_gen_jobs", "media_item_id", nullptr},
    {"idx_subtitle_chunks_job", "subtitle_gen_chunks", "job_id, super_chunk_index", nullptr},
    {"idx_audio_balance_severity", "audio_balance_reports", "severity", "suppressed = 0"},
    {"idx_audio_balance_media_item", "audio_balance_reports", "media_item_id", nullptr},
    {"idx_library_snapshot_entries_batch", "library_snapshot_entries", "batch_id", nullptr},
    {"idx_library_snapshot_entries_path", "library_snapshot_entries", "file_path", nullptr},
    {"idx_media_item_segments_file", "media_item_segments", "file_path", nullptr},
    {"idx_media_item_segments_kind", "media_item_segments", "kind", nullptr},
    {"idx_workflow_rules_trigger", "workflow_rules", "trigger", nullptr},
    {"idx_workflow_rules_enabled", "workflow_rules", "enabled", nullptr},
    {"idx_pipeline_runs_status", "pipeline_runs", "status", nullptr},
    {"idx_pipeline_runs_started_at", "pipeline_runs", "started_at", nullptr},
    {"idx_pipeline_runs_template", "pipeline_runs", "template_id", nullptr},
    {"idx_pending_items_status", "pipeline_pending_items", "status, last_activity_at", nullptr},
    {"idx_pending_items_run", "pipeline_pending_items", "pipeline_run_id", nullptr},
    {"idx_media_relations_parent", "media_relations", "parent_item_id, relation_kind", nullptr},
    {"idx_media_relations_child", "media_relations", "child_item_id, relation_kind", nullptr},
    {"idx_media_relations_run", "media_relations", "pipeline_run_id", nullptr},
    {"idx_queue_state", "smart_rename_queue_items", "state, last_activity_at", nullptr},
    {"idx_queue_source", "smart_rename_queue_items", "source", nullptr},
    {"idx_queue_run", "smart_rename_queue_items", "pipeline_run_id", nullptr},
    // What a rescan compares with the disk, read from the index alone instead
    // of every page of the wide tables.
    {"idx_library_episodes_file_stamp", "library_episodes", "file_path, file_name, file_size, file_modified_at",
     nullptr},
    {"idx_library_movies_file_stamp", "library_movies", "file_path, file_name, file_size, file_modified_at", nullptr},
    // Rows a scan repairs or purges; normally none, so these stay empty and
    // spare the scan a pass over every row.
    {"idx_library_episodes_no_display_path", "library_episodes", "file_path", "display_path IS NULL"},
    {"idx_library_movies_no_display_path", "library_movies", "file_path", "display_path IS NULL"},
    {"idx_library_media_items_no_display_path", "library_media_items", "file_path", "display_path IS NULL"},
    {"idx_library_episodes_junk_names", "library_episodes", "file_name", kJunkFileNameCondition},
    {"idx_library_movies_junk_names", "library_movies", "file_name", kJunkFileNameCondition},
    {"idx_library_media_items_junk_names", "library_media_items", "file_name", kJunkFileNameCondition},
    {"idx_library_episodes_file_path_unique", "library_episodes", "file_path", nullptr, true},
    {"idx_library_movies_file_path_unique", "library_movies", "file_path", nullptr, true},
    {"idx_library_media_items_file_path_unique", "library_media_items", "file_path", nullptr, true},
};

}  // namespace

// Joins the fields into one statement. For idx_preserved_retention that is CREATE INDEX IF NOT
// EXISTS idx_preserved_retention ON preserved_originals (retention_until) WHERE user_marked_keep =
// 0. Names go in without quotes, so they have to be plain identifiers. IF NOT EXISTS looks at the
// name alone: an index already there under this name is kept even if it is defined differently, so
// a changed definition takes effect only after a drop or under a new name.
QString IndexSpec::sql() const
{
    QString s = QLatin1String(unique ? "CREATE UNIQUE INDEX IF NOT EXISTS " : "CREATE INDEX IF NOT EXISTS ") +
                QLatin1String(name) + QLatin1String(" ON ") + QLatin1String(table) + QLatin1String(" (") +
                QLatin1String(columns) + QLatin1Char(')');
    // The condition ends the statement, so one that holds OR, such as kNeedsProbe, needs no
    // parentheses.
    if (where)
        s += QLatin1String(" WHERE ") + QLatin1String(where);
    return s;
}

// Gives bare names that can be compared with the real columns of a table: "media_type, watched_at
// DESC" becomes media_type and watched_at. Columns that appear only in the WHERE condition are not
// part of the result.
QStringList IndexSpec::columnNames() const
{
    QStringList out;
    // The part is a copy, because it is trimmed and shortened in place.
    for (QString part : QString::fromLatin1(columns).split(QLatin1Char(','))) {
        part = part.trimmed();
        // Works on the trimmed text, since a trailing space would hide the ending. Only an
        // upper-case DESC after one space is recognised, and chop(5) takes off exactly those five
        // characters.
        if (part.endsWith(QLatin1String(" DESC")))
            part.chop(5);
        out << part;
    }
    return out;
}

// The upgrade steps index into this span by position, so it has to show kStandard as it stands,
// neither sorted nor filtered.
std::span<const IndexSpec> standardIndexes()
{
    return kStandard;
}

// A new file walks this whole list. An upgraded file gets the same indexes piece by piece, from
// the single version steps and from ensureIndexSet, so a new entry also needs a place in one of
// those.
std::span<const IndexSpec> ladderIndexes()
{
    return kLadder;
}

// Compares the exact text, case included, and searches the standard table first. An unknown name
// gives nullptr; the migrator uses the result without testing it, so the names it passes have to
// stand in one of the two tables.
const IndexSpec* findIndex(const char* name)
{
    for (const IndexSpec& i : kStandard)
        if (std::strcmp(i.name, name) == 0)
            return &i;
    for (const IndexSpec& i : kLadder)
        if (std::strcmp(i.name, name) == 0)
            return &i;
    return nullptr;
}

}  // namespace pel::db
