// host_library.cpp - shared libraries loaded at first use (dlopen).
#include "host/host_library.h"

#include <dlfcn.h>

#include <cstring>

// Checks every name before storing any address, so a failure returns -1 with no slot written. The
// table ends at a null name; *error is set only on failure.
int host_library_bind(const char *library, const host_library_symbol *table, const char **error)
{
    void *handle = dlopen(library, RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr) {
        // dlerror clears its message when called, so one call's result is kept.
        const char *why = dlerror();
        *error = why != nullptr ? why : "the library cannot be loaded";
        return -1;
    }
    for (const host_library_symbol *s = table; s->name != nullptr; s++)
        if (dlsym(handle, s->name) == nullptr) {
            *error = "a function of the library is missing";
            return -1;
        }
    for (const host_library_symbol *s = table; s->name != nullptr; s++) {
        void *address = dlsym(handle, s->name);
        // Copying the pointer's bytes avoids a cast from void * to a function pointer type.
        std::memcpy(s->slot, &address, sizeof address);
    }
    return 0;
}
