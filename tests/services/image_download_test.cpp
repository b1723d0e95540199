/*
 * Checks how picture bytes are recognised, how they are downloaded, and how storage paths are
 * turned into addresses. Header tests feed small bodies straight to the decoder. Download tests
 * run the curl downloader against a local server and drain a main-thread queue by hand, since an
 * answer arrives only through that queue. The storage tests use the same queue pattern, so they
 * can tell an answer given inside the call from one given later.
 */
#include "services/image_download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "engine/main_thread.h"
#include "services/testing/scripted_file_storage.h"
#include "support/picture_server.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

std::string Content(const std::string& address) { return test::ReadBytes(std::string(KELVASH_CONTENT_DIR) + "/" + address); }

// ---------------------------------------------------------------- header check

struct DecodeCase {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits and
  // underscores.
  const char* name;
  std::string bytes;
  bool ok;
  const char* format;
  // Both stay 0 for a refused body, and also for the SVG, which is accepted without a size.
  int width, height;
};

// Builds just the 13 bytes of a GIF header. Sizes are 16-bit with the low byte first, so 300
// (0x012C) is written as 2C 01.
std::string Gif(int w, int h) {
  std::string b = "GIF89a";
  b += char(w & 0xff), b += char(w >> 8), b += char(h & 0xff), b += char(h >> 8);
  // The length is given because a plain literal would end at its first zero byte.
  return b + std::string("\0\0\0", 3);
}

// Builds the signature and the IHDR chunk without its checksum, 29 bytes in all. PNG sizes are
// 32-bit with the high byte first, so 100000 is written as 00 01 86 A0.
std::string PngHeader(unsigned w, unsigned h) {
  std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (unsigned v : {w, h})
    for (int s = 24; s >= 0; s -= 8) b += char((v >> s) & 0xff);
  return b + std::string(5, '\0');
}

class HeaderDecoderTest : public ::testing::TestWithParam<DecodeCase> {};

// A refused body must leave the info at its defaults and give a reason, while an accepted one must
// leave the error empty.
TEST_P(HeaderDecoderTest, TellsPicturesFromOtherBodies) {
  const auto& c = GetParam();
  services::ImageInfo info;
  std::string error;
  EXPECT_EQ(services::HeaderImageDecoder().Check(c.bytes, info, error), c.ok) << error;
  EXPECT_EQ(info.format, c.format);
  EXPECT_EQ(info.width, c.width);
  EXPECT_EQ(info.height, c.height);
  EXPECT_EQ(error.empty(), c.ok);
}

// The refused bodies probe the edges: an svg tag inside an HTML page is not enough, 0xffffffff
// would turn into -1 in a signed int, and the truncated JPEG declares a 16 byte segment but holds
// only 6 bytes of it.
INSTANTIATE_TEST_SUITE_P(
    Bodies, HeaderDecoderTest,
    ::testing::Values(
        DecodeCase{"png_file", Content("showcase/star.png"), true, "png", 96, 96},
        DecodeCase{"jpeg_file", Content("showcase/landscape.jpg"), true, "jpeg", 480, 320},
        DecodeCase{"svg_level_picture", Content("Assets/Texture/Levels/farm.svg"), true, "svg", 0, 0},
        DecodeCase{"gif_header", Gif(300, 200), true, "gif", 300, 200},
        DecodeCase{"empty", "", false, "", 0, 0},
        DecodeCase{"html_page", "<!DOCTYPE html><html><body>Not found</body></html>", false, "", 0, 0},
        DecodeCase{"html_mentioning_svg", "<!DOCTYPE html><html><svg></svg></html>", false, "", 0, 0},
        DecodeCase{"json_error", R"({"error":{"code":404}})", false, "", 0, 0},
        DecodeCase{"png_signature_only", std::string("\x89PNG\r\n\x1a\n", 8), false, "", 0, 0},
        DecodeCase{"png_of_no_size", PngHeader(0, 0), false, "", 0, 0},
        DecodeCase{"png_too_large", PngHeader(100000, 10), false, "", 0, 0},
        DecodeCase{"png_negative_size", PngHeader(0xffffffffu, 10), false, "", 0, 0},
        DecodeCase{"jpeg_without_frame", std::string("\xff\xd8\xff\xd9", 4), false, "", 0, 0},
        DecodeCase{"jpeg_truncated_segment", std::string("\xff\xd8\xff\xe0\x00\x10JFIF", 10), false, "", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- downloads

struct Outcome {
  std::optional<services::DownloadedImage> image;
  std::optional<std::string> error;
  std::thread::id thread;
  // Counts both callbacks together, so a second answer of either kind shows up.
  int calls = 0;
};

class DownloadTest : public ::testing::Test {
 protected:
  // Drains the main-thread queue until `done` or the deadline.
  template <class Pred>
  bool PumpUntil(Pred done, std::chrono::milliseconds limit = 5000ms) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      // Draining comes before the check, so the condition sees what the answers have just stored.
      // They run on this thread, which is why Outcome needs no lock.
      queue.Drain();
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  // Both callbacks write to the outcome by reference, so it must live as long as an answer may
  // still be in the queue.
  void Start(services::ImageDownloader& d, const std::string& url, Outcome& out) {
    d.Download(
        url,
        [&out](const services::DownloadedImage& image) {
          out.image = image;
          out.thread = std::this_thread::get_id();
          ++out.calls;
        },
        [&out](const std::string& error) {
          out.error = error;
          out.thread = std::this_thread::get_id();
          ++out.calls;
        });
  }

  engine::MainThreadQueue queue;
  std::string picture = Content("showcase/star.png");
  // Declared after the picture, because it is built from it.
  test::PictureServer server{picture};
};

struct DownloadCase {
  const char* name;
  std::string path;  // under the server when it starts with a slash, else a whole address
  bool ok;
  // Looked for anywhere in the error text. An empty string is found in every text, so such a case
  // only demands that there is an error.
  const char* errorPart;
};

class DownloadCases : public DownloadTest, public ::testing::WithParamInterface<DownloadCase> {};

// Takes one address through the whole trip and checks that exactly one callback runs, on the
// thread that drains the queue.
TEST_P(DownloadCases, OneAnswerOnTheMainThread) {
  const auto& c = GetParam();
  services::CurlImageDownloader::Options options;
  options.timeout = 400ms;  // keeps the endless body short
  // Leaves 1024 bytes of room above the real picture, so it passes while the huge body runs into
  // the limit.
  options.maxBytes = picture.size() + 1024;
  services::CurlImageDownloader downloader(queue.poster(), options);
  const std::string url = c.path.starts_with("/") ? server.base() + c.path : c.path;
  Outcome out;
  Start(downloader, url, out);
  EXPECT_EQ(out.calls, 0) << "never answered inside the call";
  ASSERT_TRUE(PumpUntil([&] { return out.calls > 0; }));
  // Gives a wrong second answer time to arrive before the count is checked.
  std::this_thread::sleep_for(20ms);
  queue.Drain();
  EXPECT_EQ(out.calls, 1);
  EXPECT_EQ(out.thread, std::this_thread::get_id());
  if (c.ok) {
    ASSERT_TRUE(out.image) << out.error.value_or("");
    EXPECT_EQ(*out.image->bytes, picture);
    EXPECT_EQ(out.image->info.format, "png");
    EXPECT_EQ(out.image->url, url);
    // The server keeps the header it was sent, which shows that the request asks caches along the
    // way to stay out.
    EXPECT_EQ(server.lastCacheControl(), "no-cache, no-store");
  } else {
    ASSERT_TRUE(out.error);
    EXPECT_NE(out.error->find(c.errorPart), std::string::npos) << *out.error;
  }
}

// Covers success, server errors, the two limits set above, and addresses refused for their scheme.
// An address with no scheme at all is refused too, not completed with a guess.
INSTANTIATE_TEST_SUITE_P(
    Loopback, DownloadCases,
    ::testing::Values(DownloadCase{"picture", "/picture.png", true, ""},
                      DownloadCase{"missing", "/missing.png", false, "HTTP 404"},
                      DownloadCase{"page_not_a_picture", "/page.png", false, "Not a picture"},
                      DownloadCase{"endless_body", "/endless.png", false, "timed out"},
                      DownloadCase{"too_large", "/huge.png", false, "larger than"},
                      DownloadCase{"file_address", "file:///etc/passwd", false, "Only http and https"},
                      DownloadCase{"ftp_address", "ftp://127.0.0.1/picture.png", false, "Only http and https"},
                      DownloadCase{"no_scheme", "127.0.0.1/picture.png", false, "Only http and https"},
                      DownloadCase{"nobody_listening", "http://127.0.0.1:1/picture.png", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, RefusedAddressesNeverReachTheServer) {
  services::CurlImageDownloader downloader(queue.poster());
  Outcome out;
  Start(downloader, "gopher://127.0.0.1/picture.png", out);
  // A refused address is still answered through the queue, so wait for that answer before counting
  // requests.
  ASSERT_TRUE(PumpUntil([&] { return out.calls > 0; }));
  EXPECT_EQ(server.requests(), 0);
}

// Both downloads of one address are started before either is answered. Two requests at the server
// show that they neither share a transfer nor reuse a stored result.
TEST_F(DownloadTest, EachDownloadFetchesAfresh) {
  services::CurlImageDownloader downloader(queue.poster());
  Outcome a, b;
  Start(downloader, server.base() + "/picture.png", a);
  Start(downloader, server.base() + "/picture.png", b);
  ASSERT_TRUE(PumpUntil([&] { return a.calls && b.calls; }));
  EXPECT_TRUE(a.image && b.image);
  EXPECT_EQ(server.requests(), 2);
}

TEST_F(DownloadTest, GoingAwayAbortsTransfersAndDropsTheirAnswers) {
  Outcome out;
  auto started = std::chrono::steady_clock::now();
  {
    services::CurlImageDownloader::Options options;
    // Set far above the 10 s bound below, so finishing in time can only mean that the destructor
    // cut the transfer off.
    options.timeout = 30s;
    services::CurlImageDownloader downloader(queue.poster(), options);
    Start(downloader, server.base() + "/endless.png", out);
    // Waits for the request to reach the server, so there is a live transfer to abort when the
    // scope ends.
    ASSERT_TRUE(PumpUntil([&] { return server.requests() > 0; }));
    EXPECT_EQ(downloader.inFlight(), 1u);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "the endless transfer was aborted, not waited out";
  std::this_thread::sleep_for(20ms);
  // Anything the downloader had posted would run here. None may call back, because the owner of a
  // destroyed downloader may be gone as well.
  queue.Drain();
  EXPECT_EQ(out.calls, 0);
}

TEST(WebAddress, OnlyHttpAndHttps) {
  struct Row {
    const char* url;
    bool ok;
  };
  for (const Row& r : std::initializer_list<Row>{{"http://a/b.png", true},
                                                 {"HTTPS://a/b.png", true},
                                                 {"https://", false},
                                                 {"http:/a", false},
                                                 {"file:///a.png", false},
                                                 {"", false},
                                                 {"javascript:alert(1)", false}})
    EXPECT_EQ(services::IsWebAddress(r.url), r.ok) << r.url;
}

// ---------------------------------------------------------------- file storage

TEST(FileStorage, EmbeddedHasNoStorageAndAnswersLater) {
  // This storage fails every request it is given here, but still through the queue, so callers
  // meet the same order of events as with a real one.
  engine::MainThreadQueue queue;
  services::EmbeddedFileStorage storage(queue.poster());
  std::optional<services::DownloadUrlResult> answer;
  storage.GetDownloadUrl("/1024x512/farm.png", [&](const services::DownloadUrlResult& r) { answer = r; });
  EXPECT_FALSE(answer) << "answered on the main thread, not inside the call";
  queue.Drain();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, services::DownloadUrlResult::Status::Failed);
  EXPECT_FALSE(answer->error.empty());
}

TEST(FileStorage, ScriptedAnswers) {
  engine::MainThreadQueue queue;
  services::ScriptedFileStorage storage(queue.poster());
  storage.SetUrl("/a", "https://cdn.example/a");
  storage.SetCancelled("/b");
  // While held, answers stay back even when the queue is drained, which lets a test look at the
  // waiting state.
  storage.Hold(true);
  std::vector<services::DownloadUrlResult> answers;
  for (const char* path : {"/a", "/b", "/c"})
    storage.GetDownloadUrl(path, [&](const services::DownloadUrlResult& r) { answers.push_back(r); });
  queue.Drain();
  EXPECT_TRUE(answers.empty()) << "held";
  // Lets the held answers go, but they still pass through the queue, so another drain is needed.
  storage.Release();
  queue.Drain();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0].url, "https://cdn.example/a");
  EXPECT_EQ(answers[1].status, services::DownloadUrlResult::Status::Cancelled);
  // A path with no script fails, so a forgotten SetUrl shows up as an error and not as a hang.
  EXPECT_EQ(answers[2].status, services::DownloadUrlResult::Status::Failed);
  // Every asked path is recorded in order, including those without a script.
  EXPECT_EQ(storage.requests(), (std::vector<std::string>{"/a", "/b", "/c"}));
}

}  // namespace
