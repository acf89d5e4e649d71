// SHA-256 against the known answers of FIPS 180-4's examples and NIST's
// test vectors, and the padding at every length where it changes form; the
// digest must not depend on how the message is handed over.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "crypt/sha256.h"

namespace {

std::string Hex(const uint8_t digest[SHA256_DIGEST_SIZE]) {
  std::string text;
  char two[3];
  for (int i = 0; i < SHA256_DIGEST_SIZE; i++) {
    snprintf(two, sizeof two, "%02x", digest[i]);
    text += two;
  }
  return text;
}

// The digest of `message` handed over in pieces of `step` bytes (0: at once).
std::string DigestOf(const std::string& message, size_t step = 0) {
  Sha256 s;
  Sha256Start(&s);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(message.data());
  size_t left = message.size();
  while (left > 0) {
    size_t take = step == 0 || step > left ? left : step;
    Sha256Update(&s, bytes, (uint32_t)take);
    bytes += take;
    left -= take;
  }
  uint8_t digest[SHA256_DIGEST_SIZE];
  Sha256Finish(&s, digest);
  return Hex(digest);
}

struct Vector {
  const char* what;
  std::string message;
  const char* digest;
};

std::vector<Vector> KnownAnswers() {
  return {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"one million 'a'", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // The padding fits the last block (55), takes a block of its own (56,
      // 63), follows a whole block (64) or a block and a near-full one (119).
      {"55 bytes", std::string(55, 'x'),
       "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
      {"56 bytes", std::string(56, 'x'),
       "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
      {"63 bytes", std::string(63, 'x'),
       "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2"},
      {"64 bytes", std::string(64, 'x'),
       "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
      {"119 bytes", std::string(119, 'x'),
       "000b48d4edf0fa7bee3c6236ecd2785baa5db4eeb8bb54341b029e0d9fa5fb0c"},
  };
}

TEST(Sha256, KnownAnswersWhateverTheStepsOfTheInput) {
  for (const Vector& v : KnownAnswers()) {
    SCOPED_TRACE(v.what);
    EXPECT_EQ(DigestOf(v.message), v.digest);
    // Byte by byte, across block edges at odd places, and in 64 KiB reads
    // as the stub hands over a piece.
    for (size_t step : {1, 3, 63, 65, 65536})
      EXPECT_EQ(DigestOf(v.message, step), v.digest) << step;
  }
}

}  // namespace
