// The cost of AES entries, natively: the key derivation (PBKDF2-HMAC-SHA1,
// 1,000 iterations) that each entry pays once before its first byte, for
// 1,000 small entries of each strength with salts of their own; and the
// decryption with its MAC, handed 64 KiB at a time as the stub reads,
// best of five rounds of 64 MiB.
// Usage: bench_zip_aes. Reports ms per entry and MB/s.
#include <stdint.h>
#include <stdio.h>

#include <chrono>
#include <vector>

#include "crypt/zip_aes.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point started) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

const uint8_t kPassword[] = "a password of some length";

}  // namespace

int main() {
  const int kEntries = 1000;
  uint8_t salt[ZIP_AES_SALT_MAX] = {0};
  uint8_t verifier[ZIP_AES_VERIFIER_SIZE];
  ZipAesContext c;
  for (uint32_t strength = ZIP_AES_128; strength <= ZIP_AES_256; strength++) {
    auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < kEntries; i++) {
      salt[0] = (uint8_t)i;
      salt[1] = (uint8_t)(i >> 8);
      ZipAesStart(&c, kPassword, sizeof kPassword - 1, strength, salt, verifier);
      ZipAesWipe(&c);
    }
    double seconds = SecondsSince(started);
    printf("AES-%u key derivation: %.2f ms per entry, %.2f s for %d entries\n", 64 + 64 * strength,
           seconds * 1000 / kEntries, seconds, kEntries);
  }

  const uint32_t kBlock = 65536, kBlocks = 1024;  // 64 MiB a round
  std::vector<uint8_t> block(kBlock);
  uint32_t x = 12345;
  for (uint8_t& b : block) {
    x = x * 1103515245u + 12345u;
    b = (uint8_t)(x >> 16);
  }
  for (uint32_t strength : {ZIP_AES_128, ZIP_AES_256}) {
    double best = 0;
    uint8_t mac[ZIP_AES_MAC_SIZE];
    for (int round = 0; round < 5; round++) {
      ZipAesStart(&c, kPassword, sizeof kPassword - 1, strength, salt, verifier);
      auto started = std::chrono::steady_clock::now();
      for (uint32_t i = 0; i < kBlocks; i++) ZipAesDecrypt(&c, block.data(), kBlock);
      ZipAesFinish(&c, mac);
      double rate = (double)kBlock * kBlocks / SecondsSince(started) / 1e6;
      if (rate > best) best = rate;
    }
    printf("AES-%u decryption with its MAC: %.0f MB/s (MAC begins %02x%02x)\n", 64 + 64 * strength,
           best, mac[0], mac[1]);
  }
  return 0;
}
