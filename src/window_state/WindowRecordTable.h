#pragma once

// The records of every window seen in this run or read from the state file,
// keyed by window label, and the guard that a restore holds. Locks are always
// taken guard first, table second.

#include "window_state/WindowRecord.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace vesko::window_state {

using RecordMap = std::unordered_map<std::string, WindowRecord>;

class WindowRecordTable {
public:
    // The map, held under the table's lock for the accessor's lifetime.
    class Locked {
    public:
        explicit Locked(WindowRecordTable& table) : m_lock(table.m_mutex), m_records(table.m_records) { }
        RecordMap& operator*() const { return m_records; }
        RecordMap* operator->() const { return &m_records; }

    private:
        std::unique_lock<std::mutex> m_lock;
        RecordMap& m_records;
    };

    explicit WindowRecordTable(RecordMap records = {}) : m_records(std::move(records)) { }

    Locked lock() { return Locked(*this); }
    // A copy of one record, taken under the lock.
    std::optional<WindowRecord> find(std::string_view label);

private:
    std::mutex m_mutex;
    RecordMap m_records;
};

// Held by a restore for its whole run; the move and resize handlers only test
// it, so that they never wait behind a restore.
class RestoreGuard {
public:
    class Hold {
    public:
        explicit Hold(RestoreGuard& guard);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        RestoreGuard& m_guard;
    };

    [[nodiscard]] Hold hold() { return Hold(*this); }
    // Whether a restore is running now, on any thread. Never waits.
    bool held();

private:
    std::mutex m_mutex;
    // The restoring thread, so that a handler it runs itself sees the guard as
    // held instead of trying to lock a mutex its own thread owns.
    std::atomic<std::thread::id> m_owner {};
};

} // namespace vesko::window_state
