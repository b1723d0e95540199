#include "engine/tween.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/detail/object_internals.h"
#include "engine/detail/tween_state.h"
#include "engine/graphics.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"

namespace engine {

namespace {
detail::TweenState* Live(TweenSystem* system, int id) { return system ? system->Find(id) : nullptr; }

// Frame times arrive as floats, so a run of 1/144 s frames can fall a few
// parts in 10^8 short of the second it stands for; without this slack such
// a tween would end one frame late.
bool Reached(double t, double target) { return t >= target * (1.0 - 1e-6); }

template <class Fn>
void RunCallback(const char* what, Fn& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Log::Error(std::string("Tween ") + what + " failed: " + e.what());
  } catch (...) {
    Log::Error(std::string("Tween ") + what + " failed");
  }
}

float& Axis(Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
float Lerp(float a, float b, float t) { return a + (b - a) * t; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The value a tween drives, for overwriting: a kind of value and its parts
// (bits for x, y, z).
struct Channel {
  int value;
  unsigned parts;
};
Channel ChannelOf(const detail::TweenState& s) {
  switch (s.kind) {
    case TweenKind::Move:
    case TweenKind::MoveLocal: return {0, 7u};
    case TweenKind::MoveAxis:
    case TweenKind::MoveLocalAxis: return {0, 1u << s.axis};
    case TweenKind::Scale: return {1, 7u};
    case TweenKind::Alpha: return {2, 1u};
    case TweenKind::Rotate:
    case TweenKind::RotateTo: return {3, 7u};
    case TweenKind::AnchoredY: return {4, 1u};
  }
  return {-1, 0u};
}
}  // namespace

Tween& Tween::SetEase(Ease ease) {
  if (auto* s = Live(system_, id_)) s->ease = ease;
  return *this;
}
Tween& Tween::SetDelay(float seconds) {
  if (auto* s = Live(system_, id_)) s->delay = seconds;
  return *this;
}
Tween& Tween::SetLoopPingPong(int count) {
  if (auto* s = Live(system_, id_)) s->pingPong = count <= 0 ? 0 : count;
  return *this;
}
Tween& Tween::SetIgnoreTimeScale(bool ignore) {
  if (auto* s = Live(system_, id_)) s->ignoreTimeScale = ignore;
  return *this;
}
Tween& Tween::SetOverwrite(bool overwrite) {
  if (auto* s = Live(system_, id_)) s->overwrite = overwrite;
  return *this;
}
Tween& Tween::OnStart(std::function<void()> fn) {
  if (auto* s = Live(system_, id_)) s->onStart = std::move(fn);
  return *this;
}
Tween& Tween::OnComplete(std::function<void()> fn) {
  if (auto* s = Live(system_, id_)) s->onComplete = std::move(fn);
  return *this;
}
void Tween::Kill(bool complete) {
  if (system_) system_->Kill(id_, complete);
}
bool Tween::IsRunning() const { return Live(system_, id_) != nullptr; }

TweenSystem::TweenSystem() = default;
TweenSystem::~TweenSystem() = default;

int TweenSystem::Add(detail::TweenState state) {
  state.id = nextId_++;
  if (state.object) ++detail::ObjectInternals::tweenCount(*state.object);
  tweens_.push_back(std::make_unique<detail::TweenState>(std::move(state)));
  ++live_;
  return tweens_.back()->id;
}

detail::TweenState* TweenSystem::Find(int id) {
  // Recent tweens are the ones usually looked up (setters right after Add).
  for (auto it = tweens_.rbegin(); it != tweens_.rend(); ++it)
    if ((*it)->id == id) return (*it)->dead ? nullptr : it->get();
  return nullptr;
}

void TweenSystem::Retire(detail::TweenState& s) {
  if (s.dead) return;
  s.dead = true;
  if (s.object) --detail::ObjectInternals::tweenCount(*s.object);
  --live_;
  ++ended_;
}

// Ends a tween without its callbacks; also takes the completion of one that
// finished earlier in this pass and waits for its turn.
void TweenSystem::Drop(detail::TweenState& s) {
  Retire(s);
  s.onStart = nullptr;
  s.onComplete = nullptr;
}

void TweenSystem::Kill(int id, bool complete) {
  detail::TweenState* s = Find(id);
  if (!s) return;
  if (!complete) return Drop(*s);
  if (!s->started) {
    Start(*s);
    if (s->dead) return;  // its start callback ended it
  }
  Apply(*s, Evaluate(s->ease, s->pingPong >= 0 ? 0.0f : 1.0f));
  auto fn = std::move(s->onComplete);
  Drop(*s);
  if (fn) RunCallback("completion", fn);
}

void TweenSystem::CancelObject(GameObject* object) {
  if (detail::ObjectInternals::tweenCount(*object) == 0) return;
  for (auto& s : tweens_)
    if (s->object == object) Drop(*s);
}

void TweenSystem::CancelDestroyedObjects() {
  // Ended tweens are left alone: their objects may be gone already.
  for (auto& s : tweens_)
    if (!s->dead && s->object && s->object->IsDestroyed()) Drop(*s);
}

void TweenSystem::KillOverwritten(const detail::TweenState& s) {
  if (detail::ObjectInternals::tweenCount(*s.object) <= 1) return;
  Channel mine = ChannelOf(s);
  for (auto& other : tweens_) {
    // Only older tweens give way: one made later, even if it starts in the
    // same pass, is the newer word on that value.
    if (other.get() == &s || other->dead || other->object != s.object || other->id > s.id) continue;
    Channel theirs = ChannelOf(*other);
    if (theirs.value == mine.value && (theirs.parts & mine.parts) != 0) Drop(*other);
  }
}

bool TweenSystem::TargetGone(const detail::TweenState& s) {
  // Alpha and anchored-y tweens act on a component, which may go before its
  // object does; the tween then keeps its timing and callbacks only.
  const Component* c = s.kind == TweenKind::Alpha ? static_cast<const Component*>(s.graphic) : s.rect;
  return !c || s.target.expired() || c->IsDestroyed();
}

void TweenSystem::Start(detail::TweenState& s) {
  s.started = true;
  GameObject* o = s.object;
  switch (s.kind) {
    case TweenKind::Move: s.from = o->position(); break;
    case TweenKind::MoveLocal: s.from = o->transform.localPosition; break;
    case TweenKind::MoveAxis: {
      Vec3 p = o->position();
      s.from1 = Axis(p, s.axis);
      break;
    }
    case TweenKind::MoveLocalAxis: s.from1 = Axis(o->transform.localPosition, s.axis); break;
    case TweenKind::Scale: s.from = o->transform.localScale; break;
    case TweenKind::Alpha:
      if (!TargetGone(s)) s.from1 = s.graphic->color.a;
      break;
    case TweenKind::Rotate: s.from = o->transform.localEulerAngles; break;
    case TweenKind::RotateTo:
      s.from = o->transform.localEulerAngles;
      s.to = s.from + s.rotationAxis * (s.to1 - Dot(s.from, s.rotationAxis));
      break;
    case TweenKind::AnchoredY:
      if (!TargetGone(s)) s.from1 = s.rect->anchoredPosition.y;
      break;
  }
  if (s.overwrite) KillOverwritten(s);
  if (s.onStart) {
    auto fn = std::move(s.onStart);
    s.onStart = nullptr;
    RunCallback("start callback", fn);
  }
}

void TweenSystem::Apply(detail::TweenState& s, float p) {
  GameObject* o = s.object;
  switch (s.kind) {
    case TweenKind::Move: o->SetPosition(Vec3::Lerp(s.from, s.to, p)); break;
    case TweenKind::MoveLocal: o->transform.localPosition = Vec3::Lerp(s.from, s.to, p); break;
    case TweenKind::MoveAxis: {
      Vec3 pos = o->position();
      Axis(pos, s.axis) = Lerp(s.from1, s.to1, p);
      o->SetPosition(pos);
      break;
    }
    case TweenKind::MoveLocalAxis: Axis(o->transform.localPosition, s.axis) = Lerp(s.from1, s.to1, p); break;
    case TweenKind::Scale: o->transform.localScale = Vec3::Lerp(s.from, s.to, p); break;
    case TweenKind::Alpha:
      if (!TargetGone(s)) s.graphic->color.a = Lerp(s.from1, s.to1, p);
      break;
    case TweenKind::Rotate: o->transform.localEulerAngles = s.from + s.rotationAxis * (s.to1 * p); break;
    case TweenKind::RotateTo: o->transform.localEulerAngles = Vec3::Lerp(s.from, s.to, p); break;
    case TweenKind::AnchoredY:
      if (!TargetGone(s)) s.rect->anchoredPosition.y = Lerp(s.from1, s.to1, p);
      break;
  }
}

void TweenSystem::Update(float dt, float unscaledDt, std::uint64_t frame) {
  // Advance every tween made before this frame began; those made during it
  // (also by the callbacks below) begin with the next frame.
  const size_t n = tweens_.size();
  ++passDepth_;
  finished_.clear();
  for (size_t i = 0; i < n; ++i) {
    detail::TweenState& s = *tweens_[i];
    if (s.dead || s.bornFrame >= frame) continue;
    s.elapsed += s.ignoreTimeScale ? unscaledDt : dt;
    if (!Reached(s.elapsed, s.delay)) continue;
    if (!s.started) {
      Start(s);
      if (s.dead) continue;
    }
    const double run = std::max(0.0, s.elapsed - s.delay);
    const double duration = s.duration;
    bool finished = false;
    float progress;
    if (!(duration > 0)) {
      progress = Evaluate(s.ease, s.pingPong >= 0 ? 0.0f : 1.0f);
      finished = true;
    } else if (s.pingPong < 0) {
      finished = Reached(run, duration);
      progress = Evaluate(s.ease, finished ? 1.0f : static_cast<float>(run / duration));
    } else if (s.pingPong > 0 && Reached(run, duration * 2.0 * s.pingPong)) {
      progress = Evaluate(s.ease, 0.0f);
      finished = true;
    } else {
      // Each leg lasts `duration`; even legs go out, odd legs come back.
      const double legs = run / duration;
      const auto leg = static_cast<long long>(legs);
      const auto t = static_cast<float>(legs - static_cast<double>(leg));
      progress = Evaluate(s.ease, (leg & 1) == 0 ? t : 1.0f - t);
    }
    Apply(s, progress);
    if (finished) {
      Retire(s);
      if (s.onComplete) finished_.emplace_back(i, s.object->weak_from_this());
    }
  }
  // Completions, in the order their tweens were made. Indices stay valid:
  // tweens made meanwhile are appended and nothing is removed until the end.
  auto done = std::move(finished_);
  for (auto& [i, object] : done) {
    detail::TweenState& s = *tweens_[i];
    auto alive = object.lock();
    if (!alive || alive->IsDestroyed() || !s.onComplete) continue;  // gone in an earlier completion
    auto fn = std::move(s.onComplete);
    s.onComplete = nullptr;
    RunCallback("completion", fn);
  }
  finished_ = std::move(done);
  finished_.clear();
  // Only the outermost pass removes ended tweens: an outer pass still holds
  // indices into the list.
  if (--passDepth_ == 0 && ended_ > 0) {
    std::erase_if(tweens_, [](auto& s) { return s->dead; });
    ended_ = 0;
  }
}

namespace tween {
namespace {
Tween Make(const char* name, GameObject* object, detail::TweenState s) {
  if (!object) {
    Log::Error(std::string("Tween ") + name + " asked for on a missing object");
    return {};
  }
  if (object->IsDestroyed()) {
    Log::Error(std::string("Tween ") + name + " asked for on destroyed " + object->ToString());
    return {};
  }
  s.object = object;
  auto& world = object->world();
  s.bornFrame = world.time().frameCount;
  auto& system = world.tweens();
  return Tween(&system, system.Add(std::move(s)));
}
detail::TweenState Vec(TweenKind kind, Vec3 to, float time) {
  detail::TweenState s;
  s.kind = kind;
  s.to = to;
  s.duration = time;
  return s;
}
detail::TweenState One(TweenKind kind, int axis, float to, float time) {
  detail::TweenState s;
  s.kind = kind;
  s.axis = axis;
  s.to1 = to;
  s.duration = time;
  return s;
}
}  // namespace

Tween Move(GameObject* o, Vec3 to, float time) { return Make("Move", o, Vec(TweenKind::Move, to, time)); }
Tween MoveLocal(GameObject* o, Vec3 to, float time) {
  return Make("MoveLocal", o, Vec(TweenKind::MoveLocal, to, time));
}
Tween MoveX(GameObject* o, float to, float time) { return Make("MoveX", o, One(TweenKind::MoveAxis, 0, to, time)); }
Tween MoveY(GameObject* o, float to, float time) { return Make("MoveY", o, One(TweenKind::MoveAxis, 1, to, time)); }
Tween MoveZ(GameObject* o, float to, float time) { return Make("MoveZ", o, One(TweenKind::MoveAxis, 2, to, time)); }
Tween MoveLocalX(GameObject* o, float to, float time) {
  return Make("MoveLocalX", o, One(TweenKind::MoveLocalAxis, 0, to, time));
}
Tween MoveLocalY(GameObject* o, float to, float time) {
  return Make("MoveLocalY", o, One(TweenKind::MoveLocalAxis, 1, to, time));
}
Tween MoveLocalZ(GameObject* o, float to, float time) {
  return Make("MoveLocalZ", o, One(TweenKind::MoveLocalAxis, 2, to, time));
}
Tween Scale(GameObject* o, Vec3 to, float time) { return Make("Scale", o, Vec(TweenKind::Scale, to, time)); }
Tween Alpha(GameObject* o, float to, float time) {
  auto s = One(TweenKind::Alpha, 0, to, time);
  if (o && !o->IsDestroyed()) {
    // Found once here rather than every frame. Without a graphic the tween
    // still keeps its time and callbacks, so a chain waiting on it goes on.
    s.graphic = o->GetComponent<Graphic>();
    if (s.graphic)
      s.target = s.graphic->weak_from_this();
    else
      Log::Error("Tween Alpha asked for on " + o->ToString() + ", which has no graphic to fade");
  }
  return Make("Alpha", o, std::move(s));
}
Tween RotateAround(GameObject* o, Vec3 axis, float degrees, float time) {
  auto s = One(TweenKind::Rotate, 0, degrees, time);
  s.rotationAxis = axis;
  return Make("RotateAround", o, std::move(s));
}
Tween RotateTo(GameObject* o, Vec3 axis, float degrees, float time) {
  auto s = One(TweenKind::RotateTo, 0, degrees, time);
  s.rotationAxis = axis;
  return Make("RotateTo", o, std::move(s));
}
Tween MoveAnchoredY(RectTransform* rect, float to, float time) {
  if (!rect || rect->IsDestroyed()) {
    Log::Error(std::string("Tween MoveAnchoredY asked for on a ") + (rect ? "destroyed" : "missing") + " rectangle");
    return {};
  }
  auto s = One(TweenKind::AnchoredY, 0, to, time);
  s.rect = rect;
  s.target = rect->weak_from_this();
  return Make("MoveAnchoredY", rect->gameObject(), std::move(s));
}
bool IsTweening(const GameObject* o) { return o && detail::ObjectInternals::tweenCount(*o) > 0; }
void Cancel(GameObject* o) {
  if (o) o->world().tweens().CancelObject(o);
}
}  // namespace tween

}  // namespace engine
