/*
 * Keeps the servers used before for one session kind as numbered values under a key for that kind:
 * a count, then IP, Port, Name, Pass and an optional Encoding for each index. load reads them into
 * entries_, and save puts the confirmed entry first and rewrites everything. remove and
 * blankPassword change the entries and the store together, and clearHistory drops the count, so
 * load then finds no entries. Every written value ends in a tab, which the trim in load removes
 * again.
 */
#include "app/SavedServerList.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace ambro::app {

namespace {

constexpr const char* kCountName = "CountVal";
constexpr const char* kEncodingPrefix = "Encoding";

std::string valueName(const char* prefix, std::size_t index) {
    // "IP" and 3 give "IP_3".
    return std::string(prefix) + "_" + std::to_string(index);
}

// Cuts UTF-8 text to `limit` characters without splitting one.
std::string cutToCharacters(const std::string& text, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character; all others start one. With limit 2,
        // "aéb" is cut where b starts, giving "aé".
        const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (startsCharacter && characters++ == limit) return text.substr(0, i);
    }
    return text;
}

std::string withoutTrailingSpace(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

std::string loadedText(const std::string& stored) {
    return withoutTrailingSpace(cutToCharacters(stored, SavedServerList::kMaxTextLength));
}

// The leading decimal number of the count text; 0 when there is none.
std::size_t leadingCount(const std::string& text) {
    // "12\t" gives 12 and "abc" gives 0. The cap of 1000000 stops the running value from
    // overflowing.
    std::size_t count = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        count = std::min<std::size_t>(count * 10 + static_cast<std::size_t>(c - '0'), 1000000);
    }
    return count;
}

}  // namespace

SavedServerList::SavedServerList(SessionKind kind) : key_(keyFor(kind)) {}

std::string SavedServerList::keyFor(SessionKind kind) {
    return kind == SessionKind::Live ? "Software\\Brevantis\\AmbroV2"
                                     : "Software\\Brevantis\\AmbroV2Rpb";
}

void SavedServerList::load(const KeyValueStore& store) {
    entries_.clear();
    const std::size_t count = leadingCount(store.value(key_, kCountName).value_or(""));
    // At most kMaxEntries are read, whatever the count claims.
    for (std::size_t i = 0; i < std::min(count, kMaxEntries); ++i) {
        const auto address = store.value(key_, valueName("IP", i));
        const auto port = store.value(key_, valueName("Port", i));
        const auto password = store.value(key_, valueName("Pass", i));
        const auto name = store.value(key_, valueName("Name", i));
        // Reading stops at the first index that lacks any of the four values.
        if (!address || !port || !password || !name) break;
        // An entry with an empty user name is skipped, but reading goes on.
        if (name->empty()) continue;
        // Our own addition: lists written before it have no encoding.
        const auto encoding = store.value(key_, valueName(kEncodingPrefix, i));
        entries_.push_back({loadedText(*address), loadedText(*port), loadedText(*name),
                            loadedText(*password), loadedText(encoding.value_or(""))});
    }
}

void SavedServerList::save(KeyValueStore& store, const ServerEntry& current) {
    // An entry with an empty address is never saved.
    if (current.address.empty()) return;
    std::vector<ServerEntry> updated{current};
    const auto same = std::find(entries_.begin(), entries_.end(), current);
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        if (entry == same) continue;
        // For a new entry, copying stops once kMaxEntries are held, which drops the oldest. An
        // entry already in the list is only moved to the front, so nothing is lost.
        if (same == entries_.end() && updated.size() == kMaxEntries) break;
        updated.push_back(*entry);
    }
    entries_ = std::move(updated);
    write(store);
}

std::vector<ServerEntry> SavedServerList::remove(
    KeyValueStore& store, const std::function<bool(const ServerEntry&)>& unwanted) {
    std::vector<ServerEntry> removed;
    std::erase_if(entries_, [&](const ServerEntry& entry) {
        if (!unwanted(entry)) return false;
        removed.push_back(entry);
        return true;
    });
    // The store is rewritten only when something was removed.
    if (!removed.empty()) write(store);
    return removed;
}

void SavedServerList::write(KeyValueStore& store) const {
    store.setValue(key_, kCountName, std::to_string(entries_.size()) + "\t");
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        store.setValue(key_, valueName("IP", i), entries_[i].address + "\t");
        store.setValue(key_, valueName("Port", i), entries_[i].port + "\t");
        store.setValue(key_, valueName("Name", i), entries_[i].userName + "\t");
        store.setValue(key_, valueName("Pass", i), entries_[i].password + "\t");
        // An empty encoding removes the stored value, so the entry reads back with none.
        if (entries_[i].textEncoding.empty()) {
            store.removeValue(key_, valueName(kEncodingPrefix, i));
        } else {
            store.setValue(key_, valueName(kEncodingPrefix, i), entries_[i].textEncoding + "\t");
        }
    }
}

void SavedServerList::clearHistory(KeyValueStore& store) {
    // Only the count is removed. The numbered values stay in the store, but with no count load
    // reads none of them.
    store.removeValue(key_, kCountName);
    entries_.clear();
}

bool SavedServerList::blankPassword(KeyValueStore& store, const ServerEntry& entry) {
    const auto found = std::find(entries_.begin(), entries_.end(), entry);
    if (found == entries_.end()) return false;
    found->password.clear();
    const auto index = static_cast<std::size_t>(found - entries_.begin());
    // Rewrites only that index's Pass value, as a lone tab that load trims to empty.
    store.setValue(key_, valueName("Pass", index), "\t");
    return true;
}

std::string SavedServerList::passwordFieldFor(const ServerEntry& entry) {
    // A guest entry's password is never returned, even when the list holds one.
    return entry.userName == kGuest ? std::string() : entry.password;
}

}  // namespace ambro::app
