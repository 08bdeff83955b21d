/*
 * Turns the bytes of a response body into UTF-8 text in three steps: the charset parameter is cut
 * out of the Content-Type value, its name is mapped to a code page number, and that number selects
 * a decoder. Latin-1 and UTF-8 have decoders of their own, and the other code pages go through
 * iconv converters that each thread keeps open. Nothing here reports a failure to the caller: a
 * missing or unknown name, or a code page that cannot be converted, ends in Latin-1, and bad
 * sequences are replaced one by one.
 */
#include "Charset.h"

#include "AsciiText.h"
#include "Utf8.h"

#include <array>
#include <cerrno>
#include <iconv.h>
#include <map>
#include <memory>

namespace pinpost::lookup {

namespace {

// The name must be in lower case, because the lookup folds only the name it is given and then
// compares exactly.
struct CharsetName {
    const char* name;
    int codePage;
};

// Each registered character set the table knows, under its IANA name and every alias the IANA
// registry lists for it (lower case), plus a few names browsers accept beside them. Some rows
// are deliberate: ASCII is read as windows-1252 (pages that claim ASCII routinely hold its
// letters), ISO-8859-9 as its Windows superset 1254, and ISO-8859-15 as ISO-8859-1.
constexpr CharsetName kCharsets[] = {
    {"utf-8", 65001},
    {"csutf8", 65001},
    {"utf8", 65001},
    {"unicode-1-1-utf-8", 65001},
    {"utf-16", 1200},
    {"csutf16", 1200},
    {"utf-16le", 1200},
    {"csutf16le", 1200},
    {"unicode", 1200},
    {"utf-16be", 1201},
    {"csutf16be", 1201},
    {"unicodefffe", 1201},
    {"us-ascii", 1252},
    {"iso-ir-6", 1252},
    {"ansi_x3.4-1968", 1252},
    {"ansi_x3.4-1986", 1252},
    {"iso_646.irv:1991", 1252},
    {"iso646-us", 1252},
    {"us", 1252},
    {"ibm367", 1252},
    {"cp367", 1252},
    {"csascii", 1252},
    {"ascii", 1252},
    {"windows-1252", 1252},
    {"cswindows1252", 1252},
    {"cp1252", 1252},
    {"x-ansi", 1252},
    {"iso-8859-1", 28591},
    {"iso_8859-1:1987", 28591},
    {"iso-ir-100", 28591},
    {"iso_8859-1", 28591},
    {"latin1", 28591},
    {"l1", 28591},
    {"ibm819", 28591},
    {"cp819", 28591},
    {"csisolatin1", 28591},
    {"iso-8859-15", 28591},
    {"iso_8859-15", 28591},
    {"latin-9", 28591},
    {"csiso885915", 28591},
    {"iso-8859-2", 28592},
    {"iso_8859-2:1987", 28592},
    {"iso-ir-101", 28592},
    {"iso_8859-2", 28592},
    {"latin2", 28592},
    {"l2", 28592},
    {"csisolatin2", 28592},
    {"iso-8859-3", 28593},
    {"iso_8859-3:1988", 28593},
    {"iso-ir-109", 28593},
    {"iso_8859-3", 28593},
    {"latin3", 28593},
    {"l3", 28593},
    {"csisolatin3", 28593},
    {"iso-8859-4", 28594},
    {"iso_8859-4:1988", 28594},
    {"iso-ir-110", 28594},
    {"iso_8859-4", 28594},
    {"latin4", 28594},
    {"l4", 28594},
    {"csisolatin4", 28594},
    {"iso-8859-5", 28595},
    {"iso_8859-5:1988", 28595},
    {"iso-ir-144", 28595},
    {"iso_8859-5", 28595},
    {"cyrillic", 28595},
    {"csisolatincyrillic", 28595},
    {"iso-8859-6", 28596},
    {"iso_8859-6:1987", 28596},
    {"iso-ir-127", 28596},
    {"iso_8859-6", 28596},
    {"ecma-114", 28596},
    {"asmo-708", 28596},
    {"arabic", 28596},
    {"csisolatinarabic", 28596},
    {"iso-8859-7", 28597},
    {"iso_8859-7:1987", 28597},
    {"iso-ir-126", 28597},
    {"iso_8859-7", 28597},
    {"elot_928", 28597},
    {"ecma-118", 28597},
    {"greek", 28597},
    {"greek8", 28597},
    {"csisolatingreek", 28597},
    {"iso-8859-8", 28598},
    {"iso_8859-8:1988", 28598},
    {"iso-ir-138", 28598},
    {"iso_8859-8", 28598},
    {"hebrew", 28598},
    {"csisolatinhebrew", 28598},
    {"iso-8859-9", 1254},
    {"iso_8859-9:1989", 1254},
    {"iso-ir-148", 1254},
    {"iso_8859-9", 1254},
    {"latin5", 1254},
    {"l5", 1254},
    {"csisolatin5", 1254},
    {"iso-8859-13", 28603},
    {"csiso885913", 28603},
    {"windows-1250", 1250},
    {"cswindows1250", 1250},
    {"windows-1251", 1251},
    {"cswindows1251", 1251},
    {"windows-1253", 1253},
    {"cswindows1253", 1253},
    {"windows-1254", 1254},
    {"cswindows1254", 1254},
    {"windows-1255", 1255},
    {"cswindows1255", 1255},
    {"windows-1256", 1256},
    {"cswindows1256", 1256},
    {"windows-1257", 1257},
    {"cswindows1257", 1257},
    {"windows-1258", 1258},
    {"cswindows1258", 1258},
    {"windows-874", 874},
    {"cswindows874", 874},
    {"tis-620", 874},
    {"cstis620", 874},
    {"koi8-r", 20866},
    {"cskoi8r", 20866},
    {"koi8-u", 21866},
    {"cskoi8u", 21866},
    {"ibm437", 437},
    {"cp437", 437},
    {"437", 437},
    {"cspc8codepage437", 437},
    {"ibm850", 850},
    {"cp850", 850},
    {"850", 850},
    {"cspc850multilingual", 850},
    {"ibm866", 866},
    {"cp866", 866},
    {"866", 866},
    {"csibm866", 866},
    {"macintosh", 10000},
    {"mac", 10000},
    {"csmacintosh", 10000},
    {"shift_jis", 932},
    {"ms_kanji", 932},
    {"csshiftjis", 932},
    {"shift-jis", 932},
    {"windows-31j", 932},
    {"cswindows31j", 932},
    {"euc-jp", 51932},
    {"extended_unix_code_packed_format_for_japanese", 51932},
    {"cseucpkdfmtjapanese", 51932},
    {"iso-2022-jp", 50220},
    {"csiso2022jp", 50220},
    {"gb2312", 936},
    {"csgb2312", 936},
    {"gbk", 936},
    {"cp936", 936},
    {"ms936", 936},
    {"windows-936", 936},
    {"csgbk", 936},
    {"gb18030", 54936},
    {"csgb18030", 54936},
    {"big5", 950},
    {"csbig5", 950},
    {"euc-kr", 949},
    {"cseuckr", 949},
    {"ks_c_5601-1987", 949},
    {"iso-ir-149", 949},
    {"ks_c_5601-1989", 949},
    {"ksc_5601", 949},
    {"korean", 949},
    {"csksc56011987", 949},
};

// The singleByte flag decides what stands in for input the converter rejects: the byte's own value
// as a code point, or U+FFFD.
struct CodePageName {
    int codePage;
    const char* iconvName;
    bool singleByte;
};

// Every code page used in kCharsets has a row here. A new one added there without a row would be
// read as Latin-1, with no error to show it.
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
    for (const auto& entry : kCodePages)
        if (entry.codePage == codePage)
            return &entry;
    return nullptr;
}

// Lets a unique_ptr own a converter. Only descriptors that opened are stored, so the error value
// -1 never reaches iconv_close.
struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

// One converter per code page, opened on first use and kept: closing the last converter of a
// code page unloads its module, and the next page would load it again.
iconv_t ConverterFor(const CodePageName& page) {
    // A descriptor carries conversion state between calls, so threads must not share one; each
    // thread has its own map, whose converters are closed when the thread ends.
    thread_local std::map<int, std::unique_ptr<void, IconvCloser>> converters;
    auto found = converters.find(page.codePage);
    if (found == converters.end()) {
        const iconv_t cd = iconv_open("UTF-8", page.iconvName);
        // A failed open is not remembered, so the next page in this code page tries again.
        if (cd == reinterpret_cast<iconv_t>(-1))
            return cd;
        found = converters.emplace(page.codePage, std::unique_ptr<void, IconvCloser>(cd)).first;
    }
    // The map keeps ownership: callers must not close the descriptor, and the next call for the
    // same code page on this thread resets and returns the same one.
    const iconv_t cd = static_cast<iconv_t>(found->second.get());
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // back to the initial shift state
    return cd;
}

// Returns false when the system has no converter for the code page.
bool ConvertWithIconv(std::string_view bytes, const CodePageName& page, std::string& out) {
    const iconv_t cd = ConverterFor(page);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;

    out.clear();
    // Only a starting size, a quarter above the input. Text that grows more, as Cyrillic does from
    // one byte to two per letter, makes the string grow as needed.
    out.reserve(bytes.size() + bytes.size() / 4 + 16);
    char buffer[16384];
    // iconv asks for a non-const pointer but does not write to the input, so the cast leaves the
    // caller's bytes unchanged.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (true) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = inLeft == 0 ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                                               : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // Taken over before the result is looked at, because iconv can convert a good stretch and
        // then report an error; that stretch would otherwise be lost.
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        // Any value but -1 is success, even a positive one, which counts characters converted in a
        // non-reversible way.
        if (result != static_cast<std::size_t>(-1)) {
            if (inLeft == 0)
                return true;
            continue;
        }
        // The buffer is full. iconv has already moved in and inLeft past what it converted, so the
        // next pass continues there with an empty buffer.
        if (errno == E2BIG)
            continue;
        // In both cases iconv leaves the input pointer at the start of the sequence it could not
        // take. In a single-byte code page the byte keeps its value, so 0x81, which windows-1252
        // does not define, becomes U+0081.
        if (errno == EILSEQ || errno == EINVAL) {
            // Undefined byte or broken/cut-off sequence: keep going after it.
            if (page.singleByte)
                AppendUtf8(out, static_cast<unsigned char>(*in));
            else
                AppendUtf8(out, 0xFFFD);
            // UTF-16 skips a whole two-byte unit, so the units after it stay aligned; other
            // encodings skip one byte and try again at the next. A single byte left over skips 1,
            // which keeps inLeft from wrapping below zero. The UTF-16LE bytes 41 00 42 give A,
            // then U+FFFD for the lone 42.
            const std::size_t skip =
                (page.codePage == 1200 || page.codePage == 1201) && inLeft >= 2 ? 2 : 1;
            in += skip;
            inLeft -= skip;
            // Drops any shift state from before the error: in ISO-2022-JP the bytes that follow
            // are read as ASCII until the next escape sequence.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (inLeft == 0)
                return true;
            continue;
        }
        // Any other error ends the conversion. What is already in out is incomplete, and
        // DecodeToUtf8 discards it and decodes the original bytes again.
        return false;
    }
}

} // namespace

int CodePageForCharset(std::string_view name) {
    // Spaces around the name and its letter case do not count, but punctuation does: shift_jis and
    // shift-jis match only because each has a row.
    const std::string key = ascii::ToLower(ascii::Trim(name));
    for (const auto& entry : kCharsets)
        if (key == entry.name)
            return entry.codePage;
    return codepage::kLatin1;
}

// The views point at string literals, so they outlive the returned vector. Aliases are listed
// separately, and a caller that wants distinct code pages must fold them itself.
std::vector<std::string_view> KnownCharsetNames() {
    std::vector<std::string_view> names;
    for (const auto& entry : kCharsets)
        names.emplace_back(entry.name);
    return names;
}

// The first parameter called charset decides, even when its value is empty. For text/html;
// Charset="UTF-8" the result is UTF-8 in the letters as sent, since folding is left to
// CodePageForCharset.
std::string CharsetParameter(std::string_view contentType) {
    // Starting at the first semicolon skips the media type, and a value without one has no
    // parameters to search.
    std::size_t start = contentType.find(';');
    while (start != std::string_view::npos) {
        const std::size_t end = contentType.find(';', start + 1);
        const std::string_view param = contentType.substr(
            start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
        const auto equals = param.find('=');
        if (equals != std::string_view::npos &&
            ascii::EqualsIgnoreCase(ascii::Trim(param.substr(0, equals)), "charset")) {
            std::string_view value = ascii::Trim(param.substr(equals + 1));
            // The size test keeps a lone quote from counting as both the opening and the closing
            // one.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return std::string(ascii::Trim(value));
        }
        start = end;
    }
    return {};
}

// The two code pages with their own decoders are settled before the table is searched, so their
// rows in kCodePages are not used from here.
std::string DecodeToUtf8(std::string_view bytes, int codePage) {
    if (codePage == codepage::kLatin1)
        return Latin1ToUtf8(bytes);
    // glibc's UTF-8 converter passes five-byte forms and code points above U+10FFFF through, and
    // the matcher refuses a whole page for one such sequence.
    if (codePage == codepage::kUtf8)
        return ToWellFormedUtf8(bytes);
    const CodePageName* page = FindCodePage(codePage);
    std::string out;
    if (page == nullptr || !ConvertWithIconv(bytes, *page, out))
        return Latin1ToUtf8(bytes);
    // Whatever a converter lets through, the page text is well-formed.
    if (!IsValidUtf8(out))
        return ToWellFormedUtf8(out);
    return out;
}

// An empty contentType gives an empty charset name and so Latin-1. With charset=ks_c_5601-1987 the
// name maps to 949, whose row opens the converter CP949.
std::string DecodeBody(std::string_view body, std::string_view contentType) {
    return DecodeToUtf8(body, CodePageForCharset(CharsetParameter(contentType)));
}

} // namespace pinpost::lookup
