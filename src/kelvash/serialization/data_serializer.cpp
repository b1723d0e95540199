#include "kelvash/serialization/data_serializer.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "engine/atomic_file.h"
#include "engine/log.h"
#include "kelvash/serialization/base64.h"
#include "kelvash/serialization/clock.h"
#include "kelvash/serialization/nrbf_reader.h"
#include "kelvash/serialization/nrbf_writer.h"
#include "kelvash/serialization/save_json.h"

namespace kelvash::serialization {
namespace {

bool Exists(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  // A file we cannot even look at counts as present: reading it then fails
  // and it is kept aside instead of being overwritten.
  if (ec) return ec != std::errc::no_such_file_or_directory;
  return std::filesystem::exists(status);
}

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

}  // namespace

std::string DataSerializer::ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::system_error(errno ? errno : EIO, std::generic_category(), "cannot open " + Quoted(path));
  std::string bytes;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec) bytes.reserve(static_cast<size_t>(size));
  char buf[16384];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) bytes.append(buf, static_cast<size_t>(in.gcount()));
  if (in.bad()) throw std::system_error(EIO, std::generic_category(), "cannot read " + Quoted(path));
  return bytes;
}

void DataSerializer::Save(const std::filesystem::path& path, const SaveData& saveData) const {
  try {
    engine::WriteFileAtomic(path, nrbf::EncodeSaveData(saveData));
  } catch (const std::exception& e) {
    engine::Log::Error(e.what());
    throw;
  }
}

std::shared_ptr<SaveData> DataSerializer::Load(const std::filesystem::path& path) const {
  if (!Exists(path)) {
    auto fresh = std::make_shared<SaveData>();
    try {
      Save(path, *fresh);
    } catch (const std::exception&) {
      // Already logged; the game goes on with the fresh record and the next
      // save tries again.
    }
    return fresh;
  }
  try {
    return nrbf::DecodeSaveData(ReadFile(path));
  } catch (const std::exception& e) {
    const auto aside = MoveAside(path);
    engine::Log::Error("Save file " + Quoted(path) + " cannot be read (" + e.what() + ")" +
                       (aside.empty() ? std::string() : "; kept as " + Quoted(aside)));
    return std::make_shared<SaveData>();
  }
}

std::shared_ptr<OldSaveData> DataSerializer::LoadOldSave(const std::filesystem::path& path) const {
  if (!Exists(path)) return nullptr;
  std::string text;
  try {
    text = nrbf::DecodeStringMessage(ReadFile(path));
  } catch (const std::exception& e) {
    engine::Log::Error("Old save file " + Quoted(path) + " cannot be read (" + e.what() + ")");
    return nullptr;
  }
  std::shared_ptr<OldSaveData> old;
  try {
    old = DecodeLoadedSave<OldSaveData>(text);
  } catch (const std::exception& e) {
    const auto aside = MoveAside(path);
    engine::Log::Error("Old save file " + Quoted(path) + " does not decode (" + e.what() + ")" +
                       (aside.empty() ? std::string() : "; kept as " + Quoted(aside)));
    return nullptr;
  }
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (ec) {
    // Migrating again at every start would undo later progress; wait until
    // the file can go.
    engine::Log::Error("Old save file " + Quoted(path) + " cannot be deleted: " + ec.message());
    return nullptr;
  }
  return old;
}

void DataSerializer::Delete(const std::filesystem::path& filePath) const {
  std::error_code ec;
  std::filesystem::remove(filePath, ec);
  if (ec) engine::Log::Error("Cannot delete " + Quoted(filePath) + ": " + ec.message());
}

template <class T>
std::shared_ptr<T> DataSerializer::DecodeLoadedSave(std::string_view text) {
  const auto bytes = Base64Decode(text);
  if (!bytes) throw SaveReadError("old save: not Base64");
  return FromJsonText<T>(*bytes);
}

template <class T>
std::string DataSerializer::EncodeDataForSave(const T& obj) {
  return Base64Encode(ToJsonText(obj));
}

template std::shared_ptr<SaveData> DataSerializer::DecodeLoadedSave<SaveData>(std::string_view);
template std::shared_ptr<OldSaveData> DataSerializer::DecodeLoadedSave<OldSaveData>(std::string_view);
template std::string DataSerializer::EncodeDataForSave<SaveData>(const SaveData&);
template std::string DataSerializer::EncodeDataForSave<OldSaveData>(const OldSaveData&);

std::filesystem::path DataSerializer::MoveAside(const std::filesystem::path& path) {
  using namespace std::chrono;
  const auto now = floor<seconds>(Clock::Now());
  const auto day = floor<days>(now);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> time{now - day};
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02u%02u-%02d%02d%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  const std::string base = path.filename().string() + ".unreadable-" + stamp;
  for (int n = 1; n < 1000; ++n) {
    auto target = path.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
    if (Exists(target)) continue;
    std::error_code ec;
    std::filesystem::rename(path, target, ec);
    if (!ec) return target;
    engine::Log::Error("Cannot move " + Quoted(path) + " aside: " + ec.message());
    return {};
  }
  engine::Log::Error("Cannot move " + Quoted(path) + " aside: too many kept copies");
  return {};
}

}  // namespace kelvash::serialization
