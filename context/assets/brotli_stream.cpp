#include "context/assets/brotli_stream.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>
#include <new>

namespace kol {

namespace {

constexpr std::size_t chunk_size = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

bool is_allocation_failure(BrotliDecoderErrorCode code) {
  return code <= BROTLI_DECODER_ERROR_ALLOC_CONTEXT_MODES && code >= BROTLI_DECODER_ERROR_ALLOC_BLOCK_TYPE_TREES;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_brotli_stream(std::span<const std::uint8_t> stream,
                                                              std::size_t expected_size) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) throw std::bad_alloc();

  std::vector<std::uint8_t> plain;
  plain.reserve(expected_size != 0 ? expected_size : stream.size());

  // Both sides move in chunks of at most 4,096 bytes without buffers of their own: the
  // stored stream is already in memory and is offered window by window, and the output is
  // taken straight from the decoder's window into the result (one copy instead of two).
  const std::uint8_t* next_in = stream.data();
  std::size_t not_yet_offered = stream.size();
  std::size_t available_in = 0;
  for (;;) {
    if (available_in == 0 && not_yet_offered > 0) {
      available_in = std::min(chunk_size, not_yet_offered);
      not_yet_offered -= available_in;
    }
    std::size_t no_output_space = 0;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &no_output_space, nullptr, nullptr);
    while (BrotliDecoderHasMoreOutput(decoder.get())) {
      std::size_t size = chunk_size;
      const std::uint8_t* output = BrotliDecoderTakeOutput(decoder.get(), &size);
      plain.insert(plain.end(), output, output + size);
    }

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
