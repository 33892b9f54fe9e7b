// host_library.h - shared libraries loaded at first use.
//
// What only some runs need (SDL2 for the host sound driver and joysticks)
// is loaded when it is first opened, so that a run which never opens it
// does not pay for loading it at start-up.
#pragma once

// One function of a library: its name and where its address goes (the
// address of a function pointer of the right type).
struct host_library_symbol {
    const char *name;
    void *slot;
};

// Loads the library (again: the same handle) and fills every slot of the
// table, which ends with a null name; 0, or -1 with the reason in *error
// (a static text) when the library or one of its functions is missing,
// the slots then left as they were.
int host_library_bind(const char *library, const host_library_symbol *table, const char **error);

// The name SDL2's library has on this system.
constexpr const char *HOST_SDL2_LIBRARY = "libSDL2-2.0.so.0";
