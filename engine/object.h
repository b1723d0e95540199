#pragma once
// Scene objects and their components, with the lifecycle the game relies on:
// creation (Awake), enable, start before the first frame, per-frame update,
// tap, disable and destroy (deferred to the end of the frame).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/fwd.h"
#include "engine/math.h"
#include "engine/ref.h"

namespace engine {

// The three "not saved" marks of the authoring tools. Nothing in the game sets
// them; they exist so persistence checks read like the game expects.
enum HideFlags : std::uint32_t {
  HideNone = 0,
  DontSaveInEditor = 1u << 0,
  DontSaveInBuild = 1u << 1,
  DontUnloadUnusedAsset = 1u << 2,
  DontSave = DontSaveInEditor | DontSaveInBuild | DontUnloadUnusedAsset,
};

// What the draw list makes of a component, fixed by its type when it is
// made, so the walk of every frame needs no type test.
enum class DrawRole : std::uint8_t { None, Graphic, Sprite, Image, Text, Particles, TapBox, Canvas, Camera, Rect };

class Component : public std::enable_shared_from_this<Component> {
 public:
  virtual ~Component() = default;
  Component() = default;
  explicit Component(DrawRole role) : drawRole_(role) {}
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // Lifecycle hooks; all optional.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void OnTap() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  GameObject* gameObject() const { return gameObject_; }
  World& world() const;  // inline, below GameObject

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, awake and on an object that is active in the hierarchy.
  bool isActiveAndEnabled() const { return live_; }
  bool IsDestroyed() const { return destroyed_; }
  DrawRole drawRole() const { return drawRole_; }

  // The type name shown in text forms; managers give their namespaced name.
  virtual std::string TypeName() const;

  // Step-wise routines owned by this component; they end with it.
  int StartCoroutine(Routine routine);
  void StopCoroutine(int id);
  void StopAllCoroutines();

  // Calls `fn` after `seconds` of scaled time, unless this component ends first.
  void Invoke(std::function<void()> fn, float seconds, std::string name = {});
  void CancelInvoke(std::string_view name = {});
  bool IsInvoking(std::string_view name = {}) const;

  template <class T>
  Ref<T> RefTo() {
    return Ref<T>(std::static_pointer_cast<T>(shared_from_this()));
  }

 private:
  friend class GameObject;
  friend class World;
  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool live_ = false;  // OnEnable has run and OnDisable has not
  bool destroyed_ = false;
  bool pendingDestroy_ = false;
  // Whether the type has a Start / an Update of its own: only those wait for
  // a start and join the per-frame update list.
  bool hasStart_ = true;
  bool hasUpdate_ = true;
  int updateSlot_ = -1;
  DrawRole drawRole_ = DrawRole::None;
  int routines_ = 0;  // scheduled routines not yet stopped
  std::uint64_t enabledFrame_ = 0;
};

namespace detail {
// True when T (or a base between it and Component) overrides the hook; a hook
// that cannot be named from here counts as overridden.
template <class T>
constexpr bool OverridesUpdate() {
  if constexpr (requires { &T::Update; })
    return !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
  else
    return true;
}
template <class T>
constexpr bool OverridesStart() {
  if constexpr (requires { &T::Start; })
    return !std::is_same_v<decltype(&T::Start), void (Component::*)()>;
  else
    return true;
}
}  // namespace detail

struct Transform {
  Vec3 localPosition{};
  Vec3 localScale{1, 1, 1};
  Vec3 localEulerAngles{};  // degrees
};

class GameObject : public std::enable_shared_from_this<GameObject> {
 public:
  GameObject(World& world, std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  World& world() const { return *world_; }
  Scene* scene() const { return scene_; }

  // Own flag, and the effective state through the parents.
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Switches the object and its children on or off. A hook that fails on the
  // way still counts as run, every other hook runs, and the first failure
  // then passes to the caller; the states are whole either way.
  void SetActive(bool active);

  std::uint32_t hideFlags = HideNone;
  bool IsDestroyed() const { return destroyed_; }

  // Hierarchy.
  GameObject* parent() const { return parent_; }
  // While the tree is walked, a child that left stays listed until the walk
  // ends (its parent() tells); outside walks the list is exact.
  const std::vector<std::shared_ptr<GameObject>>& children() const { return children_; }
  void SetParent(GameObject* parent);
  GameObject* FindChild(std::string_view name) const;

  // Transform; world values follow the parents' position and scale.
  Transform transform;
  Vec3 position() const;
  void SetPosition(Vec3 world);
  Vec3 lossyScale() const;

  // "name (GameObject)", the object's text form in log lines.
  std::string ToString() const;

  // Adds a component. `init` sets its fields before its creation step runs.
  // Outside a scene build, creation runs here (on an active object); a hook
  // that fails there still counts as run, and the failure passes to the
  // caller once the step is complete. A type that names a kind
  // (`using RegisteredAs = Kind;`) is registered with the world under it
  // first, so World::Registered<Kind>() finds it, even from its own creation.
  template <class T, class Init>
  T* AddComponent(Init&& init) {
    auto c = std::make_shared<T>();
    c->hasStart_ = detail::OverridesStart<T>();
    c->hasUpdate_ = detail::OverridesUpdate<T>();
    init(*c);
    const std::type_info* kind = nullptr;
    if constexpr (requires { typename T::RegisteredAs; }) kind = &typeid(typename T::RegisteredAs);
    return static_cast<T*>(Attach(std::move(c), kind));
  }
  template <class T>
  T* AddComponent() {
    return AddComponent<T>([](T&) {});
  }

  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;

  const std::vector<std::shared_ptr<Component>>& components() const { return components_; }


 private:
  friend class World;
  friend class Component;
  friend class Scene;
  friend struct detail::ObjectInternals;
  Component* Attach(std::shared_ptr<Component> c, const std::type_info* kind);

  World* world_;
  Scene* scene_ = nullptr;
  std::string name_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyed_ = false;
  bool pendingDestroy_ = false;
  bool staleChildren_ = false;  // children_ holds leavers (see World::TreeWalk)
  GameObject* parent_ = nullptr;
  std::vector<std::shared_ptr<GameObject>> children_;
  std::vector<std::shared_ptr<Component>> components_;
  int tweenCount_ = 0;  // tweens running on this object
};

inline World& Component::world() const { return *gameObject_->world_; }

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (auto* t = GetComponent<T>()) return t;
  for (auto& child : children_)
    if (child->parent_ == this && !child->destroyed_)  // not one that left during a walk
      if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  std::function<void(const GameObject&)> walk = [&](const GameObject& o) {
    if (!includeInactive && !o.activeInHierarchy_) return;
    for (auto& c : o.components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) out.push_back(t);
    for (auto& child : o.children_)
      if (child->parent_ == &o && !child->destroyed_) walk(*child);  // not one that left during a walk
  };
  walk(*this);
  return out;
}

}  // namespace engine
