#pragma once
// The world: loaded scenes, the frame step, time, deferred destruction, routines,
// delayed calls and tweens. One world is current at a time (the program's, or a
// test's); `World::Current()` reaches it.
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/callback_list.h"
#include "engine/fwd.h"
#include "engine/object.h"
#include "engine/routine.h"

namespace engine {

class Scene {
 public:
  Scene(std::string name, bool persistent) : name_(std::move(name)), persistent_(persistent) {}
  const std::string& name() const { return name_; }
  bool persistent() const { return persistent_; }
  const std::vector<std::shared_ptr<GameObject>>& roots() const { return roots_; }

 private:
  friend class World;
  friend class GameObject;
  std::string name_;
  bool persistent_;
  bool staleRoots_ = false;  // holds roots taken out during a walk (see World::TreeWalk)
  std::vector<std::shared_ptr<GameObject>> roots_;
};

struct TimeState {
  float deltaTime = 0;          // scaled
  float unscaledDeltaTime = 0;
  float timeScale = 1;
  double time = 0;              // scaled, since the world began
  double unscaledTime = 0;
  std::uint64_t frameCount = 0;
};

class World {
 public:
  using SceneBuilder = std::function<void(World&)>;

  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World& Current();
  static World* CurrentOrNull();

  // The object tree may be edited from any callback, also while it is being
  // walked (ForEachObject, FindObjectsOfType, the hooks of a scene build, a
  // switch on or off, a destruction): a walk never visits what was created
  // during it and skips what left its list; entries leave the lists, and
  // destroyed objects are freed, once the outermost walk has ended. A scene
  // switch asked for during a walk waits for the end of the frame.

  // Objects. Created in the scene being built, else the active scene.
  GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
  // Deferred to the end of the frame (children and components go with it).
  void Destroy(GameObject* object);
  void Destroy(Component* component);
  // Moves the object's root into the scene that survives scene changes.
  void DontDestroyOnLoad(GameObject* object);

  // Scenes.
  void RegisterScene(const std::string& name, SceneBuilder builder);
  bool HasScene(const std::string& name) const;
  // Replaces the active scene at the end of the frame.
  void LoadScene(const std::string& name);
  // Replaces it now (program start-up, tests); during a walk of the tree, at
  // the end of the frame instead.
  void LoadSceneNow(const std::string& name);
  Scene* activeScene() const { return active_.get(); }
  Scene& persistentScene() const { return *persistent_; }
  // Called with the scene's name after a scene has been built and created.
  CallbackList<World, const std::string&> sceneLoaded;

  // Components of type T in the loaded scenes, in hierarchy order. Active
  // means enabled on an object active in the hierarchy, whether or not its
  // creation step has run yet (as during a scene's creation).
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    ForEachComponent([&](Component& c) {
      if (!includeInactive && !(c.enabled() && c.gameObject()->activeInHierarchy())) return;
      if (auto* t = dynamic_cast<T*>(&c)) out.push_back(t);
    });
    return out;
  }
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const {
    auto all = FindObjectsOfType<T>(includeInactive);
    return all.empty() ? nullptr : all.front();
  }
  // The components added under the kind T (see GameObject::AddComponent), in
  // the order they were added, that are not destroyed and, unless
  // `includeInactive`, active as above. Read from the kind's own list, so
  // finding a manager never walks the tree. Any thread.
  template <class T>
  std::vector<T*> Registered(bool includeInactive = false) const {
    std::vector<T*> out;
    for (Component* c : RegisteredOf(typeid(T), includeInactive)) out.push_back(static_cast<T*>(c));
    return out;
  }
  // The cameras that are on, in the order they came on; the first is the
  // main one. Kept as they switch, so no frame searches the world for one.
  const std::vector<Camera*>& cameras() const { return cameras_; }
  Camera* mainCamera() const { return cameras_.empty() ? nullptr : cameras_.front(); }
  GameObject* FindObject(std::string_view name) const;
  void ForEachComponent(const std::function<void(Component&)>& fn) const;
  void ForEachObject(const std::function<void(GameObject&)>& fn, bool includeInactive = false) const;

  // One frame of `dt` seconds (fixed-step driver for tests and headless runs).
  void Step(float dt);
  // Runs frames of `dt` until `done()` or `maxFrames` frames; true when done.
  bool RunUntil(const std::function<bool()>& done, float dt = 1.0f / 60, int maxFrames = 100000);
  void RunFrames(int frames, float dt = 1.0f / 60);

  const TimeState& time() const { return time_; }
  void SetTimeScale(float scale) { time_.timeScale = scale; }

  // Taps an object: its components' OnTap, as the input layer delivers it.
  void Tap(GameObject* object);

  // This world's application facts, main-thread queue and assets: a test's
  // world starts from the defaults, and nothing outlives it.
  Application& application() const { return *application_; }
  MainThreadQueue& mainThread() const { return *mainThread_; }
  Assets& assets() const { return *assets_; }
  // Touches, keys and taps of this world, fed by its platform.
  Input& input() const { return *input_; }

  TweenSystem& tweens() { return *tweens_; }
  AudioBackend& audio() { return *audio_; }
  void SetAudioBackend(std::shared_ptr<AudioBackend> backend);

  bool building() const { return buildDepth_ > 0; }

  // Changes whenever the tree's make-up changes: an object made, moved,
  // switched on or off or ended, a component added, switched or ended, a
  // scene switched. Values are unique across worlds, so a number kept from
  // one world never matches another. Fields (transforms, colours, texts)
  // are not counted: readers of those read them afresh.
  std::uint64_t structureVersion() const { return structure_; }

  // Called by Component / GameObject.
  void StopRoutine(Component* owner, int id);
  void StopRoutines(Component* owner);
  void AddInvoke(Component* owner, std::function<void()> fn, float seconds, std::string name);
  void CancelInvoke(Component* owner, std::string_view name);
  bool IsInvoking(const Component* owner, std::string_view name) const;

 private:
  friend class GameObject;
  friend class Component;
  friend struct detail::WorldInternals;

  int AddRoutine(Component* owner, Routine::Handle h);
  // Marks a walk of the tree; when the outermost walk ends, what left a list
  // during it is taken out, and the engine's own tables forget what was
  // destroyed in it (one pass each, whatever was destroyed).
  class TreeWalk {
   public:
    explicit TreeWalk(World& world) : world_(world) { ++world_.walking_; }
    ~TreeWalk() {
      if (--world_.walking_ == 0) world_.Settle();
    }
    TreeWalk(const TreeWalk&) = delete;
    TreeWalk& operator=(const TreeWalk&) = delete;

   private:
    World& world_;
  };
  // Where the failure of a hook goes: to the log when the engine drives the
  // step (scene build, destruction), else the first one to the caller once
  // the step is complete (AddComponent, SetActive, SetEnabled) and the rest to
  // the log. A hook that fails counts as run either way.
  class HookFailures {
   public:
    explicit HookFailures(bool toCaller) : toCaller_(toCaller) {}
    template <class Fn>
    void Run(Component& c, const char* hook, Fn&& fn) {
      try {
        fn();
      } catch (...) {
        Keep(c, hook, std::current_exception());
      }
    }
    // Passes the first failure kept for the caller on.
    void Finish();

   private:
    void Keep(Component& c, const char* hook, std::exception_ptr error);
    bool toCaller_;
    std::exception_ptr first_;
  };

  // The creation step of a component, wherever it comes from (scene build,
  // AddComponent, SetActive, SetEnabled): Awake once, then OnEnable while it
  // is enabled on an object active in the hierarchy.
  void Bring(Component& c, HookFailures& failures);
  void Disable(Component& c, HookFailures& failures);
  void RunCreation(GameObject& object, HookFailures& failures);
  void SetActiveInHierarchy(GameObject& object, bool parentActive, HookFailures& failures);
  // Hooks and marks of a destruction, children first; the caller holds a walk.
  void DestroyNow(GameObject& object);
  void DestroyTree(GameObject& object);
  void DestroyComponentNow(Component& c);
  // List bookkeeping: `List` adds an object to its parent's or scene's list,
  // `Unlist` marks it gone from there (taken out by `Settle`).
  void List(GameObject& object);
  void Unlist(GameObject& object);
  void Settle();
  void StructureChanged();
  void EndOfFrame();
  void SwitchScene(const std::string& name);
  void RunRoutines();
  struct RoutineEntry;
  void StopEntry(RoutineEntry& entry);
  void RunInvokes();
  void Register(Component& c);
  void Unregister(Component& c);
  void Register(const std::type_info& kind, const std::shared_ptr<Component>& c);
  std::vector<Component*> RegisteredOf(const std::type_info& kind, bool includeInactive) const;

  // Declared first, destroyed last: components may use them while they go.
  std::unique_ptr<Application> application_;
  std::unique_ptr<MainThreadQueue> mainThread_;
  std::unique_ptr<Assets> assets_;
  TimeState time_;
  std::unique_ptr<Scene> persistent_;
  std::unique_ptr<Scene> active_;
  Scene* building_ = nullptr;
  int buildDepth_ = 0;
  std::map<std::string, SceneBuilder> builders_;
  std::string pendingScene_;

  std::uint64_t structure_ = 0;
  int walking_ = 0;
  bool destroyedInWalk_ = false;
  bool tweenedDestroyed_ = false;
  std::vector<std::weak_ptr<GameObject>> staleLists_;  // objects whose children list holds leavers

  // Live components with an Update of their own, in the order they were
  // enabled; holes are null.
  std::vector<Component*> updateList_;
  std::vector<Camera*> cameras_;  // live cameras, in the order they came on
  // Components by the kind they were added under; the ones freed leave at the next lookup.
  mutable std::mutex registeredMutex_;
  mutable std::unordered_map<std::type_index, std::vector<std::weak_ptr<Component>>> registered_;
  size_t updateHoles_ = 0;
  std::vector<Component*> pendingStart_;
  std::vector<std::weak_ptr<GameObject>> destroyQueue_;
  std::vector<std::weak_ptr<Component>> destroyComponentQueue_;

  struct RoutineEntry {
    Component* owner;
    std::weak_ptr<Component> alive;  // the owner may be freed by a scene switch inside the step
    int id;
    Routine::Handle handle;
    bool stopRequested = false;  // stopped from inside its own step
  };
  std::vector<RoutineEntry> routines_;
  int nextRoutineId_ = 1;
  int runningRoutine_ = 0;  // id of the routine being resumed, 0 when none

  struct InvokeEntry {
    Component* owner;
    std::weak_ptr<Component> alive;  // the owner may be freed by an earlier call of the same pass
    double at;
    std::function<void()> fn;
    std::string name;
  };
  std::vector<InvokeEntry> invokes_;

  std::unique_ptr<Input> input_;
  std::unique_ptr<TweenSystem> tweens_;
  std::shared_ptr<AudioBackend> audio_;
  World* previous_ = nullptr;
};

}  // namespace engine
