/*
 * Loads libcurl at run time, once per process, and prepares transfers that are limited in size and
 * time and can be stopped. InitOnce hands out the bound functions, or null if loading failed;
 * SetBoundedTransfer then ties a handle to the caller's BoundedBody, through which the two
 * callbacks enforce the limit and see the stop flag.
 */
#include "services/internal/curl_transfer.h"

#include <mutex>
#include <string>

#include "engine/log.h"
#include "engine/shared_library.h"

namespace services::curl {

namespace {

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<BoundedBody*>(user);
  const size_t n = size * count;
  // Tested before appending, so the body never passes the limit: with limit 10 and 8 bytes held, a
  // chunk of 3 is refused whole and 8 remain.
  if (t->body->size() + n > t->limit) {
    *t->tooLarge = true;
    return 0;  // aborts the transfer
  }
  t->body->append(data, n);
  return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<BoundedBody*>(user);
  // A nonzero result makes libcurl abort the transfer; a null stop pointer means it cannot be
  // stopped this way.
  return t->stop && t->stop->load(std::memory_order_acquire) ? 1 : 0;
}

bool Load(Library& lib) {
  // Kept loaded to the end of the process, as curl_global_init wants.
  engine::SharedLibrary library("libcurl.so.4");
  if (!library.loaded()) {
    engine::Log::Error("libcurl cannot be loaded; nothing can be downloaded: " + library.error());
    return false;
  }
  if (!(library.Bind("curl_global_init", lib.global_init) && library.Bind("curl_easy_init", lib.easy_init) &&
        library.Bind("curl_easy_setopt", lib.easy_setopt) && library.Bind("curl_easy_perform", lib.easy_perform) &&
        library.Bind("curl_easy_getinfo", lib.easy_getinfo) && library.Bind("curl_easy_cleanup", lib.easy_cleanup) &&
        library.Bind("curl_easy_strerror", lib.easy_strerror) &&
        library.Bind("curl_slist_append", lib.slist_append) &&
        library.Bind("curl_slist_free_all", lib.slist_free_all))) {
    engine::Log::Error("libcurl lacks " + library.error() + "; nothing can be downloaded");
    return false;
  }
  if (CURLcode rc = lib.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    engine::Log::Error(std::string("libcurl did not start; nothing can be downloaded: ") + lib.easy_strerror(rc));
    return false;
  }
  return true;
}

}  // namespace

const Library* InitOnce() {
  static Library library;
  static bool loaded = false;
  static std::once_flag once;
  // Concurrent first callers wait here for the one that loads. A failure is remembered too, so
  // later calls return null without another attempt.
  std::call_once(once, [] { loaded = Load(library); });
  return loaded ? &library : nullptr;
}

void SetBoundedTransfer(const Library& lib, CURL* curl, BoundedBody& body, long timeoutMs, long connectTimeoutMs) {
  // Keeps libcurl from using signals for timeouts, which is unsuitable in a program with several
  // threads.
  lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib.easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  lib.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
  // Refuses a body whose announced size is too large; WriteBody covers sizes not announced. The
  // cast matters because a variadic call converts nothing to the type libcurl reads.
  lib.easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(body.limit));
  lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
  // The handle stores only this address, so `body` must outlive the transfer.
  lib.easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  lib.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
  lib.easy_setopt(curl, CURLOPT_XFERINFODATA, &body);
  // Progress is called only with this switched off; otherwise the stop flag would go unread.
  lib.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

}  // namespace services::curl
