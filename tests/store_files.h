// Files for the history tests, made and read with SQLite's own C API, as
// another program would: a database of another program, a store of an
// older or newer schema, what a file holds row by row.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "history/schema.h"

namespace store_files {

using Rows = std::vector<std::vector<std::string>>;

// Runs `sql` on the file at `path` (made if missing); its rows, each value
// as text ("" for NULL). A failure fails the test.
inline Rows Query(const std::filesystem::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    Rows rows;
    if (sqlite3_open_v2(path.string().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << path << ": " << sqlite3_errmsg(db);
        sqlite3_close(db);
        return rows;
    }
    sqlite3_busy_timeout(db, 5000);
    const char* rest = sql.c_str();
    while (rest && *rest) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, rest, -1, &st, &rest) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
            break;
        }
        if (!st) continue;  // only white space or a comment was left
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* text = sqlite3_column_text(st, i);
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            }
            rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

// The one value of a query's one row.
inline std::string Value(const std::filesystem::path& path, const std::string& sql) {
    const Rows rows = Query(path, sql);
    return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
}

// A store of ours at schema `version`, as that version's program left it.
inline void MakeStore(const std::filesystem::path& path, int version) {
    std::string sql =
        "PRAGMA journal_mode = WAL; PRAGMA application_id = " + std::to_string(history::kApplicationId) + ";";
    for (int v = 0; v < version; ++v) sql += history::kMigrations[v];
    sql += "PRAGMA user_version = " + std::to_string(version) + ";";
    Query(path, sql);
}

// Another program's database: a table of its own, some rows.
inline void MakeForeignDatabase(const std::filesystem::path& path) {
    Query(path, "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT); INSERT INTO notes(text) VALUES('mine');");
}

inline std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace store_files
