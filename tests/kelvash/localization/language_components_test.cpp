/*
 * Checks the components that adapt an object to the player's language. Texts are translated when
 * they start, through the localization manager, so those tests create a manager, call Init on it
 * and step a frame. The toggle and the logo go by the device language alone and act as soon as
 * they are added, so the language has to be set first and no frame is needed. A log capture in the
 * fixture lets tests check which errors were or were not written.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/graphics.h"
#include "engine/log.h"
#include "engine/world.h"
#include "kelvash/localization/localization_manager.h"
#include "kelvash/localization/localized_logo.h"
#include "kelvash/localization/localized_string.h"
#include "kelvash/localization/toggle_by_language.h"
#include "kelvash/serialization/save_data.h"

namespace {

using engine::SystemLanguage;
using kelvash::localization::LocaleTranslation;
using kelvash::localization::LocalizationManager;
using kelvash::localization::LocalizedLogo;
using kelvash::localization::LocalizedString;
using kelvash::localization::LogoLanguage;
using kelvash::localization::ToggleByLanguage;

class LanguageComponentsTest : public ::testing::Test {
 protected:
  // Leaves a manager with French chosen and English as the default. "shop" stands in the English
  // table alone, so a test can see the fall back to it.
  void StartFrench() {
    world_.application().SetSystemLanguage(SystemLanguage::French);
    auto fr = std::make_shared<LocaleTranslation>();
    fr->locale = "fr";
    fr->translations = {{"level_nb", "Niveau :nb"}, {"play", "Jouer"}};
    auto en = std::make_shared<LocaleTranslation>();
    en->locale = "en";
    en->translations = {{"level_nb", "Level :nb"}, {"play", "Play"}, {"shop", "Shop"}};
    auto* manager = world_.CreateObject("L")->AddComponent<LocalizationManager>([&](LocalizationManager& m) {
      m.localesTranslations = {fr};
      m.defaultTrans = en;
    });
    manager->Init(std::make_shared<kelvash::serialization::SaveData>());
  }

  // The text component is added first and already holds the key: LocalizedString takes the written
  // text of its own object as the key to look up.
  engine::Text* LabelWith(std::string written) {
    auto* label = world_.CreateObject("Label");
    auto* text = label->AddComponent<engine::Text>([&](engine::Text& t) { t.text = std::move(written); });
    label->AddComponent<LocalizedString>();
    return text;
  }

  engine::World world_;
  engine::LogCapture log_;
};

TEST_F(LanguageComponentsTest, LocalizedStringTranslatesTheLowerCasedTrimmedKeyWhenItStarts) {
  StartFrench();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  LEVEL_NB \n", "Niveau :nb"},
      {"Play", "Jouer"},
      {"\tshop", "Shop"},           // only in the default table
      {"  NO_SUCH_KEY ", "no_such_key"},  // the looked-up key is what shows
  };
  std::vector<engine::Text*> texts;
  for (const auto& [written, shown] : cases) texts.push_back(LabelWith(written));
  // Adding the component changes nothing yet; the translation comes with the Step below.
  EXPECT_EQ(texts[0]->text, "  LEVEL_NB \n") << "nothing happens before start";
  world_.Step(1.0f / 60);
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(texts[i]->text, cases[i].second) << cases[i].first;
  auto* component = texts[0]->gameObject()->GetComponent<LocalizedString>();
  // The component was given no text to work on, so this shows that it found the one on its own
  // object.
  EXPECT_EQ(component->rtlText.get(), texts[0]);

  // "PLAY" would become "Jouer" if the component looked again, so a text set by other code after
  // the start is left alone.
  texts[1]->text = "PLAY";
  world_.Step(1.0f / 60);
  EXPECT_EQ(texts[1]->text, "PLAY") << "it acts once";
}

TEST_F(LanguageComponentsTest, LocalizedStringStartedBeforeTheTablesAreChosenTranslatesOnceTheyAre) {
  // StartFrench is not used here because it calls Init at once; this test needs a frame to pass
  // between the manager's creation and Init.
  world_.application().SetSystemLanguage(SystemLanguage::French);
  auto fr = std::make_shared<LocaleTranslation>();
  fr->locale = "fr";
  fr->translations = {{"hint", "Indice"}};
  auto* manager = world_.CreateObject("L")->AddComponent<LocalizationManager>([&](LocalizationManager& m) {
    m.localesTranslations = {fr};
    m.defaultTrans = fr;
  });
  auto* text = LabelWith("hint");
  // The suffix is joined on as it stands, with its two leading spaces: "Indice" and "  25" give
  // "Indice  25". Trimming applies to the key alone.
  text->gameObject()->GetComponent<LocalizedString>()->suffix = "  25";
  world_.Step(1.0f / 60);
  EXPECT_EQ(text->text, "hint") << "the save has not loaded: no table is chosen yet";
  manager->Init(std::make_shared<kelvash::serialization::SaveData>());
  world_.Step(1.0f / 60);
  EXPECT_EQ(text->text, "Indice  25");
  // Asking the manager to translate before Init writes an error line, so the component has to wait
  // without asking.
  EXPECT_FALSE(log_.Contains(engine::LogLevel::Error, "not initialized"));
}

TEST_F(LanguageComponentsTest, NormalizeKeyTrimsUnicodeWhiteSpaceAndLowersAsciiOnly) {
  struct Case {
    const char* name;
    std::string written, key;
  };
  // Some literals are split, as in "\xC2\xA0" "a", because a hex escape takes in all the hex
  // digits that follow and would swallow the a or b. In the first row the T is lowered, while the
  // two bytes of the capital É stay as they are.
  const std::vector<Case> cases = {
      {"non-ASCII letters kept", "  \xC3\x89T\xC3\xA9 ", "\xC3\x89t\xC3\xA9"},
      {"only blanks", " \t ", ""},
      {"no-break spaces", "\xC2\xA0LEVEL_NB\xC2\xA0", "level_nb"},
      {"ideographic space and line separator", "\xE3\x80\x80play\xE2\x80\xA8", "play"},
      {"en quad, thin and narrow no-break spaces", "\xE2\x80\x80\xE2\x80\x89Login\xE2\x80\xAF", "login"},
      {"next line and ogham space", "\xC2\x85invite_friends\xE1\x9A\x80", "invite_friends"},
      {"mixed runs of white space", " \xC2\xA0\t\xE3\x80\x80 play \r\n\xC2\xA0", "play"},
      {"white space inside is kept", "\xC2\xA0" "a\xC2\xA0" "b\xC2\xA0", "a\xC2\xA0" "b"},
      {"zero-width space is not white space", "\xE2\x80\x8Bplay", "\xE2\x80\x8Bplay"},
      {"an overlong blank is not a blank", "\xC0\xA0play\xE0\x80\xA0", "\xC0\xA0play\xE0\x80\xA0"},
      {"a cut-off sequence at the end stays", "play\xE3\x80", "play\xE3\x80"},
      {"a non-ASCII letter at the end stays", "play\xC3\xA9 ", "play\xC3\xA9"},
  };
  // The trace puts the row's name into a failure message, where the differing blanks could hardly
  // be told apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kelvash::localization::NormalizeKey(c.written), c.key);
  }
}

TEST_F(LanguageComponentsTest, LocalizedStringWithoutATextReportsIt) {
  StartFrench();
  // The object has no text component, so there is neither a key to read nor a place to show a
  // translation; the error line names the object.
  world_.CreateObject("Bare")->AddComponent<LocalizedString>();
  world_.Step(1.0f / 60);
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "LocalizedString on Bare (GameObject) has no text to translate"));
}

// The object is shown exactly when the two flags agree: listed with isEnable true, or not listed
// with isEnable false.
struct ToggleCase {
  bool isEnable;
  bool listed;
  bool shown;
};

TEST_F(LanguageComponentsTest, ToggleByLanguageShowsOrHidesItsObjectOnCreation) {
  world_.application().SetSystemLanguage(SystemLanguage::Arabic);
  const std::vector<ToggleCase> cases = {
      {true, true, true},
      {true, false, false},
      {false, true, false},
      {false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "isEnable " << c.isEnable << ", listed " << c.listed);
    auto* object = world_.CreateObject("Flag");
    object->AddComponent<ToggleByLanguage>([&](ToggleByLanguage& t) {
      t.isEnable = c.isEnable;
      // Hebrew is in the list in all four rows, so an unlisted device meets a filled list without
      // a match and not an empty one.
      t.languages = {SystemLanguage::Hebrew};
      if (c.listed) t.languages.push_back(SystemLanguage::Arabic);
    });
    // No frame has been stepped, so the object is already right when AddComponent returns and is
    // not shown for a moment by mistake.
    EXPECT_EQ(object->activeSelf(), c.shown);
  }
}

TEST_F(LanguageComponentsTest, ToggleByLanguageActsWhenItsSceneIsCreated) {
  world_.application().SetSystemLanguage(SystemLanguage::Turkish);
  world_.RegisterScene("Menu", [](engine::World& w) {
    w.CreateObject("RtlOnly")->AddComponent<ToggleByLanguage>([](ToggleByLanguage& t) {
      t.isEnable = true;
      t.languages = {SystemLanguage::Arabic};
    });
  });
  world_.LoadSceneNow("Menu");
  // The argument true includes inactive objects; the toggle has just hidden its own object, so a
  // plain search would miss it.
  auto* toggle = world_.FindObjectOfType<ToggleByLanguage>(true);
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(toggle->gameObject()->activeSelf());
  EXPECT_EQ(world_.FindObject("RtlOnly"), nullptr) << "hidden objects are not found by name";
}

// The entries are searched in order: German stands twice and the earlier picture is taken. The
// checks compare pointers, so the sprite has to be the very object from the list.
TEST_F(LanguageComponentsTest, LocalizedLogoTakesTheFirstPictureForTheDeviceLanguage) {
  auto authored = std::make_shared<engine::Sprite>(engine::Sprite{"logo_en", "pictures/logo_en.png"});
  auto german = std::make_shared<engine::Sprite>(engine::Sprite{"logo_de", "pictures/logo_de.png"});
  auto germanToo = std::make_shared<engine::Sprite>(engine::Sprite{"logo_de2", "pictures/logo_de2.png"});
  auto french = std::make_shared<engine::Sprite>(engine::Sprite{"logo_fr", "pictures/logo_fr.png"});

  const std::vector<std::pair<SystemLanguage, std::shared_ptr<engine::Sprite>>> cases = {
      {SystemLanguage::German, german},
      {SystemLanguage::French, french},
      {SystemLanguage::Italian, authored},  // no entry: the picture stays as authored
  };
  for (const auto& [device, expected] : cases) {
    SCOPED_TRACE(engine::SystemLanguageName(device));
    world_.application().SetSystemLanguage(device);
    auto* logo = world_.CreateObject("Logo");
    // The image holds its authored sprite before the logo is added, because a device without an
    // entry must end up with exactly that one.
    auto* image = logo->AddComponent<engine::Image>([&](engine::Image& i) { i.sprite = authored; });
    logo->AddComponent<LocalizedLogo>([&](LocalizedLogo& l) {
      l.destImg = image->RefTo<engine::Image>();
      l.languages = {{SystemLanguage::French, french},
                     {SystemLanguage::German, german},
                     {SystemLanguage::German, germanToo}};
    });
    EXPECT_EQ(image->sprite, expected);
  }
}

}  // namespace
