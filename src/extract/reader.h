// The sequential reader: extraction driver, record walk and input blocks.
#ifndef SFX_EXTRACT_READER_H
#define SFX_EXTRACT_READER_H

#include <stdint.h>

// 0 when the walk reached its end, else ABORT_CANCEL or ABORT_STOP.
int RunExtraction();
void WalkArchive();
void SkipCentralHeader();
void SkipEndRecord();
void ReadEntryName(uint16_t length, char* buffer);
uint32_t RefillInput();
// Delivers the next input byte, zero-extended, into *place and returns 8;
// returns 0 and leaves *place alone when the entry's data is used up.
int NextInputByte(uint16_t* place);
// 0 when the first count bytes are equal (also for count 0), else 1.
int BytesDiffer(const void* a, const void* b, uint32_t count);
// Writes the byte 'P' in front of each stored signature tail.
void BuildRecordSignatures();

#endif
