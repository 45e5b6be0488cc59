/*
 * Keeps a bounded, newest-first list of alarm entries built from input-monitor polls, each with an
 * id, an acknowledged flag and a guessed camera. addPoll turns the raised inputs of one poll into
 * entries, matches each input name against the camera names as whole words, and pushes them to the
 * front. find, acknowledge and the counters then work on that list by id.
 */
#include "workbench/model/AlarmList.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "live/model/AlarmReport.h"

namespace ambro::workbench {

namespace {

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// True when the position is past the end of the text or holds a byte that is not a letter or
// digit.
bool wordEdge(const std::string& text, std::size_t at) {
    return at >= text.size() || !std::isalnum(static_cast<unsigned char>(text[at]));
}

bool holdsWords(const std::string& text, const std::string& words) {
    // Tries every occurrence, overlapping ones included, so "cam 1x cam 1" still holds "cam 1" at
    // its second place.
    for (auto at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) {
        const bool startEdge = at == 0 || wordEdge(text, at - 1);
        if (startEdge && wordEdge(text, at + words.size())) return true;
    }
    return false;
}

std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

}  // namespace

std::string AlarmEntry::text() const {
    // The module is zero-padded to two digits, so module 3 reads "(Module 03)".
    return date + " " + time + " (Module " + twoDigits(module) + ") " + inputName;
}

// Returns a 1-based camera number. The longest name found as whole words wins, an earlier camera
// keeps a tie, and an empty name never matches; for example, input "Door Yard Gate" against "Door"
// and "Yard Gate" gives 2.
std::optional<int> cameraNamedBy(const std::string& inputName,
                                 const std::vector<std::string>& cameraNames) {
    const std::string input = lowered(inputName);
    std::optional<int> best;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < cameraNames.size(); ++i) {
        const std::string name = lowered(cameraNames[i]);
        if (name.size() > bestLength && holdsWords(input, name)) {
            best = static_cast<int>(i) + 1;
            bestLength = name.size();
        }
    }
    return best;
}

int AlarmList::addPoll(const std::string& server, const platform::DateTime& time,
                       const std::array<std::uint16_t, 8>& masks,
                       const std::vector<std::vector<std::string>>& inputNames,
                       const std::vector<std::string>& cameraNames) {
    // The input monitor's report gives the date and time texts.
    const auto report = live::buildAlarmReport(masks, time, inputNames);
    // A poll without a report adds nothing and returns 0.
    if (!report) return 0;
    std::vector<AlarmEntry> added;
    for (live::RaisedInput& raised : live::raisedInputs(masks, inputNames)) {
        AlarmEntry entry{0, server, report->date, report->time, raised.module, raised.input,
                         std::move(raised.name), {}, false};
        entry.camera = cameraNamedBy(entry.inputName, cameraNames);
        added.push_back(std::move(entry));
    }
    // The poll's entries in their order, above every older one.
    for (auto it = added.rbegin(); it != added.rend(); ++it) {
        // Ids are given while walking the poll backwards, so with next id n, three inputs read
        // n+2, n+1, n from top to bottom.
        it->id = nextId_++;
        entries_.push_front(std::move(*it));
    }
    while (entries_.size() > kMostEntries) entries_.pop_back();
    // The count is of the poll's entries, including any that the trim above has just dropped.
    return static_cast<int>(added.size());
}

const AlarmEntry* AlarmList::find(std::uint64_t id) const {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const AlarmEntry& entry) { return entry.id == id; });
    return found == entries_.end() ? nullptr : &*found;
}

bool AlarmList::acknowledge(std::uint64_t id) {
    auto* entry = const_cast<AlarmEntry*>(find(id));
    // False for an unknown id or an entry already acknowledged, so a repeated call reports no
    // change.
    if (!entry || entry->acknowledged) return false;
    entry->acknowledged = true;
    return true;
}

void AlarmList::acknowledgeAll() {
    for (AlarmEntry& entry : entries_) entry.acknowledged = true;
}

int AlarmList::unacknowledged() const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [](const AlarmEntry& entry) { return !entry.acknowledged; }));
}

std::string AlarmList::tabText() const {
    const int open = unacknowledged();
    // For example, three open entries give "Alarms (3)".
    return open == 0 ? "Alarms" : "Alarms (" + std::to_string(open) + ")";
}

}  // namespace ambro::workbench
