// The image: preparation and verification before any window exists.
#ifndef SFX_STARTUP_IMAGE_H
#define SFX_STARTUP_IMAGE_H

#include <stdint.h>

enum {
  HEADER_CAPTION_SIZE = 65,
  BUILD_INFO_SIZE = 512,
  START_PROMPT_SIZE = 514,
};

// Checks the image and reads its header; the header's default folder, in the
// run's form, goes to `defaultFolder` (NAME_TEXT_SIZE bytes; left alone when
// the image has no header).
void PrepareImage(char* defaultFolder);
bool VerifyEntryPoint();

// The header's strings. The caption's and the build text's blocks are had
// before the start-up recovery point (HeaderBlocksPresent tells whether both
// could be), the start prompt's when the header holds one.
void AllocateHeaderBlocks();
bool HeaderBlocksPresent();
// The publisher's caption (SFX_CUSTOM_CAPTION), else ""; absent when its
// block could not be had.
const char* HeaderCaption();
// The text -info shows.
const char* BuildInfoText();
// The prompt shown before the dialog; absent when the header holds none or
// once it was answered (ForgetStartPrompt frees it).
const char* StartPromptText();
void ForgetStartPrompt();
void FreeHeaderStrings();
// No strings, as a new process starts.
void ResetHeaderStrings();

#endif
