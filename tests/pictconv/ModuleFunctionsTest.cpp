// The module's surface: exactly six exported names, and the functions the
// library only looks up doing what their names say.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "pictconv/IconFixtures.h"
#include "support/ImageConv.h"

using namespace qztest;
namespace fs = std::filesystem;

namespace {

// Uses QZ_TEST_BINARY_DIR when set, otherwise the working folder.
std::string ModulePath() {
  const char *dir = std::getenv("QZ_TEST_BINARY_DIR");
  return std::string(dir ? dir : ".") + "/" + qz::kImageConvModuleName;
}

TEST(PictConvModule, ExportsExactlyTheSixNames) {
  // The path sits in single quotes for the shell; --defined-only keeps out the symbols the module
  // imports.
  std::string command = "nm -D --defined-only '" + ModulePath() + "'";
  FILE *pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (fgets(line, sizeof line, pipe)) {
    char kind = 0;
    char name[256] = {0};
    // "<address> <kind> <name>"; version nodes (kind A) are not symbols.
    if (sscanf(line, "%*s %c %255s", &kind, name) == 2 && kind != 'A') names.insert(name);
  }
  // A nonzero status from nm fails the test rather than comparing a partial list.
  ASSERT_EQ(0, pclose(pipe));
  // Set equality fails on any extra export as well as on a missing one.
  EXPECT_EQ(names, (std::set<std::string>{"InitGDIPlus", "UninitGDIPlus", "ConvertBMPtoPNG",
                                          "ConvertICOtoPNG", "ConvertICOtoGIF", "SavetoPNGFile"}));
}

class PictConvFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here rather than
    // at the first call.
    module_ = dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
    // mkdtemp rewrites the Xs in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/qz-pictconv-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    picture_ = MakePicture(12, 10, 256, true);
    image_.version = PICTCONV_IMAGE_VERSION;
    image_.width = picture_.width;
    image_.height = picture_.height;
    // image_ points into picture_'s pixels, so picture_ must stay unchanged while image_ is in
    // use.
    image_.rgba = picture_.pixels.data();
  }
  void TearDown() override {
    if (module_) dlclose(module_);
    std::error_code ec;
    // The error_code overload keeps cleanup from throwing.
    fs::remove_all(dir_, ec);
  }
  template <typename Fn>
  Fn Get(const char *name) {
    // A missing name gives null from dlsym, which each test checks before calling.
    return reinterpret_cast<Fn>(dlsym(module_, name));
  }
  void *module_ = nullptr;
  std::string dir_;
  Rgba picture_;
  PictConvImage image_{};
};

TEST_F(PictConvFunctions, InitTokenPairsWithUninit) {
  auto init = Get<PictConvInitFn>("InitGDIPlus");
  auto uninit = Get<PictConvUninitFn>("UninitGDIPlus");
  ASSERT_TRUE(init && uninit);
  uintptr_t token = init();
  // A zero token counts as failure here.
  EXPECT_NE(0u, token);
  uninit(token);
  uninit(token + 1);  // a foreign token is ignored
}

TEST_F(PictConvFunctions, BitmapToPngEncodesPixels) {
  auto convert = Get<PictConvBmpToPngFn>("ConvertBMPtoPNG");
  ASSERT_TRUE(convert);
  PictConvBlock *block = convert(&image_);
  ASSERT_NE(block, nullptr);
  auto *bytes = static_cast<const uint8_t *>(PictConvBlockLock(block));
  // The bytes are copied out between lock and unlock, before the block is freed.
  Bytes png(bytes, bytes + PictConvBlockSize(block));
  PictConvBlockUnlock(block);
  PictConvBlockFree(block);
  std::optional<Rgba> back = DecodePng(png);
  ASSERT_TRUE(back);
  // Decoded pixels must match exactly, so the encoding may lose nothing.
  EXPECT_EQ(back->pixels, picture_.pixels);
  EXPECT_EQ(nullptr, convert(nullptr));
}

TEST_F(PictConvFunctions, GifIsNotAvailable) {
  auto convert = Get<PictConvIcoToGifFn>("ConvertICOtoGIF");
  ASSERT_TRUE(convert);
  // No GIF comes back, even for a valid image.
  EXPECT_EQ(nullptr, convert(&image_));
}

TEST_F(PictConvFunctions, SaveToPngFileWritesTheImage) {
  auto save = Get<PictConvSaveToPngFileFn>("SavetoPNGFile");
  ASSERT_TRUE(save);
  const std::string path = dir_ + "/icon.png";
  // Success is 1; each failure below returns 0.
  ASSERT_EQ(1, save(&image_, path.c_str()));
  std::ifstream in(path, std::ios::binary);
  Bytes png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<Rgba> back = DecodePng(png);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels, picture_.pixels);

  // A missing parent folder makes the save fail.
  EXPECT_EQ(0, save(&image_, (dir_ + "/missing/icon.png").c_str()));
  EXPECT_EQ(0, save(&image_, nullptr));
  EXPECT_EQ(0, save(nullptr, (dir_ + "/none.png").c_str()));
  // A refused null image must leave no file behind.
  EXPECT_FALSE(fs::exists(dir_ + "/none.png"));
}

}  // namespace
