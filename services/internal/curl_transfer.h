#pragma once
// What our two libcurl clients (picture downloads, online requests) share:
// the library started once, and a reply body read into memory up to a limit,
// with a transfer that stops as soon as its owner asks.
#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <string>

namespace services::curl {

// curl_global_init, once per process, from any thread.
void InitOnce();

struct BoundedBody {
  std::string* body;
  bool* tooLarge;  // set when the body would pass `limit`; the transfer then fails
  std::size_t limit;
  const std::atomic<bool>* stop;  // may be null
};

// Sets the limits of `curl`: the whole transfer and the connection in
// milliseconds, the body of at most body.limit bytes read into body.body.
// `body` must outlive the transfer.
void SetBoundedTransfer(CURL* curl, BoundedBody& body, long timeoutMs, long connectTimeoutMs);

}  // namespace services::curl
