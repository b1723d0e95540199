/*
 * Chooses between two sets of services and puts the chosen set under `owner`. A config that loads
 * leads to the REST clients; an empty result or an OnlineDataError leads to the embedded ones. The
 * return value tells the caller which set is in place.
 */
#include "app/online_setup.h"

#include <memory>
#include <string>

#include "engine/log.h"
#include "services/auth.h"
#include "services/cloud_database.h"
#include "services/device_login.h"
#include "services/file_storage.h"
#include "services/rest_file_storage.h"
#include "services/embedded_online.h"
#include "services/online_config.h"
#include "services/rest_auth.h"
#include "services/rest_database.h"
#include "services/social.h"

namespace app {

namespace {

void InstallRest(engine::Services& owner, const services::online::OnlineConfig& config) {
  auto auth = std::make_shared<services::online::RestAuth>(config);
  // The database asks the sign-in for its token on its own worker thread; a
  // weak link, so that uninstalling the sign-in ends it.
  std::weak_ptr<services::online::RestAuth> weak = auth;
  // `lock` keeps the sign-in alive for the length of the call. Once it is gone, the database gets
  // an empty token and an error text instead.
  auto db = std::make_shared<services::online::RestDatabase>(
      config, [weak](const std::atomic<bool>* stop, std::string* error) {
        if (auto a = weak.lock()) return a->FreshIdTokenOnWorker(stop, error);
        if (error) *error = "Authentication is not available";
        return std::string();
      });
  owner.Install<services::auth::AuthService>(std::move(auth));
  owner.Install<services::clouddb::DatabaseService>(std::move(db));
  // The level pictures that are not in the game's own assets come from the
  // backend's storage.
  owner.Install<services::FileStorage>(std::make_shared<services::online::RestFileStorage>(config));
  owner.Install<services::social::SocialSdk>(std::make_shared<services::online::DeviceLoginSocial>(config));
}

void InstallEmbedded(engine::Services& owner, const std::filesystem::path& dataFolder,
                     const std::filesystem::path& accountsFolder, std::optional<unsigned> seed) {
  // The embedded set brings no file storage of its own, so this slot is given a null.
  owner.Install<services::FileStorage>(nullptr);
  auto online = services::InstallEmbeddedOnline(accountsFolder, dataFolder);
  // InstallEmbeddedOnline is not given `owner`, so these three are put under it afterwards, to end
  // with it as the REST ones do.
  owner.Own<services::auth::AuthService>();
  owner.Own<services::clouddb::DatabaseService>();
  owner.Own<services::social::SocialSdk>();
  if (seed) online.folder->SeedIds(*seed);
}

}  // namespace

OnlineBackend InstallOnlineServices(engine::Services& owner, const std::filesystem::path& dataFolder,
                                    const std::filesystem::path& accountsFolder, std::optional<unsigned> seed) {
  // An empty config is no error: control falls through to the embedded set without a log line.
  // InstallRest runs inside the try as well, so an OnlineDataError from it would also end in the
  // fallback.
  try {
    if (auto config = services::online::LoadOnlineConfig(dataFolder)) {
      InstallRest(owner, *config);
      engine::Log::Info("Online services: " + config->projectId + " (" + config->signInWithIdpUrl + ")");
      return OnlineBackend::Rest;
    }
  } catch (const services::online::OnlineDataError& e) {
    engine::Log::Error(std::string(e.what()) + "; using the local accounts instead");
  }
  InstallEmbedded(owner, dataFolder, accountsFolder, seed);
  return OnlineBackend::Embedded;
}

}  // namespace app
