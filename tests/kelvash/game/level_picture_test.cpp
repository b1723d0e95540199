// The level picture: its three addresses (a picture of the game's own, the
// storage's download address, the remote folder), the loader label, the
// picture zoom and the two-finger zoom of the board camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "engine/application.h"
#include "engine/graphics.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/world.h"
#include "kelvash/game/game_data.h"
#include "kelvash/game/image_loader.h"
#include "kelvash/game/pinch_zoom.h"
#include "kelvash/game/zoom_image.h"
#include "services/testing/scripted_file_storage.h"
#include "services/image_download.h"
#include "services/online_config.h"
#include "services/rest_file_storage.h"
#include "support/picture_server.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// How the scripted storage answers a request for a picture: with a download address, with an
// error, or with a cancelled request. The last two both send the loader to the remote folder.
enum class Storage { Url, Fails, Cancelled };

// One picture name and one storage answer, with the source and the outcome they lead to. When the
// picture is local the storage must not be asked, so its scripted answer is there only to show
// that it goes unused.
struct PictureCase {
  const char* name;
  std::string image;     // the level's picture name
  Storage storage;
  std::string served;    // the storage's answer, under the server
  // Expected:
  bool local;            // shown from the game's own pictures
  std::string url;       // downloaded from, under the server ("" when local)
  bool shown;            // the picture reached both images
};

// Runs the real downloader against a local picture server, with the storage scripted or, when rest
// is set, spoken to over REST. A test first sets the storage's answers, then calls Build, then
// runs frames until the loader settles. The TEST_F tests share this fixture but must not call
// GetParam, which GoogleTest provides only to TEST_P.
class LevelPictureTest : public ::testing::TestWithParam<PictureCase> {
 protected:
  void SetUp() override {
    // The real content folder is needed for the loader to find farm.svg among the game's own
    // pictures.
    world.application().SetContentPath(KELVASH_CONTENT_DIR);
    services::CurlImageDownloader::Options options;
    // Short, so that the download that never ends turns into a failure long before the 20 seconds
    // of RunUntil are over.
    options.timeout = 400ms;
    // The downloader and the storage both get the world's main-thread poster, so a test has to
    // keep running frames for their answers to arrive.
    downloader = std::make_shared<services::CurlImageDownloader>(world.mainThread().poster(), options);
    storage = std::make_shared<services::ScriptedFileStorage>(world.mainThread().poster());
  }

  // Publishes a level state that carries only the picture name, then loads a scene with the label,
  // two images and the loader. It appends to images, so a test that builds twice has to clear that
  // list in between.
  void Build(const std::string& image) {
    auto data = std::make_shared<GameData>();
    data->image = image;
    levelData->SetValue(data);
    world.RegisterScene("Game", [this](engine::World& w) {
      auto* label = w.CreateObject("LoaderText")->AddComponent<engine::Text>();
      label->text = "Loading...";
      loaderText = label->RefTo<engine::Text>();
      for (const char* n : {"Picture", "PictureZoomed"}) {
        auto* img = w.CreateObject(n)->AddComponent<engine::Image>();
        // Both images start with the same known sprite, so a failed download can be recognised by
        // the pointer being unchanged.
        img->sprite = placeholder;
        images.push_back(img->RefTo<engine::Image>());
      }
      loader = w.CreateObject("ImageLoader")->AddComponent<ImageLoader>([this](ImageLoader& l) {
        l.levelData = levelData;
        l.loaderTxt = loaderText;
        l.imgs = images;
        // The choice is made while the scene is built, so rest has to be set before Build is
        // called.
        l.storage = rest ? std::shared_ptr<services::FileStorage>(rest) : storage;
        l.downloader = downloader;
        l.imageApiFolder = [this] { return server.base() + "/folder"; };
      });
    });
    // Loads at once instead of at the end of a frame, so the label, the images and the loader can
    // be used as soon as Build returns.
    world.LoadSceneNow("Game");
  }

  // Frames in real time until `done` or the deadline.
  template <class Pred>
  // A generous deadline: sanitizer builds on a loaded machine are slow.
  bool RunUntil(Pred done, std::chrono::milliseconds limit = 20000ms) {
    // Runs a frame before each check and then sleeps briefly, which leaves time for the network
    // threads. A false result means the deadline passed without the condition being met.
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      world.RunFrames(1);
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  bool LabelVisible() { return loaderText->gameObject()->activeSelf(); }

  engine::World world;
  engine::LogCapture log;
  std::string picture = test::ReadBytes(std::string(KELVASH_CONTENT_DIR) + "/showcase/star.png");
  // Must stay below picture: members are initialised in the order of their declaration, and the
  // server is given those bytes.
  test::PictureServer server{picture};
  std::shared_ptr<services::CurlImageDownloader> downloader;
  std::shared_ptr<services::ScriptedFileStorage> storage;
  std::shared_ptr<services::online::RestFileStorage> rest;  // the backend's storage over REST, when set
  std::shared_ptr<kelvash::core::LevelDataVariable> levelData = std::make_shared<kelvash::core::LevelDataVariable>();
  std::shared_ptr<engine::Sprite> placeholder = std::make_shared<engine::Sprite>();
  engine::Ref<engine::Text> loaderText;
  std::vector<engine::Ref<engine::Image>> images;
  // Set by each Build and owned by the scene, so it must not be used after another scene has been
  // loaded.
  ImageLoader* loader = nullptr;
};

TEST_P(LevelPictureTest, AddressesAndLabel) {
  const auto& c = GetParam();
  const std::string path = "/1024x512/" + c.image;
  switch (c.storage) {
    case Storage::Url: storage->SetUrl(path, server.base() + c.served); break;
    case Storage::Fails: storage->SetFailure(path, "Object does not exist at location."); break;
    case Storage::Cancelled: storage->SetCancelled(path); break;
  }
  Build(c.image);
  EXPECT_TRUE(LabelVisible());

  // The loader ends in one of two ways: it hides the label when a picture has come, or keeps it
  // and changes its text to the error.
  auto settled = [&] {
    return !LabelVisible() || loaderText->text == ImageLoader::kDownloadError;
  };
  ASSERT_TRUE(RunUntil(settled)) << "the picture neither came nor failed";
  // Let the second image's download finish too.
  RunUntil([&] { return downloader->inFlight() == 0; });
  // A few more frames let an answer posted by the last download reach its image.
  world.RunFrames(2);

  if (c.local) {
    EXPECT_TRUE(storage->requests().empty()) << "no network for a picture of the game's own";
    EXPECT_EQ(server.requests(), 0);
    for (auto& img : images) {
      ASSERT_TRUE(img->sprite);
      // The address names the game's own picture, which shows that the sprite was not made from
      // downloaded bytes.
      EXPECT_EQ(img->sprite->address, "Assets/Texture/Levels/" + c.image);
    }
    EXPECT_FALSE(LabelVisible());
    return;
  }
  EXPECT_EQ(storage->requests(), std::vector<std::string>{path});
  EXPECT_EQ(loader->downloadUrl(), server.base() + c.url);
  EXPECT_EQ(server.requests(), 2) << "each image downloads for itself";
  const auto infos = log.Texts(engine::LogLevel::Info);
  // Exactly one log entry is expected although two images download, because the storage is asked
  // once for both.
  const bool storageUrlLogged = std::count(infos.begin(), infos.end(), server.base() + c.served) == 1;
  EXPECT_EQ(storageUrlLogged, c.storage == Storage::Url);
  for (auto& img : images) {
    if (c.shown) {
      ASSERT_TRUE(img->sprite && img->sprite->bytes);
      EXPECT_EQ(*img->sprite->bytes, picture);
    } else {
      EXPECT_EQ(img->sprite, placeholder) << "a failed download leaves the image as it was";
    }
  }
  EXPECT_EQ(LabelVisible(), !c.shown);
  EXPECT_EQ(loaderText->text, c.shown ? "Loading..." : ImageLoader::kDownloadError);
}

// With the storage failing or cancelled, nowhere.png is fetched from /folder/1024x512/nowhere.png.
// In the last three cases the storage does give an address but the download from it fails: a
// missing file, a page instead of a picture, and an answer cut off by the 400 ms timeout. Such a
// failure does not lead on to the remote folder; the address stays the storage's and the server
// sees just the two requests.
INSTANTIATE_TEST_SUITE_P(
    Forms, LevelPictureTest,
    ::testing::Values(
        PictureCase{"local_picture", "farm.svg", Storage::Url, "/picture.png", true, "", true},
        PictureCase{"storage_address", "nowhere.png", Storage::Url, "/picture.png", false, "/picture.png", true},
        PictureCase{"storage_fails_remote_folder", "nowhere.png", Storage::Fails, "", false,
                    "/folder/1024x512/nowhere.png", true},
        PictureCase{"storage_cancelled_remote_folder", "nowhere.png", Storage::Cancelled, "", false,
                    "/folder/1024x512/nowhere.png", true},
        PictureCase{"download_404", "nowhere.png", Storage::Url, "/missing.png", false, "/missing.png", false},
        PictureCase{"download_not_a_picture", "nowhere.png", Storage::Url, "/page.png", false, "/page.png", false},
        PictureCase{"download_never_ends", "nowhere.png", Storage::Url, "/endless.png", false, "/endless.png", false}),
    [](const auto& info) { return std::string(info.param.name); });

// With a backend configured, the storage is the backend's own, over its REST
// protocol: the object's metadata gives the token of its download address;
// an object that is not there falls back to the remote folder.
TEST_F(LevelPictureTest, TheBackendsStorageGivesTheDownloadAddressWithItsToken) {
  services::online::OnlineConfig config;
  config.storageUrl = server.base() + "/v0/b/bucket/o";
  config.limits.timeout = 2000ms;
  rest = std::make_shared<services::online::RestFileStorage>(config);
  // The leading slash is dropped and the inner one becomes %2F, because the object's whole name
  // has to fit into a single path segment.
  EXPECT_EQ(rest->ObjectAddress("/1024x512/nowhere.png"), server.base() + "/v0/b/bucket/o/1024x512%2Fnowhere.png");
  for (const auto& [image, url] :
       std::vector<std::pair<std::string, std::string>>{
           {"nowhere.png", "/v0/b/bucket/o/1024x512%2Fnowhere.png?alt=media&token=tok-1"},
           {"missing.png", "/folder/1024x512/missing.png"}}) {
    SCOPED_TRACE(image);
    // Build appends, so without this the second round would also check the images of the scene
    // that has gone.
    images.clear();
    Build(image);
    ASSERT_TRUE(RunUntil([&] { return !LabelVisible() || loaderText->text == ImageLoader::kDownloadError; }));
    RunUntil([&] { return downloader->inFlight() == 0; });
    world.RunFrames(2);
    // The object that exists gets the token tok-1 from its metadata; for missing.png the loader
    // turns to the remote folder, where the picture is served.
    EXPECT_EQ(loader->downloadUrl(), server.base() + url);
    for (auto& img : images) {
      ASSERT_TRUE(img->sprite && img->sprite->bytes);
      EXPECT_EQ(*img->sprite->bytes, picture);
    }
  }
}

TEST(RestFileStorage, TheDownloadAddressTakesTheFirstTokenOrNone) {
  using services::online::RestFileStorage;
  // Of a comma-separated list only the first token is used, and the %2F already in the object's
  // address is left as it is.
  EXPECT_EQ(RestFileStorage::DownloadAddress("https://s/o/a%2Fb", R"({"downloadTokens": "t1,t2"})"),
            "https://s/o/a%2Fb?alt=media&token=t1");
  EXPECT_EQ(RestFileStorage::DownloadAddress("https://s/o/a", R"({"name": "a"})"), "https://s/o/a?alt=media");
  EXPECT_EQ(RestFileStorage::DownloadAddress("https://s/o/a", R"({"downloadTokens": ""})"), "https://s/o/a?alt=media");
  EXPECT_EQ(RestFileStorage::DownloadAddress("https://s/o/a", R"({"downloadTokens": "a b&c"})"),
            "https://s/o/a?alt=media&token=a%20b%26c")
      << "a token cannot add to the query";
  // An answer that is not JSON, or a token that is not a string, raises OnlineDataError instead of
  // giving an address without a token.
  EXPECT_THROW(RestFileStorage::DownloadAddress("https://s/o/a", "<html>"), services::online::OnlineDataError);
  EXPECT_THROW(RestFileStorage::DownloadAddress("https://s/o/a", R"({"downloadTokens": 7})"),
               services::online::OnlineDataError);
}

TEST_F(LevelPictureTest, GoneBeforeTheAnswersComeIsQuiet) {
  storage->SetUrl("/1024x512/nowhere.png", server.base() + "/endless.png");
  // Keeps the answer back until Release, so that the scene can go while the request is still open.
  storage->Hold(true);
  Build("nowhere.png");
  // Waits until the loader has really asked; otherwise the scene could go before there was any
  // answer to come late.
  ASSERT_TRUE(RunUntil([&] { return !storage->requests().empty(); }));
  world.RegisterScene("Empty", [](engine::World&) {});
  world.LoadSceneNow("Empty");
  storage->Release();
  // Gives the late answer frames in which to arrive, since a check right after Release could pass
  // too early.
  world.RunFrames(3);
  EXPECT_EQ(server.requests(), 0) << "a destroyed loader starts no download";
}

// ---------------------------------------------------------------- zoom

TEST(ZoomImage, TogglesTheEnlargement) {
  engine::World world;
  world.RegisterScene("Game", [](engine::World& w) { w.CreateObject("Picture")->AddComponent<ZoomImage>(); });
  world.LoadSceneNow("Game");
  auto* zoom = world.FindObject("Picture")->GetComponent<ZoomImage>();
  // The third step expects 1.3 again and not 1.3 x 1.3 = 1.69, so repeated toggles must not build
  // up.
  const std::vector<std::pair<bool, float>> steps{{true, 1.3f}, {false, 1.0f}, {true, 1.3f}};
  for (auto [zoomed, scale] : steps) {
    zoom->ZoomInOut();
    EXPECT_EQ(zoom->zoomed, zoomed);
    const engine::Vec3 s = zoom->gameObject()->transform.localScale;
    EXPECT_FLOAT_EQ(s.x, scale);
    EXPECT_FLOAT_EQ(s.y, scale);
    EXPECT_FLOAT_EQ(s.z, scale);
  }
}

// ---------------------------------------------------------------- pinch

struct PinchCase {
  const char* name;
  // previous and current are the distances between the two fingers in the last frame and in this
  // one; size is the camera's orthographic size before the pinch.
  float size, previous, current, speed;
  std::optional<float> expected;
};

class PinchArithmetic : public ::testing::TestWithParam<PinchCase> {};

TEST_P(PinchArithmetic, SizeAndClamps) {
  const auto& c = GetParam();
  const auto got = PinchZoom::PinchedSize(c.size, c.previous, c.current, c.speed);
  // Has to stop the test on a mismatch, because reading an empty expected value below would be
  // undefined.
  ASSERT_EQ(got.has_value(), c.expected.has_value());
  if (got) {
    EXPECT_FLOAT_EQ(*got, *c.expected);
  }
}

// The new size is size + (previous - current) x speed, held between 12 and 30. From 20, closing in
// from 300 to 280 at 0.5 gives 20 + 10 = 30, while spreading from 280 to 300 gives 10, which is
// raised to 12. Both limits belong to the range, but a camera that starts outside it, such as one
// at 30.5, 11.9 or 5, gets no new size.
INSTANTIATE_TEST_SUITE_P(
    Table, PinchArithmetic,
    ::testing::Values(PinchCase{"together_grows", 20, 300, 280, 0.5f, 30},
                      PinchCase{"together_clamped_at_30", 28, 300, 280, 0.5f, 30},
                      PinchCase{"apart_shrinks", 20, 300, 310, 0.5f, 15},
                      PinchCase{"apart_clamped_at_12", 20, 280, 300, 0.5f, 12},
                      PinchCase{"far_apart_clamped_at_12", 12, 0, 1000, 0.5f, 12},
                      PinchCase{"still", 17, 250, 250, 0.5f, 17},
                      PinchCase{"authored_speed", 20, 300, 296, 1.0f, 24},
                      PinchCase{"at_upper_edge_zooms_in", 30, 280, 300, 0.5f, 20},
                      PinchCase{"above_range_untouched", 30.5f, 300, 200, 0.5f, std::nullopt},
                      PinchCase{"below_range_untouched", 11.9f, 200, 300, 0.5f, std::nullopt},
                      PinchCase{"default_camera_untouched", 5, 300, 280, 0.5f, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class PinchZoomInput : public ::testing::Test {
 protected:
  void SetUp() override {
    world.RegisterScene("Game", [this](engine::World& w) {
      auto* o = w.CreateObject("BoardCamera");
      camera = o->AddComponent<engine::Camera>();
      // Inside the range of 12 to 30; at a size outside it PinchZoom would leave the camera alone
      // and no case could show a zoom.
      camera->orthographicSize = 20;
      o->AddComponent<PinchZoom>();
    });
    world.LoadSceneNow("Game");
    world.RunFrames(1);
  }
  // One frame in which `fingers` touches move; the first two close in from 300 to 280 points apart.
  void Frame(int fingers) {
    auto& input = world.input();
    input.BeginFrame();
    // Lifts all three pointers first, so that fingers left down by the row before do not add to
    // this one's count.
    for (int id = 0; id < 3; ++id) input.PointerUp(id, {0, 0});
    world.RunFrames(1);
    input.BeginFrame();
    const engine::Vec2 before[3] = {{100, 600}, {400, 600}, {250, 900}};
    const engine::Vec2 after[3] = {{110, 600}, {390, 600}, {250, 880}};
    for (int id = 0; id < fingers; ++id) input.PointerDown(id, before[id]);
    // The press gets a frame of its own, so that the move after it has an earlier position to be
    // measured from.
    world.RunFrames(1);
    input.BeginFrame();
    for (int id = 0; id < fingers; ++id) input.PointerMove(id, after[id]);
    world.RunFrames(1);
  }
  engine::World world;
  engine::Camera* camera = nullptr;
};

TEST_F(PinchZoomInput, OnlyTwoFingersZoom) {
  // Two fingers close in by 20 points, which at a speed of 0.5 takes the size from 20 to 30. One
  // or three fingers move as well but leave it at 20.
  const std::vector<std::pair<int, float>> rows{{1, 20}, {3, 20}, {2, 30}};
  for (auto [fingers, size] : rows) {
    // Without this reset a row would start from the size that the row before it left behind.
    camera->orthographicSize = 20;
    Frame(fingers);
    EXPECT_FLOAT_EQ(camera->orthographicSize, size) << fingers << " fingers";
  }
}

}  // namespace
