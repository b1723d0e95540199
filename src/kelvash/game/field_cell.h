#pragma once
// One letter square of the board: its right letter, its cell key, its status
// and, while it shows a typed letter, the button the letter came from.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/callback_list.h"
#include "engine/graphics.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/tween.h"
#include "kelvash/game/typing_button.h"

enum class FieldLetterStatus { Found = 0, Unlocked = 1, Default = 2 };

class FieldCell : public engine::Component {
 public:
  using Callback = std::function<void()>;

  void Init(const std::string& rightLetter, const std::string& coords, FieldLetterStatus status);
  void ShowInField(TypingButton* typingButton, Callback callback = {});
  void RemoveFromField(Callback callback = {});
  void Unlock(Callback callback = {});
  void PlayFoundAnimation(int index);
  // Tints the square with `WrongColor` (on) or clears the tint (off).
  void SetFlash(bool on);
  void OnTap() override;

  const std::string& DisplayedLetter() const;
  const std::string& RightLetter() const { return _rightLetter; }
  const std::string& Coords() const { return _coords; }
  TypingButton* GetTypingButton() const { return _typingButton.get(); }
  // The button of the typed letter the cell shows, held or still growing in.
  TypingButton* LetterButton() const { return _typingButton ? _typingButton.get() : _arrivingButton.get(); }
  // A letter is on its way in: a typed one growing, or a revealed one whose
  // animation has not called back yet.
  bool IsArriving() const { return _arrivingButton || _revealing; }
  // Its typed letter is shrinking out.
  bool IsLeaving() const { return _leaving.IsRunning(); }
  FieldLetterStatus Status() const { return _status; }
  bool IsFoundOrUnlocked() const { return _status != FieldLetterStatus::Default; }

  // Authored on the cell template.
  engine::Ref<engine::ParticleBurst> Particles;
  engine::CallbackList<FieldCell, FieldCell*> OnCellClicked;
  engine::Ref<engine::Text> LetterText;
  engine::Ref<engine::SpriteRenderer> BgImage;
  std::shared_ptr<engine::Sprite> UnlockedSprite;
  std::shared_ptr<engine::Sprite> FoundSprite;
  engine::Color32 DefaultTextColor{36, 38, 64, 255};
  engine::Color32 WrongColor{224, 90, 90, 255};
  engine::Ref<engine::TapCollider> collider;

 private:
  void SetText(const std::string& text, engine::Color color);
  void SetBackground(const std::shared_ptr<engine::Sprite>& sprite);
  // The hop of a revealed or found cell: up a third of a unit and back.
  void Hop(float delay, Callback landed);
  // The turn about the vertical axis, with `halfway` between the two legs.
  void Turn(Callback halfway);
  // The end of a shrink: a letter still to go leaves; the callbacks run.
  void LetterGone();

  std::string _rightLetter;
  std::string _coords;
  engine::Ref<TypingButton> _typingButton;
  FieldLetterStatus _status = FieldLetterStatus::Default;
  engine::Ref<TypingButton> _arrivingButton;  // the growing letter's, until it is held
  // Counts letters placed and taken off, so a grow that ends after its
  // letter was taken off stores nothing.
  int _placing = 0;
  engine::Tween _leaving;               // the shrink of a typed letter
  std::vector<Callback> _whenGone;      // run when that shrink ends
  bool _revealing = false;
  int _hops = 0;                        // hops under way
  float _restY = 0;                     // the height hops start from and land on
};
