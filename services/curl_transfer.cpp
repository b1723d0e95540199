#include "services/internal/curl_transfer.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "engine/log.h"

namespace services::curl {

namespace {

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<BoundedBody*>(user);
  const size_t n = size * count;
  if (t->body->size() + n > t->limit) {
    *t->tooLarge = true;
    return 0;  // aborts the transfer
  }
  t->body->append(data, n);
  return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<BoundedBody*>(user);
  return t->stop && t->stop->load(std::memory_order_acquire) ? 1 : 0;
}

template <class F>
bool Bind(void* library, const char* name, F& fn) {
  fn = reinterpret_cast<F>(dlsym(library, name));
  if (!fn) engine::Log::Error(std::string("libcurl lacks ") + name + "; nothing can be downloaded");
  return fn != nullptr;
}

bool Load(Library& lib) {
  // Kept loaded to the end of the process, as curl_global_init wants.
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    engine::Log::Error(std::string("libcurl cannot be loaded; nothing can be downloaded: ") +
                       (why ? why : "libcurl.so.4"));
    return false;
  }
  if (!(Bind(library, "curl_global_init", lib.global_init) && Bind(library, "curl_easy_init", lib.easy_init) &&
        Bind(library, "curl_easy_setopt", lib.easy_setopt) && Bind(library, "curl_easy_perform", lib.easy_perform) &&
        Bind(library, "curl_easy_getinfo", lib.easy_getinfo) && Bind(library, "curl_easy_cleanup", lib.easy_cleanup) &&
        Bind(library, "curl_easy_strerror", lib.easy_strerror) &&
        Bind(library, "curl_slist_append", lib.slist_append) &&
        Bind(library, "curl_slist_free_all", lib.slist_free_all)))
    return false;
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
  std::call_once(once, [] { loaded = Load(library); });
  return loaded ? &library : nullptr;
}

void SetBoundedTransfer(const Library& lib, CURL* curl, BoundedBody& body, long timeoutMs, long connectTimeoutMs) {
  lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib.easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  lib.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
  lib.easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(body.limit));
  lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
  lib.easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  lib.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
  lib.easy_setopt(curl, CURLOPT_XFERINFODATA, &body);
  lib.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

}  // namespace services::curl
