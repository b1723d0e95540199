// What the desktop program keeps for the player between runs and for a bug
// report: the window's place, the log files and the report itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "app/bug_report.h"
#include "app/log_file.h"
#include "app/window_state.h"
#include "engine/log.h"
#include "kelvash/serialization/save_tool.h"
#include "support/temp_dir.h"

namespace {

using app::FitToDisplays;
using app::WindowRect;
using app::WindowState;

TEST(WindowState, WrittenStateReadsBackTheSame) {
  test::TempDir data;
  const WindowState state{{120, 80, 540, 960}, true};
  app::SaveWindowState(data.path(), state);
  auto read = app::LoadWindowState(data.path());
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, state);
}

TEST(WindowState, FilesThatHoldNoWindowFallBackToTheDefaultWithAnErrorLine) {
  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"not json", "{\"x\": 1, "},
      {"not an object", "[1, 2, 3, 4]"},
      {"a missing key", R"({"x": 0, "y": 0, "width": 500})"},
      {"a text for a number", R"({"x": 0, "y": 0, "width": "500", "height": 900})"},
      {"smaller than the window may be", R"({"x": 0, "y": 0, "width": 20, "height": 900})"},
      {"a fraction", R"({"x": 0.5, "y": 0, "width": 500, "height": 900})"},
      {"beyond any screen", R"({"x": 0, "y": 0, "width": 500, "height": 99999999999})"},
  };
  for (const auto& c : cases) {
    test::TempDir data;
    test::WriteBytes(data / app::kWindowStateFile, c.text);
    engine::LogCapture log;
    EXPECT_FALSE(app::LoadWindowState(data.path()).has_value()) << c.name;
    EXPECT_EQ(log.Texts(engine::LogLevel::Error).size(), 1u) << c.name;
  }
  test::TempDir none;
  engine::LogCapture log;
  EXPECT_FALSE(app::LoadWindowState(none.path()).has_value());
  EXPECT_TRUE(log.Texts(engine::LogLevel::Error).empty()) << "no file is the first run, not an error";
}

TEST(WindowState, ALastPlaceIsMovedAndShrunkOntoTheScreenThatHoldsMostOfIt) {
  const std::vector<WindowRect> screens = {{0, 0, 1920, 1040}, {1920, 0, 1280, 1000}};
  const app::WindowBorders none{}, frame{30, 4, 4, 4};
  struct Case {
    const char* name;
    WindowRect rect;
    app::WindowBorders borders;
    std::optional<WindowRect> expected;
  };
  const Case cases[] = {
      {"on the first screen", {100, 50, 540, 960}, none, WindowRect{100, 50, 540, 960}},
      {"on the second screen", {2000, 10, 540, 960}, none, WindowRect{2000, 10, 540, 960}},
      {"across both, mostly on the first", {1600, 20, 540, 960}, none, WindowRect{1380, 20, 540, 960}},
      {"across both, mostly on the second", {1800, 20, 540, 960}, none, WindowRect{1920, 20, 540, 960}},
      {"on a screen that was unplugged", {3400, 100, 540, 960}, none, std::nullopt},
      {"title bar above every screen", {100, -500, 540, 960}, none, WindowRect{100, 0, 540, 960}},
      {"taller than any screen: shrunk, keeping its shape", {0, 0, 540, 2000}, none, WindowRect{0, 0, 281, 1040}},
      {"only a sliver on screen", {-520, 100, 540, 960}, none, WindowRect{0, 80, 540, 960}},
      {"its title bar kept on the screen", {100, 0, 540, 960}, frame, WindowRect{100, 30, 540, 960}},
      {"shrunk with its frame to the screen's height", {100, 40, 540, 1040}, frame,
       WindowRect{100, 30, 522, 1006}},
      {"smaller than a window may be", {100, 50, 100, 960}, none, std::nullopt},
  };
  for (const auto& c : cases) {
    auto fit = FitToDisplays({c.rect, true}, screens, c.borders);
    ASSERT_EQ(fit.has_value(), c.expected.has_value()) << c.name;
    if (!fit) continue;
    EXPECT_EQ(fit->rect, *c.expected) << c.name << ": " << fit->rect.x << "," << fit->rect.y << " " << fit->rect.w
                                      << "x" << fit->rect.h;
    EXPECT_TRUE(fit->maximized) << c.name;
  }
  EXPECT_FALSE(FitToDisplays({{0, 0, 540, 960}, false}, {}).has_value()) << "no screen at all";
}

TEST(WindowState, TheFirstWindowFitsItsScreenFrameIncludedAndCentred) {
  struct Case {
    const char* name;
    int width, height;
    WindowRect usable;
    app::WindowBorders borders;
    WindowRect expected;
  };
  const Case cases[] = {
      {"room to spare", 720, 1280, {0, 0, 2560, 1400}, {}, {920, 60, 720, 1280}},
      {"a laptop screen, with a title bar", 720, 1280, {0, 27, 1366, 741}, {37, 0, 0, 0},
       {485, 64, 396, 704}},
      {"a panel on the left, a frame all round", 720, 1280, {64, 0, 1856, 1080}, {30, 4, 4, 4},
       {698, 30, 588, 1046}},
      {"landscape asked for on a small screen", 1280, 720, {0, 0, 1024, 768}, {30, 2, 2, 2},
       {2, 111, 1020, 574}},
  };
  for (const auto& c : cases) {
    const WindowRect r = app::FirstWindowPlace(c.width, c.height, c.usable, c.borders);
    EXPECT_EQ(r, c.expected) << c.name << ": " << r.x << "," << r.y << " " << r.w << "x" << r.h;
    EXPECT_GE(r.x - c.borders.left, c.usable.x) << c.name;
    EXPECT_GE(r.y - c.borders.top, c.usable.y) << c.name;
    EXPECT_LE(r.x + r.w + c.borders.right, c.usable.x + c.usable.w) << c.name;
    EXPECT_LE(r.y + r.h + c.borders.bottom, c.usable.y + c.usable.h) << c.name;
  }
}

TEST(LogFile, EachRunKeepsItsLogAndTheRunBefore) {
  test::TempDir data;
  {
    app::LogFile first(data.path());
    ASSERT_TRUE(first.IsOpen());
    engine::Log::Info("first run line");
  }
  {
    app::LogFile second(data.path());
    engine::Log::Error("second run line");
  }
  {
    app::LogFile third(data.path());
    engine::Log::Warning("third run line");
  }
  const std::string current = test::ReadBytes(app::LogFile::Current(data.path()));
  const std::string previous = test::ReadBytes(app::LogFile::Previous(data.path()));
  EXPECT_NE(current.find(" W third run line\n"), std::string::npos) << current;
  EXPECT_NE(previous.find(" E second run line\n"), std::string::npos) << previous;
  EXPECT_EQ(current.find("second"), std::string::npos);
  EXPECT_EQ(previous.find("first"), std::string::npos) << "only two runs are kept";
  EXPECT_EQ(test::ListNames(data.path()), (std::vector<std::string>{"kelvash.log", "kelvash.log.1"}));
}

TEST(LogFile, StopsAtItsLimitAndSaysSo) {
  test::TempDir data;
  {
    app::LogFile log(data.path(), 1000);
    for (int i = 0; i < 200; ++i) engine::Log::Info("a line that repeats " + std::to_string(i));
  }
  const std::string text = test::ReadBytes(app::LogFile::Current(data.path()));
  EXPECT_LT(text.size(), 1100u);
  EXPECT_NE(text.find("[log truncated"), std::string::npos);
  EXPECT_NE(text.find("a line that repeats 0\n"), std::string::npos) << "the first lines are kept";
}

class BugReport : public ::testing::Test {
 protected:
  app::BugReportSources Sources() const {
    app::BugReportSources s;
    s.dataDir = data_.path();
    s.version = "9.8.7";
    s.locale = "fr_FR.UTF-8";
    s.language = "French";
    s.videoDriver = "x11";
    s.audioDriver = "pulseaudio";
    return s;
  }
  test::TempDir data_;
};

TEST_F(BugReport, HoldsTheVersionSystemLogsAndSave) {
  test::WriteBytes(data_ / "kelvash.log", "2026-01-01T00:00:00Z I this run's line\n");
  test::WriteBytes(data_ / "kelvash.log.1", "2026-01-01T00:00:00Z E last run's line\n");
  test::TempDir json;
  test::WriteBytes(json / "save.json", R"({"coins": 345})");
  std::ostringstream out, err;
  ASSERT_EQ(kelvash::serialization::SaveWrite(json / "save.json", data_ / "01bdf2e457674.bin", err), 0) << err.str();

  ASSERT_EQ(app::WriteBugReport(Sources(), data_ / "report.txt", err), 0) << err.str();
  const std::string report = test::ReadBytes(data_ / "report.txt");
  for (const char* part : {"Version: 9.8.7", "System: ", "Video driver: x11", "Audio driver: pulseaudio",
                           "Locale: fr_FR.UTF-8 (game language: French)", "this run's line", "last run's line",
                           "\"coins\": 345", "\"adsData\""})
    EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
}

TEST_F(BugReport, HoldsNoSecretTheProgramKnows) {
  const std::string apiKey = "AIzaSyTHE-API-KEY-1234567890";
  const std::string clientToken = "client-token-abcdef123456";
  const std::string idToken = "eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJ1c2VyIn0.c2lnbmF0dXJlLXNpZw";
  const std::string refreshToken = "AMf-vBrefresh-token-9876543210";
  test::WriteBytes(data_ / "online.json", R"({"projectId": "p", "apiKey": ")" + apiKey + R"(", "appId": "1",
                   "clientToken": ")" + clientToken + "\"}");
  test::WriteBytes(data_ / "kelvash.log",
                   "I calling https://example.test/v1/accounts:signInWithIdp?key=" + apiKey + "\n" +
                       "E sign-in answered {\"idToken\": \"" + idToken + "\", \"refreshToken\": \"" + refreshToken +
                       "\"}\n" + "I device login with " + clientToken + "\n" + "I bearer " + idToken + "\n");
  test::WriteBytes(data_ / "kelvash.log.1", "I token refresh: refresh_token=" + refreshToken + "&grant=1\n");

  std::ostringstream err;
  ASSERT_EQ(app::WriteBugReport(Sources(), data_ / "report.txt", err), 0);
  const std::string report = test::ReadBytes(data_ / "report.txt");
  struct Secret {
    const char* what;
    std::string value;
  };
  for (const Secret& s : {Secret{"the API key of online.json", apiKey}, Secret{"the client token", clientToken},
                          Secret{"an ID token", idToken}, Secret{"a refresh token", refreshToken}})
    EXPECT_EQ(report.find(s.value), std::string::npos) << s.what << "\n" << report;
  EXPECT_NE(report.find("signInWithIdp?key=[removed]"), std::string::npos) << report;

  // A damaged online.json still has its key removed.
  test::WriteBytes(data_ / "online.json", R"({"apiKey": ")" + apiKey + R"(", "projectId": )");
  ASSERT_EQ(app::WriteBugReport(Sources(), data_ / "report2.txt", err), 0);
  EXPECT_EQ(test::ReadBytes(data_ / "report2.txt").find(apiKey), std::string::npos);
}

TEST_F(BugReport, AFolderThatCannotBeWrittenIsAnErrorNotACrash) {
  std::ostringstream err;
  EXPECT_EQ(app::WriteBugReport(Sources(), data_ / "no-such-folder" / "report.txt", err), 1);
  EXPECT_NE(err.str().find("could not write"), std::string::npos);
}

}  // namespace
