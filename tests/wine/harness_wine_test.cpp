// What the harness promises of the Wine it starts, checked on a live
// process: its address layout is fixed, so that Wine's loader heap never
// lands on an address Wine must map (see FixedLayoutForWine).
#include <stdlib.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/process.h"
#include "wine/wine_harness.h"

namespace {

const unsigned long kNoRandomize = 0x0040000;  // ADDR_NO_RANDOMIZE
const unsigned long kLoaderEnd = 0x7e000000;   // the loader at 0x7d000000 and room after

// Start of the [heap] mapping in `maps`; 0 when there is none yet.
unsigned long HeapStart(const std::string& maps) {
  std::istringstream lines(maps);
  std::string line;
  while (std::getline(lines, line))
    if (line.find("[heap]") != std::string::npos) return strtoul(line.c_str(), nullptr, 16);
  return 0;
}

TEST(WineHarness, WineStartsWithItsHeapRightAfterTheLoader) {
  std::string why;
  if (!wine::Ready(&why)) GTEST_SKIP() << why;
  proc::SpawnOptions options;
  options.output = proc::Output::Discard;
  options.input = true;  // cmd waits for its input to end
  proc::Child wine = proc::Spawn({wine::kWine64, "cmd"}, options);
  ASSERT_GT(wine.pid, 0);
  std::string proc = "/proc/" + std::to_string(wine.pid);
  std::string maps;
  // Up once the shared user data page (0x7ffe0000) is mapped.
  for (double deadline = proc::Now() + 30; proc::Now() < deadline; usleep(20 * 1000)) {
    maps = wine::ReadText(proc + "/maps");
    if (maps.find("7ffe0000-") != std::string::npos && HeapStart(maps)) break;
  }
  unsigned long personality = strtoul(wine::ReadText(proc + "/personality").c_str(), nullptr, 16);
  close(wine.in);
  int status = proc::Wait(wine.pid);

  EXPECT_TRUE(personality & kNoRandomize) << std::hex << personality;
  unsigned long heap = HeapStart(maps);
  EXPECT_NE(heap, 0u) << maps;
  EXPECT_LT(heap, kLoaderEnd) << std::hex << heap;
  EXPECT_EQ(status, 0);
}

}  // namespace
