/* The image-conversion module's C interface, shared by libPictConv.so and the
 * library that loads it. Only the six functions at the end leave the module;
 * the image and block helpers are inline so both sides use one allocator and
 * one layout without further exports. */
#ifndef QZ_PICTCONV_H
#define QZ_PICTCONV_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Larger images are refused; icons stop at 256 pixels a side. */
#define PICTCONV_MAX_SIDE 1024u
#define PICTCONV_IMAGE_VERSION 1u

/* A decoded image: what an icon (or bitmap) handle points to. Exactly one of
 * rgba and png is set. rgba holds width * height * 4 bytes, top row first,
 * straight (not premultiplied) alpha. png is the image as stored, a PNG file
 * whose header names width and height. */
typedef struct PictConvImage {
  uint32_t version; /* PICTCONV_IMAGE_VERSION */
  uint32_t width;
  uint32_t height;
  uint32_t reserved;
  const uint8_t *rgba;
  const uint8_t *png;
  size_t pngSize;
} PictConvImage;

/* A heap block handed across the module boundary, used like a movable
 * global memory block: lock for the bytes, size, unlock, free. */
typedef struct PictConvBlock {
  size_t size;
  unsigned lockCount;
  unsigned char *bytes; /* points just past this header */
} PictConvBlock;

static inline PictConvBlock *PictConvBlockAlloc(size_t size) {
  if (size > (size_t)-1 - sizeof(PictConvBlock)) return NULL;
  PictConvBlock *block = (PictConvBlock *)malloc(sizeof(PictConvBlock) + size);
  if (!block) return NULL;
  block->size = size;
  block->lockCount = 0;
  block->bytes = (unsigned char *)(block + 1);
  return block;
}
static inline void *PictConvBlockLock(PictConvBlock *block) {
  if (!block) return NULL;
  ++block->lockCount;
  return block->bytes;
}
static inline size_t PictConvBlockSize(const PictConvBlock *block) {
  return block ? block->size : 0;
}
static inline int PictConvBlockUnlock(PictConvBlock *block) {
  if (!block || block->lockCount == 0) return 0;
  return (int)--block->lockCount;
}
static inline void PictConvBlockFree(PictConvBlock *block) { free(block); }

/* The module's functions, looked up by name. */
typedef uintptr_t (*PictConvInitFn)(void);
typedef void (*PictConvUninitFn)(uintptr_t token);
/* Encodes a decoded bitmap as PNG; null on failure. */
typedef PictConvBlock *(*PictConvBmpToPngFn)(const PictConvImage *bitmap);
/* PNG file of the icon's image: a stored PNG is returned as it is once it
 * decodes cleanly, pixels are encoded. Null on failure. */
typedef PictConvBlock *(*PictConvIcoToPngFn)(const PictConvImage *icon);
/* No GIF encoder is available on this platform: always null. */
typedef PictConvBlock *(*PictConvIcoToGifFn)(const PictConvImage *icon);
/* Writes the image's PNG file to a UTF-8 path; 1 on success, 0 on failure. */
typedef int (*PictConvSaveToPngFileFn)(const PictConvImage *image, const char *path);

#ifdef __cplusplus
}
#endif

#endif /* QZ_PICTCONV_H */
