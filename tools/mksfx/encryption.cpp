/*
 * Makes a copy of a parsed ZIP archive with its file entries encrypted, by AES or by traditional
 * ZIP encryption, and checks encrypted entries against a password. EncryptArchive writes the
 * entries one after another through AppendEntry, which also prepares their central headers, and
 * then writes the central directory and end record from those. In the other direction,
 * EncryptedEntryProblem judges the headers first, and CheckEncryptedEntryData decrypts only what
 * passed it. Both directions rely on the same key schedule and on the AES extra field, which keeps
 * the real compression method.
 */
#include "mksfx/encryption.h"

#include <zlib.h>

#include "crypt/wipe.h"
#include "mksfx/entry_data.h"
#include "mksfx/host.h"
#include "mksfx/names.h"

namespace mksfx {

const char kTraditionalWeakness[] =
    "protects nothing against a known-plaintext attack: a few known bytes of an entry (a file's "
    "header, a "
    "well-known file) give its keys in minutes, whatever the password";

namespace {

enum : uint32_t { TRADITIONAL_HEADER_SIZE = 12, PASSWORD_MOST = 254 };
enum : uint16_t { NEEDS_TRADITIONAL = 20 };

// Traditional ZIP encryption: three keys driven by the plain bytes, the
// first and last through the CRC-32's table.
struct TraditionalKeys {
  uint32_t k[3];            // the keys
  const z_crc_t* crcTable;  // zlib's CRC-32 table

  // The starting values are fixed by the ZIP format. The password goes through Update just as
  // plain data does, so the state depends on its bytes and their order.
  explicit TraditionalKeys(const std::string& password) : k{0x12345678u, 0x23456789u, 0x34567890u} {
    crcTable = get_crc_table();
    for (char c : password) Update(uint8_t(c));
  }
  ~TraditionalKeys() { WipeSecret(k, sizeof k); }
  uint32_t CrcStep(uint32_t crc, uint8_t b) const {
    return uint32_t(crcTable[(crc ^ b) & 0xFF]) ^ (crc >> 8);
  }
  // Each step uses the key just renewed: k[1] takes the low byte of the new k[0], and k[2] the
  // high byte of the new k[1]. Another order gives a stream that no other ZIP reader can follow.
  void Update(uint8_t plain) {
    k[0] = CrcStep(k[0], plain);
    k[1] = (k[1] + (k[0] & 0xFF)) * 134775813u + 1;
    k[2] = CrcStep(k[2], uint8_t(k[1] >> 24));
  }
  // Depends on the low 16 bits of k[2] alone and leaves the keys as they are. The factors are
  // widened to unsigned 32 bits because 0xFFFF * 0xFFFE would overflow a signed int.
  uint8_t StreamByte() const {
    uint16_t t = uint16_t(k[2] | 2);
    return uint8_t((uint32_t(t) * uint32_t(t ^ 1)) >> 8);
  }
  // The stream byte is taken before Update moves the keys on. Encrypt and Decrypt both feed Update
  // the plain byte, never the cipher byte, and so pass through the same states.
  uint8_t Encrypt(uint8_t plain) {
    uint8_t cipher = uint8_t(plain ^ StreamByte());
    Update(plain);
    return cipher;
  }
  uint8_t Decrypt(uint8_t cipher) {
    uint8_t plain = uint8_t(cipher ^ StreamByte());
    Update(plain);
    return plain;
  }
};

// Whatever is not AES128 counts as AES-256, so ZIPCRYPTO has to be split off before the call, as
// AppendEntry does.
uint8_t StrengthOf(Cipher cipher) {
  return cipher == Cipher::AES128 ? uint8_t(ZIP_AES_128) : uint8_t(ZIP_AES_256);
}

const uint8_t* PasswordBytes(const std::string& password) {
  return reinterpret_cast<const uint8_t*>(password.data());
}

// Salt, verifier, the data encrypted, MAC.
Bytes EncryptAes(const uint8_t* data, uint32_t size, uint8_t strength,
                 const std::string& password) {
  uint32_t salt = ZipAesSaltSize(strength);
  // With AES-256 the salt takes 16 bytes, the verifier 2 and the MAC 10, so 100 bytes of data
  // become 128.
  Bytes out(salt + ZIP_AES_VERIFIER_SIZE + size + ZIP_AES_MAC_SIZE);
  SystemRandom(out.data(), salt);
  ZipAesContext c;
  // The salt must be in place by now, since the keys are derived from it and the password; the
  // verifier is written right behind it.
  ZipAesStart(&c, PasswordBytes(password), uint32_t(password.size()), strength, out.data(),
              &out[salt]);
  uint8_t* body = &out[salt + ZIP_AES_VERIFIER_SIZE];
  for (uint32_t i = 0; i < size; i++) body[i] = data[i];
  // Encryption works in place on the copy, and the MAC can be finished only after all of the data
  // has passed through the context.
  ZipAesEncrypt(&c, body, size);
  ZipAesFinish(&c, body + size);
  return out;
}

// The 12-byte header (eleven random bytes and the check byte, the CRC's
// high byte), then the data, all encrypted.
Bytes EncryptTraditional(const uint8_t* data, uint32_t size, uint32_t crc,
                         const std::string& password) {
  Bytes out(TRADITIONAL_HEADER_SIZE + size);
  SystemRandom(out.data(), TRADITIONAL_HEADER_SIZE - 1);
  // A reader compares this byte after decrypting the header: a CRC of 0xCBF43926 gives 0xCB. It is
  // the right choice only without the descriptor flag, which AppendEntry clears; with the flag,
  // readers expect the high byte of the time.
  out[TRADITIONAL_HEADER_SIZE - 1] = uint8_t(crc >> 24);
  for (uint32_t i = 0; i < size; i++) out[TRADITIONAL_HEADER_SIZE + i] = data[i];
  TraditionalKeys keys(password);
  // One run of the keys covers header and data, so the random bytes in front also alter the stream
  // that the data meets.
  for (uint8_t& b : out) b = keys.Encrypt(b);
  return out;
}

// `method` is the entry's real compression method, which the header can no longer show once it
// says 99. The field's content starts at byte 4, behind tag and length.
Bytes AesExtraField(uint16_t method, uint8_t strength) {
  ZipAesField field = {ZIP_AES_AE2, strength, method};
  Bytes extra;
  Append16(extra, ZIP_AES_EXTRA_TAG);
  Append16(extra, ZIP_AES_EXTRA_SIZE);
  extra.resize(extra.size() + ZIP_AES_EXTRA_SIZE);
  ZipAesWriteField(&field, &extra[4]);
  return extra;
}

// Kept from writing an entry until the central directory is written. `entry` points into the
// source archive, which must outlive it.
struct Written {
  ZipCentralHeader central;
  const SourceEntry* entry;
  Bytes extra;  // the central extra field as written
};

// One entry as it goes into the copy: encrypted unless it is a folder.
Written AppendEntry(Bytes& out, const SourceEntry& e, const Bytes& file, Cipher cipher,
                    const std::string& password) {
  ZipLocalHeader local = e.local;
  ZipCentralHeader central = e.central;
  // Streaming writers leave these to the central directory; the copy
  // carries them in the local header and needs no descriptor.
  local.generalFlags = uint16_t(local.generalFlags & ~ZIP_FLAG_DESCRIPTOR);
  local.crc32 = central.crc32;
  local.compressedSize = central.compressedSize;
  local.uncompressedSize = central.uncompressedSize;
  Bytes localExtra = e.localExtra, centralExtra = e.centralExtra;
  const uint8_t* data = file.data() + e.dataOffset;
  // The data is taken as it lies in the archive, still compressed; nothing is inflated or packed
  // again.
  Bytes stored(data, data + central.compressedSize);
  if (!IsFolderName(e.name)) {
    local.generalFlags |= ZIP_FLAG_ENCRYPTED;
    if (cipher == Cipher::ZIPCRYPTO) {
      stored = EncryptTraditional(data, central.compressedSize, central.crc32, password);
      if (local.versionNeeded < NEEDS_TRADITIONAL) local.versionNeeded = NEEDS_TRADITIONAL;
    } else {
      uint8_t strength = StrengthOf(cipher);
      stored = EncryptAes(data, central.compressedSize, strength, password);
      // Must come before local.method is overwritten: for a Deflate entry the field records 8 and
      // the header then says 99.
      Bytes field = AesExtraField(local.method, strength);
      localExtra.insert(localExtra.end(), field.begin(), field.end());
      centralExtra.insert(centralExtra.end(), field.begin(), field.end());
      local.method = ZIP_METHOD_AES;
      local.versionNeeded = ZIP_AES_VERSION_NEEDED;
      // AE-2 leaves the CRC at zero because it would reveal something about the plain data; the
      // MAC does the checking instead.
      local.crc32 = 0;
    }
    if (stored.size() > 0xFFFFFFFFull || localExtra.size() > 0xFFFF || centralExtra.size() > 0xFFFF)
      Fail("entry " + Quoted(e.name) + " does not fit a 32-bit ZIP archive once encrypted");
    local.compressedSize = uint32_t(stored.size());
    central.method = local.method;
    central.versionNeeded = local.versionNeeded;
    central.crc32 = local.crc32;
    central.compressedSize = local.compressedSize;
  }
  // Outside the branch on purpose: a folder's central header must lose the descriptor flag too, or
  // the two headers would disagree.
  central.generalFlags = local.generalFlags;
  local.nameLength = uint16_t(e.name.size());
  local.extraLength = uint16_t(localExtra.size());
  central.nameLength = uint16_t(e.centralName.size());
  central.extraLength = uint16_t(centralExtra.size());
  central.diskNumberStart = 0;
  // Taken before anything of this entry is appended, so it points at the local signature. The size
  // check at the end of the previous call keeps it within 32 bits.
  central.localHeaderOffset = uint32_t(out.size());
  Append32(out, ZIP_SIG_LOCAL);
  AppendBytes(out, &local, sizeof local);
  AppendBytes(out, e.name.data(), e.name.size());
  AppendBytes(out, localExtra.data(), localExtra.size());
  AppendBytes(out, stored.data(), stored.size());
  if (out.size() > 0xFFFFFFFFull)
    Fail("the archive is larger than 4 GiB once encrypted; such archives need Zip64");
  return {central, &e, centralExtra};
}

}  // namespace

// Takes the exact lower-case words only; for any other word `cipher` is left untouched.
bool ParseCipher(const std::string& word, Cipher* cipher) {
  if (word == "aes256")
    *cipher = Cipher::AES256;
  else if (word == "aes128")
    *cipher = Cipher::AES128;
  else if (word == "zipcrypto")
    *cipher = Cipher::ZIPCRYPTO;
  else
    return false;
  return true;
}

std::string CipherName(Cipher cipher) {
  switch (cipher) {
    case Cipher::AES256:
      return "AES-256";
    case Cipher::AES128:
      return "AES-128";
    case Cipher::ZIPCRYPTO:
      return "traditional ZIP encryption";
    case Cipher::NONE:
      break;
  }
  return "no encryption";
}

// Returns an empty string for a usable password, otherwise the reason to show. 254 characters pass
// and 255 do not.
std::string PasswordProblem(const std::string& password) {
  if (password.empty()) return "the password is empty";
  if (password.size() > PASSWORD_MOST)
    return "the password has " + std::to_string(password.size()) +
           " characters; the image's password box takes " + std::to_string(PASSWORD_MOST);
  for (char c : password)
    if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E)
      return "the password holds a character outside printable ASCII; other readers would make "
             "other bytes of "
             "it than the image's password box does (7-Zip refuses such passwords in ZIP "
             "archives), so give one "
             "of letters, digits, blanks and ASCII punctuation";
  return "";
}

// `file` must be the buffer that `archive` was parsed from, since the entries' data offsets index
// into it. `encrypted` receives the number of entries that are not folders.
Bytes EncryptArchive(const SourceArchive& archive, const Bytes& file, Cipher cipher,
                     const std::string& password, size_t* encrypted) {
  // The flag in either header is enough to refuse, and all entries are looked at before any is
  // written.
  for (const SourceEntry& e : archive.entries)
    if ((e.local.generalFlags | e.central.generalFlags) & ZIP_FLAG_ENCRYPTED)
      Fail("entry " + Quoted(e.name) +
           " is encrypted already; --encrypt takes an archive without encrypted entries");
  Bytes out;
  std::vector<Written> written;
  *encrypted = 0;
  for (const SourceEntry& e : archive.entries) {
    written.push_back(AppendEntry(out, e, file, cipher, password));
    *encrypted += !IsFolderName(e.name);
  }
  uint32_t centralOffset = uint32_t(out.size());
  for (const Written& w : written) {
    Append32(out, ZIP_SIG_CENTRAL);
    AppendBytes(out, &w.central, sizeof w.central);
    // Name and comment come from the source entry, but the extra field from Written, because AES
    // has lengthened it and the header's extraLength counts the new size.
    AppendBytes(out, w.entry->centralName.data(), w.entry->centralName.size());
    AppendBytes(out, w.extra.data(), w.extra.size());
    AppendBytes(out, w.entry->centralComment.data(), w.entry->centralComment.size());
  }
  ZipEndRecord end = {};
  end.entriesOnDisk = end.totalEntries = uint16_t(written.size());
  end.centralDirectorySize = uint32_t(out.size() - centralOffset);
  end.centralDirectoryOffset = centralOffset;
  end.commentLength = uint16_t(archive.comment.size());
  Append32(out, ZIP_SIG_END);
  AppendBytes(out, &end, sizeof end);
  AppendBytes(out, archive.comment.data(), archive.comment.size());
  if (out.size() > 0xFFFFFFFFull)
    Fail("the archive is larger than 4 GiB once encrypted; such archives need Zip64");
  return out;
}

// Returns 1 when the field was found and read, 0 when there is none, and -1 when it is cut short
// or cannot be read. Each step skips 4 bytes of tag and length plus the content, so a field with 5
// bytes of content puts the next one 9 bytes on. Fewer than 4 bytes left over end the search.
int FindAesField(const uint8_t* extra, size_t size, ZipAesField* field) {
  size_t at = 0;
  while (at + 4 <= size) {
    uint16_t tag = Get16(extra + at), length = Get16(extra + at + 2);
    // A field of another kind that overruns the area only ends the search; an AES field that does
    // so is an error.
    if (at + 4 + length > size) return tag == ZIP_AES_EXTRA_TAG ? -1 : 0;
    if (tag == ZIP_AES_EXTRA_TAG) return ZipAesReadField(extra + at + 4, length, field) ? 1 : -1;
    at += 4 + size_t(length);
  }
  return 0;
}

// Tells how many bytes of the entry's data lie before and after the encrypted content: 18 and 10
// for AES-256, 12 and 0 for traditional encryption, 0 and 0 without encryption. Method 99 without
// a readable AES field is counted as traditional.
void EncryptionStretches(const ZipLocalHeader& h, const uint8_t* extra, uint32_t* front,
                         uint32_t* back) {
  *front = *back = 0;
  if (!(h.generalFlags & ZIP_FLAG_ENCRYPTED)) return;
  ZipAesField field;
  if (h.method == ZIP_METHOD_AES && FindAesField(extra, h.extraLength, &field) == 1) {
    *front = ZipAesSaltSize(field.strength) + ZIP_AES_VERIFIER_SIZE;
    *back = ZIP_AES_MAC_SIZE;
  } else {
    *front = TRADITIONAL_HEADER_SIZE;
  }
}

// An empty result means no objection, which includes entries that are not encrypted. `field` is
// filled only if the AES field was found and read, so use it only when `aes` is true and the
// result is empty.
std::string EncryptedEntryProblem(const ZipLocalHeader& h, const uint8_t* extra, bool* aes,
                                  ZipAesField* field) {
  int found = FindAesField(extra, h.extraLength, field);
  bool encrypted = (h.generalFlags & ZIP_FLAG_ENCRYPTED) != 0;
  *aes = h.method == ZIP_METHOD_AES;
  if (found < 0) return "its AES extra field (0x9901) is cut short or not one the format defines";
  if (*aes && found == 0) return "method 99 (AES) without the AES extra field (0x9901)";
  if (!*aes && found > 0)
    return "an AES extra field (0x9901) on an entry of method " + std::to_string(h.method);
  if (*aes && !encrypted) return "method 99 (AES) without the encryption flag (bit 0)";
  if (!encrypted) return "";
  if (!*aes) {
    if (h.compressedSize < TRADITIONAL_HEADER_SIZE)
      return "encrypted, but shorter than its 12-byte encryption header";
    return "";
  }
  if (field->method != ZIP_METHOD_STORED && field->method != ZIP_METHOD_DEFLATE)
    return "compression method " + std::to_string(field->method) +
           " under its AES encryption; the stub extracts only stored and Deflate entries";
  // Data of exactly the overhead passes as an empty entry. CheckEncryptedEntryData relies on this
  // minimum when it subtracts the MAC size.
  if (h.compressedSize < ZipAesOverhead(field->strength))
    return "its " + std::to_string(h.compressedSize) +
           " bytes cannot hold the salt, password verifier and MAC (" +
           std::to_string(ZipAesOverhead(field->strength)) + " bytes)";
  return "";
}

// `data` must hold h.compressedSize bytes and `extra` h.extraLength. Returns an empty string when
// the password fits and the decrypted data passes CheckEntryData.
std::string CheckEncryptedEntryData(const uint8_t* data, const ZipLocalHeader& h,
                                    const uint8_t* extra, const std::string& password) {
  bool aes;
  ZipAesField field;
  std::string problem = EncryptedEntryProblem(h, extra, &aes, &field);
  if (!problem.empty()) return problem;
  EntryFacts facts = {h.method, h.crc32, 0, h.uncompressedSize};
  Bytes plain;
  if (aes) {
    uint32_t salt = ZipAesSaltSize(field.strength);
    // For 128 bytes under AES-256, begin is 18 and end is 118, which leaves 100 bytes to decrypt.
    uint32_t begin = salt + ZIP_AES_VERIFIER_SIZE, end = h.compressedSize - ZIP_AES_MAC_SIZE;
    ZipAesContext c;
    if (!ZipAesStartDecrypt(&c, PasswordBytes(password), uint32_t(password.size()), field.strength,
                            data, data + salt))
      return "the password does not fit it (its password verifier differs)";
    plain.assign(data + begin, data + end);
    ZipAesDecrypt(&c, plain.data(), uint32_t(plain.size()));
    if (!ZipAesCheckMac(&c, data + end))
      return "its MAC does not match: the encrypted data was changed";
    facts.method = field.method;
    // AE-1 stores the real CRC, while other versions carry none that could be compared.
    facts.crcKnown = field.version == ZIP_AES_AE1;
  } else {
    TraditionalKeys keys(password);
    uint8_t check = 0;
    // All twelve bytes must be decrypted, not just the last, because each moves the keys towards
    // the state in which the data begins.
    for (uint32_t i = 0; i < TRADITIONAL_HEADER_SIZE; i++) check = keys.Decrypt(data[i]);
    // A streaming writer does not know the CRC yet when it writes the header, so the descriptor
    // flag switches to the time's high byte. One byte lets about one wrong password in 256
    // through, which leaves the rest to the data check.
    uint8_t expected =
        (h.generalFlags & ZIP_FLAG_DESCRIPTOR) ? uint8_t(h.modTime >> 8) : uint8_t(h.crc32 >> 24);
    if (check != expected) return "the password does not fit it (its check byte differs)";
    plain.assign(data + TRADITIONAL_HEADER_SIZE, data + h.compressedSize);
    for (uint8_t& b : plain) b = keys.Decrypt(b);
  }
  // Set only now, since h.compressedSize still counts the salt, verifier and MAC or the 12-byte
  // header.
  facts.compressedSize = uint32_t(plain.size());
  problem = CheckEntryData(plain.data(), facts);
  WipeSecret(plain.data(), uint32_t(plain.size()));
  return problem;
}

}  // namespace mksfx
