/*
 * Keeps the alarm tree as a model and returns each change as widget operations instead of touching
 * a widget. add reuses the previous entry's date and time nodes when they match, appends the
 * alarm, trims entries past the kept limit, then selects and expands. Node numbers come from one
 * counter and are never reused. Child counts decide when a time or date node empties and goes, and
 * dropped entries are tallied in one row added at the top once and renamed after that.
 */
#include "live/model/AlarmTree.h"

#include <algorithm>
#include <cstdlib>

namespace ambro::live {

namespace {

// The number a text starts with, as the C library reads it: 0 when it does
// not start with one.
int leadingNumber(std::string_view text) {
    // atoi needs a terminated string, and a string_view need not be one, hence the copy.
    const std::string copy(text);
    return std::atoi(copy.c_str());
}

}  // namespace

TreeOperation AlarmTree::root() {
    return {TreeOperation::Kind::AddNode, kRoot, -1, std::string(kRootText), AlarmImage::Root};
}

bool AlarmTree::validDate(std::string_view date) {
    // Only the slash count, the month and the day are checked; the year part is never read. For
    // "2010/03/15" the month is read from "03" and the day from "15", giving 3 and 15.
    if (std::count(date.begin(), date.end(), '/') != 2) return false;
    const std::size_t first = date.find('/');
    const std::size_t second = date.find('/', first + 1);
    const int month = leadingNumber(date.substr(first + 1, 2));
    const int day = leadingNumber(date.substr(second + 1));
    return month < 13 && day < 32;
}

bool AlarmTree::validTime(std::string_view time) {
    return time.size() == 8 && std::count(time.begin(), time.end(), ':') == 2;
}

int AlarmTree::addNode(std::vector<TreeOperation>& operations, int parent, std::string_view text,
                       AlarmImage image) {
    const int node = nextNode_++;
    operations.push_back({TreeOperation::Kind::AddNode, node, parent, std::string(text), image});
    return node;
}

std::vector<TreeOperation> AlarmTree::add(std::string_view date, std::string_view time,
                                          std::string_view alarm) {
    std::vector<TreeOperation> operations;
    if (date.empty() || time.empty() || alarm.empty() || !validDate(date) || !validTime(time)) {
        return operations;
    }
    // A new date clears the last time, so an entry at the same clock time on a new day gets its
    // own time node.
    if (date != lastDate_ || dateNode_ < 0) {
        dateNode_ = addNode(operations, kRoot, date, AlarmImage::Date);
        lastDate_ = date;
        lastTime_.clear();
    }
    const bool noAlarm = alarm == kNoAlarm;
    // A "No Alarm" entry always opens a time node of its own, even at the same time as the entry
    // before it.
    if (noAlarm || time != lastTime_ || timeNode_ < 0) {
        timeNode_ =
            addNode(operations, dateNode_, time, noAlarm ? AlarmImage::NoAlarm : AlarmImage::Alarm);
        // children_ counts time nodes under a date and entries under a time; leaveParent counts
        // them down as entries are dropped.
        ++children_[dateNode_];
        lastTime_ = time;
    }
    const int entry =
        addNode(operations, timeNode_, alarm, noAlarm ? AlarmImage::NoAlarm : AlarmImage::Alarm);
    ++children_[timeNode_];
    entries_.push_back({entry, timeNode_, dateNode_});
    while (entries_.size() > kept_) dropOldest(operations);
    operations.push_back({TreeOperation::Kind::Select, entry, 0, {}, {}});
    operations.push_back({TreeOperation::Kind::Expand, timeNode_, 0, {}, {}});
    return operations;
}

std::string AlarmTree::olderAlarmsText(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " older alarm not shown" : " older alarms not shown");
}

bool AlarmTree::leaveParent(int node) {
    const auto found = children_.find(node);
    if (found == children_.end() || --found->second > 0) return false;
    children_.erase(found);
    return true;
}

// The oldest entry goes, and with it its time and its date when nothing else
// is left under them; the next alarm of that time or date starts new nodes.
void AlarmTree::dropOldest(std::vector<TreeOperation>& operations) {
    const Entry oldest = entries_.front();
    entries_.pop_front();
    operations.push_back({TreeOperation::Kind::Remove, oldest.node, 0, {}, {}});
    if (leaveParent(oldest.time)) {
        operations.push_back({TreeOperation::Kind::Remove, oldest.time, 0, {}, {}});
        if (oldest.time == timeNode_) timeNode_ = -1;
        if (leaveParent(oldest.date)) {
            operations.push_back({TreeOperation::Kind::Remove, oldest.date, 0, {}, {}});
            if (oldest.date == dateNode_) dateNode_ = -1;
        }
    }
    countDropped(operations);
}

void AlarmTree::countDropped(std::vector<TreeOperation>& operations) {
    const std::string text = olderAlarmsText(++dropped_);
    if (olderNode_ < 0) {
        olderNode_ = nextNode_++;
        operations.push_back(
            {TreeOperation::Kind::AddNode, olderNode_, kRoot, text, AlarmImage::NoAlarm, true});
    } else {
        operations.push_back({TreeOperation::Kind::SetText, olderNode_, 0, text, {}});
    }
}

}  // namespace ambro::live
