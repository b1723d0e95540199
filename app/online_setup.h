#pragma once
// The program's online services: the real clients (backend sign-in, cloud
// database, the social network's device login) when the data folder has an
// "online.json", else the embedded ones over the local accounts folder.
#include <filesystem>
#include <optional>

#include "engine/services.h"

namespace app {

enum class OnlineBackend { Embedded, Rest };

// Installs the process-wide authentication, database, file storage and
// social SDK until `owner` ends; then their requests in flight stop and their
// threads end. A damaged "online.json" is reported in the log and the
// embedded services are used, so the game still plays. `seed`, when given,
// seeds the ids of new local accounts. Call before the first scene.
OnlineBackend InstallOnlineServices(engine::Services& owner, const std::filesystem::path& dataFolder,
                                    const std::filesystem::path& accountsFolder,
                                    std::optional<unsigned> seed = std::nullopt);

}  // namespace app
