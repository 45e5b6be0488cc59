/*
 * Keeps the user's named layouts and tours and stores them as tab-separated lines in a BookStore.
 * A layout is written as its name, its arrangement's name, then one field per tile. A tour is
 * written as its name, its dwell, then one field per step. These lines go under Layout_N and
 * Tour_N, with the counts under LayoutCount and TourCount. load reads them back through the same
 * parsers and then through putLayout and putTour, so names are cleaned, a repeated name keeps only
 * the last entry, tiles fit the arrangement and dwell is at least kShortestDwell.
 */
#include "workbench/model/NamedLayout.h"

#include <algorithm>
#include <charconv>

namespace ambro::workbench {

namespace {

constexpr char kField = '\t';
constexpr std::string_view kLayoutStep = "layout:";

std::vector<std::string> fields(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at = text.find(kField); at != std::string::npos;
         at = text.find(kField, start)) {
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    out.push_back(text.substr(start));
    return out;
}

// Reads only a leading number and ignores the characters after it, so "12s" gives 12; a negative
// number gives none.
std::optional<int> number(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || value < 0) return std::nullopt;
    return value;
}

// Only live addresses can fill a tile or a tour step; a playback or unreadable address gives none.
std::optional<AmbroUrl> liveUrl(const std::string& text) {
    auto parsed = parseAmbroUrl(text);
    if (!parsed.url || parsed.url->mode != UrlMode::Live) return std::nullopt;
    return parsed.url;
}

// Names reach here already cleaned by put, which turns tabs into spaces, so a name cannot split
// into two fields. An empty tile writes an empty field between two tabs.
std::string layoutText(const NamedLayout& layout) {
    std::string text = layout.name + kField + std::string(layoutName(layout.layout));
    for (const auto& tile : layout.tiles) text += kField + (tile ? tile->text() : std::string());
    return text;
}

std::optional<NamedLayout> layoutOf(const std::string& text) {
    const auto parts = fields(text);
    if (parts.size() < 2 || cleanName(parts[0]).empty()) return std::nullopt;
    const auto kind = layoutNamed(parts[1]);
    if (!kind) return std::nullopt;
    NamedLayout layout{cleanName(parts[0]), *kind, {}};
    // Every field after the first two makes a tile, in order. An unreadable address leaves that
    // tile empty rather than dropping it, so the later tiles keep their positions.
    for (std::size_t i = 2; i < parts.size(); ++i) layout.tiles.push_back(liveUrl(parts[i]));
    return layout;
}

// Layout steps are prefixed with "layout:" so they cannot be mistaken for addresses; a step for
// the layout Lobby is written "layout:Lobby". A step that holds a camera is written as that
// camera's address.
std::string tourText(const Tour& tour) {
    std::string text = tour.name + kField + std::to_string(tour.dwellSeconds);
    for (const TourStep& step : tour.steps) {
        text += kField + (step.camera ? step.camera->text() : std::string(kLayoutStep) + step.layout);
    }
    return text;
}

std::optional<Tour> tourOf(const std::string& text) {
    const auto parts = fields(text);
    if (parts.size() < 2 || cleanName(parts[0]).empty()) return std::nullopt;
    const auto dwell = number(parts[1]);
    if (!dwell) return std::nullopt;
    // A dwell below the shortest is raised, so 0 becomes 2 seconds.
    Tour tour{cleanName(parts[0]), std::max(*dwell, Tour::kShortestDwell), {}};
    for (std::size_t i = 2; i < parts.size(); ++i) {
        if (parts[i].starts_with(kLayoutStep)) {
            tour.steps.push_back({std::nullopt, cleanName(parts[i].substr(kLayoutStep.size()))});
        } else if (auto camera = liveUrl(parts[i])) {
            tour.steps.push_back({std::move(camera), {}});
        }
    }
    return tour;
}

// Cleans the name first, then replaces the entry whose cleaned name matches, keeping its position,
// or appends a new one.
template <typename Item>
void put(std::vector<Item>& items, Item item) {
    item.name = cleanName(item.name);
    const auto same = std::find_if(items.begin(), items.end(),
                                   [&](const Item& other) { return other.name == item.name; });
    if (same != items.end()) {
        *same = std::move(item);
    } else {
        items.push_back(std::move(item));
    }
}

// Compares the name exactly as given, without cleaning it, and removes every match.
template <typename Item>
bool removeNamed(std::vector<Item>& items, const std::string& name) {
    return std::erase_if(items, [&](const Item& item) { return item.name == name; }) > 0;
}

template <typename Item>
const Item* findNamed(const std::vector<Item>& items, const std::string& name) {
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&](const Item& item) { return item.name == name; });
    return found == items.end() ? nullptr : &*found;
}

// Entries are written as 0 to n-1, then keys left over from a longer earlier save are removed, and
// the count is written last. With 5 stored before and 3 now, Layout_3 and Layout_4 are removed and
// the count becomes 3.
template <typename Item, typename Text>
void saveList(const BookStore& store, const std::vector<Item>& items, const std::string& count,
              const std::string& prefix, Text text) {
    const int before = number(store.read(count)).value_or(0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        store.write(prefix + std::to_string(i), text(items[i]));
    }
    for (int i = static_cast<int>(items.size()); i < before; ++i) {
        store.remove(prefix + std::to_string(i));
    }
    store.write(count, std::to_string(items.size()));
}

template <typename Item, typename Parse>
std::vector<Item> loadList(const BookStore& store, const std::string& count,
                           const std::string& prefix, Parse parse) {
    std::vector<Item> items;
    // A missing or unreadable count reads as 0. A missing entry is skipped, and a repeated name is
    // merged by put.
    const int n = number(store.read(count)).value_or(0);
    for (int i = 0; i < n; ++i) {
        const auto text = store.read(prefix + std::to_string(i));
        if (!text) continue;
        if (auto item = parse(*text)) put(items, std::move(*item));
    }
    return items;
}

}  // namespace

// Bytes below 0x20, tab and newline among them, and DEL become spaces; then spaces are trimmed
// from both ends. " \tLobby\n" becomes "Lobby", and a name of only spaces becomes empty. The
// unsigned cast leaves bytes of 0x80 and above unchanged.
std::string cleanName(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

const NamedLayout* LayoutBook::layout(const std::string& name) const {
    return findNamed(layouts_, name);
}

const Tour* LayoutBook::tour(const std::string& name) const { return findNamed(tours_, name); }

void LayoutBook::putLayout(NamedLayout layout) {
    // Cuts extra tiles or pads with empty ones to the arrangement's tile count.
    layout.tiles.resize(static_cast<std::size_t>(tileCount(layout.layout)));
    put(layouts_, std::move(layout));
}

void LayoutBook::putTour(Tour tour) {
    tour.dwellSeconds = std::max(tour.dwellSeconds, Tour::kShortestDwell);
    put(tours_, std::move(tour));
}

bool LayoutBook::removeLayout(const std::string& name) { return removeNamed(layouts_, name); }
bool LayoutBook::removeTour(const std::string& name) { return removeNamed(tours_, name); }

void LayoutBook::save(const BookStore& store) const {
    saveList(store, layouts_, kLayoutCount, "Layout_", layoutText);
    saveList(store, tours_, kTourCount, "Tour_", tourText);
}

// Goes through putLayout and putTour so stored entries get the same tile count and dwell rules as
// new ones.
LayoutBook LayoutBook::load(const BookStore& store) {
    LayoutBook book;
    for (NamedLayout& layout : loadList<NamedLayout>(store, kLayoutCount, "Layout_", layoutOf)) {
        book.putLayout(std::move(layout));
    }
    for (Tour& tour : loadList<Tour>(store, kTourCount, "Tour_", tourOf)) {
        book.putTour(std::move(tour));
    }
    return book;
}

}  // namespace ambro::workbench
