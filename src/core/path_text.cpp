// Path text every room shares: characters, separators, the name part, and
// the two probes of the file system the dialog and the extraction both make.
#include "core/path_text.h"

#include "core/session.h"
#include "core/wide_calls.h"

// On a double-byte code page a lead byte and the byte after it make one
// character, and that trail byte may be 0x5C, the byte of '\'. Paths are
// walked character by character there; elsewhere byte by byte, as fast as
// before.
char* NextPathChar(const char* p) {
  if (DoubleByteCodePage()) return CharNextA(p);
  return const_cast<char*>(*p ? p + 1 : p);
}

// The last character of `text` and the one before it; absent ones are null.
static void LastChars(const char* text, const char** last, const char** before) {
  *last = *before = nullptr;
  if (!DoubleByteCodePage()) {
    int length = TextLength(text);
    if (length > 0) *last = text + length - 1;
    if (length > 1) *before = text + length - 2;
    return;
  }
  for (const char* p = text; *p; p = CharNextA(p)) {
    *before = *last;
    *last = p;
  }
}

bool EndsInSeparator(const char* text) {
  const char *last, *before;
  LastChars(text, &last, &before);
  return last && IsSeparator(*last);
}

char* FileNamePart(char* path) {
  // The first character is never looked at: "\name" is all name.
  if (!DoubleByteCodePage()) {
    for (int i = TextLength(path) - 1; i >= 1; i--)
      if (IsSeparator(path[i])) return path + i + 1;
    return path;
  }
  char* part = path;
  if (*path == '\0') return path;
  for (char* p = NextPathChar(path); *p; p = NextPathChar(p))
    if (IsSeparator(*p)) part = p + 1;
  return part;
}

const char* FileNamePart(const char* path) { return FileNamePart(const_cast<char*>(path)); }

bool PathExists(const char* path, bool* isFolder) {
  DWORD attributes = PathAttributes(path);
  if (attributes == NO_PATH_ATTRIBUTES) return false;
  if (isFolder) *isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

int TextLength(const char* text) {
  const char* end = text;
  while (*end) end++;
  return (int)(end - text);
}

void CopyText(char* to, const char* from, int size) {
  while (size > 1 && *from) {
    *to++ = *from++;
    size--;
  }
  *to = '\0';
}

void AppendSeparator(char* text) {
  if (EndsInSeparator(text)) return;
  int length = TextLength(text);
  text[length] = '\\';
  text[length + 1] = '\0';
}

void StripTrailingSeparator(char* text) {
  const char *last, *before;
  LastChars(text, &last, &before);
  if (TextLength(text) <= 2 || *last != '\\') return;
  // "C:\" and "\\" keep theirs; a double-byte character before it is neither.
  bool kept = before + 1 == last && (*before == '\\' || *before == ':');
  if (!kept) text[last - text] = '\0';
}
