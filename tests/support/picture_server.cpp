/*
 * Runs an HTTP server on a loopback port in its own thread, with a handler for each kind of answer
 * a download can meet. The constructor registers the handlers, binds the port and waits until the
 * server runs, so base() can be used as soon as it returns. Each handler first calls count, which
 * updates what requests() and lastCacheControl() report.
 */
#include "support/picture_server.h"

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <stdexcept>

namespace test {

namespace {
// One lock shared by all servers in the process: handlers write the header on server threads while
// a test reads it.
std::mutex headerMutex;
}

PictureServer::PictureServer(std::string picture)
    : server_(std::make_unique<httplib::Server>()),
      picture_(std::move(picture)),
      cacheControl_(std::make_shared<std::string>()) {
  auto count = [this](const httplib::Request& req) {
    ++requests_;
    std::lock_guard lock(headerMutex);
    *cacheControl_ = req.get_header_value("Cache-Control");
  };
  server_->Get("/picture.png", [this, count](const httplib::Request& req, httplib::Response& res) {
    count(req);
    res.set_content(picture_, "image/png");
  });
  // The storage folder layout: any picture under it.
  server_->Get(R"(/folder/1024x512/[^/]+)", [this, count](const httplib::Request& req, httplib::Response& res) {
    count(req);
    res.set_content(picture_, "image/png");
  });
  // The backend's storage: an object's metadata names its download tokens,
  // and the object's media needs one of them. Objects named "missing..."
  // are not there.
  server_->Get(R"(/v0/b/bucket/o/(.+))", [this, count](const httplib::Request& req, httplib::Response& res) {
    count(req);
    const std::string name = req.matches[1];
    // The word counts anywhere in the name, so "old-missing.png" is a 404 too.
    if (name.find("missing") != std::string::npos) {
      res.status = 404;
      res.set_content(R"({"error": {"code": 404, "message": "Not Found."}})", "application/json");
      return;
    }
    if (req.get_param_value("alt") == "media") {
      // Only tok-1 opens the media, though the metadata lists "tok-1,tok-2": a client that sends
      // tok-2, or the whole list unsplit, gets 403.
      if (req.get_param_value("token") != "tok-1") {
        res.status = 403;
        res.set_content(R"({"error": {"code": 403}})", "application/json");
        return;
      }
      res.set_content(picture_, "image/png");
      return;
    }
    res.set_content(R"({"name": ")" + name + R"(", "bucket": "bucket", "downloadTokens": "tok-1,tok-2"})",
                    "application/json");
  });
  server_->Get("/missing.png", [count](const httplib::Request& req, httplib::Response& res) {
    count(req);
    res.status = 404;
    res.set_content("<html><body>Not found</body></html>", "text/html");
  });
  server_->Get("/page.png", [count](const httplib::Request& req, httplib::Response& res) {
    count(req);
    // Goes out with status 200, so only the content type and the bytes tell that it is no picture.
    res.set_content("<!DOCTYPE html><html><body>Please sign in</body></html>", "text/html");
  });
  server_->Get("/huge.png", [this, count](const httplib::Request& req, httplib::Response& res) {
    count(req);
    // The real picture followed by 262144 zero bytes: its start looks right and only its length is
    // wrong.
    res.set_content(picture_ + std::string(256 * 1024, '\0'), "image/png");
  });
  server_->Get("/endless.png", [this, count](const httplib::Request& req, httplib::Response& res) {
    count(req);
    res.set_chunked_content_provider("image/png", [this](size_t, httplib::DataSink& sink) {
      // A trickle that never finishes: only the client's time-out ends it.
      while (!stopping_.load() && sink.is_writable()) {
        if (!sink.write("\x89PNG", 4)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return false;
    });
  });
  // The system picks a free port, and binding here makes it known before the thread starts to
  // listen.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("no loopback port for the picture server");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

PictureServer::~PictureServer() {
  // Set before the join, so an endless download leaves its loop after about one 20 ms sleep even
  // if its client still reads.
  stopping_ = true;
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string PictureServer::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string PictureServer::lastCacheControl() const {
  std::lock_guard lock(headerMutex);
  return *cacheControl_;
}

}  // namespace test
