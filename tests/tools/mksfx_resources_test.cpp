// The built stubs' resources as mksfx changes them: --admin rewrites the
// manifest's level in place, --icon puts every image of an .ico in place of
// the program icon and moves what follows the resources; without either the
// stub goes into the image unchanged. The resources are read back here with
// a walker of the tests' own.
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/mksfx_support.h"

namespace mksfx_test {
namespace {

enum : uint32_t { RT_ICON = 3, RT_GROUP_ICON = 14, RT_MANIFEST = 24 };

struct Section {
  std::string name;
  uint32_t virtualSize, virtualAddress, rawSize, rawOffset;
};

struct Pe {
  uint32_t optionalHeader;
  uint32_t directories;
  std::vector<Section> sections;
};

Pe ReadHeaders(const Bytes& b) {
  Pe pe;
  uint32_t at = Get32(b, 60);
  pe.optionalHeader = at + 24;
  pe.directories = pe.optionalHeader + (Get16(b, pe.optionalHeader) == 0x20B ? 112 : 96);
  uint32_t table = pe.optionalHeader + Get16(b, at + 20);
  for (uint16_t i = 0; i < Get16(b, at + 6); i++) {
    uint32_t s = table + 40u * i;
    pe.sections.push_back({std::string((const char*)&b[s], strnlen((const char*)&b[s], 8)),
                           Get32(b, s + 8), Get32(b, s + 12), Get32(b, s + 16), Get32(b, s + 20)});
  }
  return pe;
}

uint32_t Directory(const Bytes& b, const Pe& pe, int index) {
  return Get32(b, pe.directories + 8u * index);
}

const Section* SectionAt(const Pe& pe, uint32_t rva) {
  for (const Section& s : pe.sections)
    if (rva >= s.virtualAddress && rva < s.virtualAddress + s.virtualSize) return &s;
  return nullptr;
}

size_t FileOffset(const Pe& pe, uint32_t rva) {
  const Section* s = SectionAt(pe, rva);
  EXPECT_NE(s, nullptr) << "RVA " << rva;
  return s ? rva - s->virtualAddress + s->rawOffset : 0;
}

// Every resource with a numbered type and name: (type, name) -> data.
using Resources = std::map<std::pair<uint32_t, uint32_t>, Bytes>;

Resources ReadResources(const Bytes& b) {
  Pe pe = ReadHeaders(b);
  uint32_t rva = Directory(b, pe, 2);
  size_t root = FileOffset(pe, rva);
  auto entries = [&](size_t dir) {
    std::vector<std::pair<uint32_t, uint32_t>> list;
    uint32_t count = Get16(b, dir + 12) + Get16(b, dir + 14);
    for (uint32_t i = 0; i < count; i++)
      list.push_back({Get32(b, dir + 16 + 8 * i), Get32(b, dir + 20 + 8 * i)});
    return list;
  };
  Resources found;
  for (auto type : entries(root)) {
    for (auto name : entries(root + (type.second & 0x7FFFFFFF))) {
      for (auto language : entries(root + (name.second & 0x7FFFFFFF))) {
        size_t data = root + language.second;
        size_t at = FileOffset(pe, Get32(b, data));
        found[{type.first, name.first}] =
            Bytes(b.begin() + long(at), b.begin() + long(at + Get32(b, data + 4)));
      }
    }
  }
  return found;
}

std::string ManifestOf(const Bytes& b) {
  Resources r = ReadResources(b);
  auto it = r.find({RT_MANIFEST, 1});
  return it == r.end() ? "" : std::string(it->second.begin(), it->second.end());
}

// The images of an .ico file, each with its directory entry made into the
// 14-byte entry of a group directory that numbers it `id`.
struct IcoImage {
  Bytes groupEntry;
  Bytes data;
};

std::vector<IcoImage> ReadIco(const Bytes& ico) {
  std::vector<IcoImage> images;
  for (uint16_t i = 0; i < Get16(ico, 4); i++) {
    size_t e = 6 + 16u * i;
    IcoImage image;
    image.groupEntry.assign(ico.begin() + long(e), ico.begin() + long(e + 12));
    Add16(image.groupEntry, uint16_t(i + 1));
    uint32_t size = Get32(ico, e + 8), offset = Get32(ico, e + 12);
    image.data.assign(ico.begin() + offset, ico.begin() + offset + size);
    images.push_back(image);
  }
  return images;
}

// `ico` with the data of its first image replaced by `data`.
Bytes WithFirstImage(const Bytes& ico, const Bytes& data) {
  std::vector<IcoImage> images = ReadIco(ico);
  images[0].data = data;
  Bytes out(ico.begin(), ico.begin() + 6);
  uint32_t offset = uint32_t(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); i++) {
    out.insert(out.end(), ico.begin() + long(6 + 16 * i), ico.begin() + long(6 + 16 * i + 8));
    Add32(out, uint32_t(images[i].data.size()));
    Add32(out, offset);
    offset += uint32_t(images[i].data.size());
  }
  for (const IcoImage& image : images) out.insert(out.end(), image.data.begin(), image.data.end());
  return out;
}

const char kAsInvoker[] = "level=\"asInvoker\" uiAccess=\"false\"           ";
const char kRequireAdministrator[] = "level=\"requireAdministrator\" uiAccess=\"false\"";

// `text` with its one asInvoker level rewritten as mksfx --admin does.
std::string Elevated(std::string text) {
  size_t at = text.find(kAsInvoker);
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(text.find(kAsInvoker, at + 1), std::string::npos);
  if (at != std::string::npos) text.replace(at, strlen(kAsInvoker), kRequireAdministrator);
  return text;
}

std::string BuiltStub(const char* name) { return std::string(SFX_BIN_DIR) + "/" + name; }

class StubResourcesTest : public MksfxTest {
 protected:
  void SetUp() override {
    MksfxTest::SetUp();
    if (IsSkipped()) return;
    for (const char* name : {"sfxstub32.exe", "sfxstub64.exe"})
      if (!std::filesystem::exists(BuiltStub(name))) GTEST_SKIP() << name << " is not built";
    zip_ = Zip("zip -q -r ZIP .");
  }

  Build Make(const char* stub, const std::string& options, const std::string& name = "out.exe") {
    return RunMksfx("--stub " + Quote(BuiltStub(stub)) + " --info x " + options + " " + Quote(zip_),
                    scratch_ / name);
  }

  const std::string header_ = HeaderArea({"", "", "", "", "x"});
  std::string zip_;
};

TEST_F(StubResourcesTest, AdminRewritesTheManifestInPlace) {
  for (const char* stubName : {"sfxstub32.exe", "sfxstub64.exe"}) {
    SCOPED_TRACE(stubName);
    Bytes stub = ReadFile(BuiltStub(stubName));
    Build plain = Make(stubName, "");
    ASSERT_EQ(plain.status, 0) << plain.errors;
    ExpectLayout(stub, plain.image, header_, 0, true);
    EXPECT_NE(ManifestOf(plain.image).find(std::string(kAsInvoker) + "/>"), std::string::npos);

    Build admin = Make(stubName, "--admin", "admin.exe");
    ASSERT_EQ(admin.status, 0) << admin.errors;
    // The stub with the level rewritten by hand: the image holds exactly it.
    std::string elevated = Elevated(std::string(stub.begin(), stub.end()));
    ExpectLayout(Bytes(elevated.begin(), elevated.end()), admin.image, header_, 0, true);
    EXPECT_NE(
        ManifestOf(admin.image)
            .find("<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>"),
        std::string::npos);
    EXPECT_EQ(admin.image.size(), plain.image.size());

    RunResult verify = Shell(kMksfx + " --verify " + Quote(scratch_ / "admin.exe"));
    EXPECT_EQ(verify.status, 0) << verify.output;
    EXPECT_NE(verify.output.find("manifest level requireAdministrator"), std::string::npos)
        << verify.output;
  }
}

// An icon of five images, PNG and bitmaps of 32, 8, 4 and 1 bits: all of
// them land in the image, the resource section grows, the relocations move
// behind it, and everything before it stays where it was.
TEST_F(StubResourcesTest, IconTakesEveryImageOfTheFile) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  std::string icoPath = scratch_ / "app.ico";
  RunResult made = Shell(
      "convert -size 256x256 gradient:yellow-navy \\( -clone 0 -resize 48x48 \\) "
      "\\( -clone 0 -resize 32x32 -colors 200 \\) \\( -clone 0 -resize 32x32 -colors 16 \\) "
      "\\( -clone 0 -resize 16x16 -colors 2 \\) " +
      Quote(icoPath));
  ASSERT_EQ(made.status, 0) << made.output;
  // Whether convert stores the large image as a PNG differs between its
  // versions: the PNG goes in by hand.
  std::string pngPath = scratch_ / "app256.png";
  made = Shell("convert -size 256x256 gradient:yellow-navy png32:" + Quote(pngPath));
  ASSERT_EQ(made.status, 0) << made.output;
  Bytes ico = WithFirstImage(ReadFile(icoPath), ReadFile(pngPath));
  WriteFile(icoPath, ico);
  std::vector<IcoImage> images = ReadIco(ico);
  ASSERT_EQ(images.size(), 5u);
  std::vector<uint16_t> depths;
  for (const IcoImage& i : images) depths.push_back(Get16(i.groupEntry, 6));
  EXPECT_EQ(depths, (std::vector<uint16_t>{32, 32, 8, 4, 1}));
  EXPECT_EQ(images[0].data[1], 'P');  // the 256-pixel image is a PNG

  for (const char* stubName : {"sfxstub32.exe", "sfxstub64.exe"}) {
    SCOPED_TRACE(stubName);
    Bytes stub = ReadFile(BuiltStub(stubName));
    Build b = Make(stubName, "--admin --icon " + Quote(icoPath), "icon.exe");
    ASSERT_EQ(b.status, 0) << b.errors;
    const Bytes& image = b.image;
    // The image with the stub's configuration block, for comparing bytes.
    Bytes unfilled = image;
    uint32_t config = FindSignature(stub);
    ASSERT_EQ(FindSignature(image), config);
    std::copy(stub.begin() + config, stub.begin() + config + sizeof(SfxConfig),
              unfilled.begin() + config);

    Resources resources = ReadResources(image);
    Bytes group = {0, 0, 1, 0, uint8_t(images.size()), 0};
    for (size_t i = 0; i < images.size(); i++) {
      EXPECT_EQ(resources[std::make_pair(uint32_t(RT_ICON), uint32_t(i + 1))], images[i].data)
          << "image " << i;
      group.insert(group.end(), images[i].groupEntry.begin(), images[i].groupEntry.end());
    }
    EXPECT_EQ(resources[std::make_pair(uint32_t(RT_GROUP_ICON), 1u)], group);
    EXPECT_EQ(resources.count(std::make_pair(uint32_t(RT_ICON), uint32_t(images.size() + 1))), 0u);
    EXPECT_EQ(ManifestOf(image), Elevated(ManifestOf(stub)));

    // Sections before the resources keep their place and bytes; the
    // relocations keep their bytes at their new place.
    Pe before = ReadHeaders(stub), after = ReadHeaders(image);
    // The archive follows the last section under no header of its own; the
    // image size still ends with the last section.
    ASSERT_EQ(after.sections.size(), before.sections.size());
    const Section& last = after.sections.back();
    EXPECT_EQ(Get32(image, after.optionalHeader + 56),
              (last.virtualAddress + last.virtualSize + 0xFFF) / 0x1000 * 0x1000);
    size_t resourceIndex = 0;
    for (size_t i = 0; i < before.sections.size(); i++)
      if (before.sections[i].virtualAddress == Directory(stub, before, 2)) resourceIndex = i;
    const Section& rsrc = after.sections[resourceIndex];
    EXPECT_EQ(rsrc.virtualAddress, Directory(image, after, 2));
    EXPECT_EQ(rsrc.virtualSize, Get32(image, after.directories + 20));
    EXPECT_GT(rsrc.virtualSize, ico.size() - 6 - 16 * images.size());  // every image is in there
    for (size_t i = 0; i < before.sections.size(); i++) {
      const Section& s = before.sections[i];
      const Section& t = after.sections[i];
      SCOPED_TRACE(s.name);
      if (i != resourceIndex)
        EXPECT_TRUE(std::equal(stub.begin() + s.rawOffset, stub.begin() + s.rawOffset + s.rawSize,
                               unfilled.begin() + t.rawOffset));
      if (i < resourceIndex) {
        EXPECT_EQ(t.virtualAddress, s.virtualAddress);
        EXPECT_EQ(t.rawOffset, s.rawOffset);
      } else if (i > resourceIndex) {
        EXPECT_EQ(t.virtualAddress,
                  s.virtualAddress + (rsrc.virtualSize + 0xFFF) / 0x1000 * 0x1000 -
                      (before.sections[resourceIndex].virtualSize + 0xFFF) / 0x1000 * 0x1000);
        EXPECT_EQ(t.rawOffset, rsrc.rawOffset + rsrc.rawSize);
        EXPECT_EQ(Directory(image, after, 5), t.virtualAddress);
      }
      // In order and apart, in memory and in the file.
      for (size_t j = i + 1; j < after.sections.size(); j++) {
        EXPECT_LE(t.virtualAddress + t.virtualSize, after.sections[j].virtualAddress);
        if (t.rawSize && after.sections[j].rawSize)
          EXPECT_LE(t.rawOffset + t.rawSize, after.sections[j].rawOffset);
      }
    }
    // The initialised data counts the resources' growth.
    uint32_t growth = rsrc.rawSize - before.sections[resourceIndex].rawSize;
    EXPECT_EQ(Get32(image, after.optionalHeader + 8),
              Get32(stub, before.optionalHeader + 8) + growth);
    SfxConfig c = ConfigOf(image);
    EXPECT_EQ(+c.headerStart, stub.size() + growth);
    EXPECT_EQ(+c.entryPoint, Get32(stub, before.optionalHeader + 16));
    ExpectSourceFiles(StubEntries(image), SourceFiles());

    RunResult verify = Shell(kMksfx + " --verify " + Quote(scratch_ / "icon.exe"));
    EXPECT_EQ(verify.status, 0) << verify.output;
    EXPECT_NE(verify.output.find("icon of 5 images (256x256x32 48x48x32 32x32x8 32x32x4 16x16x1)"),
              std::string::npos)
        << verify.output;
  }
}

// A small icon fits the room the stub's resources already have: nothing
// behind them moves, and the image is as long as without it.
TEST_F(StubResourcesTest, SmallIconMovesNothing) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  std::string icoPath = scratch_ / "small.ico";
  ASSERT_EQ(Shell("convert -size 16x16 xc:red -colors 2 " + Quote(icoPath)).status, 0);
  Build plain = Make("sfxstub64.exe", "");
  Build b = Make("sfxstub64.exe", "--icon " + Quote(icoPath), "icon.exe");
  ASSERT_EQ(b.status, 0) << b.errors;
  EXPECT_EQ(b.image.size(), plain.image.size());
  Pe before = ReadHeaders(plain.image), after = ReadHeaders(b.image);
  for (size_t i = 0; i < before.sections.size(); i++) {
    EXPECT_EQ(after.sections[i].virtualAddress, before.sections[i].virtualAddress);
    EXPECT_EQ(after.sections[i].rawOffset, before.sections[i].rawOffset);
  }
  EXPECT_EQ(ReadResources(b.image)[std::make_pair(uint32_t(RT_ICON), 1u)],
            ReadIco(ReadFile(icoPath))[0].data);
}

Bytes Ico(uint16_t reserved, uint16_t type, std::vector<std::pair<Bytes, uint32_t>> images) {
  Bytes ico;
  Add16(ico, reserved);
  Add16(ico, type);
  Add16(ico, uint16_t(images.size()));
  uint32_t offset = uint32_t(6 + 16 * images.size());
  for (auto& image : images) {
    Bytes entry = {16, 16, 0, 0, 1, 0, 32, 0};
    ico.insert(ico.end(), entry.begin(), entry.end());
    Add32(ico, image.second ? image.second : uint32_t(image.first.size()));
    Add32(ico, offset);
    offset += uint32_t(image.first.size());
  }
  for (auto& image : images) ico.insert(ico.end(), image.first.begin(), image.first.end());
  return ico;
}

Bytes Bitmap(uint32_t headerSize, uint16_t bits) {
  Bytes b;
  Add32(b, headerSize);
  Add32(b, 16);
  Add32(b, 32);
  Add16(b, 1);
  Add16(b, bits);
  b.resize(headerSize + 16 * 16 * 4 + 64, 0);
  return b;
}

TEST_F(StubResourcesTest, RefusesFilesThatAreNoIcon) {
  Bytes good = Bitmap(40, 32);
  const struct {
    const char* what;
    Bytes file;
    const char* reason;
  } cases[] = {
      {"empty", {}, "the file is too short to be an icon"},
      {"bitmap file", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0},
       "no icon header (an .ico file starts with the bytes 00 00 01 00)"},
      {"cursor", Ico(0, 2, {{good, 0}}), "this is a cursor (.cur), not an icon"},
      {"no images", Ico(0, 1, {}), "the icon holds no images"},
      {"directory cut", Bytes{0, 0, 1, 0, 3, 0, 16, 16},
       "the directory of 3 images runs past the end of the file"},
      {"image cut", Ico(0, 1, {{good, 0}, {good, 100000}}), "image 2 of 2 lies outside the file"},
      {"neither", Ico(0, 1, {{Bytes(100, 'x'), 0}}),
       "image 1 of 1 is neither a PNG image nor a Windows bitmap"},
      {"odd depth", Ico(0, 1, {{Bitmap(40, 7), 0}}), "image 1 of 1 has 7 bits per pixel"},
  };
  std::string out = scratch_ / "bad.exe";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string icoPath = scratch_ / "bad.ico";
    WriteFile(icoPath, c.file);
    Build b = Make("sfxstub32.exe", "--icon " + Quote(icoPath), "bad.exe");
    EXPECT_EQ(b.status, 1);
    EXPECT_NE(
        b.errors.find("mksfx: " + icoPath + ": not an icon this builder can take: " + c.reason),
        std::string::npos)
        << b.errors;
    EXPECT_FALSE(fixture::FileExists(out));
  }
  // The same bitmap in a well-formed file is taken.
  WriteFile(scratch_ / "good.ico", Ico(0, 1, {{good, 0}}));
  Build b = Make("sfxstub32.exe", "--icon " + Quote(scratch_ / "good.ico"), "good.exe");
  EXPECT_EQ(b.status, 0) << b.errors;
}

// Every directory entry is copied into the stub: entries on one bitmap would
// multiply it. Such files, and files too large for an icon, are refused with
// the reason (a 1,000-entry file once ended the builder with bad_alloc).
TEST_F(StubResourcesTest, RefusesImagesThatShareTheirDataAndHugeFiles) {
  Bytes big = Bitmap(40, 32);
  big.resize(3u << 20, 0);
  // `count` entries all pointing at one bitmap behind the directory.
  auto shared = [&](uint16_t count) {
    Bytes ico = Ico(0, 1, {{big, 0}});
    ico.resize(6);
    Put16(ico, 4, count);
    for (uint16_t i = 0; i < count; i++) {
      Bytes entry = {16, 16, 0, 0, 1, 0, 32, 0};
      ico.insert(ico.end(), entry.begin(), entry.end());
      Add32(ico, uint32_t(big.size()));
      Add32(ico, uint32_t(6 + 16 * count));
    }
    ico.insert(ico.end(), big.begin(), big.end());
    return ico;
  };
  Bytes small = Bitmap(40, 32);
  Bytes overlapping = Ico(0, 1, {{small, 0}, {small, 0}});
  Put32(overlapping, 6 + 16 + 12,
        Get32(overlapping, 6 + 12) + 40);  // the second starts inside the first
  Bytes huge = Ico(0, 1, {{small, 0}});
  huge.resize((4u << 20) + 1, 0);
  const struct {
    const char* what;
    Bytes file;
    std::string reason;
  } cases[] = {
      {"40 entries on one bitmap", shared(40), "images 1 and 2 of 40 share their data"},
      {"1,000 entries on one bitmap", shared(1000), "images 1 and 2 of 1000 share their data"},
      {"overlapping", overlapping, "images 1 and 2 of 2 overlap"},
      {"over 4 MiB", huge, "the file holds 4194305 bytes; icons of more than 4 MiB are refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string icoPath = scratch_ / "shared.ico";
    WriteFile(icoPath, c.file);
    Build b = Make("sfxstub32.exe", "--icon " + Quote(icoPath), "shared.exe");
    EXPECT_EQ(b.status, 1);
    EXPECT_NE(
        b.errors.find("mksfx: " + icoPath + ": not an icon this builder can take: " + c.reason),
        std::string::npos)
        << b.errors;
    EXPECT_FALSE(fixture::FileExists(scratch_ / "shared.exe"));
  }
}

// Code refers to every section by address; only the relocations may move.
// A stub whose last section is not the relocations cannot take a big icon,
// and a stub without the manifest's room cannot ask for elevation.
TEST_F(StubResourcesTest, RefusesStubsItCannotChange) {
  Bytes stub = ReadFile(BuiltStub("sfxstub32.exe"));
  Pe pe = ReadHeaders(stub);
  Bytes noRelocations = stub;
  Put32(noRelocations, pe.directories + 40, 0);
  Put32(noRelocations, pe.directories + 44, 0);
  WriteFile(scratch_ / "norelocs.exe", noRelocations);
  std::string big = scratch_ / "big.ico";
  Bytes bitmap = Bitmap(40, 32);
  bitmap.resize(20000, 0);
  WriteFile(big, Ico(0, 1, {{bitmap, 0}}));
  Build b = RunMksfx(
      "--stub " + Quote(scratch_ / "norelocs.exe") + " --icon " + Quote(big) + " " + Quote(zip_),
      scratch_ / "x.exe");
  EXPECT_EQ(b.status, 1);
  EXPECT_NE(
      b.errors.find("the section .reloc follows the resources, and only relocations can move"),
      std::string::npos)
      << b.errors;

  std::string text(stub.begin(), stub.end());
  size_t at = text.find("asInvoker\" uiAccess=\"false\"           ");
  ASSERT_NE(at, std::string::npos);
  Bytes tight = stub;
  tight[at + 30] = '/';  // the blanks are gone
  WriteFile(scratch_ / "tight.exe", tight);
  b = RunMksfx("--stub " + Quote(scratch_ / "tight.exe") + " --admin " + Quote(zip_),
               scratch_ / "y.exe");
  EXPECT_EQ(b.status, 1);
  EXPECT_NE(
      b.errors.find("the stub's manifest has no asInvoker level with room to rewrite it in place"),
      std::string::npos)
      << b.errors;

  // The synthetic stub of the other tests has no resources at all.
  b = RunMksfx(StubArg() + " --icon " + Quote(big) + " " + Quote(zip_), scratch_ / "z.exe");
  EXPECT_EQ(b.status, 1);
  EXPECT_NE(b.errors.find("the stub has no resource section to hold an icon"), std::string::npos)
      << b.errors;
}

// A resource tree that loops back to its root, or whose entries share one
// block of data many times over, is reported, never followed.
TEST_F(StubResourcesTest, DamagedTreesAreReported) {
  Bytes stub = ReadFile(BuiltStub("sfxstub64.exe"));
  Pe pe = ReadHeaders(stub);
  size_t root = FileOffset(pe, Directory(stub, pe, 2));
  Bytes loop = stub;
  Put32(loop, root + 20, 0x80000000u);  // the first type's directory is the root again
  Bytes shared = stub;
  // Every language entry of the first name points at one data entry; with
  // the icon's data counted once per entry, the total passes the section.
  size_t types = root + (Get32(stub, root + 20) & 0x7FFFFFFF);
  size_t names = root + (Get32(stub, types + 20) & 0x7FFFFFFF);
  Put16(shared, names + 14, 4);  // four languages, all read from the same bytes
  for (int i = 1; i < 4; i++) {
    Put32(shared, names + 16 + 8 * i, Get32(stub, names + 16));
    Put32(shared, names + 20 + 8 * i, Get32(stub, names + 20));
  }
  const struct {
    const char* what;
    Bytes* stub;
    const char* reason;
  } cases[] = {
      {"loop", &loop, "the tree is not three levels deep"},
      {"shared data", &shared, "the resources hold more data than the section"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(scratch_ / "damaged.exe", *c.stub);
    Build b = RunMksfx("--stub " + Quote(scratch_ / "damaged.exe") + " --no-crc " + Quote(zip_),
                       scratch_ / "d.exe");
    ASSERT_EQ(b.status, 0) << b.errors;
    RunResult verify = Shell(kMksfx + " --verify " + Quote(scratch_ / "d.exe"));
    EXPECT_NE(verify.status, 0);
    EXPECT_NE(verify.output.find(
                  std::string("FAILED  resources: the resource directory is damaged: ") + c.reason),
              std::string::npos)
        << verify.output;
    b = RunMksfx("--stub " + Quote(scratch_ / "damaged.exe") + " --admin " + Quote(zip_),
                 scratch_ / "e.exe");
    EXPECT_EQ(b.status, 1);
    EXPECT_NE(b.errors.find(
                  std::string(
                      "the stub's resources cannot be read: the resource directory is damaged: ") +
                  c.reason),
              std::string::npos)
        << b.errors;
  }
}

}  // namespace
}  // namespace mksfx_test
