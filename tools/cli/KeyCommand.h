#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace ambro::cli {

// ambro-cli key show: the public key that signs this user's exports.
const char* keyUsage();
int runKey(const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

}  // namespace ambro::cli
