#pragma once
// A pack's picture: the bitmap decoded from a PNG file inside a file system (a pack
// archive or a folder) or from its bytes, premultiplied like every picture of the editor.
// A node that cannot be opened, or bytes that do not decode, leave the bitmap empty
// (0 by 0); pictures larger than CBitmap::kMaxSide on a side are refused the same way,
// and from bytes, pictures larger than the limit given (read from the PNG header, before
// anything is decoded).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/vstgui/bitmap.h"
#include "shell/support/gfile_system.h"

class CDLXBitmap : public VSTGUI::CBitmap {
 public:
  // The node reference is taken over and released before the constructor returns.
  CDLXBitmap(GFileSystem& fs, GFSNodeRef node);
  CDLXBitmap(const void* pngBytes, size_t size);
  CDLXBitmap(const void* pngBytes, size_t size, uint32_t maxWidth, uint32_t maxHeight);

  bool isEmpty() const { return !isLoaded(); }
  uint32_t width() const { return static_cast<uint32_t>(getWidth()); }
  uint32_t height() const { return static_cast<uint32_t>(getHeight()); }
};

// Holders outside the view tree share a pack picture through this; the last one gives
// up the picture's counted reference (views may still hold theirs).
using CDLXBitmapRef = std::shared_ptr<CDLXBitmap>;
CDLXBitmapRef makeDLXBitmap(GFileSystem& fs, const GFSNodeRef& node);
CDLXBitmapRef makeDLXBitmap(const void* pngBytes, size_t size);

// The pack picture area of the window, and the largest picture a pack may show in it.
constexpr uint32_t kPackPictureWidth = 78;
constexpr uint32_t kPackPictureHeight = 71;
constexpr uint32_t kMaxPackPictureWidth = 4 * kPackPictureWidth;
constexpr uint32_t kMaxPackPictureHeight = 4 * kPackPictureHeight;
// A pack's picture from its PNG bytes, at most kMaxPackPictureWidth x kMaxPackPictureHeight.
CDLXBitmapRef makePackPicture(const std::string& pngBytes);
