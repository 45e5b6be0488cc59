#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"

namespace ambro::workbench {

// One input that raised an alarm on one server.
struct AlarmEntry {
    std::uint64_t id = 0;
    std::string server;  // the server's label in the panel
    std::string date;    // "2026/12/12"
    std::string time;    // "08:30:00"
    int module = 1;      // 1 to 8
    int input = 1;       // 1 to 16
    std::string inputName;
    // The camera (1-based) whose name the input's name holds, if any.
    std::optional<int> camera;
    bool acknowledged = false;

    // "2026/12/12 08:30:00 (Module 02) Gate Contact".
    std::string text() const;
};

// The alarms of every connected server, newest first, at most kMostEntries
// (the oldest go). Input and camera names are plain text already.
class AlarmList {
public:
    static constexpr std::size_t kMostEntries = 1000;

    // One alarm poll: an entry per input set (module by module, lowest input
    // first), all with the poll's time. A time of year 0 adds nothing.
    // Returns how many were added.
    int addPoll(const std::string& server, const platform::DateTime& time,
                const std::array<std::uint16_t, 8>& masks,
                const std::vector<std::vector<std::string>>& inputNames,
                const std::vector<std::string>& cameraNames);

    const std::deque<AlarmEntry>& entries() const { return entries_; }
    const AlarmEntry* find(std::uint64_t id) const;
    bool acknowledge(std::uint64_t id);
    void acknowledgeAll();
    int unacknowledged() const;
    // "Alarms", or "Alarms (3)" while three are not acknowledged.
    std::string tabText() const;

private:
    std::deque<AlarmEntry> entries_;
    std::uint64_t nextId_ = 1;
};

// The camera an input's name speaks of: the longest camera name that the
// input's name holds as a whole word or words, ignoring letter case.
std::optional<int> cameraNamedBy(const std::string& inputName,
                                 const std::vector<std::string>& cameraNames);

}  // namespace ambro::workbench
