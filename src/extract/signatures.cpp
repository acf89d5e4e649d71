#include "extract/signatures.h"

#include "core/bytes.h"

// Each signature is stored without its leading 'P', so that no complete
// record signature occurs anywhere in the stub's own bytes.
static const uint8_t kSignatureTails[SIG_COUNT][4] = {{0, 0x4B, 0x03, 0x04},
                                                      {0, 0x4B, 0x01, 0x02},
                                                      {0, 0x4B, 0x05, 0x06},
                                                      {0, 0x4B, 0x07, 0x08},
                                                      {0, 0x4B, 0x30, 0x30}};

// Built once by BuildRecordSignatures, then only read.
struct RecordSignatures {
  uint8_t bytes[SIG_COUNT][4];  // each whole signature, by SIG_ kind
};

static RecordSignatures gSignatures;

void BuildRecordSignatures() {
  // Read through volatile so the compiler cannot fold the finished
  // signatures into immediates in the code.
  const volatile uint8_t* tails = &kSignatureTails[0][0];
  uint8_t* out = &gSignatures.bytes[0][0];
  for (int i = 0; i < SIG_COUNT * 4; i++) out[i] = tails[i];
  for (int s = 0; s < SIG_COUNT; s++) gSignatures.bytes[s][0] = 'P';
}

const uint8_t* RecordSignature(int kind) { return gSignatures.bytes[kind]; }

int ClassifySignature(const uint8_t* bytes) {
  for (int s = 0; s < SIG_COUNT; s++)
    if (!BytesDiffer(bytes, gSignatures.bytes[s], 4)) return s;
  return SIG_COUNT;
}

bool HoldsRecordSignature(const uint8_t* bytes) {
  if (ClassifySignature(bytes) <= SIG_SPANNING) return true;
  // The Zip64 end record and its locator: "PK" then 6 6 or 6 7.
  return !BytesDiffer(bytes, gSignatures.bytes[SIG_END_RECORD], 2) && bytes[2] == 6 &&
         (bytes[3] == 6 || bytes[3] == 7);
}
