#include "engine/world.h"

#include "engine/graphics.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "engine/application.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/detail/routines.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/main_thread.h"
#include "engine/tween.h"

namespace engine {
namespace {
World* g_current = nullptr;
// Shared by every world, so a version number names one world's tree alone.
std::atomic<std::uint64_t> g_structureVersions{0};

// Lifecycle calls made by the engine itself (scene builds, frames) log a
// failure and go on, as a game engine does; the frame must not die for it.
template <class Fn>
void Guarded(Component& c, const char* what, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Log::Error(std::string(what) + " of " + c.TypeName() + " failed: " + e.what());
  }
}
}  // namespace

World::World()
    : application_(std::make_unique<Application>()),
      mainThread_(std::make_unique<MainThreadQueue>()),
      assets_(std::make_unique<Assets>(*application_, *mainThread_)),
      persistent_(std::make_unique<Scene>("DontDestroyOnLoad", true)),
      active_(std::make_unique<Scene>("", false)),
      input_(std::make_unique<Input>(*this)),
      tweens_(std::make_unique<TweenSystem>()),
      audio_(std::make_shared<NullAudioBackend>()) {
  previous_ = g_current;
  g_current = this;
  StructureChanged();
}

void World::StructureChanged() { structure_ = g_structureVersions.fetch_add(1, std::memory_order_relaxed) + 1; }

World::~World() {
  // Tear down without callbacks into half-destroyed objects: OnDisable and
  // OnDestroy run for every live component, then everything goes.
  {
    TreeWalk walk(*this);
    for (auto* scene : {active_.get(), persistent_.get()})
      for (size_t i = 0; i < scene->roots_.size(); ++i) DestroyNow(*scene->roots_[i]);
  }
  for (auto& r : routines_)
    if (r.handle) r.handle.destroy();  // stopped ones are already gone
  routines_.clear();
  // Wait for the loads in flight, then drop what workers handed over: no
  // completion runs into a world that is going.
  assets_->Shutdown();
  mainThread_->Close();
  if (g_current == this) g_current = previous_;
}

World& World::Current() {
  if (!g_current) throw std::logic_error("no world is running");
  return *g_current;
}
World* World::CurrentOrNull() { return g_current; }

void World::HookFailures::Keep(Component& c, const char* hook, std::exception_ptr error) {
  if (toCaller_ && !first_) {
    first_ = error;
    return;
  }
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    Log::Error(std::string(hook) + " of " + c.TypeName() + " failed: " + e.what());
  } catch (...) {
    Log::Error(std::string(hook) + " of " + c.TypeName() + " failed");
  }
}

void World::HookFailures::Finish() {
  if (first_) std::rethrow_exception(std::exchange(first_, nullptr));
}

namespace {
// Whether a list entry still belongs to the list it sits in (an entry that
// left during a walk stays until the walk ends).
bool InChildren(const GameObject& parent, const GameObject& child) {
  return child.parent() == &parent && !child.IsDestroyed();
}
bool InRoots(const Scene& scene, const GameObject& root) {
  return !root.parent() && root.scene() == &scene && !root.IsDestroyed();
}
}  // namespace

void World::List(GameObject& object) {
  StructureChanged();
  auto& list = object.parent_ ? object.parent_->children_ : object.scene_->roots_;
  bool stale = object.parent_ ? object.parent_->staleChildren_ : object.scene_->staleRoots_;
  // Back in a list it left earlier in this walk: its old entry counts again.
  if (stale && std::any_of(list.begin(), list.end(), [&](auto& e) { return e.get() == &object; })) return;
  list.push_back(object.shared_from_this());
}

void World::Unlist(GameObject& object) {
  if (!object.parent_ && !object.scene_) return;
  StructureChanged();
  auto& list = object.parent_ ? object.parent_->children_ : object.scene_->roots_;
  if (walking_ == 0) {  // callers hold the object
    std::erase_if(list, [&](auto& e) { return e.get() == &object; });
    return;
  }
  if (object.parent_) {
    if (!std::exchange(object.parent_->staleChildren_, true)) staleLists_.push_back(object.parent_->weak_from_this());
  } else {
    object.scene_->staleRoots_ = true;
  }
}

void World::Settle() {
  ++walking_;  // walks from hooks or destructors during this settle with it
  StructureChanged();
  auto staleScene = [&] { return active_->staleRoots_ || persistent_->staleRoots_; };
  while (destroyedInWalk_ || !staleLists_.empty() || staleScene()) {
    if (std::exchange(destroyedInWalk_, false)) {
      // One pass over each table for everything destroyed in the walk.
      for (auto& r : routines_)
        if (r.handle && !r.stopRequested && r.owner->destroyed_) StopEntry(r);
      std::erase_if(invokes_, [](auto& e) { return e.owner->destroyed_; });
      for (auto& c : pendingStart_)
        if (c && c->destroyed_) c = nullptr;  // the start pass may be running
      if (std::exchange(tweenedDestroyed_, false)) tweens_->CancelDestroyedObjects();
    }
    // Entries that left go; freeing them runs destructors, which may list
    // more, so each list is rebuilt before the old one is dropped.
    auto keepIf = [](std::vector<std::shared_ptr<GameObject>>& list, auto belongs) {
      auto old = std::move(list);
      list.clear();
      list.reserve(old.size());
      for (auto& e : old)
        if (belongs(*e)) list.push_back(std::move(e));
    };
    auto lists = std::move(staleLists_);
    staleLists_.clear();
    for (auto& weak : lists) {
      auto parent = weak.lock();
      if (!parent) continue;
      parent->staleChildren_ = false;
      keepIf(parent->children_, [&](const GameObject& e) { return InChildren(*parent, e); });
    }
    for (auto* scene : {active_.get(), persistent_.get()}) {
      if (!std::exchange(scene->staleRoots_, false)) continue;
      keepIf(scene->roots_, [&](const GameObject& e) { return InRoots(*scene, e); });
    }
  }
  --walking_;
}

GameObject* World::CreateObject(std::string name, GameObject* parent) {
  auto obj = std::make_shared<GameObject>(*this, std::move(name));
  if (parent) {
    obj->parent_ = parent;
    obj->scene_ = parent->scene_;
    obj->activeInHierarchy_ = parent->activeInHierarchy_;
  } else {
    obj->scene_ = building_ ? building_ : active_.get();
  }
  List(*obj);
  return obj.get();
}

void World::Destroy(GameObject* object) {
  if (!object || object->destroyed_ || object->pendingDestroy_) return;
  object->pendingDestroy_ = true;
  destroyQueue_.push_back(object->weak_from_this());
}

void World::Destroy(Component* component) {
  if (!component || component->destroyed_ || component->pendingDestroy_) return;
  component->pendingDestroy_ = true;
  destroyComponentQueue_.push_back(component->weak_from_this());
}

void World::DontDestroyOnLoad(GameObject* object) {
  if (!object || object->destroyed_) return;
  GameObject* root = object;
  while (root->parent_) root = root->parent_;
  if (root->scene_ == persistent_.get()) return;
  auto keep = root->shared_from_this();
  Unlist(*root);
  std::function<void(GameObject&)> mark = [&](GameObject& o) {
    o.scene_ = persistent_.get();
    for (size_t i = 0; i < o.children_.size(); ++i)
      if (InChildren(o, *o.children_[i])) mark(*o.children_[i]);
  };
  mark(*root);
  List(*root);
}

void World::RegisterScene(const std::string& name, SceneBuilder builder) { builders_[name] = std::move(builder); }
bool World::HasScene(const std::string& name) const { return builders_.count(name) > 0; }

void World::LoadScene(const std::string& name) {
  if (!HasScene(name)) {
    Log::Error("Scene '" + name + "' couldn't be loaded because it has not been registered.");
    return;
  }
  pendingScene_ = name;
}

void World::LoadSceneNow(const std::string& name) {
  if (!HasScene(name)) {
    Log::Error("Scene '" + name + "' couldn't be loaded because it has not been registered.");
    return;
  }
  if (walking_ > 0) {
    // The scene being walked cannot go now; it goes at the end of the frame.
    Log::Warning("Scene '" + name + "' is loaded at the end of the frame: the objects are being walked.");
    pendingScene_ = name;
    return;
  }
  SwitchScene(name);
}

void World::SwitchScene(const std::string& name) {
  {
    TreeWalk walk(*this);
    // Roots made by the hooks of this unload go with it.
    for (size_t i = 0; i < active_->roots_.size(); ++i) {
      GameObject& root = *active_->roots_[i];
      if (InRoots(*active_, root)) DestroyNow(root);
    }
  }
  active_ = std::make_unique<Scene>(name, false);
  StructureChanged();
  // Build everything first, with creation held back, so every authored field
  // is in place before any creation step runs.
  Scene* previousBuilding = building_;
  building_ = active_.get();
  ++buildDepth_;
  try {
    builders_[name](*this);
  } catch (const std::exception& e) {
    Log::Error("Building scene '" + name + "' failed: " + e.what());
  }
  --buildDepth_;
  building_ = previousBuilding;
  {
    HookFailures failures(false);
    TreeWalk walk(*this);
    Scene& scene = *active_;
    size_t n = scene.roots_.size();
    for (size_t i = 0; i < n; ++i)
      if (InRoots(scene, *scene.roots_[i])) RunCreation(*scene.roots_[i], failures);
  }
  sceneLoaded.Invoke(name);
}

void World::RunCreation(GameObject& object, HookFailures& failures) {
  if (object.destroyed_ || !object.activeInHierarchy_) return;
  size_t n = object.components_.size();
  for (size_t i = 0; i < n; ++i) Bring(*object.components_[i], failures);
  size_t m = object.children_.size();
  for (size_t i = 0; i < m; ++i) {
    GameObject& child = *object.children_[i];
    if (InChildren(object, child)) RunCreation(child, failures);
  }
}

void World::Bring(Component& c, HookFailures& failures) {
  GameObject& o = *c.gameObject_;
  if (c.destroyed_ || o.destroyed_ || !o.activeInHierarchy_) return;
  if (!c.awoken_) {
    c.awoken_ = true;
    failures.Run(c, "Awake", [&] { c.Awake(); });
  }
  // Awake may have switched the object or the component off, or ended it.
  if (c.enabled_ && !c.live_ && !c.destroyed_ && !o.destroyed_ && o.activeInHierarchy_) {
    c.live_ = true;
    c.enabledFrame_ = time_.frameCount;
    Register(c);
    failures.Run(c, "OnEnable", [&] { c.OnEnable(); });
  }
}

void World::Disable(Component& c, HookFailures& failures) {
  if (!c.live_) return;
  c.live_ = false;
  Unregister(c);
  failures.Run(c, "OnDisable", [&] { c.OnDisable(); });
}

void World::SetActiveInHierarchy(GameObject& object, bool parentActive, HookFailures& failures) {
  bool now = parentActive && object.activeSelf_;
  if (now == object.activeInHierarchy_ || object.destroyed_) return;
  object.activeInHierarchy_ = now;
  StructureChanged();
  TreeWalk walk(*this);
  if (!building()) {
    size_t n = object.components_.size();
    for (size_t i = 0; i < n && object.activeInHierarchy_ == now; ++i) {
      Component& c = *object.components_[i];
      if (now) {
        Bring(c, failures);
      } else {
        Disable(c, failures);
        StopRoutines(&c);
      }
    }
  }
  // A hook may have switched it again; children follow the current state.
  size_t m = object.children_.size();
  for (size_t i = 0; i < m; ++i) {
    GameObject& child = *object.children_[i];
    if (InChildren(object, child)) SetActiveInHierarchy(child, object.activeInHierarchy_, failures);
  }
}

void World::Register(Component& c) {
  if (c.drawRole_ == DrawRole::Camera) cameras_.push_back(static_cast<Camera*>(&c));
  if (c.hasUpdate_ && c.updateSlot_ < 0) {
    c.updateSlot_ = static_cast<int>(updateList_.size());
    updateList_.push_back(&c);
  }
  if (!c.started_ && (c.hasStart_ || c.hasUpdate_)) pendingStart_.push_back(&c);
}

void World::Register(const std::type_info& kind, const std::shared_ptr<Component>& c) {
  std::lock_guard lock(registeredMutex_);
  registered_[std::type_index(kind)].push_back(c);
}

std::vector<Component*> World::RegisteredOf(const std::type_info& kind, bool includeInactive) const {
  std::vector<Component*> out;
  std::lock_guard lock(registeredMutex_);
  auto it = registered_.find(std::type_index(kind));
  if (it == registered_.end()) return out;
  auto& list = it->second;
  std::erase_if(list, [](const std::weak_ptr<Component>& w) { return w.expired(); });
  for (const auto& w : list) {
    auto c = w.lock();
    if (!c || c->IsDestroyed() || !c->gameObject() || c->gameObject()->IsDestroyed()) continue;
    if (!includeInactive && !(c->enabled() && c->gameObject()->activeInHierarchy())) continue;
    out.push_back(c.get());
  }
  return out;
}

void World::Unregister(Component& c) {
  if (c.drawRole_ == DrawRole::Camera) std::erase(cameras_, static_cast<Camera*>(&c));
  // A pending start is dropped by the start pass, which sees it is not live.
  if (c.updateSlot_ < 0) return;
  updateList_[c.updateSlot_] = nullptr;
  ++updateHoles_;
  c.updateSlot_ = -1;
}

void World::DestroyComponentNow(Component& c) {
  if (c.destroyed_) return;
  HookFailures failures(false);
  if (c.live_) Disable(c, failures);
  if (c.awoken_) failures.Run(c, "OnDestroy", [&] { c.OnDestroy(); });
  // Its routines, delayed calls and pending start go when the walk settles.
  c.destroyed_ = true;
  StructureChanged();
  destroyedInWalk_ = true;
}

void World::DestroyNow(GameObject& object) {
  if (object.destroyed_) return;
  DestroyTree(object);
  Unlist(object);  // under the caller's walk: taken out when it settles
  object.parent_ = nullptr;
}

void World::DestroyTree(GameObject& object) {
  if (object.destroyed_) return;
  // Children and components made by these hooks go too.
  for (size_t i = 0; i < object.children_.size(); ++i) {
    GameObject& child = *object.children_[i];
    if (InChildren(object, child)) DestroyTree(child);
  }
  for (size_t i = 0; i < object.components_.size(); ++i) DestroyComponentNow(*object.components_[i]);
  if (object.tweenCount_ > 0) tweenedDestroyed_ = true;
  object.destroyed_ = true;
  StructureChanged();
  destroyedInWalk_ = true;
}

GameObject* World::FindObject(std::string_view name) const {
  GameObject* found = nullptr;
  ForEachObject([&](GameObject& o) {
    if (!found && o.name() == name) found = &o;
  });
  return found;
}

namespace {
void WalkObjects(GameObject& o, const std::function<void(GameObject&)>& fn, bool includeInactive) {
  if (o.IsDestroyed() || (!includeInactive && !o.activeInHierarchy())) return;
  fn(o);
  auto& children = o.children();
  size_t n = children.size();  // children made by the callbacks are not visited
  for (size_t i = 0; i < n; ++i) {
    GameObject& child = *children[i];
    if (InChildren(o, child)) WalkObjects(child, fn, includeInactive);
  }
}
}  // namespace

void World::ForEachObject(const std::function<void(GameObject&)>& fn, bool includeInactive) const {
  auto& self = const_cast<World&>(*this);  // the callbacks may edit the tree
  TreeWalk walk(self);
  // Counted first: a root that moves to the other scene is not visited again.
  Scene* scenes[] = {active_.get(), persistent_.get()};
  size_t counts[] = {scenes[0]->roots_.size(), scenes[1]->roots_.size()};
  for (int s = 0; s < 2; ++s) {
    for (size_t i = 0; i < counts[s]; ++i) {
      GameObject& root = *scenes[s]->roots_[i];
      if (InRoots(*scenes[s], root)) WalkObjects(root, fn, includeInactive);
    }
  }
}

void World::ForEachComponent(const std::function<void(Component&)>& fn) const {
  ForEachObject(
      [&](GameObject& o) {
        size_t n = o.components_.size();  // components added by the callbacks are not visited
        for (size_t i = 0; i < n; ++i) {
          Component& c = *o.components_[i];
          if (!c.destroyed_) fn(c);
        }
      },
      true);
}

void World::Tap(GameObject* object) {
  if (!object || object->destroyed_ || !object->activeInHierarchy_) return;
  TreeWalk walk(*this);
  size_t n = object->components_.size();
  for (size_t i = 0; i < n; ++i) {
    Component& c = *object->components_[i];
    if (c.live_) Guarded(c, "OnTap", [&] { c.OnTap(); });
  }
}

void World::SetAudioBackend(std::shared_ptr<AudioBackend> backend) { audio_ = std::move(backend); }

void World::Step(float dt) {
  World* saved = g_current;
  g_current = this;
  time_.unscaledDeltaTime = dt;
  time_.deltaTime = dt * time_.timeScale;
  time_.time += time_.deltaTime;
  time_.unscaledTime += dt;
  ++time_.frameCount;

  mainThread_->Drain();

  // Start: every component enabled before this frame that has not started.
  // Entries stay in place during the pass (a destruction may clear them);
  // components enabled during it wait at the end.
  size_t starting = pendingStart_.size();
  for (size_t i = 0; i < starting; ++i) {
    Component* c = pendingStart_[i];
    if (!c) continue;
    if (!c->live_ || c->started_) {
      pendingStart_[i] = nullptr;
      continue;
    }
    if (c->enabledFrame_ >= time_.frameCount) continue;  // enabled during this frame
    pendingStart_[i] = nullptr;
    c->started_ = true;
    Guarded(*c, "Start", [&] { c->Start(); });
  }
  std::erase(pendingStart_, nullptr);

  // Update: components added now are appended and wait for their start.
  size_t n = updateList_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = updateList_[i];
    if (c && c->started_) Guarded(*c, "Update", [&] { c->Update(); });
  }
  if (updateHoles_ > updateList_.size() / 2 && updateHoles_ > 16) {
    std::erase(updateList_, nullptr);
    for (size_t i = 0; i < updateList_.size(); ++i) updateList_[i]->updateSlot_ = static_cast<int>(i);
    updateHoles_ = 0;
  }

  RunRoutines();
  RunInvokes();
  tweens_->Update(time_.deltaTime, time_.unscaledDeltaTime, time_.frameCount);
  EndOfFrame();
  g_current = saved;
}

void World::EndOfFrame() {
  // Destruction may queue more destruction; run until quiet.
  while (!destroyQueue_.empty() || !destroyComponentQueue_.empty()) {
    auto objects = std::move(destroyQueue_);
    destroyQueue_.clear();
    auto comps = std::move(destroyComponentQueue_);
    destroyComponentQueue_.clear();
    TreeWalk walk(*this);
    for (auto& w : comps)
      if (auto c = w.lock()) DestroyComponentNow(*c);
    for (auto& w : objects)
      if (auto o = w.lock()) DestroyNow(*o);
  }
  if (!pendingScene_.empty()) {
    std::string name = std::exchange(pendingScene_, {});
    SwitchScene(name);
  }
}

bool World::RunUntil(const std::function<bool()>& done, float dt, int maxFrames) {
  for (int i = 0; i < maxFrames; ++i) {
    if (done()) return true;
    Step(dt);
  }
  return done();
}

void World::RunFrames(int frames, float dt) {
  for (int i = 0; i < frames; ++i) Step(dt);
}

int World::AddRoutine(Component* owner, Routine::Handle h) {
  int id = nextRoutineId_++;
  routines_.push_back({owner, owner->weak_from_this(), id, h});
  ++owner->routines_;
  return id;
}

void World::StopRoutine(Component* owner, int id) {
  for (auto& r : routines_)
    if (r.owner == owner && r.id == id && r.handle) StopEntry(r);
}

void World::StopRoutines(Component* owner) {
  if (owner->routines_ == 0) return;
  for (auto& r : routines_)
    if (r.owner == owner && r.handle) StopEntry(r);
}

void World::StopEntry(RoutineEntry& r) {
  // A routine that stops itself (say, by switching its own object off) is
  // still on the stack: its frame goes once the step returns.
  if (r.stopRequested) return;
  --r.owner->routines_;
  if (r.id == runningRoutine_) {
    r.stopRequested = true;
    return;
  }
  r.handle.destroy();
  r.handle = {};
}

void World::RunRoutines() {
  auto logFailure = [](const std::weak_ptr<Component>& alive, std::exception_ptr error) {
    auto owner = alive.lock();
    std::string what = "Routine of " + (owner ? owner->TypeName() : std::string("a destroyed component"));
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      Log::Error(what + " failed: " + e.what());
    } catch (...) {
      Log::Error(what + " failed");
    }
  };
  size_t n = routines_.size();  // routines started now wait for the next frame
  for (size_t i = 0; i < n; ++i) {
    auto h = routines_[i].handle;
    if (!h) continue;
    bool done = false;
    std::exception_ptr waitFailure;
    runningRoutine_ = routines_[i].id;
    try {
      done = detail::StepRoutine(h);  // a routine's own failure is kept in its promise
    } catch (...) {
      waitFailure = std::current_exception();  // a failing wait condition
      done = true;
    }
    runningRoutine_ = 0;
    auto& entry = routines_[i];  // the table may have grown during the step
    if (waitFailure) logFailure(entry.alive, waitFailure);
    if (done && h.promise().error) logFailure(entry.alive, h.promise().error);
    if (done || entry.stopRequested) {
      if (!entry.stopRequested) --entry.owner->routines_;  // stopped ones were counted off
      h.destroy();
      entry.handle = {};
    }
  }
  std::erase_if(routines_, [](auto& r) { return !r.handle; });
}

void World::AddInvoke(Component* owner, std::function<void()> fn, float seconds, std::string name) {
  invokes_.push_back({owner, owner->weak_from_this(), time_.time + seconds, std::move(fn), std::move(name)});
}

void World::CancelInvoke(Component* owner, std::string_view name) {
  std::erase_if(invokes_, [&](auto& e) { return e.owner == owner && (name.empty() || e.name == name); });
}

bool World::IsInvoking(const Component* owner, std::string_view name) const {
  return std::any_of(invokes_.begin(), invokes_.end(),
                     [&](auto& e) { return e.owner == owner && (name.empty() || e.name == name); });
}

void World::RunInvokes() {
  // Due calls in the order they were asked for; new ones wait for a later frame.
  std::vector<InvokeEntry> due;
  auto it = std::stable_partition(invokes_.begin(), invokes_.end(), [&](auto& e) { return e.at > time_.time + 1e-9; });
  due.assign(std::make_move_iterator(it), std::make_move_iterator(invokes_.end()));
  invokes_.erase(it, invokes_.end());
  for (auto& e : due) {
    auto owner = e.alive.lock();
    if (!owner || owner->destroyed_) continue;
    Guarded(*e.owner, "Invoke", [&] { e.fn(); });
  }
}

// Routine clock hooks and stepping.
double RoutineClockScaled() { return World::Current().time().time; }
double RoutineClockUnscaled() { return World::Current().time().unscaledTime; }
unsigned long long RoutineClockFrame() { return World::Current().time().frameCount; }

namespace {
bool WaitOver(Routine::promise_type& p) {
  switch (p.wait) {
    case Routine::WaitKind::None: return true;
    case Routine::WaitKind::Frame: return RoutineClockFrame() > p.frame;
    case Routine::WaitKind::Seconds: return RoutineClockScaled() + 1e-9 >= p.until;
    case Routine::WaitKind::SecondsRealtime: return RoutineClockUnscaled() + 1e-9 >= p.until;
    case Routine::WaitKind::Until: return p.ready && p.ready();
    case Routine::WaitKind::Child: return false;
  }
  return true;
}
}  // namespace

namespace detail {
int WorldInternals::AddRoutine(World& world, Component* owner, Routine::Handle h) { return world.AddRoutine(owner, h); }

bool StepRoutine(Routine::Handle h) {
  auto& p = h.promise();
  if (p.wait == Routine::WaitKind::Child) {
    if (!StepRoutine(p.child)) return false;
    auto error = p.child.promise().error;
    p.child.destroy();
    p.child = {};
    p.wait = Routine::WaitKind::None;
    if (error) {
      p.error = error;
      return true;
    }
  } else if (!WaitOver(p)) {
    return false;
  }
  p.wait = Routine::WaitKind::None;
  p.ready = nullptr;
  h.resume();
  return h.done();
}
}  // namespace detail

bool Routine::ChildAwaiter::await_suspend(Handle parent) {
  // The inner routine runs now, up to its first wait, as when started alone.
  child.resume();
  if (child.done()) return false;
  parent.promise().wait = WaitKind::Child;
  parent.promise().child = std::exchange(child, {});
  return true;
}

void Routine::ChildAwaiter::await_resume() {
  if (!child) return;
  auto error = child.promise().error;
  child.destroy();
  child = {};
  if (error) std::rethrow_exception(error);
}

Routine::ChildAwaiter::~ChildAwaiter() {
  if (child) child.destroy();
}

}  // namespace engine
