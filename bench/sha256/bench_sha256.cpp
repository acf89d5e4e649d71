// Throughput of the SHA-256 a set's pieces are checked by, handed 64 KiB
// at a time as the stub reads a copied piece: the hashing alone, from
// memory, best of five rounds of 256 MiB. Multiply by a set's size for the
// time its check adds before the second read of its pieces.
// Usage: bench_sha256. Reports MB/s.
#include <stdint.h>
#include <stdio.h>

#include <chrono>
#include <vector>

#include "crypt/sha256.h"

int main() {
  const uint32_t kBlock = 65536, kBlocks = 4096;  // 256 MiB a round
  std::vector<uint8_t> block(kBlock);
  uint32_t x = 12345;
  for (uint8_t& b : block) {
    x = x * 1103515245u + 12345u;
    b = (uint8_t)(x >> 16);
  }
  double best = 0;
  uint8_t digest[SHA256_DIGEST_SIZE];
  for (int round = 0; round < 5; round++) {
    Sha256 sha;
    Sha256Start(&sha);
    auto started = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < kBlocks; i++) Sha256Update(&sha, block.data(), kBlock);
    Sha256Finish(&sha, digest);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    double rate = (double)kBlock * kBlocks / seconds / 1e6;
    if (rate > best) best = rate;
  }
  printf("sha256: %.0f MB/s (digest begins %02x%02x)\n", best, digest[0], digest[1]);
  printf("a copied set of 4 GiB: %.1f s of hashing\n", 4294967296.0 / 1e6 / best);
  return 0;
}
