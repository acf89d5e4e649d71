// The password the user confirmed: one copy, used for every encrypted entry
// of the process, and wiped before its storage is given back.
#include "crypt/crypt.h"

#include "platform/platform.h"

// Process-wide: the dialog stores it before a run, the run reads it for
// each encrypted entry, and every way out of the process wipes it.
struct StoredPasswordText {
  char* text;  // a block of its own, NUL-terminated; null when none is stored
};

static StoredPasswordText gPassword;

void WipeBytes(void* bytes, uint32_t count) {
  // Through a volatile pointer: stores to memory about to be freed must not
  // be dropped as dead.
  volatile uint8_t* p = (volatile uint8_t*)bytes;
  while (count--) *p++ = 0;
}

const char* StoredPassword() { return gPassword.text; }

void ForgetPassword() {
  char* password = gPassword.text;
  if (!password) return;
  gPassword.text = nullptr;
  WipeBytes(password, (uint32_t)lstrlenA(password));
  LocalFree((HLOCAL)password);
}

bool StorePassword(const char* text) {
  ForgetPassword();
  uint32_t length = (uint32_t)lstrlenA(text);
  char* copy = (char*)LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, length + 1);
  if (!copy) return false;
  for (uint32_t i = 0; i < length; i++) copy[i] = text[i];
  gPassword.text = copy;
  return true;
}
