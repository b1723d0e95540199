/*
 * Converts saves to and from JSON for the command line, turning file and format errors into one
 * line on `err` and a return of 1. SaveDump tries the current format first and the old one only
 * when that decode fails; SaveWrite produces the current format alone.
 */
#include "kelvash/serialization/save_tool.h"

#include <exception>
#include <string>

#include "engine/atomic_file.h"
#include "kelvash/serialization/data_serializer.h"
#include "kelvash/serialization/nrbf_reader.h"
#include "kelvash/serialization/nrbf_writer.h"
#include "kelvash/serialization/save_json.h"

namespace kelvash::serialization {

int SaveDump(const std::filesystem::path& file, std::ostream& out, std::ostream& err) {
  std::string bytes;
  try {
    bytes = DataSerializer::ReadFile(file);
  } catch (const std::exception& e) {
    err << "save dump: " << e.what() << "\n";
    return 1;
  }
  // Kept past the catch: if the fallback fails too, the error reports why the first decode did.
  std::string why;
  try {
    // The JSON is complete before any is printed, so a failed decode leaves `out` clear for the
    // fallback.
    out << ToJsonText(*nrbf::DecodeSaveData(bytes), 2) << "\n";
    return 0;
  } catch (const SaveReadError& e) {
    why = e.what();
  }
  // Not a current save: perhaps the previous format, a message holding text.
  std::string text;
  try {
    text = nrbf::DecodeStringMessage(bytes);
  } catch (const SaveReadError&) {
    err << "save dump: \"" << file.string() << "\" is not a save file (" << why << ")\n";
    return 1;
  }
  try {
    out << ToJsonText(*DataSerializer::DecodeLoadedSave<OldSaveData>(text), 2) << "\n";
    return 0;
  } catch (const SaveReadError& e) {
    err << "save dump: \"" << file.string() << "\" is an old-format save that does not decode (" << e.what()
        << ")\n";
    return 1;
  }
}

int SaveWrite(const std::filesystem::path& jsonFile, const std::filesystem::path& out, std::ostream& err) {
  try {
    const auto record = FromJsonText<SaveData>(DataSerializer::ReadFile(jsonFile));
    // Parsing and encoding finish before this call, so bad JSON leaves an existing file at `out`
    // untouched.
    engine::WriteFileAtomic(out, nrbf::EncodeSaveData(*record));
    return 0;
  } catch (const std::exception& e) {
    err << "save write: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace kelvash::serialization
