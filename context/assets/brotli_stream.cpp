#include "context/assets/brotli_stream.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>

namespace kol {

namespace {

constexpr std::size_t chunk_size = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

bool is_allocation_failure(BrotliDecoderErrorCode code) {
  return code <= BROTLI_DECODER_ERROR_ALLOC_CONTEXT_MODES &&
         code >= BROTLI_DECODER_ERROR_ALLOC_BLOCK_TYPE_TREES;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_brotli_stream(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) throw std::bad_alloc();

  std::vector<std::uint8_t> plain;
  plain.reserve(stream.size());
  std::array<std::uint8_t, chunk_size> out_chunk;

  // The stored stream is already in memory: it is handed over in windows of at most one
  // chunk rather than copied into an input buffer first.
  const std::uint8_t* next_in = stream.data();
  std::size_t not_yet_offered = stream.size();
  std::size_t available_in = 0;
  for (;;) {
    if (available_in == 0 && not_yet_offered > 0) {
      available_in = std::min(chunk_size, not_yet_offered);
      not_yet_offered -= available_in;
    }
    std::uint8_t* next_out = out_chunk.data();
    std::size_t available_out = out_chunk.size();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    plain.insert(plain.end(), out_chunk.data(), next_out);

    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0 || not_yet_offered != 0) return std::nullopt;
        return plain;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (not_yet_offered == 0) return std::nullopt;  // cut short
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        if (is_allocation_failure(BrotliDecoderGetErrorCode(decoder.get()))) throw std::bad_alloc();
        return std::nullopt;
    }
  }
}

}  // namespace kol
