// The record signatures, assembled at start-up so that no complete one
// occurs anywhere in the stub's own bytes, and the tests on them that the
// walk, the directory check and the entry's end share.
#ifndef SFX_EXTRACT_SIGNATURES_H
#define SFX_EXTRACT_SIGNATURES_H

#include <stdint.h>

#include "core/zip_records.h"

// Writes the byte 'P' in front of each stored signature tail: once, at
// start-up, before any record is read.
void BuildRecordSignatures();
// The 4 bytes of signature `kind` (SIG_LOCAL_HEADER...).
const uint8_t* RecordSignature(int kind);
// The kind of the 4 bytes, SIG_COUNT for none.
int ClassifySignature(const uint8_t* bytes);
// Whether the 4 bytes are the signature of a record that a listing or a
// streaming tool takes: local and central header, end record, data
// descriptor, Zip64 end record and locator.
bool HoldsRecordSignature(const uint8_t* bytes);

#endif
