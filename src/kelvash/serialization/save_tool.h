#pragma once
// The save inspector of the command line: prints a save file as its JSON form
// and writes a save file from one. Read-only on the files it prints.
#include <filesystem>
#include <ostream>

namespace kelvash::serialization {

// Prints the record of a current-format or old-format save file as pretty
// JSON; 0 on success, otherwise one error line on `err` and non-zero.
int SaveDump(const std::filesystem::path& file, std::ostream& out, std::ostream& err);

// Writes a current-format save file at `out` from the JSON form in
// `jsonFile`, atomically; 0 on success, otherwise one error line on `err`.
int SaveWrite(const std::filesystem::path& jsonFile, const std::filesystem::path& out, std::ostream& err);

}  // namespace kelvash::serialization
