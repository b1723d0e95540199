#include "engine/object.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "engine/detail/routines.h"
#include "engine/log.h"
#include "engine/world.h"

namespace engine {

World& Component::world() const { return gameObject_->world(); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (!gameObject_ || destroyed_ || !awoken_ || !gameObject_->activeInHierarchy()) return;
  if (enabled)
    world().EnableComponent(*this);
  else
    world().DisableComponent(*this);
}

std::string Component::TypeName() const {
  // Readable C++ names in log lines ("engine::Image", not "N6engine5ImageE").
  int status = 0;
  char* readable = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && readable ? readable : typeid(*this).name();
  std::free(readable);
  return name;
}

int Component::StartCoroutine(Routine routine) {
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
  UpdateActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

void GameObject::UpdateActiveInHierarchy(bool parentActive) {
  bool now = parentActive && activeSelf_;
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  if (world_->building()) {
    for (auto& child : children_) child->UpdateActiveInHierarchy(now);
    return;
  }
  if (now) {
    ActivateComponents();
  } else {
    DeactivateComponents();
  }
  // A callback may have switched us again; children follow the current state.
  for (auto& child : std::vector(children_)) child->UpdateActiveInHierarchy(activeInHierarchy_);
}

void GameObject::ActivateComponents() {
  for (auto& c : std::vector(components_)) {
    if (c->destroyed_ || !activeInHierarchy_) continue;
    if (!c->awoken_) world_->AwakeComponent(*c);
    if (c->enabled_ && !c->live_ && activeInHierarchy_ && !c->destroyed_) world_->EnableComponent(*c);
  }
}

void GameObject::DeactivateComponents() {
  for (auto& c : std::vector(components_)) {
    if (c->live_) world_->DisableComponent(*c);
    world_->StopRoutines(c.get());
  }
}

void GameObject::SetParent(GameObject* parent) {
  if (parent == parent_) return;
  auto self = shared_from_this();
  if (parent_) {
    std::erase(parent_->children_, self);
  } else if (scene_) {
    std::erase(scene_->roots_, self);
  }
  parent_ = parent;
  if (parent) {
    parent->children_.push_back(self);
    scene_ = parent->scene_;
  } else {
    Scene* target = world_->building_ ? world_->building_ : world_->active_.get();
    if (!scene_) scene_ = target;
    scene_->roots_.push_back(self);
  }
  UpdateActiveInHierarchy(parent ? parent->activeInHierarchy_ : true);
}

GameObject* GameObject::FindChild(std::string_view name) const {
  for (auto& c : children_)
    if (c->name_ == name && !c->destroyed_) return c.get();
  return nullptr;
}

Vec3 GameObject::position() const {
  if (!parent_) return transform.localPosition;
  return parent_->position() + Vec3::Scale(transform.localPosition, parent_->lossyScale());
}

void GameObject::SetPosition(Vec3 world) {
  if (!parent_) {
    transform.localPosition = world;
    return;
  }
  Vec3 s = parent_->lossyScale();
  Vec3 rel = world - parent_->position();
  transform.localPosition = {s.x != 0 ? rel.x / s.x : 0, s.y != 0 ? rel.y / s.y : 0, s.z != 0 ? rel.z / s.z : 0};
}

Vec3 GameObject::lossyScale() const {
  if (!parent_) return transform.localScale;
  return Vec3::Scale(parent_->lossyScale(), transform.localScale);
}

std::string GameObject::ToString() const { return name_ + " (GameObject)"; }

Component* GameObject::Attach(std::shared_ptr<Component> c) {
  c->gameObject_ = this;
  Component* raw = c.get();
  components_.push_back(std::move(c));
  if (world_->building() || destroyed_) return raw;
  if (activeInHierarchy_) {
    world_->AwakeComponent(*raw);
    if (raw->enabled_ && !raw->live_ && activeInHierarchy_ && !raw->destroyed_) world_->EnableComponent(*raw);
  }
  return raw;
}

}  // namespace engine
