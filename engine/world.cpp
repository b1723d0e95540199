#include "engine/world.h"

#include <algorithm>
#include <stdexcept>

#include "engine/application.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/detail/routines.h"
#include "engine/log.h"
#include "engine/main_thread.h"
#include "engine/tween.h"

namespace engine {
namespace {
World* g_current = nullptr;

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
      tweens_(std::make_unique<TweenSystem>()),
      audio_(std::make_shared<NullAudioBackend>()) {
  previous_ = g_current;
  g_current = this;
}

World::~World() {
  // Tear down without callbacks into half-destroyed objects: OnDisable and
  // OnDestroy run for every live component, then everything goes.
  for (auto* scene : {active_.get(), persistent_.get()}) {
    for (auto& root : std::vector(scene->roots_)) DestroyNow(*root);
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

GameObject* World::CreateObject(std::string name, GameObject* parent) {
  auto obj = std::make_shared<GameObject>(*this, std::move(name));
  if (parent) {
    obj->parent_ = parent;
    obj->scene_ = parent->scene_;
    obj->activeInHierarchy_ = parent->activeInHierarchy_;
    parent->children_.push_back(obj);
  } else {
    Scene* scene = building_ ? building_ : active_.get();
    obj->scene_ = scene;
    scene->roots_.push_back(obj);
  }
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
  if (!object) return;
  GameObject* root = object;
  while (root->parent_) root = root->parent_;
  if (root->scene_ == persistent_.get()) return;
  auto self = root->shared_from_this();
  if (root->scene_) std::erase(root->scene_->roots_, self);
  persistent_->roots_.push_back(self);
  std::function<void(GameObject&)> mark = [&](GameObject& o) {
    o.scene_ = persistent_.get();
    for (auto& c : o.children_) mark(*c);
  };
  mark(*root);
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
  SwitchScene(name);
}

void World::SwitchScene(const std::string& name) {
  for (auto& root : std::vector(active_->roots_)) DestroyNow(*root);
  active_ = std::make_unique<Scene>(name, false);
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
  for (auto& root : std::vector(active_->roots_)) RunCreation(*root);
  sceneLoaded.Invoke(name);
}

void World::RunCreation(GameObject& object) {
  if (object.destroyed_ || !object.activeInHierarchy_) return;
  for (auto& c : std::vector(object.components_)) {
    if (c->destroyed_ || c->awoken_) continue;
    c->awoken_ = true;
    Guarded(*c, "Awake", [&] { c->Awake(); });
    if (c->enabled_ && !c->live_ && object.activeInHierarchy_ && !c->destroyed_) {
      c->live_ = true;
      c->enabledFrame_ = time_.frameCount;
      Register(*c);
      Guarded(*c, "OnEnable", [&] { c->OnEnable(); });
    }
  }
  for (auto& child : std::vector(object.children_)) RunCreation(*child);
}

void World::AwakeComponent(Component& c) {
  if (c.awoken_) return;
  c.awoken_ = true;
  c.Awake();  // a failure passes to whoever added the component
}

void World::EnableComponent(Component& c) {
  if (c.live_ || c.destroyed_) return;
  c.live_ = true;
  c.enabledFrame_ = time_.frameCount;
  Register(c);
  c.OnEnable();
}

void World::DisableComponent(Component& c) {
  if (!c.live_) return;
  c.live_ = false;
  Unregister(c);
  Guarded(c, "OnDisable", [&] { c.OnDisable(); });
}

void World::Register(Component& c) {
  if (c.updateSlot_ >= 0) return;
  c.updateSlot_ = static_cast<int>(updateList_.size());
  updateList_.push_back(&c);
  if (!c.started_) pendingStart_.push_back(&c);
}

void World::Unregister(Component& c) {
  if (c.updateSlot_ < 0) return;
  updateList_[c.updateSlot_] = nullptr;
  ++updateHoles_;
  c.updateSlot_ = -1;
  std::replace(pendingStart_.begin(), pendingStart_.end(), &c, static_cast<Component*>(nullptr));
}

void World::DestroyComponentNow(Component& c) {
  if (c.destroyed_) return;
  if (c.live_) DisableComponent(c);
  StopRoutines(&c);
  std::erase_if(invokes_, [&](auto& e) { return e.owner == &c; });
  if (c.awoken_) Guarded(c, "OnDestroy", [&] { c.OnDestroy(); });
  c.destroyed_ = true;
}

void World::DestroyNow(GameObject& object) {
  if (object.destroyed_) return;
  auto keep = object.shared_from_this();
  for (auto& child : std::vector(object.children_)) DestroyNow(*child);
  for (auto& c : std::vector(object.components_)) DestroyComponentNow(*c);
  tweens_->CancelObject(&object);
  object.destroyed_ = true;
  if (object.parent_) {
    std::erase(object.parent_->children_, keep);
    object.parent_ = nullptr;
  } else if (object.scene_) {
    std::erase(object.scene_->roots_, keep);
  }
}

GameObject* World::FindObject(std::string_view name) const {
  GameObject* found = nullptr;
  ForEachObject([&](GameObject& o) {
    if (!found && o.name() == name) found = &o;
  });
  return found;
}

void World::ForEachObject(const std::function<void(GameObject&)>& fn, bool includeInactive) const {
  std::function<void(GameObject&)> walk = [&](GameObject& o) {
    if (o.destroyed_ || (!includeInactive && !o.activeInHierarchy_)) return;
    fn(o);
    for (auto& child : o.children_) walk(*child);
  };
  for (auto* scene : {active_.get(), persistent_.get()})
    for (auto& root : scene->roots_) walk(*root);
}

void World::ForEachComponent(const std::function<void(Component&)>& fn) const {
  ForEachObject(
      [&](GameObject& o) {
        for (auto& c : o.components_)
          if (!c->destroyed_) fn(*c);
      },
      true);
}

void World::Tap(GameObject* object) {
  if (!object || object->destroyed_ || !object->activeInHierarchy_) return;
  for (auto& c : std::vector(object->components_))
    if (c->live_) Guarded(*c, "OnTap", [&] { c->OnTap(); });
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
  auto starting = std::move(pendingStart_);
  pendingStart_.clear();
  for (auto* c : starting) {
    if (!c) continue;
    if (!c->live_ || c->started_) continue;
    if (c->enabledFrame_ >= time_.frameCount) {  // enabled during this frame
      pendingStart_.push_back(c);
      continue;
    }
    c->started_ = true;
    Guarded(*c, "Start", [&] { c->Start(); });
  }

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
  tweens_->Update(time_.deltaTime, time_.unscaledDeltaTime);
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
  routines_.push_back({owner, id, h});
  return id;
}

void World::StopRoutine(Component* owner, int id) {
  for (auto& r : routines_)
    if (r.owner == owner && r.id == id && r.handle) StopEntry(r);
}

void World::StopRoutines(Component* owner) {
  for (auto& r : routines_)
    if (r.owner == owner && r.handle) StopEntry(r);
}

void World::StopEntry(RoutineEntry& r) {
  // A routine that stops itself (say, by switching its own object off) is
  // still on the stack: its frame goes once the step returns.
  if (r.id == runningRoutine_) {
    r.stopRequested = true;
    return;
  }
  r.handle.destroy();
  r.handle = {};
}

void World::RunRoutines() {
  auto logFailure = [](Component* owner, std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      Log::Error(std::string("Routine of ") + owner->TypeName() + " failed: " + e.what());
    } catch (...) {
      Log::Error(std::string("Routine of ") + owner->TypeName() + " failed");
    }
  };
  size_t n = routines_.size();  // routines started now wait for the next frame
  for (size_t i = 0; i < n; ++i) {
    auto h = routines_[i].handle;
    if (!h) continue;
    Component* owner = routines_[i].owner;
    bool done = false;
    runningRoutine_ = routines_[i].id;
    try {
      done = detail::StepRoutine(h);  // a routine's own failure is kept in its promise
    } catch (...) {
      logFailure(owner, std::current_exception());  // a failing wait condition
      done = true;
    }
    runningRoutine_ = 0;
    if (done && h.promise().error) logFailure(owner, h.promise().error);
    auto& entry = routines_[i];  // the table may have grown during the step
    if (done || entry.stopRequested) {
      h.destroy();
      entry.handle = {};
    }
  }
  std::erase_if(routines_, [](auto& r) { return !r.handle; });
}

void World::AddInvoke(Component* owner, std::function<void()> fn, float seconds, std::string name) {
  invokes_.push_back({owner, time_.time + seconds, std::move(fn), std::move(name)});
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
    if (e.owner->destroyed_) continue;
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
