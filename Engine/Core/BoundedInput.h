// Limits for bytes that come from outside the program (stored preferences, imported records, API
// bodies, assets): a size cap, a nesting cap checked before any recursive parser sees the text, and
// reads that take regular files only. Each check returns an empty string when the input is fine and
// otherwise a short reason for the caller's message.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace Engine {

struct InputLimits {
    // Bytes; the largest asset (the city template) is about 1 MB.
    std::size_t maxBytes = 16u << 20;
    // Arrays and objects inside each other.
    int maxDepth = 64;
};

// Scans JSON text for nesting deeper than limits.maxDepth (brackets inside strings do not count) and
// for a size above limits.maxBytes. Does not validate the JSON otherwise.
std::string CheckJsonLimits(std::string_view text, const InputLimits& limits = {});

// Reads a whole regular file of at most limits.maxBytes into `out`. Devices, pipes, folders and links
// to them are refused; `missing` tells a file that does not exist from one that cannot be read.
std::string ReadRegularFile(const std::filesystem::path& path, std::string& out, bool* missing = nullptr,
                            const InputLimits& limits = {});

}  // namespace Engine
