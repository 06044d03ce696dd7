// How the bytes of a name become a Windows file name: UTF-8 where they are
// well-formed UTF-8, code page 437 elsewhere. The expected names are worked
// out by hand from the code page 437 chart and the UTF-8 and UTF-16 rules;
// the whole chart is checked against the C library's IBM437 converter on
// Linux, and against Windows' own code page 437 in the Windows build.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/windows_names.h"

#if defined(_WIN32)
#include <windows.h>

#include <filesystem>

#include "host/windows_file_system.h"
#include "host/windows_text.h"
#else
#include <iconv.h>
#endif

using fenwaro::codePage437Character;
using fenwaro::utf8Of;
using fenwaro::windowsNameOf;

namespace {

struct NameCase {
    const char* what;
    std::string bytes;
    std::u16string name;
};

const std::vector<NameCase>& nameCases() {
    static const std::vector<NameCase> cases = {
        {"empty", "", u""},
        {"ASCII", "organ.xi", u"organ.xi"},
        {"UTF-8 a umlaut (C3 A4)", "Kl\xC3\xA4nge", u"Kl\u00E4nge"},
        {"code page 437 a umlaut (84)", "Kl\x84nge", u"Kl\u00E4nge"},
        {"code page 437 O umlaut (99)", "\x99RGEL.XI", u"\u00D6RGEL.XI"},
        {"code page 437 sharp s (E1) before ASCII", "STRA\xE1" "E", u"STRA\u00DF" "E"},
        {"UTF-8 directory, code page 437 name", "B\xC3\xA4nke\\\x94rgel.xi", u"B\u00E4nke\\\u00F6rgel.xi"},
        {"UTF-8 euro sign, three bytes", "\xE2\x82\xAC", u"\u20AC"},
        {"UTF-8 keyboard U+1F3B9, four bytes, a surrogate pair", "\xF0\x9F\x8E\xB9", u"\xD83C\xDFB9"},
        {"overlong slash C0 AF", "\xC0\xAF", u"\u2514\u00BB"},
        {"overlong E0 80 80", "\xE0\x80\x80", u"\u03B1\u00C7\u00C7"},
        {"encoded surrogate ED A0 80", "\xED\xA0\x80", u"\u03C6\u00E1\u00C7"},
        {"beyond U+10FFFF: F4 90 80 80", "\xF4\x90\x80\x80", u"\u2320\u00C9\u00C7\u00C7"},
        {"lead byte at the end", "a\xC3", u"a\u251C"},
        {"UTF-8 then a stray continuation byte", "\xC3\xA4\xA4", u"\u00E4\u00F1"},
        {"three-byte lead cut short by ASCII", "\xE2\x82x", u"\u0393\u00E9x"},
        {"FF is the no-break space", "\xFF", u"\u00A0"},
        {"code page 437 pound, yen, peseta (9C 9D 9E)", "\x9C\x9D\x9E", u"\u00A3\u00A5\u20A7"},
    };
    return cases;
}

TEST(WindowsNames, BytesMapToTheNameWorkedOutByHand) {
    for (const NameCase& c : nameCases()) EXPECT_EQ(windowsNameOf(c.bytes), c.name) << c.what;
}

TEST(WindowsNames, Utf8RoundTripsThroughUtf16) {
    for (const std::string bytes : {"", "organ.xi", "Kl\xC3\xA4nge\\\xC3\xB6rgel.xi", "\xE2\x82\xAC", "\xF0\x9F\x8E\xB9",
                                    "\xC3\x9F\xE2\x95\x94\xF4\x8F\xBF\xBF"}) {
        EXPECT_EQ(utf8Of(windowsNameOf(bytes)), bytes);
    }
}

TEST(WindowsNames, Utf16BecomesUtf8) {
    const struct {
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {u"b\u00E4nk", "b\xC3\xA4nk"},
        {u"\u2554\u2550\u2557", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},
        {u"\xD83C\xDFB9", "\xF0\x9F\x8E\xB9"},
        {u"\xD800", "\xEF\xBF\xBD"},          // a high surrogate alone
        {u"\xDC00x", "\xEF\xBF\xBDx"},        // a low surrogate alone
        {u"\xD83Cx", "\xEF\xBF\xBDx"},        // a high surrogate without its partner
    };
    for (const auto& c : cases) EXPECT_EQ(utf8Of(c.text), c.bytes);
}

TEST(WindowsNames, CodePage437ChartSpotChecks) {
    const struct {
        unsigned byte;
        char32_t character;
    } cases[] = {
        {0x41, U'A'},     {0x7F, 0x7F},     {0x80, 0x00C7},  {0x81, 0x00FC}, {0x8E, 0x00C4}, {0x94, 0x00F6},
        {0x9A, 0x00DC},   {0x9F, 0x0192},   {0xA9, 0x2310},  {0xB0, 0x2591}, {0xC9, 0x2554}, {0xDB, 0x2588},
        {0xE0, 0x03B1},   {0xE1, 0x00DF},   {0xE6, 0x00B5},  {0xEC, 0x221E}, {0xF6, 0x00F7}, {0xFE, 0x25A0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<std::uint32_t>(codePage437Character(static_cast<unsigned char>(c.byte))),
                  static_cast<std::uint32_t>(c.character))
            << std::hex << c.byte;
}

#if !defined(_WIN32)
// The whole chart against glibc's IBM437 converter.
TEST(WindowsNames, CodePage437ChartIsTheCLibrarysIbm437) {
    iconv_t converter = ::iconv_open("UTF-32LE", "IBM437");
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "no IBM437 converter";
    for (unsigned byte = 1; byte < 256; ++byte) {
        char in = static_cast<char>(byte);
        unsigned char out[4] = {};
        char* from = &in;
        char* to = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        ASSERT_NE(::iconv(converter, &from, &inLeft, &to, &outLeft), static_cast<std::size_t>(-1)) << byte;
        const std::uint32_t expected = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<std::uint32_t>(out[3]) << 24);
        EXPECT_EQ(static_cast<std::uint32_t>(codePage437Character(static_cast<unsigned char>(byte))), expected)
            << std::hex << byte;
    }
    ::iconv_close(converter);
}
#else
// The whole chart against Windows' own code page 437.
TEST(WindowsNames, CodePage437ChartIsWindowsCodePage437) {
    for (unsigned byte = 1; byte < 256; ++byte) {
        const char in = static_cast<char>(byte);
        wchar_t out = 0;
        ASSERT_EQ(::MultiByteToWideChar(437, MB_ERR_INVALID_CHARS, &in, 1, &out, 1), 1) << byte;
        EXPECT_EQ(static_cast<std::uint32_t>(codePage437Character(static_cast<unsigned char>(byte))),
                  static_cast<std::uint32_t>(out))
            << std::hex << byte;
    }
}

TEST(WindowsNames, FileCallsTakeTheMappedName) {
    for (const NameCase& c : nameCases()) {
        const std::wstring wide = fenwaro::wideTextOf(c.bytes);
        EXPECT_EQ(std::u16string(wide.begin(), wide.end()), c.name) << c.what;
    }
}

// A directory of its own under the temporary directory, removed at the end.
class WindowsFiles : public ::testing::Test {
protected:
    WindowsFiles() {
        dir_ = std::filesystem::temp_directory_path() /
               ("fenwaro-names-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount64()));
        std::filesystem::create_directories(dir_);
    }
    ~WindowsFiles() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // The directory as the program's bytes name it.
    std::string dirBytes() const { return fenwaro::utf8TextOf(dir_.wstring()) + "/"; }
    std::vector<std::wstring> namesOnDisk() const {
        std::vector<std::wstring> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename().wstring());
        return names;
    }
    std::filesystem::path dir_;
    fenwaro::WindowsFileSystem files_;
};

// A file created under a code page 437 name has the Windows name of that
// text, is found again under the same name in UTF-8, and is listed in UTF-8.
TEST_F(WindowsFiles, CodePage437AndUtf8NameTheSameFile) {
    const fenwaro::CallResult created = files_.create(dirBytes() + "\x94rgel \x84.xi");
    ASSERT_EQ(created.error, 0);
    ASSERT_EQ(files_.write(static_cast<fenwaro::FileHandle>(created.value), "XI", 2, 0).value, 2);
    ASSERT_EQ(files_.close(static_cast<fenwaro::FileHandle>(created.value)), 0);

    EXPECT_EQ(namesOnDisk(), std::vector<std::wstring>{L"\u00F6rgel \u00E4.xi"});
    const fenwaro::PathStatus status = files_.status(dirBytes() + "\xC3\xB6rgel \xC3\xA4.xi");
    EXPECT_EQ(status.kind, fenwaro::PathKind::regularFile);
    EXPECT_EQ(status.size, 2);
    const fenwaro::DirectoryListing listing = files_.list(dirBytes());
    EXPECT_NE(std::find(listing.names.begin(), listing.names.end(), "\xC3\xB6rgel \xC3\xA4.xi"), listing.names.end());
}

// A name of four-byte UTF-8 reaches the disk as its surrogate pair.
TEST_F(WindowsFiles, FourByteUtf8ReachesTheDisk) {
    const fenwaro::CallResult created = files_.create(dirBytes() + "\xF0\x9F\x8E\xB9.fff");
    ASSERT_EQ(created.error, 0);
    ASSERT_EQ(files_.close(static_cast<fenwaro::FileHandle>(created.value)), 0);
    EXPECT_EQ(namesOnDisk(), std::vector<std::wstring>{L"\xD83C\xDFB9.fff"});
}
#endif

}  // namespace
