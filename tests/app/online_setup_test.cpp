#include "app/online_setup.h"

#include <gtest/gtest.h>

#include "services/file_storage.h"
#include "services/rest_file_storage.h"

#include <future>

#include "engine/log.h"
#include "services/auth.h"
#include "services/cloud_database.h"
#include "services/device_login.h"
#include "services/embedded_online.h"
#include "services/rest_auth.h"
#include "services/rest_database.h"
#include "services/social.h"
#include "support/rest_backend.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Ends what a test installed when it goes.
using Uninstall = engine::Services;

// The server's base address is spliced between raw string pieces without JSON escaping, so it must
// hold no quote or backslash. Sign-in and token renewal share the `/v1` path, while the graph and
// the database get `/graph` and `/db`.
std::string ConfigFileFor(const test::RestBackend& server) {
  return R"({"projectId": "demo-loopback", "apiKey": ")" + std::string(test::RestBackend::kApiKey) +
         R"(", "appId": "1234567890", "clientToken": "loopback-client-token", "authUrl": ")" + server.base() +
         R"(/v1", "secureTokenUrl": ")" + server.base() + R"(/v1", "graphUrl": ")" + server.base() +
         R"(/graph", "databaseUrl": ")" + server.base() + R"(/db"})";
}

// With "online.json" the real clients are installed, and they reach what the
// file names: a sign-in, then the player's record.
TEST(OnlineSetup, TheConfigurationFileInstallsTheRestClientsItNames) {
  // Locals go in reverse order, so this one, declared first, keeps the services installed until
  // the log capture, the folder and the server are gone.
  Uninstall uninstall;
  test::RestBackend server;
  server.AddSocialUser("fb-token-ann", "1001", "ann@example.com");
  // The record lies under the user id that belongs to social account 1001. The read below asks for
  // the id of the signed-in user, so it finds the 42 coins only if the sign-in gave that id.
  server.Store("users/uid-1001", R"({"coins":42})");
  test::TempDir data;
  test::WriteBytes(data / "online.json", ConfigFileFor(server));
  engine::LogCapture log;
  EXPECT_EQ(app::InstallOnlineServices(uninstall, data.path(), data / "accounts"), app::OnlineBackend::Rest);
  auto auth = services::auth::Auth();
  // The cast gives null for another implementation, so this checks which class is installed and
  // not merely that there is one.
  ASSERT_NE(std::dynamic_pointer_cast<services::online::RestAuth>(auth), nullptr);
  ASSERT_NE(std::dynamic_pointer_cast<services::online::RestDatabase>(services::clouddb::Database()), nullptr);
  ASSERT_NE(std::dynamic_pointer_cast<services::online::DeviceLoginSocial>(services::social::Social()), nullptr);
  // The level pictures come from the backend's storage named by the file.
  auto storage = std::dynamic_pointer_cast<services::online::RestFileStorage>(services::InstalledFileStorage());
  ASSERT_NE(storage, nullptr);
  // Only the address is computed here, nothing is fetched. The leading slash is dropped and the
  // inner one becomes `%2F`, because the object's whole name has to fit in one path segment.
  EXPECT_EQ(storage->ObjectAddress("/1024x512/farm.png"),
            "https://firebasestorage.googleapis.com/v0/b/" + server.Config().projectId + ".appspot.com/o/1024x512%2Ffarm.png");

  std::promise<services::auth::SignInResult> signedIn;
  auth->SignIn(auth->FacebookCredential("fb-token-ann"), [&](auto r) { signedIn.set_value(r); });
  auto f = signedIn.get_future();
  // `get()` would block for good if the callback did not come, so the bounded wait is asserted
  // first.
  ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
  ASSERT_TRUE(f.get().succeeded());
  std::promise<services::clouddb::GetResult> read;
  // `CurrentUser()` is dereferenced, which needs the sign-in asserted above.
  services::clouddb::Database()->GetOnce(services::clouddb::Reference("users").Child(auth->CurrentUser()->userId),
                                         [&](auto r) { read.set_value(r); });
  auto g = read.get_future();
  ASSERT_EQ(g.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(g.get().rawJson, R"({"coins":42})");
  // Neither the API key nor a token reaches the log.
  for (const auto& line : log.Lines()) {
    EXPECT_EQ(line.text.find(test::RestBackend::kApiKey), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("idtoken-"), std::string::npos) << line.text;
  }
}

// One state of online.json that must not lead to the REST clients.
struct NoRestCase {
  const char* name;
  const char* file;  // nullptr: no file
  // A piece of the single error expected, or nullptr where nothing may be logged as an error.
  const char* logged;
};

TEST(OnlineSetup, WithoutAReadableFileTheRestClientsAreNotInstalled) {
  const std::vector<NoRestCase> cases = {
      {"no_file", nullptr, nullptr},
      {"damaged_file", "{\"projectId\": ", "online.json is no JSON"},
      {"key_missing", R"({"projectId": "p", "appId": "1", "clientToken": "c"})", "\"apiKey\" is missing"},
      {"tokens_in_clear_to_another_host",
       R"({"projectId": "p", "apiKey": "secret-key", "appId": "1", "clientToken": "c", "databaseUrl": "http://db.example"})",
       "\"databaseUrl\""},
  };
  // Services, folder and log capture are new in each round, so no case sees the file or the errors
  // of the one before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Uninstall uninstall;
    test::TempDir data;
    if (c.file) test::WriteBytes(data / "online.json", c.file);
    engine::LogCapture log;
    EXPECT_EQ(app::InstallOnlineServices(uninstall, data.path(), data / "accounts"), app::OnlineBackend::Embedded);
    EXPECT_EQ(std::dynamic_pointer_cast<services::online::RestAuth>(services::auth::Auth()), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<services::online::RestDatabase>(services::clouddb::Database()), nullptr);
    EXPECT_EQ(services::InstalledFileStorage(), nullptr) << "no storage on this machine: the scenes use the embedded one";
    // The local accounts stand in, so the game still logs in and restores.
    EXPECT_NE(std::dynamic_pointer_cast<services::EmbeddedAuth>(services::auth::Auth()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<services::LocalDatabase>(services::clouddb::Database()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<services::EmbeddedSocial>(services::social::Social()), nullptr);
    auto errors = log.Texts(engine::LogLevel::Error);
    // With no error expected the round ends here, since `errors[0]` below would not exist.
    if (!c.logged) {
      EXPECT_TRUE(errors.empty());
      continue;
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.logged), std::string::npos) << errors[0];
    // Only the last case's file holds this value. Its error may name the setting that was refused
    // but must not quote the key.
    EXPECT_EQ(errors[0].find("secret-key"), std::string::npos) << errors[0];
  }
}

}  // namespace
