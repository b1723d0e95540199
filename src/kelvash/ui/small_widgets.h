#pragma once
// Small components the scenes' authors place on interface objects. Each acts
// once, at creation or when it starts.
#include <string>

#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/ref.h"

// "Level 37" and the like: the translation of the label's own text (a key)
// with every placeholder replaced by the saved level of the current locale.
class LevelDisplay : public engine::Component {
 public:
  engine::Ref<engine::Text> textToUpdate;
  std::string stringTochange;  // the placeholder; must not be empty
  std::string key;             // taken from the label when it starts

  void Start() override;
};

// Scales its object by the main camera's world point for (4 × width,
// 4 × height) screen points.
class FitScreen : public engine::Component {
 public:
  void Start() override;
};

// Shows `targetObj` exactly when the preference under `settingLabel` holds
// `intValueCondition`; then, when asked, stores `newValue` there. With 0 and
// 1 it shows something on the first start only.
class PreferenceObjectActivator : public engine::Component {
 public:
  engine::Ref<engine::GameObject> targetObj;
  std::string settingLabel;
  int intValueCondition = 0;
  bool updateValueAfterCheck = false;
  int newValue = 0;

  void Start() override;
};

// Switches an object on, at creation or at start; never off.
class EnableOnStart : public engine::Component {
 public:
  bool OnAwake = false;
  engine::Ref<engine::GameObject> ObjectToActivate;

  void Awake() override;
  void Start() override;
};

// Keeps its object across scene changes. A scene loaded again authors the
// object again; the newcomer then goes, so there is one copy of it.
class PersistantObject : public engine::Component {
 public:
  void Awake() override;
};

// Placeholders the scenes may hold; they do nothing.
class WordSwitcher : public engine::Component {};
