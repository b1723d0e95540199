#pragma once
// Downloading pictures from the network into memory.
//
// - ImageDecoder: tells whether bytes are a picture (and its size). The
//   embedded HeaderImageDecoder reads the headers of PNG, JPEG, GIF and SVG
//   files; the desktop program may plug in a full decoder.
// - ImageDownloader: one GET of an address into a picture, answered on the
//   main thread by exactly one of the two callbacks.
// - CurlImageDownloader: the real client (libcurl, on worker threads), with
//   caching off, a size limit, a time-out, and only http and https.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "engine/main_thread.h"

namespace services {

struct ImageInfo {
  std::string format;  // "png", "jpeg", "gif", "svg"
  int width = 0;       // 0 when the format gives none (SVG)
  int height = 0;
};

class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;
  // True when `bytes` hold a picture, with `info` filled; else false with
  // `error` set. Called on worker threads: must not touch shared state.
  virtual bool Check(std::string_view bytes, ImageInfo& info, std::string& error) const = 0;
};

class HeaderImageDecoder : public ImageDecoder {
 public:
  // Larger pictures than this on either side are refused.
  static constexpr int kMaxSide = 16384;
  bool Check(std::string_view bytes, ImageInfo& info, std::string& error) const override;
};

struct DownloadedImage {
  std::string url;
  ImageInfo info;
  std::shared_ptr<const std::string> bytes;  // the encoded picture
};

class ImageDownloader {
 public:
  using Downloaded = std::function<void(const DownloadedImage&)>;
  using Failed = std::function<void(const std::string& error)>;
  virtual ~ImageDownloader() = default;
  // Starts a download of `url`; exactly one callback runs later, on the main
  // thread (none when the downloader or its world goes first).
  virtual void Download(const std::string& url, Downloaded onDownloaded, Failed onError) = 0;
};

// True for an http or https address (the scheme in any case).
bool IsWebAddress(std::string_view url);

class CurlImageDownloader : public ImageDownloader {
 public:
  struct Options {
    std::chrono::milliseconds timeout{20000};  // the whole transfer
    std::chrono::milliseconds connectTimeout{10000};
    std::size_t maxBytes = 8u << 20;
    std::shared_ptr<const ImageDecoder> decoder;  // HeaderImageDecoder when empty
  };

  explicit CurlImageDownloader(engine::MainThreadQueue::Poster poster);
  CurlImageDownloader(engine::MainThreadQueue::Poster poster, Options options);
  // Aborts the transfers in flight and waits for their threads; their
  // callbacks never run.
  ~CurlImageDownloader() override;
  CurlImageDownloader(const CurlImageDownloader&) = delete;
  CurlImageDownloader& operator=(const CurlImageDownloader&) = delete;

  void Download(const std::string& url, Downloaded onDownloaded, Failed onError) override;

  // Transfers still running (for tests and shutdown).
  std::size_t inFlight() const;

 private:
  struct Job;
  void Run(Job& job);
  void ReapFinished();

  engine::MainThreadQueue::Poster poster_;
  Options options_;
  std::atomic<bool> stopping_{false};
  // Main thread: false once this downloader is gone, so posted answers drop.
  std::shared_ptr<bool> alive_;
  mutable std::mutex mutex_;
  std::list<Job> jobs_;
};

}  // namespace services
