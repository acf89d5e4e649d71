// SHA-1, HMAC-SHA1 and PBKDF2-HMAC-SHA1, the key derivation of AES entries,
// against their published known answers: FIPS 180's examples for SHA-1,
// RFC 2202 for HMAC-SHA1, RFC 6070 for PBKDF2. Digests must not depend on
// how the message is handed over.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "crypt/hmac_sha1.h"
#include "crypt/pbkdf2.h"
#include "crypt/sha1.h"

namespace {

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string text;
  char two[3];
  for (size_t i = 0; i < count; i++) {
    snprintf(two, sizeof two, "%02x", bytes[i]);
    text += two;
  }
  return text;
}

const uint8_t* BytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The digest of `message` handed over in pieces of `step` bytes (0: at once).
std::string Sha1Of(const std::string& message, size_t step = 0) {
  Sha1 s;
  Sha1Start(&s);
  const uint8_t* bytes = BytesOf(message);
  size_t left = message.size();
  while (left > 0) {
    size_t take = step == 0 || step > left ? left : step;
    Sha1Update(&s, bytes, (uint32_t)take);
    bytes += take;
    left -= take;
  }
  uint8_t digest[SHA1_DIGEST_SIZE];
  Sha1Finish(&s, digest);
  return Hex(digest, sizeof digest);
}

TEST(Sha1, KnownAnswersWhateverTheStepsOfTheInput) {
  struct Vector {
    const char* what;
    std::string message;
    const char* digest;
  } vectors[] = {
      {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"one million 'a'", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      // The padding fits the last block (55), takes a block of its own (56,
      // 63), follows a whole block (64) or a block and a near-full one (119).
      {"55 bytes", std::string(55, 'x'), "cef734ba81a024479e09eb5a75b6ddae62e6abf1"},
      {"56 bytes", std::string(56, 'x'), "901305367c259952f4e7af8323f480d59f81335b"},
      {"63 bytes", std::string(63, 'x'), "0ddc4e0cccd9a12850deb5abb0853a4425559fec"},
      {"64 bytes", std::string(64, 'x'), "bb2fa3ee7afb9f54c6dfb5d021f14b1ffe40c163"},
      {"119 bytes", std::string(119, 'x'), "4300320394f7ee239bcdce7d3b8bcee173a0cd5c"},
  };
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.what);
    EXPECT_EQ(Sha1Of(v.message), v.digest);
    for (size_t step : {1, 3, 63, 65, 65536}) EXPECT_EQ(Sha1Of(v.message, step), v.digest) << step;
  }
}

std::string HmacOf(const std::string& key, const std::string& data, size_t step = 0) {
  HmacSha1 h;
  HmacSha1Start(&h, BytesOf(key), (uint32_t)key.size());
  for (size_t at = 0; at < data.size();) {
    size_t take = step == 0 || step > data.size() - at ? data.size() - at : step;
    HmacSha1Update(&h, BytesOf(data) + at, (uint32_t)take);
    at += take;
  }
  uint8_t mac[SHA1_DIGEST_SIZE];
  HmacSha1Finish(&h, mac);
  return Hex(mac, sizeof mac);
}

// RFC 2202's seven cases: short keys, a key of 25 bytes, and keys longer
// than a block (hashed first) with data shorter and longer than one.
TEST(HmacSha1, Rfc2202Cases) {
  std::string counting;
  for (int i = 1; i <= 25; i++) counting += char(i);
  struct Case {
    std::string key, data;
    const char* mac;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {counting, std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {std::string(80, '\xaa'),
       "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  int number = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE("test case " + std::to_string(number++));
    EXPECT_EQ(HmacOf(c.key, c.data), c.mac);
    EXPECT_EQ(HmacOf(c.key, c.data, 7), c.mac);
  }
}

// A keyed context copied starts a message of its own: PBKDF2 depends on it.
TEST(HmacSha1, KeyedContextCopiesStartAfresh) {
  HmacSha1 keyed;
  HmacSha1Start(&keyed, BytesOf(std::string("Jefe")), 4);
  for (int round = 0; round < 2; round++) {
    HmacSha1 h = keyed;
    std::string data = "what do ya want for nothing?";
    HmacSha1Update(&h, BytesOf(data), (uint32_t)data.size());
    uint8_t mac[SHA1_DIGEST_SIZE];
    HmacSha1Finish(&h, mac);
    EXPECT_EQ(Hex(mac, sizeof mac), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  }
}

// RFC 6070's cases but its fourth (16,777,216 iterations, some seconds
// here): one, two and 4,096 iterations, a key longer than one digest (25
// bytes: two blocks, the second cut), and a password and salt with NULs.
TEST(Pbkdf2HmacSha1, Rfc6070Cases) {
  struct Case {
    std::string password, salt;
    uint32_t iterations;
    const char* key;
  } cases[] = {
      {"password", "salt", 1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
      {"password", "salt", 2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
      {"password", "salt", 4096, "4b007901b765489abead49d926f721d065a429c1"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096,
       "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password + " " + std::to_string(c.iterations));
    std::vector<uint8_t> key(strlen(c.key) / 2);
    Pbkdf2HmacSha1(BytesOf(c.password), (uint32_t)c.password.size(), BytesOf(c.salt),
                   (uint32_t)c.salt.size(), c.iterations, key.data(), (uint32_t)key.size());
    EXPECT_EQ(Hex(key.data(), key.size()), c.key);
  }
}

}  // namespace
