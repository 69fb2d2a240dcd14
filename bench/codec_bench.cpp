// The codec against glibc iconv and ICU on the same 64 MiB of Japanese text, and on ASCII
// against memcpy, measured in the same run. Run: build/bench/codec_bench
#include "japanese_text.h"

#include "platform/cp932_codec.h"

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <cstring>

namespace {

constexpr std::size_t Size = std::size_t{64} << 20;

const std::string& Japanese()
{
    static const std::string text = JapaneseText(Size, "\r\n");
    return text;
}

const std::string& Ascii()
{
    static const std::string text = [] {
        std::string ascii;
        while (ascii.size() < Size) ascii += "The quick brown fox jumps over the lazy dog, 0123456789 times.\r\n";
        return ascii;
    }();
    return text;
}

const std::string& Bytes(bool japanese) { return japanese ? Japanese() : Ascii(); }

const std::u16string& Decoded(bool japanese)
{
    static const std::u16string japaneseText = DecodeCp932(Japanese());
    static const std::u16string asciiText = DecodeCp932(Ascii());
    return japanese ? japaneseText : asciiText;
}

void Report(benchmark::State& state, std::size_t bytes)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void Memcpy(benchmark::State& state)
{
    const std::string& source = Ascii();
    std::string target(source.size(), '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    Report(state, source.size());
}

void CodecDecode(benchmark::State& state, bool japanese)
{
    const std::string& bytes = Bytes(japanese);
    std::u16string text(bytes.size(), u'\0');
    for (auto _ : state) benchmark::DoNotOptimize(DecodeCp932(bytes, text.data()));
    Report(state, bytes.size());
}

void CodecEncode(benchmark::State& state, bool japanese)
{
    const std::u16string& text = Decoded(japanese);
    std::string bytes;
    for (auto _ : state) {
        bytes.clear();  // keeps its room from the first round, as the other converters' buffers
        benchmark::DoNotOptimize(EncodeCp932(text, bytes));
    }
    Report(state, Bytes(japanese).size());
}

void Iconv(benchmark::State& state, const char* to, const char* from, const char* in, std::size_t inSize, std::size_t outSize)
{
    const iconv_t converter = iconv_open(to, from);
    std::string out(outSize, '\0');
    for (auto _ : state) {
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        char* inPointer = const_cast<char*>(in);
        std::size_t inLeft = inSize;
        char* outPointer = out.data();
        std::size_t outLeft = out.size();
        if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1)) state.SkipWithError("iconv stopped");
    }
    iconv_close(converter);
}

void IconvDecode(benchmark::State& state)
{
    Iconv(state, "UTF-16LE", "CP932", Japanese().data(), Japanese().size(), 2 * Japanese().size());
    Report(state, Japanese().size());
}

void IconvEncode(benchmark::State& state)
{
    const std::u16string& text = Decoded(true);
    Iconv(state, "CP932", "UTF-16LE", reinterpret_cast<const char*>(text.data()), 2 * text.size(), Japanese().size() + 16);
    Report(state, Japanese().size());
}

UConverter* IcuConverter()
{
    UErrorCode status = U_ZERO_ERROR;
    return ucnv_open("windows-31j", &status);
}

void IcuDecode(benchmark::State& state)
{
    UConverter* converter = IcuConverter();
    std::u16string text(Japanese().size(), u'\0');
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        benchmark::DoNotOptimize(ucnv_toUChars(converter, text.data(), static_cast<int32_t>(text.size()), Japanese().data(),
                                               static_cast<int32_t>(Japanese().size()), &status));
    }
    ucnv_close(converter);
    Report(state, Japanese().size());
}

void IcuEncode(benchmark::State& state)
{
    UConverter* converter = IcuConverter();
    const std::u16string& text = Decoded(true);
    std::string bytes(Japanese().size() + 16, '\0');
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        benchmark::DoNotOptimize(ucnv_fromUChars(converter, bytes.data(), static_cast<int32_t>(bytes.size()), text.data(),
                                                 static_cast<int32_t>(text.size()), &status));
    }
    ucnv_close(converter);
    Report(state, Japanese().size());
}

}  // namespace

BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CodecDecode, Ascii, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CodecEncode, Ascii, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CodecDecode, Japanese, true)->Unit(benchmark::kMillisecond);
BENCHMARK(IconvDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(IcuDecode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CodecEncode, Japanese, true)->Unit(benchmark::kMillisecond);
BENCHMARK(IconvEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(IcuEncode)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
