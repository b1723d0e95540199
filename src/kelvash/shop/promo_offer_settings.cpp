/*
 * Reads and writes the promotion record and does its arithmetic: whether the offer counts, how
 * many coins it adds and how its badge reads. Parse checks only types and number ranges, so a
 * record with a percent of -5 is still returned; Runs is the test that rejects it, and BonusOn
 * applies that test itself. Badge does not, so its callers check first.
 */
#include "kelvash/shop/promo_offer_settings.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace kelvash::shop {

std::string PromoOfferSettings::ToString() const {
  nlohmann::json j;
  j["percent"] = percent;
  j["minPurchase"] = minPurchase;
  j["label"] = label;
  return j.dump();
}

std::optional<PromoOfferSettings> PromoOfferSettings::Parse(std::string_view text) {
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
  // turns into nullopt.
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  PromoOfferSettings offer;
  if (j.contains("percent")) {
    if (!j["percent"].is_number()) return std::nullopt;
    offer.percent = j["percent"].get<float>();
    // Beyond a float's range: no record this game writes.
    if (!std::isfinite(offer.percent)) return std::nullopt;
  }
  if (j.contains("minPurchase")) {
    const auto& m = j["minPurchase"];
    if (!m.is_number_integer()) return std::nullopt;
    // Read wide and compared before narrowing, so 3000000000 is refused instead of wrapping into
    // an int.
    const auto v = m.get<long long>();
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    offer.minPurchase = static_cast<int>(v);
  }
  if (j.contains("label")) {
    if (j["label"].is_string())
      offer.label = j["label"].get<std::string>();
    else if (!j["label"].is_null())
      return std::nullopt;
  }
  return offer;
}

bool PromoOfferSettings::Runs() const { return std::isfinite(percent) && percent > 0 && percent <= 1000; }

long long PromoOfferSettings::BonusOn(long long coins) const {
  if (!Runs() || coins <= 0) return 0;
  // Hundredths of a percent, rounded from the float the offer holds, so
  // 12.5 is 1250 and 0.05 + 1 never comes out as 1.0499999.
  const long long basisPoints = std::llround(static_cast<double>(percent) * 100.0);
  // Multiplying before dividing keeps the fraction until the end: 250 coins at 12.5 % give 250 ×
  // 1250 / 10000 = 31.
  return coins * basisPoints / 10000;
}

std::string PromoOfferSettings::Badge() const {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, percent);
  if (ec != std::errc()) return "+%";
  return "+" + std::string(buf, end) + "%";
}

// An unlisted id gets tier 0, which still meets a minPurchase of 0.
int PriceTier(std::string_view productId) {
  if (productId == "coins_100") return 1;
  if (productId == "coins_250") return 2;
  if (productId == "coins_700") return 5;
  if (productId == "coins_1600") return 10;
  if (productId == "coins_4000") return 20;
  return 0;
}

}  // namespace kelvash::shop
