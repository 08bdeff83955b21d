// imagebytes: decodes a picture at build time and writes its pixels as a C++ source, so that the
// program shows the picture without decoding it at start.
//
//   imagebytes <variable> <picture.jpg|picture.png> <output.cpp>
//
// The pixels are exactly those the program would get at run time: a JPEG through the program's
// own libjpeg decoder, a PNG through Qt's reader in the format it reads it in. A JPEG is stored
// as 32-bit RGB (0xffRRGGBB), the form an opaque pixmap takes on the screen: a pixmap made from
// it shares the compiled-in pixels instead of converting them into a copy of its own. The
// output defines `const pinpost::ui::PixelImage <variable>` (PixelImage.h).

#include "Exception.h"
#include "JpegDecoder.h"

#include <QImage>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw pinpost::Exception("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

QImage Decode(const std::string& path) {
    const std::string bytes = ReadFile(path);
    if (bytes.rfind("\xFF\xD8", 0) == 0) {
        const pinpost::skin::RgbImage rgb = pinpost::skin::DecodeJpeg(bytes);
        return QImage(reinterpret_cast<const uchar*>(rgb.pixels.data()), rgb.width, rgb.height,
                      rgb.width * 3, QImage::Format_RGB888)
            .convertToFormat(QImage::Format_RGB32);
    }
    QImage image(QString::fromStdString(path));
    if (image.isNull())
        throw pinpost::Exception(path + " is neither a JPEG nor a picture Qt can read");
    if (!image.colorTable().isEmpty())
        throw pinpost::Exception(path + " has a colour table; save it as true colour");
    return image;
}

std::string Source(const std::string& variable, const std::string& path, const QImage& image) {
    std::ostringstream out;
    out << "// Made by imagebytes from " << path.substr(path.find_last_of('/') + 1)
        << " at build time; not to be edited.\n"
        << "#include \"PixelImage.h\"\n\nnamespace pinpost::ui {\n\nnamespace {\n\n"
        << "alignas(4) const unsigned char kPixels[] = {";
    const auto* bits = image.constBits();
    const qsizetype size = image.sizeInBytes();
    for (qsizetype i = 0; i < size; ++i) {
        if (i % 24 == 0)
            out << "\n    ";
        out << static_cast<unsigned>(bits[i]) << ',';
    }
    out << "\n};\n\n} // namespace\n\nextern const PixelImage " << variable << ";\n"
        << "const PixelImage " << variable << "{" << image.width() << ", " << image.height() << ", "
        << image.bytesPerLine() << ", QImage::Format(" << static_cast<int>(image.format())
        << "), kPixels};\n\n} // namespace pinpost::ui\n";
    return out.str();
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::cerr << "usage: imagebytes <variable> <picture.jpg|picture.png> <output.cpp>\n";
        return 2;
    }
    try {
        const std::string source = Source(argv[1], argv[2], Decode(argv[2]));
        std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
        out << source;
        if (!out.flush())
            throw pinpost::Exception(std::string("cannot write ") + argv[3]);
    } catch (const pinpost::Exception& failure) {
        std::cerr << "imagebytes: " << failure.Message() << '\n';
        return 1;
    }
    return 0;
}
