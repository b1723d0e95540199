#pragma once
// One language's translation table: key and text pairs, searched in order.
#include <string>
#include <vector>

namespace kelvash::localization {

class Translation {
 public:
  Translation() = default;
  Translation(std::string key, std::string value) : key(std::move(key)), value(std::move(value)) {}

  std::string key;
  std::string value;
};

class LocaleTranslation {
 public:
  // The text of the first pair with exactly this key, or the key itself.
  const std::string& GetValueOf(const std::string& key) const;

  std::string locale;
  std::vector<Translation> translations;
};

}  // namespace kelvash::localization
