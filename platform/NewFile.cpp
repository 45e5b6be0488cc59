/*
 * Writes files so that no reader sees a partial one. The bytes first go into a hidden temporary
 * file in the target folder and are flushed to the disk; only then are they moved to their name.
 * writeNewFile never overwrites, trying numbered names until one is free. replaceFile swaps the
 * new content over an existing file in one rename. Both report a failure as text in error.
 */
#include "platform/NewFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace ambro::platform {

namespace {

constexpr int kMostSuffixes = 1000;

std::string describe(int number) { return std::strerror(number); }

bool writeWhole(int descriptor, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal is retried; a zero-byte write counts as a failure so the
        // loop cannot spin.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// Moves `from` to `to` unless `to` exists: 0, or the errno of the failure.
int moveIfFree(const std::filesystem::path& from, const std::filesystem::path& to) {
    // RENAME_NOREPLACE fails with EEXIST when to is taken, so the check for a free name and the
    // move happen in one step.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only the errors meaning the flag is unsupported fall through to the link; any other errno,
    // EEXIST included, goes back to the caller.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the no-replace move: a hard link fails on an
    // existing name just as well.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        // Once the link exists the file has its new name, so only the temporary name is removed.
        return 0;
    }
    return errno;
}


// The bytes in a new temporary file of `folder`, flushed to the disk.
std::optional<std::filesystem::path> writeTemporary(const std::filesystem::path& folder,
                                                    const std::string& stem,
                                                    std::span<const std::uint8_t> bytes,
                                                    std::string& error, unsigned mode = 0644) {
    // The leading dot hides the temporary file, and mkstemp replaces the six X with a unique
    // suffix; the name is copied into a writable buffer because mkstemp edits it in place.
    const std::string temporaryName = (folder / ("." + stem + ".XXXXXX")).string();
    std::vector<char> pattern(temporaryName.begin(), temporaryName.end());
    pattern.push_back('\0');
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) {
        error = "cannot write into " + folder.string() + ": " + describe(errno);
        return std::nullopt;
    }
    const std::filesystem::path temporary(pattern.data());
    // By default readable by others like any picture the user saves;
    // mkstemp made it private to the user.
    ::fchmod(descriptor, static_cast<mode_t>(mode));
    const bool written = writeWhole(descriptor, bytes) && ::fsync(descriptor) == 0;
    // errno is taken before close, which could change it.
    const int writeError = errno;
    ::close(descriptor);
    if (!written) {
        ::unlink(temporary.c_str());
        error = "cannot write into " + folder.string() + ": " + describe(writeError);
        return std::nullopt;
    }
    return temporary;
}

}  // namespace

std::optional<std::filesystem::path> writeNewFile(const std::filesystem::path& folder,
                                                  const std::string& stem,
                                                  const std::string& extension,
                                                  std::span<const std::uint8_t> bytes,
                                                  std::string& error) {
    std::error_code created;
    // An existing folder is not an error; only a failure to create one stops the write.
    std::filesystem::create_directories(folder, created);
    if (created) {
        error = "cannot create the folder " + folder.string() + ": " + created.message();
        return std::nullopt;
    }
    const auto written = writeTemporary(folder, stem, bytes, error);
    if (!written) return std::nullopt;
    const std::filesystem::path& temporary = *written;
    // Names are tried as stem plus extension, then stem_2, stem_3 and so on up to stem_1000; with
    // shot.jpg taken, shot_2.jpg is used.
    for (int number = 1; number <= kMostSuffixes; ++number) {
        std::string name = stem;
        if (number > 1) name.append("_").append(std::to_string(number));
        name.append(extension);
        const std::filesystem::path target = folder / name;
        const int result = moveIfFree(temporary, target);
        if (result == 0) return target;
        // Only a taken name moves on to the next number; any other failure ends the attempt and
        // removes the temporary file.
        if (result != EEXIST) {
            ::unlink(temporary.c_str());
            error = "cannot write " + target.string() + ": " + describe(result);
            return std::nullopt;
        }
    }
    ::unlink(temporary.c_str());
    // Reached only when all 1000 names were taken; the temporary file has already been removed.
    error = "too many files named " + stem + " in " + folder.string();
    return std::nullopt;
}

bool replaceFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                 std::string& error, unsigned mode) {
    // absolute lets a bare file name still yield its folder. The temporary file sits beside the
    // target, so the rename stays within one file system.
    const std::filesystem::path folder = std::filesystem::absolute(file).parent_path();
    const auto temporary = writeTemporary(folder, file.filename().string(), bytes, error, mode);
    if (!temporary) return false;
    // rename replaces an existing file in one step, so a reader sees either the old content or the
    // new, never a mix.
    if (::rename(temporary->c_str(), file.c_str()) != 0) {
        error = "cannot write " + file.string() + ": " + describe(errno);
        ::unlink(temporary->c_str());
        return false;
    }
    return true;
}

}  // namespace ambro::platform
