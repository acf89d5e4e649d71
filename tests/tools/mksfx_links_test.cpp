// Links in a folder the builder zips: followed, to files and to folders
// alike, while they stay inside the folder; a link that leaves it, leads
// nowhere or leads back to a folder the walk is in is refused, naming it.
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/mksfx_support.h"

namespace mksfx_test {
namespace {

namespace fs = std::filesystem;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class MksfxLinksTest : public MksfxTest {
 protected:
  // A folder "in" with data/a.txt, and beside it "outside" with secret.txt
  // and a folder of its own.
  void SetUp() override {
    MksfxTest::SetUp();
    in_ = scratch_ / "in";
    WriteFile(in_ + "/data/a.txt", std::string("inside"));
    WriteFile(scratch_ / "outside/secret.txt", std::string("secret"));
    WriteFile(scratch_ / "outside/folder/more.txt", std::string("more"));
  }

  void Link(const std::string& target, const std::string& at) {
    fs::create_directories(fs::path(at).parent_path());
    ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << at;
  }

  std::map<std::string, Bytes> Entries(const Bytes& image) {
    std::map<std::string, Bytes> entries;
    for (const Extracted& e : StubEntries(image)) entries[e.name] = e.data;
    return entries;
  }

  std::string in_;
};

TEST_F(MksfxLinksTest, LinksInsideTheFolderAreFollowedForFilesAndFolders) {
  Link("data/a.txt", in_ + "/alias.txt");
  Link("data", in_ + "/mirror");
  // By an absolute path that passes outside on its way: where it ends counts.
  Link(scratch_ / "outside/../in/data/a.txt", in_ + "/absolute.txt");
  Build b = RunMksfx(StubArg() + " " + Quote(in_), scratch_ / "out.exe");
  ASSERT_EQ(b.status, 0) << b.errors;
  std::map<std::string, Bytes> expected = {{"absolute.txt", Text("inside")},
                                           {"alias.txt", Text("inside")},
                                           {"data/", {}},
                                           {"data/a.txt", Text("inside")},
                                           {"mirror/", {}},
                                           {"mirror/a.txt", Text("inside")}};
  EXPECT_EQ(Entries(b.image), expected);

  // The input folder itself may be a link.
  Link(in_, scratch_ / "input-link");
  b = RunMksfx(StubArg() + " " + Quote(scratch_ / "input-link"), scratch_ / "out.exe");
  ASSERT_EQ(b.status, 0) << b.errors;
  EXPECT_EQ(Entries(b.image), expected);
}

TEST_F(MksfxLinksTest, LinksThatLeaveTheFolderLeadNowhereOrLoopAreRefused) {
  std::string outside = fs::canonical(scratch_ / "outside").string();
  std::string root = fs::canonical(in_).string();
  const struct {
    const char* what;
    std::string target, at;  // `at` relative to the input folder
    std::string refusal;     // after the input folder's path
  } cases[] = {
      {"a file outside", "../outside/secret.txt", "secret.txt",
       "/secret.txt is a link to " + outside + "/secret.txt, outside the folder " + in_ +
           "; links that leave the folder are not followed"},
      {"a folder outside", scratch_ / "outside/folder", "data/more",
       "/data/more is a link to " + outside + "/folder, outside the folder " + in_ +
           "; links that leave the folder are not followed"},
      {"a link to a link outside", "../../secret-link.txt", "data/b.txt",
       "/data/b.txt is a link to " + outside + "/secret.txt, outside the folder " + in_ +
           "; links that leave the folder are not followed"},
      {"nowhere", "missing.txt", "gone.txt", "/gone.txt is a link that leads nowhere"},
      {"the folder itself", "..", "data/up",
       "/data/up is a link to " + root + ", a folder it lies in; links that loop are not followed"},
      {"the folder holding it", ".", "data/here",
       "/data/here is a link to " + root +
           "/data, a folder it lies in; links that loop are not followed"},
  };
  Link(scratch_ / "outside/secret.txt", scratch_ / "secret-link.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string at = in_ + "/" + c.at;
    Link(c.target, at);
    Build b = RunMksfx(StubArg() + " " + Quote(in_), scratch_ / "out.exe");
    EXPECT_NE(b.status, 0);
    EXPECT_NE(b.errors.find(in_ + c.refusal), std::string::npos) << b.errors;
    EXPECT_FALSE(fs::exists(scratch_ / "out.exe"));
    fs::remove(at);
  }

  // Two folders that lead into each other: the walk goes into a, through
  // its link into b, where b's link leads back to a (or the other way).
  Link("../b", in_ + "/a/to-b");
  Link("../a", in_ + "/b/to-a");
  // The folder's order decides which of the two closes the loop.
  Build b = RunMksfx(StubArg() + " " + Quote(in_), scratch_ / "out.exe");
  EXPECT_NE(b.status, 0);
  bool fromA = b.errors.find(in_ + "/a/to-b/to-a is a link to " + root +
                             "/a, a folder it lies in") != std::string::npos;
  bool fromB = b.errors.find(in_ + "/b/to-a/to-b is a link to " + root +
                             "/b, a folder it lies in") != std::string::npos;
  EXPECT_TRUE(fromA || fromB) << b.errors;
}

}  // namespace
}  // namespace mksfx_test
