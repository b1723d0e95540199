#include "engine/tween.h"

#include <algorithm>

#include "engine/detail/object_internals.h"
#include "engine/detail/tween_state.h"

#include "engine/graphics.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"

namespace engine {

Tween& Tween::SetEase(Ease ease) {
  if (auto* s = system_ ? system_->Find(id_) : nullptr) s->ease = ease;
  return *this;
}
Tween& Tween::SetDelay(float seconds) {
  if (auto* s = system_ ? system_->Find(id_) : nullptr) s->delay = seconds;
  return *this;
}
Tween& Tween::SetLoopPingPong(int count) {
  if (auto* s = system_ ? system_->Find(id_) : nullptr) s->pingPong = count <= 0 ? 0 : count;
  return *this;
}
Tween& Tween::SetIgnoreTimeScale(bool ignore) {
  if (auto* s = system_ ? system_->Find(id_) : nullptr) s->ignoreTimeScale = ignore;
  return *this;
}
Tween& Tween::OnStart(std::function<void()> fn) {
  if (auto* s = system_ ? system_->Find(id_) : nullptr) s->onStart = std::move(fn);
  return *this;
}
Tween& Tween::OnComplete(std::function<void()> fn) {
  if (auto* s = system_ ? system_->Find(id_) : nullptr) s->onComplete = std::move(fn);
  return *this;
}
bool Tween::IsRunning() const { return system_ && system_->Find(id_) != nullptr; }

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

void TweenSystem::Cancel(int id) {
  if (auto* s = Find(id)) {
    s->dead = true;
    if (s->object) --detail::ObjectInternals::tweenCount(*s->object);
    --live_;
  }
}

void TweenSystem::CancelObject(GameObject* object) {
  for (auto& s : tweens_)
    if (!s->dead && s->object == object) {
      s->dead = true;
      --detail::ObjectInternals::tweenCount(*object);
      --live_;
    }
}

void TweenSystem::CancelDestroyedObjects() {
  for (auto& s : tweens_)
    if (!s->dead && s->object && s->object->IsDestroyed()) {
      s->dead = true;
      --detail::ObjectInternals::tweenCount(*s->object);
      --live_;
    }
}

namespace {
float& Axis(Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
float Lerp(float a, float b, float t) { return a + (b - a) * t; }
}  // namespace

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
      if (auto* g = o->GetComponent<Graphic>()) s.from1 = g->color.a;
      break;
    case TweenKind::Rotate: s.from = o->transform.localEulerAngles; break;
    case TweenKind::AnchoredY: s.from1 = s.rect->anchoredPosition.y; break;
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
      if (auto* g = o->GetComponent<Graphic>()) g->color.a = Lerp(s.from1, s.to1, p);
      break;
    case TweenKind::Rotate: o->transform.localEulerAngles = s.from + s.rotationAxis * (s.to1 * p); break;
    case TweenKind::AnchoredY: s.rect->anchoredPosition.y = Lerp(s.from1, s.to1, p); break;
  }
}

void TweenSystem::Update(float dt, float unscaledDt) {
  size_t n = tweens_.size();  // tweens added by callbacks begin next frame
  for (size_t i = 0; i < n; ++i) {
    detail::TweenState& s = *tweens_[i];
    if (s.dead) continue;
    s.elapsed += s.ignoreTimeScale ? unscaledDt : dt;
    if (s.elapsed < s.delay) continue;
    if (!s.started) {
      Start(s);
      if (s.onStart) s.onStart();
      if (s.dead) continue;
    }
    float run = s.elapsed - s.delay;
    bool finished = false;
    float progress;
    if (s.duration <= 0) {
      progress = 1;
      finished = true;
    } else if (s.pingPong < 0) {
      float t = run / s.duration;
      if (t >= 1) {
        t = 1;
        finished = true;
      }
      progress = Evaluate(s.ease, t);
    } else {
      // Each leg lasts `duration`; even legs go out, odd legs come back.
      float legs = run / s.duration;
      float total = 2.0f * static_cast<float>(s.pingPong);
      if (s.pingPong > 0 && legs >= total) {
        progress = 0;
        finished = true;
      } else {
        int leg = static_cast<int>(legs);
        float t = legs - static_cast<float>(leg);
        progress = Evaluate(s.ease, (leg % 2 == 0) ? t : 1 - t);
      }
    }
    Apply(s, progress);
    if (finished) {
      s.dead = true;
      if (s.object) --detail::ObjectInternals::tweenCount(*s.object);
      --live_;
      if (s.onComplete) {
        auto fn = std::move(s.onComplete);
        try {
          fn();
        } catch (const std::exception& e) {
          Log::Error(std::string("Tween completion failed: ") + e.what());
        }
      }
    }
  }
  std::erase_if(tweens_, [](auto& s) { return s->dead; });
}

namespace tween {
namespace {
Tween Make(GameObject* object, detail::TweenState s) {
  if (!object || object->IsDestroyed()) return {};
  s.object = object;
  auto& system = object->world().tweens();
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

Tween Move(GameObject* o, Vec3 to, float time) { return Make(o, Vec(TweenKind::Move, to, time)); }
Tween MoveLocal(GameObject* o, Vec3 to, float time) { return Make(o, Vec(TweenKind::MoveLocal, to, time)); }
Tween MoveX(GameObject* o, float to, float time) { return Make(o, One(TweenKind::MoveAxis, 0, to, time)); }
Tween MoveY(GameObject* o, float to, float time) { return Make(o, One(TweenKind::MoveAxis, 1, to, time)); }
Tween MoveZ(GameObject* o, float to, float time) { return Make(o, One(TweenKind::MoveAxis, 2, to, time)); }
Tween MoveLocalX(GameObject* o, float to, float time) { return Make(o, One(TweenKind::MoveLocalAxis, 0, to, time)); }
Tween MoveLocalY(GameObject* o, float to, float time) { return Make(o, One(TweenKind::MoveLocalAxis, 1, to, time)); }
Tween MoveLocalZ(GameObject* o, float to, float time) { return Make(o, One(TweenKind::MoveLocalAxis, 2, to, time)); }
Tween Scale(GameObject* o, Vec3 to, float time) { return Make(o, Vec(TweenKind::Scale, to, time)); }
Tween Alpha(GameObject* o, float to, float time) { return Make(o, One(TweenKind::Alpha, 0, to, time)); }
Tween RotateAround(GameObject* o, Vec3 axis, float degrees, float time) {
  auto s = One(TweenKind::Rotate, 0, degrees, time);
  s.rotationAxis = axis;
  return Make(o, std::move(s));
}
Tween MoveAnchoredY(RectTransform* rect, float to, float time) {
  if (!rect || !rect->gameObject()) return {};
  auto s = One(TweenKind::AnchoredY, 0, to, time);
  s.rect = rect;
  return Make(rect->gameObject(), std::move(s));
}
bool IsTweening(const GameObject* o) { return o && detail::ObjectInternals::tweenCount(*o) > 0; }
void Cancel(GameObject* o) {
  if (o) o->world().tweens().CancelObject(o);
}
}  // namespace tween

}  // namespace engine
