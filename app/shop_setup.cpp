/*
 * Puts the program's store, link opener and calendar into `owner`, picking the opener by `window`
 * and adding a calendar when `today` holds a date.
 */
#include "app/shop_setup.h"

#include "app/sdl2_links.h"
#include "services/calendar.h"
#include "services/links.h"
#include "services/purchases.h"
#include "services/test_store.h"

namespace app {

void InstallShopServices(engine::Services& owner, const std::filesystem::path& dataDir,
                         const std::filesystem::path& contentDir, bool window, const std::string& today) {
  owner.Install<services::purchases::PurchaseService>(std::make_shared<services::purchases::TestStore>(
      services::purchases::LoadCatalogue(contentDir / "settings/store_catalogue.json"),
      dataDir / services::purchases::TestStore::kLedgerName));
  owner.Install<services::links::LinkOpener>(
      window ? std::shared_ptr<services::links::LinkOpener>(std::make_shared<SdlLinks>())
             : std::make_shared<services::links::RecordingLinks>());
  // A text that does not parse installs nothing and raises no error here, so the calendar in place
  // before stays; CheckToday is where a caller gets a message about it.
  if (auto day = services::calendar::ParseDate(today))
    owner.Install<services::calendar::Calendar>(std::make_shared<services::calendar::FixedDateCalendar>(*day));
}

std::string CheckToday(const std::string& text) {
  return services::calendar::ParseDate(text) ? std::string() : "a date YYYY-MM-DD is needed, not '" + text + "'";
}

}  // namespace app
