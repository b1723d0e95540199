/*
 * Plain float vectors with component-wise arithmetic, and colours in float and 8-bit form.
 * Equality is exact, so values that differ by a rounding error compare unequal.
 */
#pragma once
// Small value types shared by the object model, tweens and drawing.
#include <cmath>

namespace engine {

struct Vec2 {
  float x = 0, y = 0;
  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  friend bool operator==(Vec2, Vec2) = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend bool operator==(Vec3, Vec3) = default;
  // `t` isn't clamped: from 10 to 20, 0.25 gives 12.5 and 1.5 overshoots to 25.
  static Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
  static Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(Color, Color) = default;
};

}  // namespace engine

namespace engine {

// A colour as authored: 8 bits a channel.
struct Color32 {
  unsigned char r = 255, g = 255, b = 255, a = 255;
  // Maps 0..255 onto 0..1, so 255 gives 1 and 51 gives 0.2; the float divisor avoids integer
  // division.
  Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
  friend bool operator==(Color32, Color32) = default;
};

}  // namespace engine
