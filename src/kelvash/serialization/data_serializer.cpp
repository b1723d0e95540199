/*
 * Moves save records between disk and memory. Current saves are NRBF records; an old save is an
 * NRBF string holding Base64 of JSON, unwrapped layer by layer. When a current save cannot be
 * read, or an old one does not decode, MoveAside tries to rename it so that later saves do not
 * overwrite it, and the caller gets a fresh record or, for an old save, null. Copies are ordered
 * by the stamp in their names, so MoveAside and CopyOrder must agree on the shape of those names.
 */
#include "kelvash/serialization/data_serializer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/atomic_file.h"
#include "engine/log.h"
#include "kelvash/serialization/base64.h"
#include "kelvash/serialization/clock.h"
#include "kelvash/serialization/nrbf_reader.h"
#include "kelvash/serialization/nrbf_writer.h"
#include "kelvash/serialization/save_json.h"

namespace kelvash::serialization {
namespace {

// Whether something is at `path`; `error` is set when that cannot be told.
bool Exists(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as
  // present.
  const auto status = std::filesystem::symlink_status(path, ec);
  if (!ec) return std::filesystem::exists(status);
  // Nothing can lie below a missing folder or a plain file.
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return false;
  error = ec;
  return true;
}

bool Exists(const std::filesystem::path& path) {
  // A file we cannot even look at counts as present: reading it then fails
  // and it is kept aside instead of being overwritten.
  std::error_code ignored;
  return Exists(path, ignored);
}

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

// Failures that may pass: the disk or its driver, not the file's content.
bool WorthRetrying(const std::error_code& ec) {
  return ec == std::errc::io_error || ec == std::errc::resource_unavailable_try_again ||
         ec == std::errc::device_or_resource_busy || ec == std::errc::timed_out;
}

// Only the length is used: 15 characters, with the dash at index 8.
constexpr std::string_view kStampPattern = "yyyyMMdd-HHmmss";

// A moved-aside copy's place in time from its name "<prefix><stamp>[-<n>]":
// (stamp, n), or nothing for a name of another shape.
std::optional<std::pair<std::string, int>> CopyOrder(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
  name.remove_prefix(prefix.size());
  if (name.size() < kStampPattern.size()) return std::nullopt;
  std::string stamp(name.substr(0, kStampPattern.size()));
  for (size_t i = 0; i < stamp.size(); ++i)
    if (i == 8 ? stamp[i] != '-' : (stamp[i] < '0' || stamp[i] > '9')) return std::nullopt;
  name.remove_prefix(kStampPattern.size());
  // A name without a number is the first copy of its second and counts as 1; MoveAside calls the
  // next one "-2".
  int n = 1;
  if (!name.empty()) {
    // One to three digits may follow the dash, which covers MoveAside's highest number, 999. "-12"
    // is read as 1 * 10 + 2 = 12.
    if (name.front() != '-' || name.size() < 2 || name.size() > 4) return std::nullopt;
    n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
  }
  return std::pair{std::move(stamp), n};
}

using KeptCopies = std::vector<std::pair<std::pair<std::string, int>, std::filesystem::path>>;

// The moved-aside copies of `path` of one kind, newest first.
KeptCopies ListCopies(const std::filesystem::path& path, std::string_view kind) {
  const std::string prefix = path.filename().string() + "." + std::string(kind) + "-";
  KeptCopies copies;
  std::error_code ec;
  // A bare file name has an empty parent path, which cannot be listed, so the current folder is
  // named instead.
  std::filesystem::directory_iterator it(path.parent_path().empty() ? "." : path.parent_path(), ec);
  if (ec) return copies;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    // A listing cut short only makes pruning remove fewer copies: one is removed only when enough
    // newer ones were seen.
    if (ec) break;
    if (auto order = CopyOrder(it->path().filename().string(), prefix)) copies.emplace_back(*order, it->path());
  }
  // Stamps have a fixed width, so text order is time order. The number is compared as an int,
  // which puts "-10" after "-9" in time where text order would not.
  std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  return copies;
}

void PruneKind(const std::filesystem::path& path, std::string_view kind) {
  const auto copies = ListCopies(path, kind);
  // The list is newest first, so the copies skipped here are the ones to keep. A failed removal is
  // logged and the rest are still tried.
  for (size_t i = DataSerializer::kKeptCopies; i < copies.size(); ++i) {
    std::error_code removeError;
    std::filesystem::remove(copies[i].second, removeError);
    if (removeError)
      engine::Log::Error("Cannot remove the old copy " + Quoted(copies[i].second) + ": " + removeError.message());
  }
}

}  // namespace

std::string DataSerializer::ReadFile(const std::filesystem::path& path) {
  for (int attempt = 1;; ++attempt) {
    try {
      return engine::ReadRegularFile(path, kMaxFileBytes);
    } catch (const std::system_error& e) {
      // A lasting failure or the last allowed attempt ends the loop. A first failure is passed on
      // unchanged; a later one keeps its error code but tells how many tries were made. Exceptions
      // of other types are not retried.
      if (attempt >= kReadAttempts || !WorthRetrying(e.code())) {
        if (attempt == 1) throw;
        throw std::system_error(e.code(), "cannot read " + Quoted(path) + " in " + std::to_string(attempt) + " tries");
      }
    }
    // The wait grows by 20 ms with each attempt, 20 and then 40, and blocks the calling thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
  }
}

void DataSerializer::Save(const std::filesystem::path& path, const SaveData& saveData) const {
  try {
    // The record is encoded in full before the write begins, so one that fails to encode leaves
    // the file on disk as it was.
    engine::WriteFileAtomic(path, nrbf::EncodeSaveDataInPlace(saveData));
  } catch (const std::exception& e) {
    engine::Log::Error(e.what());
    // Rethrown after logging: callers must handle the failure but need not log it again.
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
    // Moved before the fresh record is handed out, since the next save to this path would
    // overwrite the player's only copy.
    const auto aside = MoveAside(path);
    engine::Log::Error("Save file " + Quoted(path) + " cannot be read (" + e.what() + ")" +
                       (aside.empty() ? std::string() : "; kept as " + Quoted(aside)));
    return std::make_shared<SaveData>();
  }
}

std::shared_ptr<OldSaveData> DataSerializer::LoadOldSave(const std::filesystem::path& path) const {
  auto old = ReadOldSave(path);
  if (!old) return nullptr;
  std::error_code ec;
  std::filesystem::remove(path, ec);
  // The old save is handed over only once its file is gone. Returning it with the file still there
  // would let a later start import it again.
  if (ec) {
    engine::Log::Error("Old save file " + Quoted(path) + " cannot be deleted: " + ec.message());
    return nullptr;
  }
  return old;
}

std::shared_ptr<OldSaveData> DataSerializer::ReadOldSave(const std::filesystem::path& path) const {
  if (!Exists(path)) return nullptr;
  // The two failures below differ: a file that cannot be read as a string message stays in place
  // and can be tried again, while text that arrives but does not decode is moved aside.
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
  return old;
}

void DataSerializer::Delete(const std::filesystem::path& filePath) const {
  std::error_code ec;
  // A file that is already missing is no error for remove, so deleting it twice logs nothing.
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

// The template bodies are in this source file, so a record type used from elsewhere must be listed
// here or the program does not link.
template std::shared_ptr<SaveData> DataSerializer::DecodeLoadedSave<SaveData>(std::string_view);
template std::shared_ptr<OldSaveData> DataSerializer::DecodeLoadedSave<OldSaveData>(std::string_view);
template std::string DataSerializer::EncodeDataForSave<SaveData>(const SaveData&);
template std::string DataSerializer::EncodeDataForSave<OldSaveData>(const OldSaveData&);

void DataSerializer::PruneKeptCopies(const std::filesystem::path& path) {
  // The kinds are counted separately, so a run of unreadable files does not push out superseded
  // ones.
  for (std::string_view kind : {"unreadable", "superseded"}) PruneKind(path, kind);
}

std::filesystem::path DataSerializer::MoveAside(const std::filesystem::path& path, std::string_view kind) {
  using namespace std::chrono;
  const auto now = floor<seconds>(Clock::Now());
  const auto day = floor<days>(now);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> time{now - day};
  char stamp[32];
  // Zero padding keeps the stamp at the 15 characters CopyOrder expects: five past nine in the
  // morning ends in "-090500".
  std::snprintf(stamp, sizeof stamp, "%04d%02u%02u-%02d%02d%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  const std::string base = path.filename().string() + "." + std::string(kind) + "-" + stamp;
  // Number after the newest copy of this second, never into a gap that
  // pruning left: the newest copy must sort newest.
  int first = 1;
  // If only "-3" is left of this second, numbering goes on at 4.
  for (const auto& [order, copy] : ListCopies(path, kind))
    if (order.first == stamp) first = std::max(first, order.second + 1);
  for (int n = first; n < 1000; ++n) {
    auto target = path.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
    std::error_code lookError;
    if (Exists(target, lookError)) {
      // A name that is taken leads to the next number. One that cannot be looked at also counts as
      // present, so without this check the loop would run through every number.
      if (!lookError) continue;
      engine::Log::Error("Cannot move " + Quoted(path) + " aside: " + lookError.message());
      return {};
    }
    std::error_code ec;
    // The target is in the same folder, so this is a plain rename and copies no data.
    std::filesystem::rename(path, target, ec);
    if (!ec) {
      // Pruning waits for the rename to succeed, so a failed move costs no older copy.
      PruneKind(path, kind);
      return target;
    }
    engine::Log::Error("Cannot move " + Quoted(path) + " aside: " + ec.message());
    // The empty path tells the caller that the file was not moved.
    return {};
  }
  engine::Log::Error("Cannot move " + Quoted(path) + " aside: too many kept copies");
  return {};
}

}  // namespace kelvash::serialization
