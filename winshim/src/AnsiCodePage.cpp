#include "AnsiCodePage.h"

#include "machine/MachineFolder.h"
#include "machine/Utf8.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <map>
#include <memory>
#include <mutex>

namespace WinShim {

namespace {

// One single-byte code page, read from the C library's converter once.
struct ByteTable
{
    std::array<char32_t, 256> toUnicode{};
    std::map<char32_t, unsigned char> fromUnicode;
};

std::unique_ptr<ByteTable> LoadTable(UINT codePage)
{
    const std::string name = "CP" + std::to_string(codePage);
    iconv_t converter = iconv_open("UTF-32LE", name.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    auto table = std::make_unique<ByteTable>();
    bool singleByte = true;
    for (unsigned byte = 0; byte < 256 && singleByte; ++byte) {
        char in = static_cast<char>(byte);
        unsigned char out[4] = {};
        char* inPointer = &in;
        char* outPointer = reinterpret_cast<char*>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        const size_t done = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
        char32_t c = byte;
        if (done != static_cast<size_t>(-1) && outLeft == 0)
            c = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24);
        else if (errno == EINVAL && byte >= 0x80)
            singleByte = false; // a lead byte: not a single-byte code page
        table->toUnicode[byte] = c;
        table->fromUnicode.emplace(c, static_cast<unsigned char>(byte));
    }
    iconv_close(converter);
    return singleByte ? std::move(table) : nullptr;
}

const ByteTable* Table(UINT codePage)
{
    static std::mutex mutex;
    static auto* tables = new std::map<UINT, std::unique_ptr<ByteTable>>();
    std::lock_guard<std::mutex> lock(mutex);
    auto it = tables->find(codePage);
    if (it == tables->end())
        it = tables->emplace(codePage, LoadTable(codePage)).first;
    return it->second.get();
}

} // namespace

UINT MachineAnsiCodePage()
{
    MachineFacts facts;
    return CurrentFacts(facts) ? facts.ansiCodePage : MachineFacts().ansiCodePage;
}

bool KnownCodePage(UINT codePage)
{
    return codePage == CP_UTF8 || Table(codePage) != nullptr;
}

std::u32string DecodeAnsi(UINT codePage, std::string_view text)
{
    std::u32string out;
    if (codePage == CP_UTF8) {
        for (size_t i = 0; i < text.size();) {
            char32_t c = 0;
            const size_t sequence = DecodeUtf8(text, i, c);
            out += sequence == 0 ? U'\xFFFD' : c;
            i += sequence == 0 ? 1 : sequence;
        }
        return out;
    }
    const ByteTable* table = Table(codePage);
    for (char byte : text)
        out += table ? table->toUnicode[static_cast<unsigned char>(byte)] : U'\xFFFD';
    return out;
}

std::string EncodeAnsi(UINT codePage, std::u32string_view text, bool& usedDefault)
{
    usedDefault = false;
    std::string out;
    if (codePage == CP_UTF8) {
        for (char32_t c : text)
            AppendUtf8(out, c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? U'\xFFFD' : c);
        return out;
    }
    const ByteTable* table = Table(codePage);
    for (char32_t c : text) {
        const auto it = table ? table->fromUnicode.find(c) : std::map<char32_t, unsigned char>::const_iterator();
        if (table && it != table->fromUnicode.end()) {
            out += static_cast<char>(it->second);
        } else {
            out += '?';
            usedDefault = true;
        }
    }
    return out;
}

std::string AnsiToUtf8(std::string_view ansi)
{
    std::string out;
    for (char32_t c : DecodeAnsi(MachineAnsiCodePage(), ansi))
        AppendUtf8(out, c);
    return out;
}

std::string Utf8ToAnsi(std::string_view utf8)
{
    bool usedDefault = false;
    return EncodeAnsi(MachineAnsiCodePage(), DecodeAnsi(CP_UTF8, utf8), usedDefault);
}

} // namespace WinShim
