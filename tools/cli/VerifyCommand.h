#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace ambro::cli {

// ambro-cli verify FOLDER [--public-key KEY]: an export's signature, then
// every file against its manifest. 0 all holds, 3 something differs, 1 the
// manifest cannot be read (or a usage error).
const char* verifyUsage();
int runVerify(const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

}  // namespace ambro::cli
