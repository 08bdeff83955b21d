#include "Charset.h"

#include "AsciiText.h"
#include "Utf8.h"

#include <array>
#include <cerrno>
#include <iconv.h>
#include <memory>

namespace pinpost {

namespace {

struct CharsetName {
    const char* name;
    int codePage;
};

// IANA names and aliases. Some rows are deliberate: ASCII is read as windows-1252 (pages that
// claim ASCII routinely hold its letters), ISO-8859-9 as its Windows superset 1254, and
// ISO-8859-15 as ISO-8859-1.
constexpr std::array kCharsets{
    CharsetName{"utf-8", 65001},
    CharsetName{"utf8", 65001},
    CharsetName{"unicode-1-1-utf-8", 65001},
    CharsetName{"utf-16", 1200},
    CharsetName{"utf-16le", 1200},
    CharsetName{"unicode", 1200},
    CharsetName{"utf-16be", 1201},
    CharsetName{"unicodefffe", 1201},
    CharsetName{"us-ascii", 1252},
    CharsetName{"ascii", 1252},
    CharsetName{"ansi_x3.4-1968", 1252},
    CharsetName{"ansi_x3.4-1986", 1252},
    CharsetName{"iso-ir-6", 1252},
    CharsetName{"iso_646.irv:1991", 1252},
    CharsetName{"iso646-us", 1252},
    CharsetName{"us", 1252},
    CharsetName{"ibm367", 1252},
    CharsetName{"cp367", 1252},
    CharsetName{"csascii", 1252},
    CharsetName{"windows-1252", 1252},
    CharsetName{"cp1252", 1252},
    CharsetName{"x-ansi", 1252},
    CharsetName{"iso-8859-1", 28591},
    CharsetName{"iso_8859-1", 28591},
    CharsetName{"iso_8859-1:1987", 28591},
    CharsetName{"iso-ir-100", 28591},
    CharsetName{"latin1", 28591},
    CharsetName{"l1", 28591},
    CharsetName{"ibm819", 28591},
    CharsetName{"cp819", 28591},
    CharsetName{"csisolatin1", 28591},
    CharsetName{"iso-8859-15", 28591},
    CharsetName{"iso_8859-15", 28591},
    CharsetName{"latin-9", 28591},
    CharsetName{"iso-8859-2", 28592},
    CharsetName{"iso_8859-2", 28592},
    CharsetName{"latin2", 28592},
    CharsetName{"l2", 28592},
    CharsetName{"csisolatin2", 28592},
    CharsetName{"iso-8859-3", 28593},
    CharsetName{"latin3", 28593},
    CharsetName{"iso-8859-4", 28594},
    CharsetName{"latin4", 28594},
    CharsetName{"iso-8859-5", 28595},
    CharsetName{"iso_8859-5", 28595},
    CharsetName{"cyrillic", 28595},
    CharsetName{"csisolatincyrillic", 28595},
    CharsetName{"iso-8859-6", 28596},
    CharsetName{"arabic", 28596},
    CharsetName{"iso-8859-7", 28597},
    CharsetName{"greek", 28597},
    CharsetName{"iso-8859-8", 28598},
    CharsetName{"hebrew", 28598},
    CharsetName{"iso-8859-9", 1254},
    CharsetName{"iso_8859-9", 1254},
    CharsetName{"latin5", 1254},
    CharsetName{"l5", 1254},
    CharsetName{"csisolatin5", 1254},
    CharsetName{"iso-8859-13", 28603},
    CharsetName{"windows-1250", 1250},
    CharsetName{"windows-1251", 1251},
    CharsetName{"windows-1253", 1253},
    CharsetName{"windows-1254", 1254},
    CharsetName{"windows-1255", 1255},
    CharsetName{"windows-1256", 1256},
    CharsetName{"windows-1257", 1257},
    CharsetName{"windows-1258", 1258},
    CharsetName{"windows-874", 874},
    CharsetName{"tis-620", 874},
    CharsetName{"koi8-r", 20866},
    CharsetName{"cskoi8r", 20866},
    CharsetName{"koi8-u", 21866},
    CharsetName{"ibm437", 437},
    CharsetName{"cp437", 437},
    CharsetName{"ibm850", 850},
    CharsetName{"cp850", 850},
    CharsetName{"ibm866", 866},
    CharsetName{"cp866", 866},
    CharsetName{"macintosh", 10000},
    CharsetName{"mac", 10000},
    CharsetName{"shift_jis", 932},
    CharsetName{"shift-jis", 932},
    CharsetName{"ms_kanji", 932},
    CharsetName{"csshiftjis", 932},
    CharsetName{"windows-31j", 932},
    CharsetName{"euc-jp", 51932},
    CharsetName{"iso-2022-jp", 50220},
    CharsetName{"gb2312", 936},
    CharsetName{"gbk", 936},
    CharsetName{"cp936", 936},
    CharsetName{"gb18030", 54936},
    CharsetName{"big5", 950},
    CharsetName{"euc-kr", 949},
    CharsetName{"ks_c_5601-1987", 949},
};

struct CodePageName {
    int codePage;
    const char* iconvName;
    bool singleByte;
};

constexpr std::array kCodePages{
    CodePageName{1200, "UTF-16LE", false},    CodePageName{1201, "UTF-16BE", false},
    CodePageName{1250, "CP1250", true},       CodePageName{1251, "CP1251", true},
    CodePageName{1252, "CP1252", true},       CodePageName{1253, "CP1253", true},
    CodePageName{1254, "CP1254", true},       CodePageName{1255, "CP1255", true},
    CodePageName{1256, "CP1256", true},       CodePageName{1257, "CP1257", true},
    CodePageName{1258, "CP1258", true},       CodePageName{874, "CP874", true},
    CodePageName{28591, "ISO-8859-1", true},  CodePageName{28592, "ISO-8859-2", true},
    CodePageName{28593, "ISO-8859-3", true},  CodePageName{28594, "ISO-8859-4", true},
    CodePageName{28595, "ISO-8859-5", true},  CodePageName{28596, "ISO-8859-6", true},
    CodePageName{28597, "ISO-8859-7", true},  CodePageName{28598, "ISO-8859-8", true},
    CodePageName{28603, "ISO-8859-13", true}, CodePageName{20866, "KOI8-R", true},
    CodePageName{21866, "KOI8-U", true},      CodePageName{437, "CP437", true},
    CodePageName{850, "CP850", true},         CodePageName{866, "CP866", true},
    CodePageName{10000, "MACINTOSH", true},   CodePageName{932, "CP932", false},
    CodePageName{51932, "EUC-JP", false},     CodePageName{50220, "ISO-2022-JP", false},
    CodePageName{936, "CP936", false},        CodePageName{54936, "GB18030", false},
    CodePageName{950, "CP950", false},        CodePageName{949, "CP949", false},
    CodePageName{65001, "UTF-8", false},
};

const CodePageName* FindCodePage(int codePage) {
    for (const auto& entry : kCodePages) {
        if (entry.codePage == codePage)
            return &entry;
    }
    return nullptr;
}

void AppendUtf8(std::string& out, unsigned codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Pages are mostly ASCII: copy such runs whole.
        std::size_t run = i + AsciiPrefixLength(bytes.substr(i));
        out.append(bytes.data() + i, run - i);
        if (run < bytes.size())
            AppendUtf8(out, static_cast<unsigned char>(bytes[run++]));
        i = run;
    }
    return out;
}

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

// Returns false when the system has no converter for the code page.
bool ConvertWithIconv(std::string_view bytes, const CodePageName& page, std::string& out) {
    const iconv_t cd = iconv_open("UTF-8", page.iconvName);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    const std::unique_ptr<void, IconvCloser> closer(cd);

    out.clear();
    out.reserve(bytes.size() + bytes.size() / 4 + 16);
    char buffer[16384];
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (true) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = inLeft == 0 ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                                               : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (result != static_cast<std::size_t>(-1)) {
            if (inLeft == 0)
                return true;
            continue;
        }
        if (errno == E2BIG)
            continue;
        if (errno == EILSEQ || errno == EINVAL) {
            // Undefined byte or broken/cut-off sequence: keep going after it.
            if (page.singleByte)
                AppendUtf8(out, static_cast<unsigned char>(*in));
            else
                AppendUtf8(out, 0xFFFD);
            const std::size_t skip =
                (page.codePage == 1200 || page.codePage == 1201) && inLeft >= 2 ? 2 : 1;
            in += skip;
            inLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (inLeft == 0)
                return true;
            continue;
        }
        return false;
    }
}

} // namespace

int CodePageForCharset(std::string_view name) {
    const std::string key = ascii::ToLower(ascii::Trim(name));
    for (const auto& entry : kCharsets) {
        if (key == entry.name)
            return entry.codePage;
    }
    return codepage::kLatin1;
}

std::string CharsetParameter(std::string_view contentType) {
    std::size_t start = contentType.find(';');
    while (start != std::string_view::npos) {
        const std::size_t end = contentType.find(';', start + 1);
        const std::string_view param = contentType.substr(
            start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
        const auto equals = param.find('=');
        if (equals != std::string_view::npos &&
            ascii::EqualsIgnoreCase(ascii::Trim(param.substr(0, equals)), "charset")) {
            std::string_view value = ascii::Trim(param.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return std::string(ascii::Trim(value));
        }
        start = end;
    }
    return {};
}

std::string DecodeToUtf8(std::string_view bytes, int codePage) {
    if (codePage == codepage::kLatin1)
        return Latin1ToUtf8(bytes);
    const CodePageName* page = FindCodePage(codePage);
    std::string out;
    if (page == nullptr || !ConvertWithIconv(bytes, *page, out))
        return Latin1ToUtf8(bytes);
    return out;
}

std::string DecodeBody(std::string_view body, std::string_view contentType) {
    return DecodeToUtf8(body, CodePageForCharset(CharsetParameter(contentType)));
}

} // namespace pinpost
