/*
 * In address-sanitizer builds, finds the loaded libraries with "_dri.so" in their path and pins
 * them in memory; otherwise does nothing.
 */
#include "app/gl_driver.h"

#if defined(__SANITIZE_ADDRESS__)
#define GAME_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GAME_LEAK_CHECKED 1
#endif
#endif

#if defined(GAME_LEAK_CHECKED)
#include <dlfcn.h>
#include <link.h>

#include <string_view>

void KeepGlDriverMapped() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        // RTLD_NOLOAD only reopens a library already loaded, and RTLD_NODELETE then keeps it
        // mapped after later closes.
        if (name.find("_dri.so") != std::string_view::npos)
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}
#else
void KeepGlDriverMapped() {}
#endif
