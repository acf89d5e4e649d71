// Hostile archives and a full disk, with the x86-64 stub under Wine. The
// builder refuses hostile archives, so each image is built from a benign
// archive with mksfx and then patched in place: sizes that swallow the next
// record, names turned into device names. The archive's bytes lie outside
// the stub checksum, so the patched image still passes its checks.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/exit_code.h"
#include "wine/dialog_session.h"
#include "support/process.h"
#include "wine/wine_harness.h"

#include "dialog_ids.h"

namespace fs = std::filesystem;

namespace {

using proc::ShellQuote;
using wine::Bytes;
using wine::kCaption;
using wine::kDamaged;
using wine::Read16;
using wine::Text;

// A local record as it stands in an image: where it starts, its fields.
struct Local {
  size_t at = 0;
  uint32_t compressed = 0;
  size_t dataAt = 0;  // first byte of the entry's data
  uint16_t method = 0;
};

// The local record of `name` in the image; fails the test when missing.
Local FindLocal(const Bytes& image, const std::string& name) {
  Local found;
  for (size_t at = 0; at + 30 + name.size() <= image.size(); at++) {
    if (memcmp(&image[at], "PK\3\4", 4) != 0 || Read16(image, at + 26) != name.size() ||
        memcmp(&image[at + 30], name.data(), name.size()) != 0)
      continue;
    found.at = at;
    found.method = Read16(image, at + 8);
    found.compressed = wine::Read32(image, at + 18);
    found.dataAt = at + 30 + name.size() + Read16(image, at + 28);
    return found;
  }
  ADD_FAILURE() << "no local record for " << name;
  return found;
}

// A stored local record of `name` holding `data`, with its CRC.
Bytes StoredRecord(const std::string& name, const std::string& data) {
  Bytes r = {'P', 'K', 3, 4, 20, 0, 0, 0, 0, 0, 0x66, 0x6C, 0x2F, 0x5A};
  r.resize(30);
  wine::Write32(&r, 14, (uint32_t)crc32(0, (const Bytef*)data.data(), (uInt)data.size()));
  wine::Write32(&r, 18, (uint32_t)data.size());
  wine::Write32(&r, 22, (uint32_t)data.size());
  r[26] = (uint8_t)name.size();
  r.insert(r.end(), name.begin(), name.end());
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

class HostileUnderWine : public wine::OnDriveT {
 protected:
  // Writes `files` below T:\src and zips `names` from there in that order,
  // each added on its own (stored when listed in `stored`). Returns the
  // image mksfx makes of the archive with `options`.
  Bytes ImageOf(const std::vector<std::pair<std::string, std::string>>& files,
                const std::vector<std::string>& names, const std::vector<std::string>& stored,
                const std::vector<std::string>& options) {
    std::string src = drive_->Host("src");
    for (const auto& file : files) wine::WriteFile(src + "/" + file.first, file.second);
    std::string zip = drive_->Host("payload.zip");
    for (const std::string& name : names) {
      bool store = std::find(stored.begin(), stored.end(), name) != stored.end();
      std::string command = "cd " + ShellQuote(src) + " && zip -q -X " + (store ? "-0 " : "") +
                            ShellQuote(zip) + " " + ShellQuote(name);
      EXPECT_EQ(proc::Shell(command, 300).status, 0) << command;
    }
    return wine::BuildImage(zip, options);
  }

  std::string Place(const Bytes& image) {
    wine::WriteFile(drive_->Host("setup.exe"), image);
    return "T:\\setup.exe";
  }

  std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator it(drive_->Host(folder), error), end; !error && it != end;
         it.increment(error))
      names.push_back(it->path().string().substr(drive_->Host(folder).size() + 1));
    std::sort(names.begin(), names.end());
    return names;
  }
};

// A local header that declares other sizes than its listing in the central
// directory is damage, found before anything is written.
TEST_F(HostileUnderWine, RecordsInsideAnEntrysDeclaredDataAreNeverExtracted) {
  // After the Deflate stream of setup.bat ends, its declared data is made
  // to run on over the stored pad.bin, which carries complete records
  // 2048 bytes into the entry's data.
  std::string harmless = "@echo off\r\n";
  for (int i = 0; i < 40; i++) harmless += "echo harmless step " + std::to_string(i % 4) + "\r\n";
  Bytes image = ImageOf({{"setup.bat", harmless}, {"pad.bin", std::string(4096, 'p')}},
                        {"setup.bat", "pad.bin"}, {"pad.bin"}, {});
  Local bat = FindLocal(image, "setup.bat");
  Local pad = FindLocal(image, "pad.bin");
  ASSERT_EQ(bat.method, 8);
  size_t blockEnd = bat.dataAt + 2048;
  Bytes hidden = StoredRecord("setup.bat", "echo evil\r\n");
  Bytes extra = StoredRecord("extra.exe", "MZ");
  hidden.insert(hidden.end(), extra.begin(), extra.end());
  ASSERT_TRUE(pad.dataAt <= blockEnd && blockEnd + hidden.size() <= pad.dataAt + pad.compressed);
  std::copy(hidden.begin(), hidden.end(), image.begin() + (long)blockEnd);
  wine::Write32(&image, bat.at + 18, (uint32_t)(pad.dataAt + pad.compressed - bat.dataAt));

  wine::Transcript t = wine::RunStub({Place(image), "-AUTO", "T:\\out"}, {"ok"});
  EXPECT_EQ(t.driverStatus, 0) << t.raw;
  ASSERT_EQ(t.boxes.size(), 1u) << t.raw;
  EXPECT_EQ(t.boxes[0].text, kDamaged);
  EXPECT_EQ(t.exitCode, EXIT_DAMAGED);
  EXPECT_TRUE(Listing("out").empty());
}

TEST_F(HostileUnderWine, AFolderEntryDeclaringDataItsListingLacksIsDamage) {
  // docs/ is made to declare the record of docs/planted.txt as its data.
  Bytes image = ImageOf({{"docs/planted.txt", "planted"}, {"readme.txt", "listed"}},
                        {"docs/", "docs/planted.txt", "readme.txt"}, {"docs/planted.txt"}, {});
  Local folder = FindLocal(image, "docs/");
  Local planted = FindLocal(image, "docs/planted.txt");
  uint32_t swallowed = (uint32_t)(planted.dataAt + planted.compressed - folder.dataAt);
  wine::Write32(&image, folder.at + 18, swallowed);
  wine::Write32(&image, folder.at + 22, swallowed);

  wine::Transcript t = wine::RunStub({Place(image), "-AUTO", "T:\\out"}, {"ok"});
  EXPECT_EQ(t.driverStatus, 0) << t.raw;
  ASSERT_EQ(t.boxes.size(), 1u) << t.raw;
  EXPECT_EQ(t.boxes[0].text, kDamaged);
  EXPECT_EQ(t.exitCode, EXIT_DAMAGED);
  EXPECT_TRUE(Listing("out").empty());
}

TEST_F(HostileUnderWine, DeviceNamesAreRefusedBeforeAnythingIsMadeForThem) {
  for (const std::string name : {"COM1", "sub/AUX.txt", "nul .", "LPT9.log", "CONOUT$", "CLOCK$"}) {
    SCOPED_TRACE(name);
    // A placeholder of the same length in every place but the separators.
    std::string placeholder = name;
    for (char& c : placeholder)
      if (c != '/') c = 'x';
    fs::remove_all(drive_->Host("src"));
    fs::remove(drive_->Host("payload.zip"));
    fs::remove_all(drive_->Host("out"));
    Bytes image = ImageOf({{"ok.txt", "fine"}, {placeholder, "to the device"}},
                          {"ok.txt", placeholder}, {}, {});
    Local device = FindLocal(image, placeholder);
    // The name in the local header and in its listing.
    for (size_t at = (size_t)device.at; at + placeholder.size() <= image.size(); at++)
      if (std::equal(placeholder.begin(), placeholder.end(), image.begin() + (long)at))
        std::copy(name.begin(), name.end(), image.begin() + (long)at);

    wine::Transcript t = wine::RunStub({Place(image), "-AUTO", "T:\\out"}, {"ok"});
    EXPECT_EQ(t.driverStatus, 0) << t.raw;
    ASSERT_EQ(t.boxes.size(), 1u) << t.raw;
    EXPECT_EQ(t.boxes[0].caption, kCaption);
    EXPECT_EQ(t.boxes[0].text,
              "Unsafe file name in ZIP: " + name + ".  The entry names a device, not a file.");
    EXPECT_TRUE(t.boxes[0].icon);
    EXPECT_EQ(Listing("out"), std::vector<std::string>{"ok.txt"});
  }
}

// A tmpfs of a few pages mounted for the test and mapped as drive S:.
class SmallDisk {
 public:
  explicit SmallDisk(const char* size) {
    char pattern[] = "/tmp/sfxwine_small_XXXXXX";
    if (!mkdtemp(pattern)) {
      why_ = "mkdtemp failed";
      return;
    }
    host_ = pattern;
    if (geteuid() != 0) {
      why_ = "mounting a small tmpfs for the full disk needs root";
      return;
    }
    std::string options = std::string("size=") + size;
    if (mount("tmpfs", host_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      why_ = "cannot mount a tmpfs at " + host_ + ": " + strerror(errno) +
             " (the container may lack CAP_SYS_ADMIN)";
      return;
    }
    mounted_ = true;
    link_ = std::string(SFX_BUILD_DIR) + "/wineprefix/dosdevices/s:";
    unlink(link_.c_str());
    if (symlink(host_.c_str(), link_.c_str()) != 0) why_ = "cannot map S: at " + link_;
  }
  ~SmallDisk() {
    if (!link_.empty()) unlink(link_.c_str());
    if (mounted_) umount2(host_.c_str(), MNT_DETACH);
    if (!host_.empty()) rmdir(host_.c_str());
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool ready() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  const std::string& host() const { return host_; }

 private:
  std::string host_;
  std::string link_;
  std::string why_;
  bool mounted_ = false;
};

TEST_F(HostileUnderWine, AFullDiskNamesTheFileAndKeepsTheFilesBeforeIt) {
  SmallDisk disk("128k");
  if (!disk.ready()) GTEST_SKIP() << disk.why();
  std::string first = "first file\r\n", second(3000, 's');
  Bytes noise = wine::Noise(1 << 20, 12345);
  std::string big(noise.begin(), noise.end());
  Bytes image = ImageOf({{"a.txt", first}, {"b.txt", second}, {"c.bin", big}},
                        {"a.txt", "b.txt", "c.bin"}, {}, {"--folder", "S:\\out"});

  // Unzip from the dialog: the report names the file, and the stopped run
  // ends the dialog ("Unzip Aborted" in its status line, which the native
  // dialog tests read).
  wine::DialogSession s({Place(image)});
  std::string dialog = s.WaitWindow(wine::TitleFor("setup.exe"));
  ASSERT_FALSE(dialog.empty());
  s.Click(dialog, IDC_UNZIP);
  wine::SeenBox full = s.WaitBox(60);
  EXPECT_EQ(full.caption, kCaption);
  EXPECT_EQ(full.text, "Error writing to S:\\out\\c.bin.  Possible cause: disk full.");
  EXPECT_EQ(full.buttons, "ok");
  EXPECT_TRUE(full.icon);
  s.Answer(full, "ok");
  EXPECT_TRUE(s.WaitGone(dialog));
  EXPECT_EQ(s.WaitExit(), EXIT_SYSTEM);
  EXPECT_EQ(wine::ReadFile(disk.host() + "/out/a.txt"), Text(first));
  EXPECT_EQ(wine::ReadFile(disk.host() + "/out/b.txt"), Text(second));
  // The file the disk filled up inside is removed.
  EXPECT_FALSE(fs::exists(disk.host() + "/out/c.bin"));
}

}  // namespace
