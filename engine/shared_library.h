// A library opened when it is first needed instead of linked: the program
// starts without loading it and goes on without what it gives where it is
// missing.
#pragma once

#include <string>

namespace engine {

class SharedLibrary {
 public:
  // Opens `soname`. The library stays loaded to the end of the process: its
  // threads and exit handlers may outlive any owner.
  explicit SharedLibrary(const char* soname);

  bool loaded() const { return handle_ != nullptr; }
  // Why the library could not be opened, or the name of the last symbol it
  // lacked.
  const std::string& error() const { return error_; }

  // `fn` bound to the library's symbol `name`; false when it has none.
  template <class F>
  bool Bind(const char* name, F& fn) {
    fn = reinterpret_cast<F>(Symbol(name));
    return fn != nullptr;
  }

 private:
  void* Symbol(const char* name);

  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace engine
