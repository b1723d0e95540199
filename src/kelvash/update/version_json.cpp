/*
 * Converts the announced version record from and to JSON, and orders dotted versions without
 * turning their parts into integers. CompareVersions has both texts split and checked first, then
 * compares them part by part as digit strings, so no part can overflow.
 */
#include "kelvash/update/version_json.h"

#include <algorithm>
#include <vector>
#include <nlohmann/json.hpp>

#include "kelvash/firebase/internal/record_json.h"

namespace kelvash::update {

VersionJson ReadVersionJson(std::string_view text) {
  constexpr std::string_view kWhat = "version_infos";
  const auto json = firebase::detail::ParseRecordObject(text, kWhat);
  VersionJson data;
  firebase::detail::ReadText(json, "version", data.version, kWhat);
  firebase::detail::ReadBool(json, "forceUpdate", data.forceUpdate, kWhat);
  return data;
}

std::string ToJsonText(const VersionJson& data) {
  // The ordered variant writes the keys in the order they are assigned.
  nlohmann::ordered_json j;
  j["version"] = data.version;
  j["forceUpdate"] = data.forceUpdate;
  return j.dump();
}

namespace {

// The parts' digits without their leading zeros ("007" is "7", "0" is ""),
// or nullopt when the text is not a version.
std::optional<std::vector<std::string_view>> VersionParts(std::string_view version) {
  if (version.empty()) return std::nullopt;
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t dot = version.find('.', start);
    std::string_view part = version.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // Catches a trailing dot too: in "1." the second round starts at the end of the text and gets
    // an empty part.
    if (part.empty()) return std::nullopt;
    for (const char c : part)
      if (c < '0' || c > '9') return std::nullopt;
    while (!part.empty() && part.front() == '0') part.remove_prefix(1);
    // A zero part is stored as an empty view. The views point into the caller's text and must not
    // outlive it.
    parts.push_back(part);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

}  // namespace

std::optional<std::strong_ordering> CompareVersions(std::string_view a, std::string_view b) {
  const auto left = VersionParts(a), right = VersionParts(b);
  if (!left || !right) return std::nullopt;
  const size_t count = std::max(left->size(), right->size());
  for (size_t i = 0; i < count; ++i) {
    // A missing part becomes the same empty view as a zero, so 1.2 ties with 1.2.0.
    const std::string_view x = i < left->size() ? (*left)[i] : std::string_view();
    const std::string_view y = i < right->size() ? (*right)[i] : std::string_view();
    // Without leading zeros the longer number is the larger one.
    if (x.size() != y.size()) return x.size() <=> y.size();
    // At equal length, text order is number order. For 1.10 against 1.9 the first parts tie, and
    // "10" has already won by length.
    if (const int c = x.compare(y); c != 0) return c <=> 0;
  }
  return std::strong_ordering::equal;
}

}  // namespace kelvash::update
