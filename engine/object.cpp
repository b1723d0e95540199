/*
 * Changes the state of objects and components, leaving scheduling and hook calls to the world.
 * Flags and links are updated first, then the world brings up or disables what is affected, and
 * hook failures are reported last, through Finish(). Positions and scales are worked out through
 * the parents on each call, with interface objects handed to the layout.
 */
#include "engine/object.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "engine/detail/routines.h"
#include "engine/layout.h"
#include "engine/log.h"
#include "engine/world.h"

namespace engine {

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (gameObject_) gameObject_->world().StructureChanged();
  // A component that isn't awake yet, or whose object is inactive, only has its flag changed; no
  // hook runs here.
  if (!gameObject_ || destroyed_ || !awoken_ || !gameObject_->activeInHierarchy()) return;
  World::HookFailures failures(true);
  if (enabled)
    world().Bring(*this, failures);
  else
    world().Disable(*this, failures);
  failures.Finish();
}

std::string Component::TypeName() const {
  // Readable C++ names in log lines ("engine::Image", not "N6engine5ImageE").
  int status = 0;
  char* readable = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && readable ? readable : typeid(*this).name();
  // The demangled name is allocated with malloc; free accepts the null left by a failure.
  std::free(readable);
  return name;
}

int Component::StartCoroutine(Routine routine) {
  // This function now owns the coroutine frame and must destroy it on each path that doesn't hand
  // it to AddRoutine. A returned 0 means nothing was scheduled.
  auto h = routine.release();
  if (!h) return 0;
  if (!gameObject_ || !gameObject_->activeInHierarchy() || destroyed_) {
    h.destroy();
    Log::Error("Coroutine of " + TypeName() + " couldn't be started because its object is inactive");
    return 0;
  }
  // Runs to its first wait now; only a routine that waits gets scheduled.
  bool done = detail::StepRoutine(h);
  if (done || !gameObject_->activeInHierarchy()) {
    // The error lives in the coroutine frame, so it is copied out before destroy().
    auto error = h.promise().error;
    h.destroy();
    if (error) std::rethrow_exception(error);
    return 0;
  }
  return detail::WorldInternals::AddRoutine(world(), this, h);
}

void Component::StopCoroutine(int id) { world().StopRoutine(this, id); }
void Component::StopAllCoroutines() { world().StopRoutines(this); }

void Component::Invoke(std::function<void()> fn, float seconds, std::string name) {
  world().AddInvoke(this, std::move(fn), seconds, std::move(name));
}
void Component::CancelInvoke(std::string_view name) { world().CancelInvoke(this, name); }
bool Component::IsInvoking(std::string_view name) const { return gameObject_ && gameObject_->world().IsInvoking(this, name); }

GameObject::GameObject(World& world, std::string name) : world_(&world), name_(std::move(name)) {}
GameObject::~GameObject() = default;

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active || destroyed_) return;
  activeSelf_ = active;
  World::HookFailures failures(true);
  world_->SetActiveInHierarchy(*this, parent_ ? parent_->activeInHierarchy_ : true, failures);
  failures.Finish();
}

void GameObject::SetParent(GameObject* parent) {
  if (parent == parent_ || destroyed_) return;
  // Keeps the object alive through the move, since the old parent's list may hold the last
  // reference.
  auto self = shared_from_this();
  world_->Unlist(*this);
  parent_ = parent;
  // A child takes its parent's scene. An object moved to the root keeps the scene it has; one
  // without any gets the scene being built, or else the active one.
  if (parent) {
    scene_ = parent->scene_;
  } else if (!scene_) {
    scene_ = world_->building_ ? world_->building_ : world_->active_.get();
  }
  world_->List(*this);
  World::HookFailures failures(true);
  world_->SetActiveInHierarchy(*this, parent ? parent->activeInHierarchy_ : true, failures);
  failures.Finish();
}

GameObject* GameObject::FindChild(std::string_view name) const {
  for (auto& c : children_)
    if (c->name_ == name && c->parent_ == this && !c->destroyed_) return c.get();
  return nullptr;
}

Vec3 GameObject::position() const {
  if (!parent_) return transform.localPosition;
  // Interface objects are where their layout puts them (engine/layout.h).
  if (Vec3 laidOut; InterfacePosition(*this, laidOut)) return laidOut;
  // Along x, a parent at 10 with scale 2 and a local 3 give 10 + 3 * 2 = 16; rotation plays no
  // part.
  return parent_->position() + Vec3::Scale(transform.localPosition, parent_->lossyScale());
}

void GameObject::SetPosition(Vec3 world) {
  if (!parent_) {
    transform.localPosition = world;
    return;
  }
  if (SetInterfacePosition(*this, world)) return;
  // The inverse of position(): target 16, parent at 10 and scale 2 give a local 3. An axis with
  // parent scale 0 gets 0 instead of a division by zero.
  Vec3 s = parent_->lossyScale();
  Vec3 rel = world - parent_->position();
  transform.localPosition = {s.x != 0 ? rel.x / s.x : 0, s.y != 0 ? rel.y / s.y : 0, s.z != 0 ? rel.z / s.z : 0};
}

Vec3 GameObject::lossyScale() const {
  if (!parent_) return transform.localScale;
  return Vec3::Scale(parent_->lossyScale(), transform.localScale);
}

std::string GameObject::ToString() const { return name_ + " (GameObject)"; }

Component* GameObject::Attach(std::shared_ptr<Component> c, const std::type_info* kind) {
  c->gameObject_ = this;
  Component* raw = c.get();
  if (kind) world_->Register(*kind, c);
  components_.push_back(std::move(c));
  world_->StructureChanged();
  // The component is already listed by now, so hooks run by Bring can find it with GetComponent.
  if (world_->building() || destroyed_ || !activeInHierarchy_) return raw;
  World::HookFailures failures(true);
  world_->Bring(*raw, failures);
  failures.Finish();
  return raw;
}

}  // namespace engine
