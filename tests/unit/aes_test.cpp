// The AES cipher against FIPS-197's examples: Appendix B's worked example
// and Appendix C's for each key size; the key expansion against Appendix
// A's last round-key words.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "crypt/aes.h"

namespace {

// Digits are taken in pairs, so a last odd digit is dropped: "2b7" gives the single byte 0x2b. An
// empty string gives an empty vector.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back((uint8_t)std::stoul(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string text;
  // Two digits and the NUL that snprintf adds.
  char two[3];
  for (size_t i = 0; i < count; i++) {
    snprintf(two, sizeof two, "%02x", bytes[i]);
    text += two;
  }
  return text;
}

TEST(Aes, Fips197Examples) {
  struct Vector {
    const char* what;
    const char* key;
    const char* plain;
    const char* cipher;
    const char* lastRoundKeyWord;  // w[4 Nr + 3] as Appendix A lists it (A.1 expands B's key)
  } vectors[] = {
      {"B, AES-128", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32", "b6630ca6"},
      {"C.1, AES-128", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a", nullptr},
      {"C.2, AES-192", "000102030405060708090a0b0c0d0e0f1011121314151617",
       "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191", nullptr},
      {"C.3, AES-256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089", nullptr},
      {"A.2, AES-192", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
       "00000000000000000000000000000000", nullptr, "01002202"},
      {"A.3, AES-256", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "00000000000000000000000000000000", nullptr, "706c631e"},
  };
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.what);
    std::vector<uint8_t> key = FromHex(v.key), block = FromHex(v.plain);
    // AesStart expands the key into k, and AesEncrypt then needs only k.
    AesKey k;
    AesStart(&k, key.data(), (uint32_t)key.size());
    // Key words plus 6: 16 bytes give 10 rounds, 24 give 12 and 32 give 14.
    EXPECT_EQ(k.rounds, key.size() / 4 + 6);
    // Round keys take 16 bytes each, so the last one starts at 16 * rounds and its fourth word 12
    // bytes later. For AES-128 that is byte 160 + 12 = 172.
    if (v.lastRoundKeyWord) EXPECT_EQ(Hex(k.roundKeys + 16 * k.rounds + 12, 4), v.lastRoundKeyWord);
    // The key expansion rows have no cipher text and stop here, since a null pointer must not
    // reach the string comparison below.
    if (!v.cipher) continue;
    // Encryption is in place: block holds the plain text before the call and the cipher text after
    // it.
    AesEncrypt(&k, block.data());
    EXPECT_EQ(Hex(block.data(), block.size()), v.cipher);
  }
}

}  // namespace
