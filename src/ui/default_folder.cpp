// The default target folder and the double-byte separator check.
#include "ui/folder.h"

// No default yet: the field starts empty and Unzip asks for a folder.
bool DefaultTargetFolder(char* target) {
  (void)target;
  return false;
}

bool HasDbcsSeparator(const char* path) {
  if (!path) return false;
  for (const char* p = path; *p != '\0';) {
    const char* next = CharNextA(p);
    if (next - p > 1) {
      if (p[0] == '/' || p[0] == '\\' || p[1] == '/' || p[1] == '\\') return true;
    }
    if (next == p) break;
    p = next;
  }
  return false;
}
