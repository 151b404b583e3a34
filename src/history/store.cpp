// The store's schema and every statement it runs.
#include "history/store.h"

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>
#include <utility>

#include "history/schema.h"
#include "platform/services/files.h"

namespace history {

namespace {

// A writer waits this long for another window's transaction; the window
// itself never waits on one (its reads see the last committed state).
constexpr int kBusyMs = 3000;

static_assert(std::size(kMigrations) == kSchemaVersion);

// Every statement, prepared once per connection, by its index.
enum Statement : int {
    kAddresses,
    kDevices,
    kAddressLabels,
    kLastSweep,
    kSweepsSince,
    kInsertSweep,
    kAnswered,
    kPresent,
    kDevice,
    kPlace,
    kChange,
    kName,
    kDeviceLabel,
    kAddressLabel,
    kRemoveAddressLabel,
    kServices,
    kClearSweeps,
    kClearAddresses,
    kClearPlaces,
    kClearDevices,
    kPrune,
    kReadWatch,
    kSetWatch,
    kRemoveWatch,
    kLooked,
    kUnswept,
    kUnsweptSince,
    kChangesSince,
    kClearUnswept,
    kPruneUnswept,
    kSweepsBetween,
    kBegin,
    kCommit,
    kRollback,
    kStatementCount
};
constexpr const char* kStatements[kStatementCount] = {
    "SELECT host, first_seen, first_answered, last_answered, last_present, hardware, name, name_source, "
    "services, services_at, services_hardware FROM addresses WHERE segment = ?1",
    "SELECT d.hardware, d.first_seen, d.label, p.segment, p.host, p.first_seen, p.last_seen "
    "FROM devices d JOIN device_addresses p ON p.hardware = d.hardware "
    "WHERE d.hardware IN (SELECT hardware FROM device_addresses WHERE segment = ?1) "
    "ORDER BY d.hardware, p.last_seen",
    "SELECT host, label FROM address_labels WHERE segment = ?1",
    kLastSweepQuery,
    "SELECT count(*), min(completed_at), (SELECT min(completed_at) FROM sweeps WHERE segment = ?1) "
    "FROM sweeps WHERE segment = ?1 AND completed_at >= ?2",
    "INSERT INTO sweeps(segment, completed_at, answered, elapsed_ms, answered_hosts, present_hosts) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
    // "Last" answered and present never move back, whatever the clock did.
    "INSERT INTO addresses(segment, host, first_seen, first_answered, last_answered, hardware) "
    "VALUES(?1, ?2, ?3, ?3, ?3, ?4) ON CONFLICT(segment, host) DO UPDATE SET "
    "first_seen = coalesce(first_seen, excluded.first_seen), "
    "first_answered = coalesce(first_answered, excluded.first_answered), "
    "last_answered = max(coalesce(last_answered, excluded.last_answered), excluded.last_answered), "
    "hardware = coalesce(excluded.hardware, hardware)",
    "INSERT INTO addresses(segment, host, first_seen, last_present, hardware) VALUES(?1, ?2, ?3, ?3, ?4) "
    "ON CONFLICT(segment, host) DO UPDATE SET first_seen = coalesce(first_seen, excluded.first_seen), "
    "last_present = max(coalesce(last_present, excluded.last_present), excluded.last_present), "
    "hardware = coalesce(excluded.hardware, hardware)",
    "INSERT INTO devices(hardware, first_seen) VALUES(?1, ?2) ON CONFLICT(hardware) DO NOTHING",
    "INSERT INTO device_addresses(hardware, segment, host, first_seen, last_seen) VALUES(?1, ?2, ?3, ?4, ?4) "
    "ON CONFLICT(hardware, segment, host) DO UPDATE SET last_seen = max(last_seen, excluded.last_seen)",
    "INSERT INTO changes(sweep, segment, host, kind, hardware) VALUES(?1, ?2, ?3, ?4, ?5)",
    "INSERT INTO addresses(segment, host, name, name_source, hardware) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(segment, host) DO UPDATE SET name = excluded.name, name_source = excluded.name_source, "
    "hardware = coalesce(excluded.hardware, hardware)",
    "INSERT INTO devices(hardware, first_seen, label) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(hardware) DO UPDATE SET label = excluded.label",
    "INSERT INTO address_labels(segment, host, label) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(segment, host) DO UPDATE SET label = excluded.label",
    "DELETE FROM address_labels WHERE segment = ?1 AND host = ?2",
    "UPDATE addresses SET services = ?3, services_at = ?4, services_hardware = ?5 WHERE segment = ?1 AND host = ?2",
    "DELETE FROM sweeps WHERE segment = ?1",
    "DELETE FROM addresses WHERE segment = ?1",
    "DELETE FROM device_addresses WHERE segment = ?1",
    "DELETE FROM devices WHERE label IS NULL AND hardware NOT IN (SELECT hardware FROM device_addresses)",
    "DELETE FROM sweeps WHERE completed_at < ?1",
    "SELECT every_minutes, since, own_address, gateway_hardware, looked_at, rule FROM watches WHERE segment = ?1",
    "INSERT INTO watches(segment, every_minutes, since, own_address, gateway_hardware, rule) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
    "ON CONFLICT(segment) DO UPDATE SET every_minutes = excluded.every_minutes, since = excluded.since, "
    "own_address = excluded.own_address, gateway_hardware = excluded.gateway_hardware, rule = excluded.rule",
    "DELETE FROM watches WHERE segment = ?1",
    "UPDATE watches SET looked_at = max(coalesce(looked_at, 0), ?2) WHERE segment = ?1",
    "INSERT INTO unswept(segment, at, reason) VALUES(?1, ?2, ?3)",
    "SELECT at FROM unswept WHERE segment = ?1 AND at >= ?2 ORDER BY at",
    "SELECT s.completed_at, c.host, c.kind, c.hardware FROM sweeps s JOIN changes c ON c.sweep = s.id "
    "WHERE s.segment = ?1 AND s.completed_at > ?2 ORDER BY s.id, c.id",
    "DELETE FROM unswept WHERE segment = ?1",
    "DELETE FROM unswept WHERE at < ?1",
    "SELECT completed_at, answered_hosts, present_hosts FROM sweeps "
    "WHERE segment = ?1 AND completed_at >= ?2 AND completed_at < ?3 ORDER BY completed_at, id",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
};

const char* KindText(TSweepFacts::TKind kind) {
    switch (kind) {
        case TSweepFacts::TKind::Came: return "came";
        case TSweepFacts::TKind::Went: return "went";
        case TSweepFacts::TKind::NewDevice: return "new-device";
        case TSweepFacts::TKind::Moved: return "moved";
    }
    return "";
}

// The bytes of a sweep's "present" bits worth keeping: up to the last that
// holds one (most sweeps have none, and keep an empty value, not NULL).
int PresentBytes(const std::array<unsigned char, 32>& bits) {
    int n = static_cast<int>(bits.size());
    while (n > 0 && bits[static_cast<std::size_t>(n) - 1] == 0) --n;
    return n;
}

// The kind KindText spells `text` for; false for a text of no kind.
bool KindOf(const std::string& text, TSweepFacts::TKind& kind) {
    for (TSweepFacts::TKind k :
         {TSweepFacts::TKind::Came, TSweepFacts::TKind::Went, TSweepFacts::TKind::NewDevice, TSweepFacts::TKind::Moved})
        if (text == KindText(k)) {
            kind = k;
            return true;
        }
    return false;
}

std::string Why(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// Runs `sql` (statements without values); throws on failure.
void Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error); rc != SQLITE_OK) {
        std::string why = error ? error : Why(db);
        sqlite3_free(error);
        throw TStoreError(why, rc);
    }
}

// The single integer a pragma answers; throws on failure, with the code.
int PragmaInt(sqlite3* db, const char* sql, int* code) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    int value = 0;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            value = sqlite3_column_int(st, 0);
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_OK) {
        if (code) *code = rc;
        throw TStoreError(sqlite3_errstr(rc), rc);
    }
    return value;
}

struct TCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using TConnection = std::unique_ptr<sqlite3, TCloser>;

TConnection OpenConnection(const std::string& path, int busyMs) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    TConnection db(raw);
    if (rc != SQLITE_OK) throw TStoreError(Why(raw));
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, busyMs);
    return db;
}

// The local time of `at`, as "2026-12-16 14:03:27", for names of files.
std::string FileTime(TTime at) {
    const std::time_t t = static_cast<std::time_t>(at);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Each connection's settings. WAL's commits need no sync of their own (a
// crash of the program loses nothing committed; one of the machine, at
// most the last sweeps); the log is copied back into the file in small
// steps, so that no sweep's write waits for a large one, and kept small.
void Configure(sqlite3* db) {
    Exec(db, "PRAGMA synchronous = NORMAL");
    Exec(db, "PRAGMA wal_autocheckpoint = 128");
    Exec(db, "PRAGMA journal_size_limit = 1048576");
    Exec(db, "PRAGMA foreign_keys = ON");
}

// A statement in use: reset, and its values cleared, when it goes.
class TUse {
public:
    explicit TUse(sqlite3_stmt* st) : st_(st) {}
    ~TUse() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    TUse(const TUse&) = delete;
    TUse& operator=(const TUse&) = delete;
    TUse& Bind(int i, const std::string& text) {
        Check(sqlite3_bind_text(st_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // An empty text is bound as NULL: "not known".
    TUse& BindOrNull(int i, const std::string& text) {
        if (text.empty()) {
            Check(sqlite3_bind_null(st_, i));
            return *this;
        }
        return Bind(i, text);
    }
    TUse& Bind(int i, std::int64_t value) {
        Check(sqlite3_bind_int64(st_, i, value));
        return *this;
    }
    TUse& Bind(int i, const void* bytes, int size) {
        Check(sqlite3_bind_blob(st_, i, bytes, size, SQLITE_TRANSIENT));
        return *this;
    }
    // True for a row; false when done.
    bool Step() {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw TStoreError(Why(sqlite3_db_handle(st_)));
    }
    void Run() {
        while (Step()) {
        }
    }
    std::int64_t Int(int col) const { return sqlite3_column_int64(st_, col); }
    std::string Text(int col) const {
        const auto* p = sqlite3_column_text(st_, col);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<std::size_t>(sqlite3_column_bytes(st_, col)))
                 : std::string();
    }
    std::string Blob(int col) const {
        const void* p = sqlite3_column_blob(st_, col);
        return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(st_, col)))
                 : std::string();
    }
    bool IsNull(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) throw TStoreError(Why(sqlite3_db_handle(st_)));
    }
    sqlite3_stmt* st_;
};

// A bit a host, from the blob in column `col` (bytes it lacks are zeros);
// false for NULL.
bool BitsOf(const TUse& q, int col, std::bitset<256>& bits) {
    if (q.IsNull(col)) return false;
    const std::string bytes = q.Blob(col);
    for (std::size_t n = 0; n < 256 && n / 8 < bytes.size(); ++n)
        bits[n] = (static_cast<unsigned char>(bytes[n / 8]) >> (n % 8)) & 1;
    return true;
}

// A write transaction: committed by Commit, rolled back otherwise.
class TTransaction {
public:
    TTransaction(sqlite3_stmt* begin, sqlite3_stmt* commit, sqlite3_stmt* rollback)
        : commit_(commit), rollback_(rollback) {
        TUse(begin).Run();
    }
    ~TTransaction() {
        if (!done_) {
            sqlite3_step(rollback_);
            sqlite3_reset(rollback_);
        }
    }
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;
    void Commit() {
        TUse(commit_).Run();
        done_ = true;
    }

private:
    sqlite3_stmt* commit_;
    sqlite3_stmt* rollback_;
    bool done_ = false;
};

// Brings an empty file or an older store of ours to kSchemaVersion.
void Migrate(sqlite3* db) {
    Exec(db, "BEGIN IMMEDIATE");
    try {
        // Read again inside the transaction: another window may have
        // migrated the file meanwhile.
        int version = PragmaInt(db, "PRAGMA user_version", nullptr);
        if (version == 0) Exec(db, ("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
        for (; version < kSchemaVersion; ++version) {
            Exec(db, kMigrations[version]);
            const std::string set = "PRAGMA user_version = " + std::to_string(version + 1);
            Exec(db, set.c_str());
        }
        Exec(db, "COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

enum class TKindOfFile { Ours, Empty, Newer, Foreign };

// A transaction that only reads, or one that holds the write lock from its
// start (BEGIN IMMEDIATE); rolled back when it goes, having written nothing.
class TLooking {
public:
    TLooking(sqlite3* db, bool writeLock) : db_(db) { Exec(db, writeLock ? "BEGIN IMMEDIATE" : "BEGIN"); }
    ~TLooking() { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }
    TLooking(const TLooking&) = delete;
    TLooking& operator=(const TLooking&) = delete;

private:
    sqlite3* db_;
};

// What the file at the connection is, by reading it only, all in the one
// transaction the caller holds: read in several, another window's
// migration committed between two reads shows half of it (no id yet, a
// version already) and a sound store looks foreign.
TKindOfFile KindOfFileIn(sqlite3* db, int& version) {
    int code = SQLITE_OK;
    try {
        const int id = PragmaInt(db, "PRAGMA application_id", &code);
        version = PragmaInt(db, "PRAGMA user_version", &code);
        // A newer store of ours is known from its header alone: its schema
        // may use what this SQLite cannot parse, and is never read.
        if (id == kApplicationId && version > kSchemaVersion) return TKindOfFile::Newer;
        const int objects = PragmaInt(db, "SELECT count(*) FROM sqlite_schema", &code);
        if (id == 0 && version == 0 && objects == 0) return TKindOfFile::Empty;
        if (id != kApplicationId) return TKindOfFile::Foreign;
        // Every page of it readable: a truncated or damaged store is not
        // one to write into.
        sqlite3_stmt* st = nullptr;
        std::string result;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            const auto* p = sqlite3_column_text(st, 0);
            result = p ? reinterpret_cast<const char*>(p) : "";
        } else {
            code = sqlite3_errcode(db);
        }
        sqlite3_finalize(st);
        if (result != "ok") {
            if (code == SQLITE_OK || (code & 0xFF) == SQLITE_CORRUPT || (code & 0xFF) == SQLITE_NOTADB)
                return TKindOfFile::Foreign;
            throw TStoreError(sqlite3_errstr(code), code);
        }
        return TKindOfFile::Ours;
    } catch (const TStoreError&) {
        if ((code & 0xFF) == SQLITE_NOTADB || (code & 0xFF) == SQLITE_CORRUPT) return TKindOfFile::Foreign;
        throw;
    }
}

// The same in a transaction of its own: a read one, or, before a file is
// moved aside, one that holds the write lock, so no other window can be
// half way through making it a store of ours. A file whose write lock
// cannot even be taken for what it is is foreign.
TKindOfFile KindOfFile(sqlite3* db, int& version, bool writeLock) {
    std::optional<TLooking> looking;
    try {
        looking.emplace(db, writeLock);
    } catch (const TStoreError&) {
        const int code = sqlite3_errcode(db) & 0xFF;
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) return TKindOfFile::Foreign;
        throw;
    }
    return KindOfFileIn(db, version);
}

}  // namespace

TStore::TStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)), statements_(kStatementCount) {}

TStore::~TStore() {
    for (sqlite3_stmt* st : statements_) sqlite3_finalize(st);
    sqlite3_close_v2(db_);
}

sqlite3_stmt* TStore::Statement(int which) {
    sqlite3_stmt*& st = statements_[static_cast<std::size_t>(which)];
    if (!st && sqlite3_prepare_v3(db_, kStatements[which], -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        throw TStoreError(Why(db_));
    return st;
}

std::unique_ptr<TStore> TStore::Open(const std::string& path, std::string& message, TTime now) {
    message.clear();
    const std::size_t sep = path.find_last_of("/\\");
    const std::string dir = sep == std::string::npos ? std::string(".") : path.substr(0, sep);
    std::string why;
    auto off = [&](const std::string& cause) {
        message = "历史记录不可用, 本次运行不记录历史: " + path + "\n" + cause;
        return nullptr;
    };
    if (!win::MakePrivateDirectory(dir, &why)) return off(dir + ": " + why);
    // Two windows making one new store at once can each hold a lock the
    // other needs (its journal mode changed, its schema made); SQLite then
    // answers "busy" at once rather than wait for ever: the window that got
    // it starts again, within the busy time-out.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyMs);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!win::MakePrivateFile(path, &why)) return off(why);
        try {
            TConnection db = OpenConnection(path, kBusyMs);
            int version = 0;
            TKindOfFile kind = KindOfFile(db.get(), version, false);
            // Judged again under the write lock before anything is moved.
            if (kind == TKindOfFile::Foreign) kind = KindOfFile(db.get(), version, true);
            switch (kind) {
                case TKindOfFile::Newer:
                    message = "历史记录文件由更新版本的 Sodrel 写入 (版本 " + std::to_string(version) +
                              "), 本次运行不记录历史, 文件保持不变: " + path;
                    return nullptr;
                case TKindOfFile::Foreign: {
                    // Closed first: Windows moves no open file.
                    db.reset();
                    const std::string bad = path + ".bad-" + FileTime(now);
                    if (!win::MoveAside(path, bad, &why))
                        return off("不是 Sodrel 的历史记录文件, 也无法移开 (" + why + ")");
                    // Its journal goes with it: it belongs to that file.
                    for (const char* suffix : {"-wal", "-shm", "-journal"})
                        win::MoveAside(path + suffix, bad + suffix, nullptr);
                    message =
                        "历史记录文件不是 Sodrel 的历史记录, 或已损坏: 已移至 " + bad + "\n新的历史记录文件: " + path;
                    continue;
                }
                case TKindOfFile::Empty:
                case TKindOfFile::Ours: break;
            }
            // A new store gives back the pages pruning frees (set before
            // its first table).
            if (kind == TKindOfFile::Empty) Exec(db.get(), "PRAGMA auto_vacuum = INCREMENTAL");
            Exec(db.get(), "PRAGMA journal_mode = WAL");
            Configure(db.get());
            // A store of this version needs no write to open: no window
            // waits here for another's transaction.
            if (version < kSchemaVersion) Migrate(db.get());
            return std::unique_ptr<TStore>(new TStore(db.release(), path));
        } catch (const TStoreError& e) {
            if ((e.Code & 0xFF) == SQLITE_BUSY && std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                --attempt;
                continue;
            }
            return off(e.what());
        }
    }
    return off("无法新建");
}

std::unique_ptr<TStore> TStore::Connect(const std::string& path) {
    TConnection db = OpenConnection(path, kBusyMs);
    Configure(db.get());
    return std::unique_ptr<TStore>(new TStore(db.release(), path));
}

TSegmentHistory TStore::Read(const std::string& segment) {
    TSegmentHistory h;
    h.Segment = segment;
    {
        TUse q(Statement(kAddresses));
        q.Bind(1, segment);
        while (q.Step()) {
            TAddressSeen& a = h.Addresses[static_cast<int>(q.Int(0))];
            a.FirstSeen = q.Int(1);
            a.FirstAnswered = q.Int(2);
            a.LastAnswered = q.Int(3);
            a.LastPresent = q.Int(4);
            a.Hardware = q.Text(5);
            a.Name = q.Text(6);
            a.NameSource = q.Text(7);
            a.Services = static_cast<std::uint32_t>(q.Int(8));
            a.ServicesAt = q.Int(9);
            a.ServicesHardware = q.Text(10);
        }
    }
    {
        TUse q(Statement(kDevices));
        q.Bind(1, segment);
        while (q.Step()) {
            TDeviceSeen& d = h.Devices[q.Text(0)];
            d.FirstSeen = q.Int(1);
            d.Label = q.Text(2);
            d.Places.push_back({q.Text(3), static_cast<int>(q.Int(4)), q.Int(5), q.Int(6)});
        }
    }
    {
        TUse q(Statement(kAddressLabels));
        q.Bind(1, segment);
        while (q.Step()) h.AddressLabels[static_cast<int>(q.Int(0))] = q.Text(1);
    }
    {
        TUse q(Statement(kLastSweep));
        q.Bind(1, segment);
        if (q.Step()) {
            h.HasLastSweep = true;
            h.LastSweepAt = q.Int(0);
            BitsOf(q, 1, h.LastAnswered);
        }
    }
    return h;
}

TSweepSpan TStore::SweepsSince(const std::string& segment, TTime since) {
    TSweepSpan span;
    TUse q(Statement(kSweepsSince));
    q.Bind(1, segment).Bind(2, since);
    if (q.Step()) {
        span.Sweeps = static_cast<int>(q.Int(0));
        span.First = q.Int(1);
        span.FirstEver = q.Int(2);
    }
    return span;
}

void TStore::WriteSweep(const TSweepFacts& sweep) {
    TTransaction t(Statement(kBegin), Statement(kCommit), Statement(kRollback));
    // A bit a host: those that answered, and those there by ARP alone.
    std::array<unsigned char, 32> answered{}, present{};
    for (const TSweepFacts::THostFact& f : sweep.Hosts) {
        if (f.Host < 0 || f.Host >= 256 || !(f.Answered || f.Present)) continue;
        std::array<unsigned char, 32>& bits = f.Answered ? answered : present;
        bits[static_cast<std::size_t>(f.Host) / 8] |= static_cast<unsigned char>(1u << (f.Host % 8));
    }
    TUse(Statement(kInsertSweep))
        .Bind(1, sweep.Segment)
        .Bind(2, sweep.At)
        .Bind(3, std::int64_t{sweep.Answered})
        .Bind(4, std::int64_t{sweep.ElapsedMs})
        .Bind(5, answered.data(), static_cast<int>(answered.size()))
        .Bind(6, present.data(), PresentBytes(present))
        .Run();
    const std::int64_t id = sqlite3_last_insert_rowid(db_);
    for (const TSweepFacts::THostFact& f : sweep.Hosts) {
        if (!f.Answered && !f.Present) continue;
        TUse(Statement(f.Answered ? kAnswered : kPresent))
            .Bind(1, sweep.Segment)
            .Bind(2, std::int64_t{f.Host})
            .Bind(3, sweep.At)
            .BindOrNull(4, f.Hardware)
            .Run();
        if (!f.Hardware.empty()) SeenAt(f.Hardware, sweep.Segment, f.Host, sweep.At);
    }
    for (const TSweepFacts::TChange& c : sweep.Changes)
        TUse(Statement(kChange))
            .Bind(1, id)
            .Bind(2, sweep.Segment)
            .Bind(3, std::int64_t{c.Host})
            .Bind(4, std::string(KindText(c.Kind)))
            .BindOrNull(5, c.Hardware)
            .Run();
    t.Commit();
}

void TStore::SeenAt(const std::string& hardware, const std::string& segment, int host, TTime at) {
    TUse(Statement(kDevice)).Bind(1, hardware).Bind(2, at).Run();
    TUse(Statement(kPlace)).Bind(1, hardware).Bind(2, segment).Bind(3, std::int64_t{host}).Bind(4, at).Run();
}

void TStore::WriteNames(const std::vector<TNameFact>& names) {
    if (names.empty()) return;
    TTransaction t(Statement(kBegin), Statement(kCommit), Statement(kRollback));
    for (const TNameFact& n : names) {
        TUse(Statement(kName))
            .Bind(1, n.Segment)
            .Bind(2, std::int64_t{n.Host})
            .Bind(3, n.Name)
            .Bind(4, n.Source)
            .BindOrNull(5, n.Hardware)
            .Run();
        if (!n.Hardware.empty()) SeenAt(n.Hardware, n.Segment, n.Host, n.At);
    }
    t.Commit();
}

void TStore::SetDeviceLabel(const std::string& hardware, const std::string& label, TTime now) {
    TTransaction t(Statement(kBegin), Statement(kCommit), Statement(kRollback));
    TUse(Statement(kDeviceLabel)).Bind(1, hardware).Bind(2, now).BindOrNull(3, label).Run();
    t.Commit();
}

void TStore::SetAddressLabel(const std::string& segment, int host, const std::string& label) {
    TTransaction t(Statement(kBegin), Statement(kCommit), Statement(kRollback));
    if (label.empty())
        TUse(Statement(kRemoveAddressLabel)).Bind(1, segment).Bind(2, std::int64_t{host}).Run();
    else
        TUse(Statement(kAddressLabel)).Bind(1, segment).Bind(2, std::int64_t{host}).Bind(3, label).Run();
    t.Commit();
}

void TStore::SetServices(const std::string& segment, int host, std::uint32_t services, TTime at,
                         const std::string& hardware) {
    TUse(Statement(kServices))
        .Bind(1, segment)
        .Bind(2, std::int64_t{host})
        .Bind(3, std::int64_t{services})
        .Bind(4, at)
        .BindOrNull(5, hardware)
        .Run();
}

void TStore::ClearSegment(const std::string& segment) {
    TTransaction t(Statement(kBegin), Statement(kCommit), Statement(kRollback));
    for (int which : {kClearSweeps, kClearAddresses, kClearPlaces, kClearUnswept})
        TUse(Statement(which)).Bind(1, segment).Run();
    TUse(Statement(kClearDevices)).Run();
    t.Commit();
}

void TStore::Prune(TTime before) {
    TTransaction t(Statement(kBegin), Statement(kCommit), Statement(kRollback));
    TUse(Statement(kPrune)).Bind(1, before).Run();
    TUse(Statement(kPruneUnswept)).Bind(1, before).Run();
    t.Commit();
    // The freed pages back to the file system.
    Exec(db_, "PRAGMA incremental_vacuum");
}

std::optional<TWatch> TStore::ReadWatch(const std::string& segment) {
    TUse q(Statement(kReadWatch));
    q.Bind(1, segment);
    if (!q.Step()) return std::nullopt;
    TWatch watch;
    watch.Segment = segment;
    watch.EveryMinutes = static_cast<int>(q.Int(0));
    watch.Since = q.Int(1);
    watch.OwnAddress = q.Int(2) != 0;
    watch.GatewayHardware = q.Text(3);
    watch.LookedAt = q.Int(4);
    const std::string rule = q.Text(5);
    watch.Rule = rule == "gateway" ? TRule::Gateway : rule == "address" ? TRule::Address : TRule::Unproven;
    return watch;
}

void TStore::SetWatch(const TWatch& watch) {
    TUse(Statement(kSetWatch))
        .Bind(1, watch.Segment)
        .Bind(2, std::int64_t{watch.EveryMinutes})
        .Bind(3, watch.Since)
        .Bind(4, std::int64_t{watch.OwnAddress ? 1 : 0})
        .BindOrNull(5, watch.GatewayHardware)
        .BindOrNull(6, std::string(watch.Rule == TRule::Gateway   ? "gateway"
                                   : watch.Rule == TRule::Address ? "address"
                                                                  : ""))
        .Run();
}

void TStore::RemoveWatch(const std::string& segment) { TUse(Statement(kRemoveWatch)).Bind(1, segment).Run(); }

void TStore::Looked(const std::string& segment, TTime at) {
    TUse(Statement(kLooked)).Bind(1, segment).Bind(2, at).Run();
}

void TStore::WriteUnswept(const std::string& segment, TTime at, TUnswept why) {
    const char* reason = why == TUnswept::Elsewhere ? "elsewhere" : "";
    TUse(Statement(kUnswept)).Bind(1, segment).Bind(2, at).Bind(3, std::string(reason)).Run();
}

std::vector<TTime> TStore::UnsweptSince(const std::string& segment, TTime since) {
    std::vector<TTime> runs;
    TUse q(Statement(kUnsweptSince));
    q.Bind(1, segment).Bind(2, since);
    while (q.Step()) runs.push_back(q.Int(0));
    return runs;
}

std::vector<TChangeSeen> TStore::ChangesSince(const std::string& segment, TTime after) {
    std::vector<TChangeSeen> changes;
    TUse q(Statement(kChangesSince));
    q.Bind(1, segment).Bind(2, after);
    while (q.Step()) {
        TChangeSeen c;
        c.At = q.Int(0);
        c.Host = static_cast<int>(q.Int(1));
        if (!KindOf(q.Text(2), c.Kind)) continue;
        c.Hardware = q.Text(3);
        changes.push_back(std::move(c));
    }
    return changes;
}

std::vector<TSweepBits> TStore::SweepsBetween(const std::string& segment, TTime from, TTime to) {
    std::vector<TSweepBits> sweeps;
    TUse q(Statement(kSweepsBetween));
    q.Bind(1, segment).Bind(2, from).Bind(3, to);
    while (q.Step()) {
        TSweepBits s;
        s.At = q.Int(0);
        BitsOf(q, 1, s.Answered);
        s.PresentKept = BitsOf(q, 2, s.Present);
        sweeps.push_back(s);
    }
    return sweeps;
}

}  // namespace history
