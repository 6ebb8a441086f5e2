// get_asset of the script bundle against the least a decoder can do with the same stored
// stream: one BrotliDecoderDecompress call into a new buffer of the known plain size.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "context/assets/asset_table.h"

namespace {

const kol::AssetTable& table() {
  static const kol::AssetTable embedded = kol::make_embedded_asset_table();
  return embedded;
}

// The page has exactly one script, the bundle under /assets/.
const kol::AssetEntry& bundle() {
  static const kol::AssetEntry* found = [] {
    for (const auto& entry : kol::list_assets(table()))
      if (entry.path.starts_with("/assets/") && entry.path.ends_with(".js")) return &entry;
    std::fprintf(stderr, "the embedded page holds no script bundle\n");
    std::exit(1);
  }();
  return *found;
}

void get_asset_of_bundle(benchmark::State& state) {
  for (auto _ : state) {
    auto plain = kol::get_asset(table(), bundle().path);
    benchmark::DoNotOptimize(plain);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) *
                          std::int64_t(kol::get_asset(table(), bundle().path)->size()));
}

void one_shot_brotli_of_bundle(benchmark::State& state) {
  const std::size_t plain_size = kol::get_asset(table(), bundle().path)->size();
  for (auto _ : state) {
    auto plain = std::make_unique_for_overwrite<std::uint8_t[]>(plain_size);
    std::size_t decoded = plain_size;
    if (BrotliDecoderDecompress(bundle().data.size(), bundle().data.data(), &decoded, plain.get()) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        decoded != plain_size) {
      state.SkipWithError("the stored stream does not decode");
      break;
    }
    benchmark::DoNotOptimize(plain);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(plain_size));
}

}  // namespace

BENCHMARK(get_asset_of_bundle)->Unit(benchmark::kMicrosecond);
BENCHMARK(one_shot_brotli_of_bundle)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
