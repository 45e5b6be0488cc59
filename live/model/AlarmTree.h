#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ambro::live {

// The images of the alarm tree's list (five 16 x 16 icons, 0 to 4).
enum class AlarmImage { Root = 0, Alarm = 1, NoAlarm = 2, Date = 4 };

// One change for the tree widget to apply. Nodes are numbered by the model;
// node 0 is the root "Alarm".
struct TreeOperation {
    // Remove takes the node with everything under it; SetText renames it.
    enum class Kind { AddNode, Select, Expand, Remove, SetText };
    Kind kind = Kind::AddNode;
    int node = 0;
    int parent = 0;        // AddNode
    std::string text;      // AddNode, SetText
    AlarmImage image{};    // AddNode
    bool atTop = false;    // AddNode: first under its parent instead of last

    friend bool operator==(const TreeOperation&, const TreeOperation&) = default;
};

// The alarm tree of the input monitor "IO Control": dates under the root
// "Alarm", times under their date, alarm texts under their time. Entries
// with the same date and time share their nodes. A monitor left open on a
// busy server would grow without end, so only the newest alarms are kept: the
// oldest go (with a time or date left empty) and a row at the top counts
// them. User-interface thread.
class AlarmTree {
public:
    static constexpr int kRoot = 0;
    static constexpr std::string_view kRootText = "Alarm";
    static constexpr std::string_view kNoAlarm = "No Alarm";
    static constexpr std::size_t kKeptAlarms = 1000;

    explicit AlarmTree(std::size_t keptAlarms = kKeptAlarms) : kept_(keptAlarms) {}

    // The root node, to create the tree with.
    static TreeOperation root();

    // Adds one entry; nothing when a text is empty or the date or time is
    // not valid.
    std::vector<TreeOperation> add(std::string_view date, std::string_view time,
                                   std::string_view alarm);

    // A date "yyyy/mm/dd": two "/", the month (two characters after the
    // first) below 13, the day (after the second) below 32.
    static bool validDate(std::string_view date);
    // A time "hh:mm:ss": two ":", exactly 8 characters.
    static bool validTime(std::string_view time);
    // The text of the row that counts the alarms no longer listed.
    static std::string olderAlarmsText(std::size_t count);

    std::size_t listed() const { return entries_.size(); }
    std::size_t dropped() const { return dropped_; }

private:
    struct Entry {
        int node;
        int time;
        int date;
    };

    int addNode(std::vector<TreeOperation>& operations, int parent, std::string_view text,
                AlarmImage image);
    void dropOldest(std::vector<TreeOperation>& operations);
    // Counts one child fewer under `node`; true when none is left.
    bool leaveParent(int node);
    void countDropped(std::vector<TreeOperation>& operations);

    std::size_t kept_;
    std::deque<Entry> entries_;
    std::unordered_map<int, int> children_;  // of the time and date nodes
    std::size_t dropped_ = 0;
    int olderNode_ = -1;
    int nextNode_ = kRoot + 1;
    std::string lastDate_;
    std::string lastTime_;
    int dateNode_ = -1;
    int timeNode_ = -1;
};

}  // namespace ambro::live
