/*
 * Turns embedded PNG resources into premultiplied 32-bit DIB sections through the imaging
 * component and blends them into a box with AlphaBlend. drawArt and drawSpinner build a resource
 * id from the picture or frame number plus a scale slot. cached decodes each id on first use and
 * keeps the result for the life of the process. drawPicture fits the picture inside the box,
 * keeping its aspect, and centres it. The imaging factory and the picture cache are function-local
 * statics shared by every call.
 */
#include "ui_win32/artwork.h"

#include <map>
#include <utility>

#include "ui_win32/artwork/artwork_ids.h"

namespace kvr::win32 {

namespace {

// A decoded picture: a premultiplied 32-bit bitmap for AlphaBlend.
struct Picture {
  HBITMAP bitmap = nullptr;
  int width = 0;
  int height = 0;
};

// Made once, on the first call. If CoCreateInstance fails, the null is kept, and every later
// decodePng returns an empty picture.
IWICImagingFactory* imagingFactory() {
  static IWICImagingFactory* factory = [] {
    IWICImagingFactory* made = nullptr;
    CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                     reinterpret_cast<void**>(&made));
    return made;
  }();
  return factory;
}

// Returns a Picture with a null bitmap when the resource is missing, empty or undecodable, or when
// it is larger than 4096 pixels on a side; drawPicture then draws nothing. The stream reads the
// locked module bytes in place rather than a copy.
Picture decodePng(int resourceId) {
  Picture picture;
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(10));
  IWICImagingFactory* factory = imagingFactory();
  if (!found || !factory) return picture;
  const DWORD size = SizeofResource(module, found);
  HGLOBAL loaded = LoadResource(module, found);
  auto* bytes = static_cast<BYTE*>(LockResource(loaded));
  if (!bytes || size == 0) return picture;

  IWICStream* stream = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  UINT width = 0;
  UINT height = 0;
  // Each step runs only if the one before it succeeded. The converter turns any source format into
  // premultiplied BGRA, which is the layout that AlphaBlend with AC_SRC_ALPHA blends correctly.
  if (SUCCEEDED(factory->CreateStream(&stream)) &&
      SUCCEEDED(stream->InitializeFromMemory(bytes, size)) &&
      SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnLoad,
                                                 &decoder)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame)) &&
      SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
      SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone,
                                      nullptr, 0.0, WICBitmapPaletteTypeCustom)) &&
      SUCCEEDED(converter->GetSize(&width, &height)) && width > 0 && height > 0 && width <= 4096 &&
      height <= 4096) {
    // A negative height makes a top-down DIB, so the rows CopyPixels writes first land at the top
    // of the picture without flipping.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The stride is width × 4 bytes. The 4096 limit keeps the buffer size inside UINT: 4096 × 4096
    // × 4 = 67,108,864.
    if (bitmap && SUCCEEDED(converter->CopyPixels(nullptr, width * 4, width * height * 4,
                                                  static_cast<BYTE*>(bits)))) {
      picture = {bitmap, static_cast<int>(width), static_cast<int>(height)};
    } else if (bitmap) {
      DeleteObject(bitmap);
    }
  }
  // The objects are released in the reverse order of their creation. Any left null by an early
  // failure are skipped.
  for (IUnknown* object : std::initializer_list<IUnknown*>{converter, frame, decoder, stream}) {
    if (object) object->Release();
  }
  return picture;
}

// Maps a monitor scale to the resource's scale slot. Up to 100 % gives 0, 101–150 % gives 1, and
// anything higher gives 2. For example, 175 % draws the 200 % picture shrunk to the box.
int scaleIndex(int scalePercent) {
  if (scalePercent <= 100) return 0;
  if (scalePercent <= 150) return 1;
  return 2;
}

// Failed decodes are cached as well, so a missing resource is looked up only once. The returned
// reference stays valid because std::map never moves its nodes.
const Picture& cached(int resourceId) {
  static std::map<int, Picture> pictures;
  auto it = pictures.find(resourceId);
  if (it == pictures.end()) it = pictures.emplace(resourceId, decodePng(resourceId)).first;
  return it->second;
}

// Fits by width first, then by height if the picture is too tall. A 200×100 picture in a 50×50 box
// is drawn 50×25 at top + 12. A 100×200 picture gets height 100 > 50, so it becomes 25×50 at left
// + 12.
void drawPicture(HDC dc, const Picture& picture, RECT box, BYTE opacity) {
  if (!picture.bitmap) return;
  const int boxWidth = box.right - box.left;
  const int boxHeight = box.bottom - box.top;
  // Fit inside the box, keeping the aspect.
  int width = boxWidth;
  int height = MulDiv(picture.height, boxWidth, picture.width);
  if (height > boxHeight) {
    height = boxHeight;
    width = MulDiv(picture.width, boxHeight, picture.height);
  }
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, picture.bitmap);
  SetStretchBltMode(dc, HALFTONE);
  // The constant opacity scales the per-pixel alpha; 255 draws the picture exactly as decoded.
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, opacity, AC_SRC_ALPHA};
  AlphaBlend(dc, box.left + (boxWidth - width) / 2, box.top + (boxHeight - height) / 2, width,
             height, source, 0, 0, picture.width, picture.height, blend);
  SelectObject(source, old);
  DeleteDC(source);
}

}  // namespace

// The id is first + 10 × picture + scale slot. For example, kSuccessMark (5) at 150 % is 1000 + 50
// + 1 = 1051.
void drawArt(HDC dc, Art art, RECT box, int scalePercent, BYTE opacity) {
  drawPicture(dc, cached(KVR_ART_FIRST_ID + 10 * static_cast<int>(art) + scaleIndex(scalePercent)),
              box, opacity);
}

void drawSpinner(HDC dc, int degrees, RECT box, int scalePercent) {
  // Negative turns are folded into 0–359 first. For example, −30 gives ((−30 % 360) + 360) % 360 =
  // 330, and frame 330 × 24 / 360 = 22.
  const int frame = ((degrees % 360 + 360) % 360) * KVR_SPINNER_FRAMES / 360;
  drawPicture(dc, cached(KVR_SPINNER_FIRST_ID + 10 * frame + scaleIndex(scalePercent)), box, 255);
}

// LoadImageW picks the icon resource's image nearest to the requested size. The caller owns the
// returned icon and must destroy it, as MainWindow's destructor does.
HICON programIcon(int size) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(KVR_ICON_ID),
                                       IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

}  // namespace kvr::win32
