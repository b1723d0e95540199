/*
 * Opens a library at run time and looks up its symbols, keeping the latest failure in error_.
 */
#include "engine/shared_library.h"

#include <dlfcn.h>

namespace engine {

SharedLibrary::SharedLibrary(const char* soname) : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
  if (handle_) return;
  // dlerror may return null; soname then stands in.
  const char* why = dlerror();
  error_ = why ? why : soname;
}

void* SharedLibrary::Symbol(const char* name) {
  void* symbol = handle_ ? dlsym(handle_, name) : nullptr;
  if (!symbol) error_ = name;
  return symbol;
}

}  // namespace engine
