#include "engine/assets.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "engine/application.h"
#include "engine/main_thread.h"

namespace engine {
std::filesystem::path Assets::Resolve(const std::string& address) {
  // Addresses are relative content paths; nothing may climb out of the folder.
  std::filesystem::path rel(address);
  if (address.empty() || rel.is_absolute()) return {};
  for (auto& part : rel)
    if (part == "..") return {};
  return Application::contentPath() / rel;
}

bool Assets::ReadBytes(const std::string& address, std::string& bytes, std::string& error) {
  auto path = Resolve(address);
  if (path.empty()) {
    error = "invalid address '" + address + "'";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "no asset at address '" + address + "'";
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  bytes = ss.str();
  return true;
}

void Assets::RunLoad(const std::string& address, std::function<Finish(bool, std::string, std::string)> work) {
  std::thread([address, work = std::move(work)] {
    std::string bytes, error;
    bool ok = ReadBytes(address, bytes, error);
    Finish finish = work(ok, std::move(bytes), std::move(error));
    MainThreadQueue::Post(std::move(finish));
  }).detach();
}

}  // namespace engine
