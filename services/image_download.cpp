/*
 * Fetches a picture over HTTP into memory and reads its format and size from the leading bytes,
 * without decoding pixels. Each accepted download gets a job in a mutex-guarded list and a thread
 * of its own, which runs the transfer, checks the body and posts one answer through the poster.
 * The posted answers look at a shared alive flag before calling back, and a separate atomic stop
 * flag reaches the running transfers. Finished jobs stay listed until the next download or the
 * destructor joins their threads.
 */
#include "services/image_download.h"

#include "services/internal/curl_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <utility>

namespace services {

namespace {

std::uint32_t Be32(std::string_view b, std::size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}
int Be16(std::string_view b, std::size_t at) { return (std::uint8_t(b[at]) << 8) | std::uint8_t(b[at + 1]); }
int Le16(std::string_view b, std::size_t at) { return std::uint8_t(b[at]) | (std::uint8_t(b[at + 1]) << 8); }

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The fixed offsets follow from the layout: 8 signature bytes, 4 of chunk length, the type at 12,
// width at 16 and height at 20, hence the minimum of 24 bytes.
bool Png(std::string_view b, ImageInfo& info) {
  static constexpr std::string_view kSig{"\x89PNG\r\n\x1a\n", 8};
  if (!StartsWith(b, kSig)) return false;
  // The first chunk must be IHDR: width and height follow its type.
  if (b.size() < 24 || b.substr(12, 4) != "IHDR") return false;
  std::uint32_t w = Be32(b, 16), h = Be32(b, 20);
  // A larger value would turn negative in the casts to int below.
  if (w > 0x7fffffffu || h > 0x7fffffffu) return false;
  info = {"png", int(w), int(h)};
  return true;
}

bool Jpeg(std::string_view b, ImageInfo& info) {
  if (b.size() < 4 || std::uint8_t(b[0]) != 0xFF || std::uint8_t(b[1]) != 0xD8 || std::uint8_t(b[2]) != 0xFF)
    return false;
  // Walk the marker segments up to a start-of-frame, which holds the size.
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (std::uint8_t(b[at]) != 0xFF) return false;
    int marker = std::uint8_t(b[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // These markers stand alone with no length field, so only their two bytes are skipped; reading
    // a length here would lose the segment chain.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // image data before any frame header
    int length = Be16(b, at + 2);
    if (length < 2) return false;
    // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
    // coding conditioning).
    bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // After the marker come length (2 bytes), precision (1), height at +5 and width at +7, so
      // the read ends at +9. Height precedes width, the reverse of ImageInfo.
      if (length < 7 || at + 9 > b.size()) return false;
      info = {"jpeg", Be16(b, at + 7), Be16(b, at + 5)};
      return true;
    }
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 puts
    // the next marker at 20.
    at += 2 + std::size_t(length);
  }
  return false;
}

bool Gif(std::string_view b, ImageInfo& info) {
  if (b.size() < 10 || !(StartsWith(b, "GIF87a") || StartsWith(b, "GIF89a"))) return false;
  // GIF stores its sizes low byte first: bytes 40 01 (hex) give 320.
  info = {"gif", Le16(b, 6), Le16(b, 8)};
  return true;
}

bool Svg(std::string_view b, ImageInfo& info) {
  if (StartsWith(b, "\xEF\xBB\xBF")) b.remove_prefix(3);
  std::size_t first = 0;
  while (first < b.size() && std::isspace(std::uint8_t(b[first]))) ++first;
  b.remove_prefix(first);
  if (!(StartsWith(b, "<?xml") || StartsWith(b, "<svg") || StartsWith(b, "<!--") || StartsWith(b, "<!DOCTYPE svg")))
    return false;
  // The root element must come early; a page that merely mentions svg is no picture.
  std::string_view head = b.substr(0, 4096);
  std::size_t svg = head.find("<svg");
  if (svg == std::string_view::npos) return false;
  // The name must end right after "<svg", so "<svgfoo" fails, as does a tag cut off by the end of
  // the 4096-byte window.
  if (svg + 4 >= head.size() || !(std::isspace(std::uint8_t(head[svg + 4])) || head[svg + 4] == '>')) return false;
  // A rough completeness test over the whole body: a closing root tag or any self-closed element
  // is enough.
  if (b.find("</svg>") == std::string_view::npos && b.find("/>") == std::string_view::npos) return false;
  info = {"svg", 0, 0};
  return true;
}

}  // namespace

bool HeaderImageDecoder::Check(std::string_view bytes, ImageInfo& info, std::string& error) const {
  info = {};
  if (bytes.empty()) {
    error = "The picture is empty";
    return false;
  }
  if (!(Png(bytes, info) || Jpeg(bytes, info) || Gif(bytes, info) || Svg(bytes, info))) {
    info = {};
    error = "Not a picture (no PNG, JPEG, GIF or SVG header)";
    return false;
  }
  // SVG is exempt because its size is always reported as 0x0 here.
  if (info.format != "svg" && (info.width <= 0 || info.height <= 0)) {
    error = "A " + info.format + " picture without a size";
    info = {};
    return false;
  }
  if (info.width > kMaxSide || info.height > kMaxSide) {
    error = "The picture is too large: " + std::to_string(info.width) + "x" + std::to_string(info.height);
    info = {};
    return false;
  }
  return true;
}

bool IsWebAddress(std::string_view url) {
  auto lower = [](std::string_view s, std::size_t n) {
    std::string out(s.substr(0, n));
    for (char& c : out) c = char(std::tolower(std::uint8_t(c)));
    return out;
  };
  return (url.size() > 7 && lower(url, 7) == "http://") || (url.size() > 8 && lower(url, 8) == "https://");
}

// The worker holds a reference to its job, which relies on std::list nodes keeping their address
// when the list is swapped or spliced.
struct CurlImageDownloader::Job {
  std::string url;
  Downloaded onDownloaded;
  Failed onError;
  std::thread thread;
  std::atomic<bool> finished{false};
  // Filled by the worker.
  std::string body;
  bool tooLarge = false;
};

CurlImageDownloader::CurlImageDownloader(engine::MainThreadQueue::Poster poster)
    : CurlImageDownloader(std::move(poster), Options{}) {}

CurlImageDownloader::CurlImageDownloader(engine::MainThreadQueue::Poster poster, Options options)
    : poster_(std::move(poster)), options_(std::move(options)), alive_(std::make_shared<bool>(true)) {
  if (!options_.decoder) options_.decoder = std::make_shared<HeaderImageDecoder>();
}

// Must run on the main thread, since the alive flag is a plain bool that posted answers read
// there. The stop flag is raised before the joins so that running transfers abort instead of being
// waited out.
CurlImageDownloader::~CurlImageDownloader() {
  *alive_ = false;
  stopping_.store(true, std::memory_order_release);
  std::list<Job> jobs;
  {
    std::lock_guard lock(mutex_);
    jobs.swap(jobs_);
  }
  for (auto& job : jobs)
    if (job.thread.joinable()) job.thread.join();
}

std::size_t CurlImageDownloader::inFlight() const {
  std::lock_guard lock(mutex_);
  // Finished jobs may still be in the list, so its size would count too many.
  return std::size_t(std::count_if(jobs_.begin(), jobs_.end(), [](const Job& j) { return !j.finished.load(); }));
}

void CurlImageDownloader::ReapFinished() {
  std::list<Job> done;
  {
    std::lock_guard lock(mutex_);
    for (auto it = jobs_.begin(); it != jobs_.end();) {
      // Taken before the splice, after which `it` belongs to `done` and would lead the loop into
      // that list.
      auto next = std::next(it);
      if (it->finished.load(std::memory_order_acquire)) done.splice(done.end(), jobs_, it);
      it = next;
    }
  }
  for (auto& job : done)
    if (job.thread.joinable()) job.thread.join();
}

void CurlImageDownloader::Download(const std::string& url, Downloaded onDownloaded, Failed onError) {
  ReapFinished();
  if (!IsWebAddress(url)) {
    // Refused without touching the network: file:, ftp: and the like never reach libcurl.
    std::weak_ptr<bool> alive = alive_;
    // Posted rather than called directly, so that the callback runs later here too, as the
    // interface promises.
    poster_.Post([alive, onError = std::move(onError), url]() {
      if (auto a = alive.lock(); a && *a) onError("Only http and https addresses can be downloaded: " + url);
    });
    return;
  }
  // Held until job.thread is assigned, so a worker that finishes at once cannot be reaped with its
  // thread handle still unset.
  std::lock_guard lock(mutex_);
  Job& job = jobs_.emplace_back();
  job.url = url;
  job.onDownloaded = std::move(onDownloaded);
  job.onError = std::move(onError);
  job.thread = std::thread([this, &job] { Run(job); });
}

void CurlImageDownloader::Run(Job& job) {
  std::string error;
  ImageInfo info;
  // The library is loaded by the first download, on its own thread.
  const curl::Library* lib = curl::InitOnce();
  CURL* curl = lib ? lib->easy_init() : nullptr;
  if (!curl) {
    error = "Could not start a download";
  } else {
    char message[CURL_ERROR_SIZE] = {};
    curl::BoundedBody transfer{&job.body, &job.tooLarge, options_.maxBytes, &stopping_};
    curl_slist* headers = nullptr;
    // No copy is kept anywhere on the way: every start fetches the picture afresh.
    headers = lib->slist_append(headers, "Cache-Control: no-cache, no-store");
    headers = lib->slist_append(headers, "Pragma: no-cache");
    lib->easy_setopt(curl, CURLOPT_URL, job.url.c_str());
    lib->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    lib->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects have their own protocol list, which keeps a server from sending the transfer on to
    // another scheme.
    lib->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    lib->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    lib->easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl::SetBoundedTransfer(*lib, curl, transfer, long(options_.timeout.count()), long(options_.connectTimeout.count()));
    lib->easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    CURLcode rc = lib->easy_perform(curl);
    long status = 0;
    lib->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Tested first, because an oversized body also makes the transfer fail, and the general branch
    // would hide the reason.
    if (job.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
      error = "The picture is larger than " + std::to_string(options_.maxBytes) + " bytes";
    } else if (rc == CURLE_OPERATION_TIMEDOUT) {
      error = "The download timed out";
    } else if (rc != CURLE_OK) {
      // The buffer starts zeroed and stays empty when libcurl has no details; the generic text for
      // the code then stands in.
      error = message[0] ? message : lib->easy_strerror(rc);
    } else if (status < 200 || status >= 300) {
      error = "HTTP " + std::to_string(status);
    } else {
      // The result is ignored: an empty `error` is what marks success below, so a decoder must set
      // it whenever it refuses.
      options_.decoder->Check(job.body, info, error);
    }
    // Only now, as libcurl uses the caller's header list during the transfer without copying it.
    lib->slist_free_all(headers);
    lib->easy_cleanup(curl);
  }

  if (!stopping_.load(std::memory_order_acquire)) {
    std::weak_ptr<bool> alive = alive_;
    if (error.empty()) {
      // The body is moved into a shared string, so copies of the image share its bytes.
      DownloadedImage image{job.url, info, std::make_shared<const std::string>(std::move(job.body))};
      poster_.Post([alive, fn = std::move(job.onDownloaded), image]() {
        if (auto a = alive.lock(); a && *a) fn(image);
      });
    } else {
      poster_.Post([alive, fn = std::move(job.onError), error = error + " (" + job.url + ")"]() {
        if (auto a = alive.lock(); a && *a) fn(error);
      });
    }
  }
  // Last touch of the job: once this is seen, ReapFinished may join the thread and destroy the
  // job.
  job.finished.store(true, std::memory_order_release);
}

}  // namespace services
