// Loading and unloading libPictConv.so.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/ImageConv.h"

namespace fs = std::filesystem;

namespace {

std::string BuildDir() {
  const char *dir = std::getenv("QZ_TEST_BINARY_DIR");
  return dir ? dir : "";
}

bool ModuleMapped(const std::string &path) {
  void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

class ImageConvLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qz-imageconv-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
  }
  void TearDown() override {
    qz::UnloadImageConv();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string dir_;
};

TEST_F(ImageConvLoader, LoadsOnceAndUnloadsCleanly) {
  const std::string module = BuildDir() + "/" + qz::kImageConvModuleName;
  ASSERT_TRUE(fs::exists(module)) << module;
  EXPECT_EQ(1, qz::LoadImageConvFrom(BuildDir()));
  EXPECT_TRUE(qz::ImageConvLoaded());
  EXPECT_TRUE(ModuleMapped(module));
  // Already loaded: nothing new happens, even from another folder.
  EXPECT_EQ(1, qz::LoadImageConvFrom(dir_));
  EXPECT_EQ(1, qz::LoadImageConvFrom(BuildDir() + "/"));

  qz::UnloadImageConv();
  EXPECT_FALSE(qz::ImageConvLoaded());
  EXPECT_FALSE(ModuleMapped(module));
  PictConvImage image{};
  image.version = PICTCONV_IMAGE_VERSION;
  image.width = image.height = 1;
  uint8_t pixel[4] = {1, 2, 3, 255};
  image.rgba = pixel;
  EXPECT_EQ(nullptr, qz::ConvertIconToPng(&image));
  qz::UnloadImageConv();  // twice is harmless

  // And it loads again after an unload.
  EXPECT_EQ(1, qz::LoadImageConvFrom(BuildDir()));
  PictConvBlock *png = qz::ConvertIconToPng(&image);
  EXPECT_NE(nullptr, png);
  PictConvBlockFree(png);
}

TEST_F(ImageConvLoader, MissingModuleIsNotLoaded) {
  EXPECT_EQ(0, qz::LoadImageConvFrom(dir_));
  EXPECT_EQ(0, qz::LoadImageConvFrom(dir_ + "/no-such-folder"));
  // No folder must not turn into a search of the library path.
  EXPECT_EQ(0, qz::LoadImageConvFrom(""));
  EXPECT_FALSE(qz::ImageConvLoaded());
}

TEST_F(ImageConvLoader, ModuleWithoutRequiredFunctionsIsRefused) {
  // A real shared object under the module's name, lacking its functions.
  Dl_info info{};
  ASSERT_NE(0, dladdr(reinterpret_cast<void *>(&zlibVersion), &info));
  fs::create_symlink(info.dli_fname, dir_ + "/" + qz::kImageConvModuleName);
  EXPECT_EQ(0, qz::LoadImageConvFrom(dir_));
  EXPECT_FALSE(qz::ImageConvLoaded());
}

TEST_F(ImageConvLoader, FileThatIsNoLibraryIsRefused) {
  std::ofstream(dir_ + "/" + qz::kImageConvModuleName) << "not an ELF file";
  EXPECT_EQ(0, qz::LoadImageConvFrom(dir_));
  EXPECT_FALSE(qz::ImageConvLoaded());
}

// The default folder is the one of the file holding this code: here the
// test program's own folder, where the module is put for this test only.
TEST_F(ImageConvLoader, DefaultFolderIsThisModulesFolder) {
  const fs::path programFolder = fs::read_symlink("/proc/self/exe").parent_path();
  const fs::path link = programFolder / qz::kImageConvModuleName;
  ASSERT_FALSE(fs::exists(link));
  EXPECT_EQ(0, qz::LoadImageConv());
  fs::create_symlink(BuildDir() + "/" + qz::kImageConvModuleName, link);
  EXPECT_EQ(1, qz::LoadImageConv());
  EXPECT_TRUE(qz::ImageConvLoaded());
  qz::UnloadImageConv();
  fs::remove(link);
}

}  // namespace
