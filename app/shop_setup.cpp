#include "app/shop_setup.h"

#include "app/sdl2_links.h"
#include "services/calendar.h"
#include "services/links.h"
#include "services/test_store.h"

namespace app {

ShopServices::ShopServices(const std::filesystem::path& dataDir, const std::filesystem::path& contentDir, bool window,
                           const std::string& today) {
  services::purchases::SetPurchases(std::make_shared<services::purchases::TestStore>(
      services::purchases::LoadCatalogue(contentDir / "settings/store_catalogue.json"),
      dataDir / services::purchases::TestStore::kLedgerName));
  services::links::SetLinks(window ? std::shared_ptr<services::links::LinkOpener>(std::make_shared<SdlLinks>())
                                   : std::make_shared<services::links::RecordingLinks>());
  if (auto day = services::calendar::ParseDate(today))
    services::calendar::SetCalendar(std::make_shared<services::calendar::FixedDateCalendar>(*day));
}

ShopServices::~ShopServices() {
  services::purchases::SetPurchases(nullptr);
  services::links::SetLinks(nullptr);
  services::calendar::SetCalendar(nullptr);
}

std::string CheckToday(const std::string& text) {
  return services::calendar::ParseDate(text) ? std::string() : "a date YYYY-MM-DD is needed, not '" + text + "'";
}

}  // namespace app
