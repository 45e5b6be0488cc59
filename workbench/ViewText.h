#pragma once

#include <QString>
#include <string_view>

namespace ambro::workbench {

// A view of UTF-8 text as a QString: its length counts, not a terminator
// (the key tables' views point into longer texts).
inline QString textOf(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace ambro::workbench
