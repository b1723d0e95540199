/*
 * Checks three things against the real system: which addresses reach the desktop's opener, how
 * language and data folder follow from environment variables, and how the preference store behaves
 * on disk. The address cases run a small shell script and judge by the file it writes, so they
 * have to wait for another process. The preference cases reopen the same file in a second store to
 * see what was truly saved. Refusals are counted through a log capture created before the call
 * under test.
 */
#include "engine/application.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "engine/prefs.h"

namespace {

namespace fs = std::filesystem;

// The process id keeps two test runs apart. Removing the folder first matters within one run too:
// all address cases share the tag "opener", and a record left by one of them would look like a
// started opener in the next.
fs::path TempDir(const std::string& tag) {
  auto dir = fs::temp_directory_path() / ("kelvash-" + tag + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

struct UrlCase {
  const char* url;
  bool opened;
};

// GoogleTest finds this by its name and argument type; without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const UrlCase& c, std::ostream* os) { *os << '"' << c.url << '"'; }

class OpenUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(OpenUrl, OnlyWebAndMailAddressesReachTheOpener) {
  // A recorder stands in for the desktop's opener and writes its arguments.
  auto dir = TempDir("opener");
  auto record = dir / "args";
  auto script = dir / "opener.sh";
  {
    std::ofstream out(script);
    // Writes one argument per line, so an address split in two would give two lines. The shell
    // creates the output file before the loop prints into it.
    out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record.string() << "'\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  engine::Application app;
  app.SetUrlOpener(script.string());
  engine::LogCapture log;

  const auto& c = GetParam();
  EXPECT_EQ(app.OpenURL(c.url), c.opened) << c.url;
  if (c.opened) {
    // Polls for at most 200 × 10 ms, about two seconds. The file can exist while still empty,
    // hence the short extra wait before it is read.
    for (int i = 0; i < 200 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(record);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), std::string(c.url) + "\n") << "the address is the one and only argument";
  } else {
    // There is no event to wait for when nothing should happen, so a wrongly started opener gets a
    // fixed time to leave its record.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(record)) << "refused addresses never start the opener";
    ASSERT_EQ(log.Texts(engine::LogLevel::Error).size(), 1u);
  }
  fs::remove_all(dir);
}

// An accepted scheme is not enough: a backtick, a space or a quote later in the address also
// refuses it. The scheme is matched whatever its case.
INSTANTIATE_TEST_SUITE_P(Cases, OpenUrl,
                         ::testing::Values(UrlCase{"https://example.com/privacy?lang=fr&v=2", true},
                                           UrlCase{"http://example.com/", true},
                                           UrlCase{"mailto:support@example.com", true},
                                           UrlCase{"HTTPS://EXAMPLE.COM", true},
                                           UrlCase{"file:///etc/passwd", false},
                                           UrlCase{"javascript:alert(1)", false},
                                           UrlCase{"https://example.com/`reboot`", false},
                                           UrlCase{"https://example.com/ --help", false},
                                           UrlCase{"http://x\"; rm -rf ~; \"", false},
                                           UrlCase{"--version", false},
                                           UrlCase{"", false}));

TEST(Application, DeviceLanguageFromTheLocaleEnvironment) {
  // The encoding after the dot and the modifier after the @ do not change the answer. For Chinese
  // the territory decides: TW gives traditional, CN simplified.
  struct Case {
    const char* value;
    engine::SystemLanguage language;
  } cases[] = {
      {"fr_FR.UTF-8", engine::SystemLanguage::French},   {"sv_SE", engine::SystemLanguage::Swedish},
      {"nb_NO.UTF-8", engine::SystemLanguage::Norwegian}, {"ja_JP.eucJP", engine::SystemLanguage::Japanese},
      {"pt_BR", engine::SystemLanguage::Portuguese},      {"zh_TW.UTF-8", engine::SystemLanguage::ChineseTraditional},
      {"zh_CN", engine::SystemLanguage::ChineseSimplified}, {"C", engine::SystemLanguage::Unknown},
      {"de_DE@euro", engine::SystemLanguage::German},
  };
  for (auto& c : cases) EXPECT_EQ(engine::LanguageFromLocaleName(c.value), c.language) << c.value;

  engine::Application app;
  ::setenv("LC_ALL", "", 1);
  ::setenv("LC_MESSAGES", "ar_EG.UTF-8", 1);
  ::setenv("LANG", "en_US.UTF-8", 1);
  // LC_ALL is set but empty here and must be passed over as if it were unset.
  EXPECT_EQ(app.systemLanguage(), engine::SystemLanguage::Arabic) << "LC_MESSAGES before LANG";
  ::setenv("LC_ALL", "tr_TR", 1);
  EXPECT_EQ(app.systemLanguage(), engine::SystemLanguage::Turkish) << "LC_ALL first";
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
}

TEST(Application, DataFolderFollowsXdg) {
  ::setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
  EXPECT_EQ(engine::Application::DefaultDataPath(), fs::path("/tmp/xdg-test/kelvash"));
  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
  ::setenv("HOME", "/home/player", 1);
  // A relative XDG_DATA_HOME is ignored, and the path is then built from HOME plus .local/share.
  EXPECT_EQ(engine::Application::DefaultDataPath(), fs::path("/home/player/.local/share/kelvash"));
  ::unsetenv("XDG_DATA_HOME");
}

TEST(Prefs, TypedEntriesSurviveAReopen) {
  auto dir = TempDir("prefs");
  auto file = dir / "prefs.json";
  engine::Prefs prefs;
  prefs.Open(file);
  EXPECT_EQ(prefs.GetFloat("music", 1), 1);
  prefs.SetFloat("music", 0.25f);
  prefs.SetInt("widget", 3);
  prefs.SetString("name", "é");
  // The first store is still open and nobody asked it to save, so each setter must have written
  // the file by the time it returned.
  engine::Prefs again;
  again.Open(file);
  EXPECT_EQ(again.GetFloat("music", 1), 0.25f);
  EXPECT_EQ(again.GetInt("widget"), 3);
  EXPECT_EQ(again.GetString("name"), "é");
  EXPECT_EQ(again.GetInt("music", -1), -1) << "a float entry is not an int";
  again.DeleteKey("widget");
  EXPECT_FALSE(again.HasKey("widget"));
  fs::remove_all(dir);
}

TEST(Prefs, ATextThatIsNotUtf8IsRefusedAndNeverBlocksLaterWrites) {
  struct Case {
    const char* name;
    std::string key, text;
  };
  const std::vector<Case> cases = {
      {"stray byte in the text", "name", std::string("caf\xe9")},
      {"cut-off sequence in the text", "name", std::string("\xc3")},
      {"overlong slash in the text", "name", std::string("\xc0\xaf")},
      {"bad byte in the key", std::string("k\xff"), "fine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto dir = TempDir("prefs-utf8");
    auto file = dir / "prefs.json";
    engine::LogCapture log;
    engine::Prefs prefs;
    prefs.Open(file);
    prefs.SetString("name", "before");
    prefs.SetString(c.key, c.text);
    EXPECT_EQ(prefs.GetString("name"), "before") << "the entry stays as it was";
    EXPECT_EQ(log.Texts(engine::LogLevel::Error).size(), 1u);
    // The volume change after it must still reach the file.
    prefs.SetFloat("music", 0.5f);
    engine::Prefs again;
    again.Open(file);
    EXPECT_EQ(again.GetFloat("music", 1), 0.5f);
    EXPECT_EQ(again.GetString("name"), "before");
    // Three of the cases use the key "name", which rightly exists; the check only bites for the
    // key with the bad byte.
    EXPECT_FALSE(again.HasKey(c.key) && c.key != "name");
    // The capture is still running, so a refused text that had slipped into the store and spoiled
    // the later write would show up as a second error.
    EXPECT_EQ(log.Texts(engine::LogLevel::Error).size(), 1u) << "no failed write after the refusal";
    fs::remove_all(dir);
  }
}

TEST(Prefs, UnreadableFileIsKeptAsideAndTheStoreStartsEmpty) {
  auto dir = TempDir("prefs-bad");
  auto file = dir / "prefs.json";
  { std::ofstream(file) << "{ not json"; }
  engine::LogCapture log;
  engine::Prefs prefs;
  prefs.Open(file);
  EXPECT_FALSE(prefs.HasKey("music"));
  EXPECT_EQ(log.Texts(engine::LogLevel::Error).size(), 1u);
  int aside = 0;
  // The rest of the name after the prefix is left open, so the folder is searched for names that
  // start with it.
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("prefs.json.unreadable-", 0) == 0) ++aside;
  EXPECT_EQ(aside, 1);
  fs::remove_all(dir);
}

}  // namespace
