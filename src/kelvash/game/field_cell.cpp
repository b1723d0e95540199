#include "kelvash/game/field_cell.h"

#include "engine/input.h"
#include "engine/tween.h"
#include "kelvash/audio/audio_manager.h"

namespace {

constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr float kHop = 1.0f / 3.0f;

const std::string kNoText;


}  // namespace

void FieldCell::SetText(const std::string& text, engine::Color color) {
  if (auto* letter = LetterText.get()) {
    letter->text = text;
    letter->color = color;
  }
}

void FieldCell::SetBackground(const std::shared_ptr<engine::Sprite>& sprite) {
  if (auto* bg = BgImage.get()) bg->sprite = sprite;
}

const std::string& FieldCell::DisplayedLetter() const {
  auto* letter = LetterText.get();
  return letter ? letter->text : kNoText;
}

void FieldCell::Init(const std::string& rightLetter, const std::string& coords, FieldLetterStatus status) {
  _rightLetter = rightLetter;
  _coords = coords;
  _status = status;
  switch (status) {
    case FieldLetterStatus::Found:
      SetBackground(FoundSprite);
      SetText(_rightLetter, kWhite);
      break;
    case FieldLetterStatus::Unlocked:
      SetBackground(UnlockedSprite);
      SetText(_rightLetter, DefaultTextColor.ToColor());
      if (auto* c = collider.get()) c->SetEnabled(false);
      break;
    case FieldLetterStatus::Default:
      SetText({}, DefaultTextColor.ToColor());
      break;
  }
  gameObject()->SetActive(status != FieldLetterStatus::Default);
}

void FieldCell::ShowInField(TypingButton* typingButton, Callback callback) {
  if (_typingButton) return;
  auto* object = gameObject();
  object->transform.localScale = {0, 0, 0};
  object->SetActive(true);
  SetText(typingButton ? typingButton->letter : std::string(), DefaultTextColor.ToColor());
  kelvash::audio::AudioManager::Play("plop");
  // The button counts as placed only once the letter has grown in, and only
  // if the letter is still there: a cell cleared or revealed meanwhile would
  // otherwise hold a button while empty and refuse every later letter.
  engine::Ref<TypingButton> button = typingButton ? typingButton->RefTo<TypingButton>() : nullptr;
  _arrivingButton = button;
  const int placing = ++_placing;
  engine::tween::Scale(object, {1, 1, 1}, 0.4f)
      .SetEase(engine::Ease::OutBack)
      .OnComplete([this, button, placing, callback = std::move(callback)] {
        if (placing != _placing) return;
        _arrivingButton.reset();
        _typingButton = button;
        if (callback) callback();
      });
}

void FieldCell::RemoveFromField(Callback callback) {
  auto* object = gameObject();
  if (_status == FieldLetterStatus::Default && object->activeSelf()) {
    _typingButton.reset();
    _arrivingButton.reset();
    ++_placing;
    kelvash::audio::AudioManager::Play("plop2");
    if (callback) _whenGone.push_back(std::move(callback));
    // A letter already on its way out leaves once; its end calls every caller back.
    if (_leaving.IsRunning()) return;
    _leaving = engine::tween::Scale(object, {0, 0, 0}, 0.5f).SetEase(engine::Ease::OutQuint).OnComplete([this] {
      LetterGone();
    });
    return;
  }
  if (callback) callback();
}

void FieldCell::LetterGone() {
  _leaving = {};
  auto* object = gameObject();
  // A letter revealed or found while the typed one shrank stays shown.
  if (_status == FieldLetterStatus::Default) {
    SetText({}, DefaultTextColor.ToColor());
    object->SetActive(false);
  }
  object->transform.localScale = {1, 1, 1};
  auto callbacks = std::move(_whenGone);
  _whenGone.clear();
  for (auto& callback : callbacks)
    if (callback) callback();
}

// Only the height moves: a cell still shaking from a wrong word would keep
// the x it had mid-shake if the hop moved all three axes. Hops that overlap
// (a cell revealed, then found while it is still up) share the height they
// started from, so the cell always lands in its row.
void FieldCell::Hop(float delay, Callback landed) {
  auto* object = gameObject();
  if (_hops++ == 0) _restY = object->position().y;
  engine::tween::MoveY(object, _restY + kHop, 0.4f)
      .SetDelay(delay)
      .SetEase(engine::Ease::InOutCirc)
      .OnComplete([this, object, delay, landed = std::move(landed)] {
        engine::tween::MoveY(object, _restY, 0.4f)
            .SetDelay(delay)
            .SetEase(engine::Ease::InOutSine)
            .OnComplete([this, landed] {
              --_hops;
              if (landed) landed();
            });
      });
}

void FieldCell::Turn(Callback halfway) {
  auto* object = gameObject();
  engine::tween::RotateTo(object, {0, 1, 0}, 180, 0.5f).OnComplete([object, halfway = std::move(halfway)] {
    if (halfway) halfway();
    engine::tween::RotateTo(object, {0, 1, 0}, 360, 0.2f);
  });
}

void FieldCell::Unlock(Callback callback) {
  ++_placing;
  _status = FieldLetterStatus::Unlocked;
  _arrivingButton.reset();
  // A typed letter still shrinking out ends now: the revealed letter takes
  // its place at full size instead of vanishing with it.
  if (_leaving.IsRunning()) _leaving.Kill(true);
  auto* object = gameObject();
  object->transform.localScale = {1, 1, 1};
  if (auto* c = collider.get()) c->SetEnabled(false);
  SetText(_rightLetter, DefaultTextColor.ToColor());
  SetBackground(UnlockedSprite);
  object->SetActive(true);
  if (auto* particles = Particles.get()) particles->Play();
  _revealing = true;
  Hop(0.2f, [this, callback = std::move(callback)] {
    _revealing = false;
    if (callback) callback();
  });
  Turn({});
}

void FieldCell::PlayFoundAnimation(int index) {
  _status = FieldLetterStatus::Found;
  if (auto* particles = Particles.get()) particles->Play();
  Hop(0.1f * static_cast<float>(index), {});
  Turn([this] {
    SetBackground(FoundSprite);
    if (auto* letter = LetterText.get()) letter->color = kWhite;
  });
}

void FieldCell::SetFlash(bool on) {
  if (auto* bg = BgImage.get()) bg->color = on ? WrongColor.ToColor() : kWhite;
}

void FieldCell::OnTap() {
  if (_status != FieldLetterStatus::Default || world().input().pointerOverUI()) return;
  OnCellClicked.Invoke(this);
}
