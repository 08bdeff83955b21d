// skinpack: packs a skin folder into one .asz file.
//
//   skinpack <skin folder> <output.asz>
//
// Every regular file under the folder goes in, named by its path relative to the folder. The
// packed skin is read back with the program's own reader before it is written, so a skin the
// program would refuse never leaves the build.

#include "Exception.h"
#include "SkinLook.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw pinpost::Exception("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::cerr << "usage: skinpack <skin folder> <output.asz>\n";
        return 2;
    }
    try {
        const fs::path folder = argv[1];
        pinpost::skin::SkinFiles files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file())
                continue;
            const std::string name = entry.path().lexically_relative(folder).generic_string();
            if (fs::file_size(entry.path()) > pinpost::skin::kMaxUnpackedBytes)
                throw pinpost::Exception(name + " is larger than a skin may be");
            files.emplace(name, ReadFile(entry.path()));
        }
        const std::string packed = pinpost::skin::PackSkin(files);
        pinpost::skin::ReadPackedSkin(packed);

        const fs::path output = argv[2];
        const fs::path partial = output.string() + ".partial";
        {
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            out.write(packed.data(), static_cast<std::streamsize>(packed.size()));
            if (!out.flush())
                throw pinpost::Exception("cannot write " + partial.string());
        }
        fs::rename(partial, output);
        std::cout << "packed " << files.size() << " files into " << output.string() << " ("
                  << packed.size() << " bytes)\n";
    } catch (const pinpost::Exception& failure) {
        std::cerr << "skinpack: " << failure.Message() << '\n';
        return 1;
    } catch (const fs::filesystem_error& failure) {
        std::cerr << "skinpack: " << failure.what() << '\n';
        return 1;
    }
    return 0;
}
