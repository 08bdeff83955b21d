/*
 * Opens a shared library and finds functions in it, turning each failure into an Exception that
 * carries the loader's reason; the handle from OpenLibrary is what FindFunction searches.
 */
#include "LateLibrary.h"

#include "Exception.h"

#include <dlfcn.h>
#include <string>

namespace pinpost::ui::late {

namespace {

// dlerror() clears the message it returns, so a failure's reason can be read only once.
std::string LastError() {
    const char* error = dlerror();
    return error ? error : "unknown reason";
}

} // namespace

void* OpenLibrary(const char* file) {
    // Drops any older error, so that LastError() tells of this dlopen.
    dlerror();
    // RTLD_NOW makes unresolved functions fail here, where it can be reported, and not at some
    // later call.
    void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw Exception("The library " + std::string(file) + " cannot be loaded (" + LastError() +
                        "); reinstall Pinpost to restore the libraries it needs");
    return library;
}

void* FindFunction(void* library, const char* file, const char* name) {
    dlerror();
    void* address = dlsym(library, name);
    if (!address)
        throw Exception("The library " + std::string(file) + " has no function " + name + " (" +
                        LastError() + "); reinstall Pinpost to restore the libraries it needs");
    return address;
}

} // namespace pinpost::ui::late
