/*
 * Each helper turns a path relative to C: into a host path through Host() and works on the host's
 * own files, so it needs drive_, set from SetUp until TearDown.
 */
#include "support/platform_fixture.h"

#include <filesystem>

void PlatformFixture::MakeFolder(const std::string& relative) {
  std::filesystem::create_directories(Host(relative));
}

void PlatformFixture::MakeFile(const std::string& relative, const std::string& content) {
  fixture::WriteFile(Host(relative), content);
}

std::string PlatformFixture::ReadHost(const std::string& relative) const {
  fixture::Bytes bytes = fixture::ReadFile(Host(relative));
  return std::string(bytes.begin(), bytes.end());
}

bool PlatformFixture::HostExists(const std::string& relative) const {
  return std::filesystem::exists(Host(relative));
}
