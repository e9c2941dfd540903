#pragma once
// The SQLite file layer the store's connections open their files with: the
// platform's own, except that the WAL's writes of one commit reach the file
// system together, in writes of up to 120 KiB.
//
// SQLite writes each frame of a commit as two writes (its 24-byte header,
// then the page), and the file system pays for every call and for every
// memory page a call touches: the page of a frame shares its first and last
// memory page with its neighbours. Here the writes that extend the WAL are
// gathered and handed on once the commit's last frame is in (or before any
// other use of the file: a read, a sync, a size query, a truncation, a lock,
// its close), so a commit costs a write call per 120 KiB of its frames in a
// row instead of two a frame. Nothing is held past the write call of the
// commit frame, so every commit is in the file system, where other
// connections and processes read it, before SQLite tells them of it; syncs
// are SQLite's own, at the same points as without it.

namespace orvane::platform::firebase::store {

// The name to pass to sqlite3_open_v2; registered at its first call.
const char* walWriteVfsName();

} // namespace orvane::platform::firebase::store
