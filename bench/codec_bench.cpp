// The codec against glibc iconv and ICU on the same 64 MiB of Japanese text, measured in the
// same run. Run: build/bench/codec_bench
#include "japanese_text.h"

#include "cp932/cp932_codec.h"

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucnv.h>

namespace {

// About 64 MiB, which also keeps the lengths far below the 2^31 - 1 that the int32_t casts for ICU
// can hold.
constexpr std::size_t Size = std::size_t{64} << 20;

const std::string& Japanese()
{
    // Built on the first call and then shared: the library may enter a benchmark function several
    // times while it settles the iteration count. Each benchmark calls this before its loop, so
    // building the text is not timed.
    static const std::string text = JapaneseText(Size, "\r\n");
    return text;
}

const std::u16string& Decoded()
{
    // The encoders all start from this one UTF-16 text, so they convert the same characters.
    static const std::u16string text = DecodeCp932(Japanese());
    return text;
}

void Report(benchmark::State& state, std::size_t bytes)
{
    // Called after the loop, when the iteration count is final. Encoders too pass the size of the
    // CP932 text, not of their UTF-16 input, so that rates compare in both directions: 10 rounds
    // over 64 MiB count as 640 MiB.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void CodecDecode(benchmark::State& state)
{
    const std::string& bytes = Japanese();
    // One unit per byte is enough, as a CP932 character of one or two bytes becomes one UTF-16
    // unit. Allocated outside the loop, so only the conversion is timed.
    std::u16string text(bytes.size(), u'\0');
    for (auto _ : state) benchmark::DoNotOptimize(DecodeCp932(bytes, text.data()));
    Report(state, bytes.size());
}

// What the editor's text store counts of the text it reads, beside decoding it.
void CodecDecodedLength(benchmark::State& state)
{
    const std::string& bytes = Japanese();
    for (auto _ : state) benchmark::DoNotOptimize(DecodedLength(bytes));
    Report(state, bytes.size());
}

void CodecEncode(benchmark::State& state)
{
    const std::u16string& text = Decoded();
    std::string bytes;
    for (auto _ : state) {
        bytes.clear();  // keeps its room from the first round, as the other converters' buffers
        benchmark::DoNotOptimize(EncodeCp932(text, bytes));
    }
    Report(state, Japanese().size());
}

// Sizes are in bytes on both sides. The caller reports the throughput, since `inSize` is not the
// CP932 size when encoding.
void Iconv(benchmark::State& state, const char* to, const char* from, const char* in, std::size_t inSize, std::size_t outSize)
{
    const iconv_t converter = iconv_open(to, from);
    std::string out(outSize, '\0');
    for (auto _ : state) {
        // Puts the converter back into its initial state. The pointers and counts below are also
        // set anew, because iconv advances them as it converts.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        char* inPointer = const_cast<char*>(in);
        std::size_t inLeft = inSize;
        char* outPointer = out.data();
        std::size_t outLeft = out.size();
        if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1))
            state.SkipWithError("iconv stopped");
    }
    iconv_close(converter);
}

void IconvDecode(benchmark::State& state)
{
    // Room for the worst case, ASCII, where one byte becomes two. Naming the byte order keeps
    // iconv from writing a byte order mark.
    Iconv(state, "UTF-16LE", "CP932", Japanese().data(), Japanese().size(), 2 * Japanese().size());
    Report(state, Japanese().size());
}

void IconvEncode(benchmark::State& state)
{
    const std::u16string& text = Decoded();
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
        // Fresh each round: ICU functions do nothing when handed a status that already holds a
        // failure.
        UErrorCode status = U_ZERO_ERROR;
        // ICU counts the target's room in UTF-16 units here, not bytes.
        benchmark::DoNotOptimize(ucnv_toUChars(converter, text.data(), static_cast<int32_t>(text.size()), Japanese().data(),
            static_cast<int32_t>(Japanese().size()), &status));
    }
    ucnv_close(converter);
    Report(state, Japanese().size());
}

void IcuEncode(benchmark::State& state)
{
    UConverter* converter = IcuConverter();
    const std::u16string& text = Decoded();
    std::string bytes(Japanese().size() + 16, '\0');
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        benchmark::DoNotOptimize(ucnv_fromUChars(
            converter, bytes.data(), static_cast<int32_t>(bytes.size()), text.data(), static_cast<int32_t>(text.size()), &status));
    }
    ucnv_close(converter);
    Report(state, Japanese().size());
}

}  // namespace

BENCHMARK(CodecDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(CodecDecodedLength)->Unit(benchmark::kMillisecond);
BENCHMARK(IconvDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(IcuDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(CodecEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(IconvEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(IcuEncode)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
