#pragma once
// A real HTTP server on the loopback interface, serving what picture
// downloads meet: a picture, a missing file, a page that is no picture, a
// body that never ends and one too large.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace test {

class PictureServer {
 public:
  // "/picture.png" and any "/folder/1024x512/<name>" serve `picture` (a real file's bytes).
  explicit PictureServer(std::string picture);
  ~PictureServer();
  PictureServer(const PictureServer&) = delete;
  PictureServer& operator=(const PictureServer&) = delete;

  // "http://127.0.0.1:<port>"
  std::string base() const;
  int requests() const { return requests_.load(); }
  // The Cache-Control header of the last request.
  std::string lastCacheControl() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::string picture_;
  std::atomic<int> requests_{0};
  std::atomic<bool> stopping_{false};
  mutable std::shared_ptr<std::string> cacheControl_;
};

}  // namespace test
