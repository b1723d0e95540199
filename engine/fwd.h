#pragma once
// Forward declarations of the engine's types, for headers that only name them.
namespace engine {

class World;
class Scene;
class GameObject;
class Component;
class Routine;
class Tween;
class TweenSystem;
class AudioBackend;
class Graphic;
class RectTransform;
class Application;
class MainThreadQueue;
class Assets;
class Canvas;
class Camera;
struct Sprite;
class DrawList;
class Input;
class Platform;

namespace detail {
// Internal to the engine's own files; see engine/detail/.
struct TweenState;
struct ObjectInternals;
struct WorldInternals;
}  // namespace detail

}  // namespace engine
