#pragma once

// Functions of a C library the window calls through pointers filled the first time one of them
// is called, so that the library is not named among those the loader opens at start (see
// ui/late/CMakeLists.txt). Each library's file defines the library's functions the program calls,
// each one forwarding to the library's own, which keeps the callers unchanged.

namespace pinpost::ui::late {

// Opens the shared library `file` (its soname); the handle is kept for the program's life.
// Throws Exception, naming the library, when it cannot be opened.
void* OpenLibrary(const char* file);

// The address of `name` in `library`, opened from `file`; throws Exception when it is missing.
void* FindFunction(void* library, const char* file, const char* name);

// Fills `slot`, a function pointer, with the address of `name`.
template <typename Function>
void Bind(void* library, const char* file, const char* name, Function& slot) {
    slot = reinterpret_cast<Function>(FindFunction(library, file, name));
}

} // namespace pinpost::ui::late

// The function's name as the library exports it: expanded first, as PCRE2's names are macros.
#define PINPOST_LATE_NAME(name) PINPOST_LATE_STRING(name)
#define PINPOST_LATE_STRING(name) #name
// A pointer to the library's function `name`, in a struct of them.
#define PINPOST_LATE_SLOT(name) decltype(&::name) name = nullptr;
// Fills that pointer from the open library `library` of the file `file`.
#define PINPOST_LATE_BIND(name)                                                                    \
    ::pinpost::ui::late::Bind(library, file, PINPOST_LATE_NAME(name), functions.name);
// The functions of `LIST`, found once in `file` on first use.
#define PINPOST_LATE_FUNCTIONS(Struct, accessor, LIST, soname)                                     \
    struct Struct {                                                                                \
        LIST(PINPOST_LATE_SLOT)                                                                    \
    };                                                                                             \
    const Struct& accessor() {                                                                     \
        static const Struct found = [] {                                                           \
            const char* file = soname;                                                             \
            void* library = ::pinpost::ui::late::OpenLibrary(file);                                \
            Struct functions;                                                                      \
            LIST(PINPOST_LATE_BIND)                                                                \
            return functions;                                                                      \
        }();                                                                                       \
        return found;                                                                              \
    }
// What the definitions of the library's functions are: not exported, so that Qt's and other
// libraries' own calls into the same library still go to it directly.
#define PINPOST_LATE_DEFINITION __attribute__((visibility("hidden")))
