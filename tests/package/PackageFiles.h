#pragma once

// What each of the three Debian packages holds, for the tests that unpack and install them.

#include <string>

namespace pinpost::e2e {

inline constexpr const char* kPackages[] = {"pinpost", "pinpostd", "pinpost-gui"};

// The .deb cpack made of `package` in this build.
inline std::string PackagePath(const std::string& package) {
    return std::string(PINPOST_PACKAGES) + "/" + package + PINPOST_PACKAGE_SUFFIX;
}

enum class Kind { File, Program, Link };

struct PackedFile {
    const char* package;
    const char* path;
    Kind kind;
    const char* linkTarget = "";
    bool elf = false; // a program hardening-check reads
};

#define PINPOST_DOCS(package)                                                                      \
    {package, "usr/share/doc/" package "/README.Debian", Kind::File},                              \
        {package, "usr/share/doc/" package "/copyright", Kind::File}, {                            \
        package, "usr/share/doc/" package "/changelog.gz", Kind::File                              \
    }

inline const PackedFile kFiles[] = {
    // The command line, its page and its completion; nothing of the window or the server.
    {"pinpost", "usr/bin/pinpost", Kind::Program, "", true},
    {"pinpost", "usr/share/man/man1/pinpost.1.gz", Kind::File},
    {"pinpost", "usr/share/bash-completion/completions/pinpost", Kind::File},
    PINPOST_DOCS("pinpost"),
    // The server and its user unit, which the package does not enable by a link of its own.
    {"pinpostd", "usr/bin/pinpostd", Kind::Program, "", true},
    {"pinpostd", "usr/libexec/pinpost/pinpostd-session", Kind::Program},
    {"pinpostd", "usr/lib/systemd/user/pinpostd.service", Kind::File},
    {"pinpostd", "usr/share/man/man1/pinpostd.1.gz", Kind::File},
    PINPOST_DOCS("pinpostd"),
    // The window lives beside its skin and is linked where programs are looked for.
    {"pinpost-gui", "usr/lib/pinpost/pinpostapp", Kind::Program, "", true},
    {"pinpost-gui", "usr/lib/pinpost/Data/matrix.asz", Kind::File},
    {"pinpost-gui", "usr/bin/pinpostapp", Kind::Link, "../lib/pinpost/pinpostapp"},
    {"pinpost-gui", "usr/share/applications/pinpost.desktop", Kind::File},
    {"pinpost-gui", "usr/share/icons/hicolor/16x16/apps/pinpost.png", Kind::File},
    {"pinpost-gui", "usr/share/icons/hicolor/32x32/apps/pinpost.png", Kind::File},
    {"pinpost-gui", "usr/share/icons/hicolor/48x48/apps/pinpost.png", Kind::File},
    {"pinpost-gui", "usr/share/icons/hicolor/64x64/apps/pinpost.png", Kind::File},
    {"pinpost-gui", "usr/share/icons/hicolor/128x128/apps/pinpost.png", Kind::File},
    {"pinpost-gui", "usr/share/icons/hicolor/256x256/apps/pinpost.png", Kind::File},
    {"pinpost-gui", "usr/share/metainfo/" PINPOST_APPSTREAM_ID ".metainfo.xml", Kind::File},
    {"pinpost-gui", "usr/share/man/man1/pinpostapp.1.gz", Kind::File},
    PINPOST_DOCS("pinpost-gui"),
};

#undef PINPOST_DOCS

} // namespace pinpost::e2e
