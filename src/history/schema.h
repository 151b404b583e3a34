// The store's schema, as the steps that build it: step i takes a store of
// version i to version i + 1 (PRAGMA user_version). A step, once released,
// never changes: a later schema is a new step.
#pragma once

#include <iterator>

namespace history {

// 'Sodr' (PRAGMA application_id): the file is a store of ours.
inline constexpr int kApplicationId = 0x536F6472;

// Each step takes the schema from the version before it to its own.
inline constexpr const char* kMigrations[] = {
    // 1: sweeps, what each address showed, hardware addresses, changes.
    R"sql(
CREATE TABLE sweeps(
    id INTEGER PRIMARY KEY,
    segment TEXT NOT NULL,
    completed_at INTEGER NOT NULL,
    answered INTEGER NOT NULL,
    elapsed_ms INTEGER NOT NULL,
    answered_hosts BLOB NOT NULL);
CREATE INDEX sweeps_by_segment ON sweeps(segment, completed_at);
CREATE INDEX sweeps_by_time ON sweeps(completed_at);
CREATE TABLE addresses(
    segment TEXT NOT NULL,
    host INTEGER NOT NULL,
    first_seen INTEGER,
    first_answered INTEGER,
    last_answered INTEGER,
    last_present INTEGER,
    hardware TEXT,
    name TEXT,
    PRIMARY KEY(segment, host)) WITHOUT ROWID;
CREATE TABLE devices(
    hardware TEXT PRIMARY KEY,
    first_seen INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE device_addresses(
    hardware TEXT NOT NULL,
    segment TEXT NOT NULL,
    host INTEGER NOT NULL,
    first_seen INTEGER NOT NULL,
    last_seen INTEGER NOT NULL,
    PRIMARY KEY(hardware, segment, host)) WITHOUT ROWID;
CREATE INDEX device_addresses_by_segment ON device_addresses(segment, hardware);
CREATE TABLE changes(
    id INTEGER PRIMARY KEY,
    sweep INTEGER NOT NULL REFERENCES sweeps(id) ON DELETE CASCADE,
    segment TEXT NOT NULL,
    host INTEGER NOT NULL,
    kind TEXT NOT NULL,
    hardware TEXT);
CREATE INDEX changes_by_sweep ON changes(sweep);
)sql",
    // 2: the user's labels, and where a name came from.
    R"sql(
ALTER TABLE devices ADD COLUMN label TEXT;
ALTER TABLE addresses ADD COLUMN name_source TEXT;
CREATE TABLE address_labels(
    segment TEXT NOT NULL,
    host INTEGER NOT NULL,
    label TEXT NOT NULL,
    PRIMARY KEY(segment, host)) WITHOUT ROWID;
)sql",
    // 3: what each address offers, and when and with which card it was asked.
    R"sql(
ALTER TABLE addresses ADD COLUMN services INTEGER;
ALTER TABLE addresses ADD COLUMN services_at INTEGER;
ALTER TABLE addresses ADD COLUMN services_hardware TEXT;
)sql",
    // 4: a segment's sweeps in the order they were written, for its last one:
    // without it that read sorted all of them (16 ms for a year's).
    R"sql(
CREATE INDEX sweeps_by_segment_written ON sweeps(segment, id);
)sql",
    // 5: the segments recorded on a schedule, how each one's network is
    // known, and the scheduled runs that made no sweep (off that network);
    // which hosts of each sweep were there by ARP alone (NULL: not kept).
    R"sql(
CREATE TABLE watches(
    segment TEXT PRIMARY KEY,
    every_minutes INTEGER NOT NULL,
    since INTEGER NOT NULL,
    own_address INTEGER NOT NULL,
    gateway_hardware TEXT,
    looked_at INTEGER) WITHOUT ROWID;
CREATE TABLE unswept(
    id INTEGER PRIMARY KEY,
    segment TEXT NOT NULL,
    at INTEGER NOT NULL,
    reason TEXT NOT NULL);
CREATE INDEX unswept_by_segment ON unswept(segment, at);
ALTER TABLE sweeps ADD COLUMN present_hosts BLOB;
)sql",
    // 6: the rule each watch knows its network by: 'gateway' (the card of
    // its gateway, proven at each run) or 'address' (this machine's own
    // address in the segment, as the user chose); NULL for a watch set up
    // before set-ups proved the network and recorded no card, which sweeps
    // nothing until it is set up again.
    R"sql(
ALTER TABLE watches ADD COLUMN rule TEXT;
UPDATE watches SET rule = 'gateway' WHERE gateway_hardware IS NOT NULL;
)sql",
};

}  // namespace history
