#pragma once
// What our two libcurl clients (picture downloads, online requests) share:
// the library loaded and started once, and a reply body read into memory up to
// a limit, with a transfer that stops as soon as its owner asks.
#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <string>

namespace services::curl {

// libcurl's functions, reached through the loaded library rather than linked:
// it brings some thirty libraries (TLS, Kerberos, LDAP, SSH) that nothing
// needs until the first transfer, which runs on a worker thread.
struct Library {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
};

// The library loaded and curl_global_init run, once per process, from any
// thread; null (said once in the log) when libcurl cannot be loaded.
const Library* InitOnce();

struct BoundedBody {
  std::string* body;
  bool* tooLarge;  // set when the body would pass `limit`; the transfer then fails
  std::size_t limit;
  const std::atomic<bool>* stop;  // may be null
};

// Sets the limits of `curl`: the whole transfer and the connection in
// milliseconds, the body of at most body.limit bytes read into body.body.
// `body` must outlive the transfer.
void SetBoundedTransfer(const Library& lib, CURL* curl, BoundedBody& body, long timeoutMs, long connectTimeoutMs);

}  // namespace services::curl
