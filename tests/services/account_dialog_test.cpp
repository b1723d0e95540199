// The local login dialog, driven through the engine's headless input: taps
// land where the frame drew the buttons, names are typed key by key.
#include "services/account_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/frame_loop.h"
#include "engine/graphics.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/platform.h"
#include "engine/world.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using services::local::AccountDialog;
using services::local::LocalAccount;
using services::local::LocalAccountFolder;

// Drives the login dialog in a headless world and checks the answers it hands to its callers. Each
// callback's result is appended to a shared list, while the input helpers queue events and run a
// frame, so a test can look at the outcome as soon as they return. Taps aim at rectangles from the
// last frame, so anything new must be drawn before it can be tapped. A full-screen game button
// lies behind the dialog and shows whether taps get past it.
class AccountDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.RegisterScene("MainMenu", [](engine::World& w) {
      auto* canvas = w.CreateObject("Canvas");
      canvas->AddComponent<engine::Canvas>();
      auto* play = w.CreateObject("GameButton", canvas);
      // Anchors at opposite corners with no extra size stretch the button over the whole canvas,
      // so it also lies under the corner point {20, 20} that the tests probe.
      play->AddComponent<engine::RectTransform>([](engine::RectTransform& r) {
        r.anchorMin = {0, 0};
        r.anchorMax = {1, 1};
        r.sizeDelta = {0, 0};
      });
      play->AddComponent<engine::Image>();
      play->AddComponent<engine::Button>();
    });
    world.RegisterScene("Game", [](engine::World&) {});
    world.LoadSceneNow("MainMenu");
    world.input().SetScreenSize(platform.screenSize());
    Frame();
  }

  void Frame() { loop.Frame(world, platform, 1.0f / 60); }

  engine::GameObject* Find(const std::string& name) {
    engine::GameObject* found = nullptr;
    world.ForEachObject([&](engine::GameObject& o) {
      // An object already marked destroyed counts as gone. If several live objects share the name,
      // the last one visited wins.
      if (o.name() == name && !o.IsDestroyed()) found = &o;
    });
    return found;
  }
  // Where the last frame drew `name` (the union of its pictures and texts).
  std::optional<engine::ScreenRect> Drawn(const std::string& name) {
    std::optional<engine::ScreenRect> rect;
    auto* object = Find(name);
    for (const auto& item : loop.lastFrame().items)
      if (item.object == object && !rect) rect = item.rect;
    return rect;
  }
  // A finger's press and release on `name`, in one frame; what it reached.
  std::string Tap(const std::string& name) {
    auto rect = Drawn(name);
    if (!rect) return "not drawn: " + name;
    const auto at = rect->center();
    auto* hit = world.input().HitTest(at);
    // The name is copied before the frame runs, because the tap may close the dialog and destroy
    // the object it hit.
    const std::string reached = hit ? hit->name() : "";
    platform.QueueEvents([at](engine::Input& input) {
      input.PointerDown(0, at);
      input.PointerUp(0, at);
    });
    Frame();
    return reached;
  }
  // Sends one byte per frame, so the text must be plain ASCII: a letter of several UTF-8 bytes
  // would arrive in pieces.
  void Type(const std::string& text) {
    for (char c : text) {
      platform.QueueEvents([c](engine::Input& input) { input.TextTyped(std::string(1, c)); });
      Frame();
    }
  }
  void Press(engine::Key key) {
    platform.QueueEvents([key](engine::Input& input) { input.KeyDown(key); });
    Frame();
  }
  std::string TextOf(const std::string& name) {
    auto* o = Find(name);
    auto* t = o ? o->GetComponentInChildren<engine::Text>(true) : nullptr;
    // The marker tells a missing object or text from one that is empty, as a cleared message is.
    return t ? t->text : "<none>";
  }
  // Opens the dialog with one answer recorded in `answers`.
  void Open() {
    // A failed assertion here leaves only this helper, not the calling test. Answers are appended,
    // so a test that opens the dialog again clears the list first.
    ASSERT_TRUE(services::local::OpenAccountDialog(folder, [this](std::optional<LocalAccount> a) {
      answers.push_back(std::move(a));
    }));
    Frame();
  }

  // Members are destroyed in reverse order, so the directory goes last, after the world and the
  // folder object that work with it.
  test::TempDir dir;
  std::shared_ptr<LocalAccountFolder> folder = std::make_shared<LocalAccountFolder>(dir / "accounts");
  // Before the world: a dialog still open when the test ends answers as the world goes.
  std::vector<std::optional<LocalAccount>> answers;
  // Declared before the world, so it is still capturing while the world is torn down.
  engine::LogCapture log;
  engine::World world;
  engine::HeadlessPlatform platform;
  engine::FrameLoop loop;
};

TEST_F(AccountDialogTest, ATypedNameMakesAnAccountAndLogsItIn) {
  Open();
  EXPECT_EQ(TextOf("AccountDialogTitle"), "Log in");
  EXPECT_EQ(Find("AccountDialogAccount_0"), nullptr) << "no account yet";
  EXPECT_EQ(TextOf("AccountDialogName"), "Type a new name");
  Type("Annx");
  Press(engine::Key::Backspace);
  EXPECT_EQ(TextOf("AccountDialogName"), "Ann");
  EXPECT_TRUE(answers.empty()) << "the dialog waits for the player";
  EXPECT_EQ(Tap("AccountDialogCreate"), "AccountDialogCreate");
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_TRUE(answers[0].has_value());
  EXPECT_EQ(answers[0]->name, "Ann");
  EXPECT_EQ(folder->ListAccounts(), std::vector<LocalAccount>{*answers[0]});
  // The answer is there after the tap's own frame; the dialog's removal is checked one frame
  // later.
  Frame();
  EXPECT_EQ(Find("AccountDialog"), nullptr);
  EXPECT_EQ(world.input().HitTest({20, 20})->name(), "GameButton") << "the game takes taps again";
}

TEST_F(AccountDialogTest, TheListedAccountsArePickedByTheirButtons) {
  const std::vector<std::string> names = {"Ann", "Bob", "Cleo", "Dan", "Eve", "Fay"};
  std::vector<LocalAccount> made;
  for (const auto& n : names) made.push_back(folder->CreateOrFindAccount(n));
  for (int pick : {0, 2, 4}) {
    SCOPED_TRACE(pick);
    answers.clear();
    Open();
    for (int i = 0; i < AccountDialog::kMaxListed; ++i)
      EXPECT_EQ(TextOf("AccountDialogAccount_" + std::to_string(i)), names[static_cast<size_t>(i)]);
    EXPECT_EQ(Find("AccountDialogAccount_5"), nullptr) << "the first five are listed";
    const std::string button = "AccountDialogAccount_" + std::to_string(pick);
    EXPECT_EQ(Tap(button), button);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], made[static_cast<size_t>(pick)]);
    // Gives the answered dialog a frame to go away before the next round opens one.
    Frame();
  }
  // One past the list is reached by typing its name.
  answers.clear();
  Open();
  Type("fay");
  Tap("AccountDialogCreate");
  ASSERT_EQ(answers.size(), 1u);
  // Typing "fay" finds the existing "Fay", made[5], despite the different case, so the count below
  // stays at six.
  EXPECT_EQ(answers[0], made[5]);
  EXPECT_EQ(folder->ListAccounts().size(), names.size());
}

TEST_F(AccountDialogTest, CancelTearDownAndRefusedNames) {
  folder->CreateOrFindAccount("Ann");
  Open();
  // The dim over the window takes the taps beside the card.
  EXPECT_EQ(world.input().HitTest({20, 20})->name(), "AccountDialog");
  EXPECT_EQ(Tap("AccountDialogCreate"), "AccountDialogCreate");
  EXPECT_TRUE(answers.empty()) << "no name typed: the dialog stays";
  EXPECT_EQ(TextOf("AccountDialogMessage"), "An account needs a name");
  Type("  ");
  Tap("AccountDialogCreate");
  EXPECT_EQ(TextOf("AccountDialogMessage"), "An account needs a name") << "blanks are no name";
  // Two presses take out the two blanks typed above, so the name is just "B" afterwards.
  Press(engine::Key::Backspace);
  Press(engine::Key::Backspace);
  Type("B");
  EXPECT_EQ(TextOf("AccountDialogMessage"), "") << "typing clears the message";
  // A second login while the dialog is open waits on the same dialog.
  ASSERT_TRUE(services::local::OpenAccountDialog(folder, [this](auto a) { answers.push_back(std::move(a)); }));
  Frame();
  int dialogs = 0;
  world.ForEachObject([&](engine::GameObject& o) { dialogs += o.name() == "AccountDialog" ? 1 : 0; });
  EXPECT_EQ(dialogs, 1);
  world.LoadSceneNow("Game");
  Frame();
  ASSERT_NE(Find("AccountDialog"), nullptr) << "the dialog outlives a scene change";
  EXPECT_EQ(Tap("AccountDialogCancel"), "AccountDialogCancel");
  // One cancel answers both waiting logins, the one from Open and the one added later, each with
  // nullopt.
  EXPECT_EQ(answers, (std::vector<std::optional<LocalAccount>>{std::nullopt, std::nullopt}));
  EXPECT_EQ(folder->ListAccounts().size(), 1u) << "cancel makes nothing";

  // The back key cancels too.
  answers.clear();
  Open();
  Type("C");
  Press(engine::Key::Back);
  EXPECT_EQ(answers, (std::vector<std::optional<LocalAccount>>{std::nullopt}));
  Frame();
  EXPECT_EQ(Find("AccountDialog"), nullptr);

  // Torn down unanswered: a cancelled login, once.
  answers.clear();
  Open();
  world.Destroy(Find("AccountDialog"));
  Frame();
  // A second frame gives a repeated answer the chance to show up; the list must still hold exactly
  // one.
  Frame();
  EXPECT_EQ(answers, (std::vector<std::optional<LocalAccount>>{std::nullopt}));
}

TEST_F(AccountDialogTest, ADamagedAccountListStillLetsThePlayerMakeOne) {
  fs::create_directories(folder->path());
  // This is not valid JSON, so reading the list fails, yet the dialog opens with a message and no
  // account rows.
  test::WriteBytes(folder->path() / "accounts.json", "{oops");
  Open();
  EXPECT_EQ(TextOf("AccountDialogMessage"), "The accounts could not be read");
  EXPECT_EQ(Find("AccountDialogAccount_0"), nullptr);
  Type("Ann");
  Tap("AccountDialogCreate");
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_TRUE(answers[0].has_value());
  // The list reads back with exactly the new account, so making it replaced the damaged content.
  EXPECT_EQ(folder->ListAccounts(), std::vector<LocalAccount>{*answers[0]});
}

TEST_F(AccountDialogTest, AnAccountThatCannotBeWrittenIsSaidPlainlyAndTheReasonLogged) {
  // The list is a folder: it can be neither read nor replaced.
  fs::create_directories(folder->path() / "accounts.json");
  Open();
  EXPECT_EQ(TextOf("AccountDialogMessage"), "The accounts could not be read");
  Type("Ann");
  Tap("AccountDialogCreate");
  EXPECT_TRUE(answers.empty()) << "the dialog stays for another try";
  EXPECT_EQ(TextOf("AccountDialogMessage"), "The account could not be saved");
  const auto errors = log.Texts(engine::LogLevel::Error);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  // One matching entry is enough, as other errors may be logged too, but it must also name the
  // file.
  EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& e) {
    return e.rfind("The local account could not be saved: ", 0) == 0 && e.find("accounts.json") != std::string::npos;
  })) << ::testing::PrintToString(errors);
}

}  // namespace
