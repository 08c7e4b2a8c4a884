#include "platform/win32/picture.h"

// Defines the WIC class and interface ids here rather than relying on an
// import library that may lack them.
#include <initguid.h>
#include <wincodec.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "control/bezel_picture.h"
#include "platform/win32/base.h"
#include "platform/win32/handles.h"

namespace qova::win32 {

namespace {

// Larger files are not pictures anyone would put behind a game.
constexpr std::uint64_t kLargestFile = 256ULL << 20;

std::string ErrorCode(HRESULT hr) {
  char text[32];
  wsprintfA(text, "error 0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

// A 32-bit top-down bitmap whose pixels we can write.
UniqueGdi MakeBitmap(int width, int height, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return UniqueGdi(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0));
}

}  // namespace

std::optional<PictureSize> Picture::LoadPicture(const std::string& path, Failure* failure) {
  auto fail = [&](std::string reason) -> std::optional<PictureSize> {
    if (failure) *failure = {"Could not load the picture " + path, std::move(reason)};
    return std::nullopt;
  };
  std::string reason;
  std::optional<std::string> bytes = ReadWholeFile(path, kLargestFile, &reason);
  if (!bytes) return fail(reason);
  if (auto problem = JpegProblem(*bytes)) return fail(*problem);

  ComScope com;  // outlives every COM object below
  ComPtr<IWICImagingFactory> factory;
  HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(factory.put()));
  if (FAILED(hr)) return fail("the system's picture decoder is not available (" + ErrorCode(hr) + ")");

  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  UINT width = 0, height = 0;
  hr = factory->CreateStream(stream.put());
  if (SUCCEEDED(hr))
    hr = stream->InitializeFromMemory(reinterpret_cast<BYTE*>(bytes->data()), static_cast<DWORD>(bytes->size()));
  if (SUCCEEDED(hr)) hr = factory->CreateDecoder(GUID_ContainerFormatJpeg, nullptr, decoder.put());
  if (SUCCEEDED(hr)) hr = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand);
  if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, frame.put());
  if (SUCCEEDED(hr)) hr = frame->GetSize(&width, &height);
  if (FAILED(hr)) return fail("the picture is damaged and cannot be decoded (" + ErrorCode(hr) + ")");
  // GDI bitmaps end at 32767 pixels a side; the pixel buffer's size is a UINT.
  if (width == 0 || height == 0 || width > 32767 || height > 32767 ||
      std::uint64_t{width} * height * 4 > 0x7FFFFFFFu)
    return fail("the picture's size " + std::to_string(width) + " x " + std::to_string(height) +
                " cannot be shown");

  ComPtr<IWICFormatConverter> converter;
  hr = factory->CreateFormatConverter(converter.put());
  if (SUCCEEDED(hr))
    hr = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr, 0.0,
                               WICBitmapPaletteTypeCustom);
  void* bits = nullptr;
  UniqueGdi bitmap = MakeBitmap(static_cast<int>(width), static_cast<int>(height), &bits);
  if (!bitmap) return fail("not enough memory for a picture of " + std::to_string(width) + " x " + std::to_string(height));
  if (SUCCEEDED(hr)) hr = converter->CopyPixels(nullptr, width * 4, width * height * 4, static_cast<BYTE*>(bits));
  if (FAILED(hr)) return fail("the picture is damaged and cannot be decoded (" + ErrorCode(hr) + ")");

  decoded_ = std::move(bitmap);
  size_ = {static_cast<int>(width), static_cast<int>(height)};
  return size_;
}

void Picture::ShowPicture(const Rect& where, PictureTurn turn) {
  RECT client{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  if (window_) ::GetClientRect(window_, &client);
  const RECT dest{where.left, where.top, where.right, where.bottom};
  const bool turned = turn == PictureTurn::kHalfAround;
  RECT visible;
  UniqueGdi made;
  RECT made_at{};
  if (decoded_ && ::IntersectRect(&visible, &dest, &client)) {
    // Turned half around, the visible part shows what the upright picture
    // has at the mirrored place in `dest`: that part is scaled as upright,
    // then its pixels turned. Nothing relies on how a stretch with negative
    // sizes mirrors.
    RECT look = visible;
    if (turned)
      look = {dest.left + dest.right - visible.right, dest.top + dest.bottom - visible.bottom,
              dest.left + dest.right - visible.left, dest.top + dest.bottom - visible.top};
    // Only the source pixels that land on the screen are scaled, so a
    // picture far larger than the screen costs no more than one that fits.
    const LONGLONG dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    const LONGLONG sw = size_.width, sh = size_.height;
    auto source = [](LONGLONG offset, LONGLONG d, LONGLONG s, bool up) {
      const double v = static_cast<double>(offset) * static_cast<double>(s) / static_cast<double>(d);
      return std::clamp<LONGLONG>(static_cast<LONGLONG>(up ? std::ceil(v) : std::floor(v)), 0, s);
    };
    const LONGLONG sl = source(look.left - dest.left, dw, sw, false);
    const LONGLONG sr = source(look.right - dest.left, dw, sw, true);
    const LONGLONG st = source(look.top - dest.top, dh, sh, false);
    const LONGLONG sb = source(look.bottom - dest.top, dh, sh, true);
    // Where that span of source pixels lands, relative to the part looked at.
    const LONGLONG dl = dest.left + sl * dw / sw - look.left, dr = dest.left + sr * dw / sw - look.left;
    const LONGLONG dt = dest.top + st * dh / sh - look.top, db = dest.top + sb * dh / sh - look.top;

    const int width = visible.right - visible.left, height = visible.bottom - visible.top;
    void* bits = nullptr;
    UniqueGdi target = MakeBitmap(width, height, &bits);
    UniqueMemoryDc from(::CreateCompatibleDC(nullptr)), to(::CreateCompatibleDC(nullptr));
    if (target && from && to) {
      HGDIOBJ old_from = ::SelectObject(from.get(), decoded_.get());
      HGDIOBJ old_to = ::SelectObject(to.get(), target.get());
      ::SetStretchBltMode(to.get(), HALFTONE);
      ::SetBrushOrgEx(to.get(), 0, 0, nullptr);
      ::StretchBlt(to.get(), static_cast<int>(dl), static_cast<int>(dt), static_cast<int>(dr - dl),
                   static_cast<int>(db - dt), from.get(), static_cast<int>(sl), static_cast<int>(st),
                   static_cast<int>(sr - sl), static_cast<int>(sb - st), SRCCOPY);
      ::SelectObject(to.get(), old_to);
      ::SelectObject(from.get(), old_from);
      if (turned) {
        // GDI may still be drawing into the section until flushed. Top-down
        // rows of 32-bit pixels have no padding, so half a turn is the
        // pixels in reverse order.
        ::GdiFlush();
        auto* pixels = static_cast<std::uint32_t*>(bits);
        std::reverse(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
      }
      made = std::move(target);
      made_at = visible;
    }
  }
  scaled_ = std::move(made);
  scaled_at_ = made_at;
  if (window_) ::InvalidateRect(window_, nullptr, FALSE);
}

void Picture::ShowExitBar(const Rect& track, const Rect& filled) {
  const RECT old = bar_track_;
  bar_track_ = {track.left, track.top, track.right, track.bottom};
  bar_filled_ = {filled.left, filled.top, filled.right, filled.bottom};
  if (!window_) return;
  // Only the bar is painted again, on the window's next paint: nothing waits.
  if (bar_shown_ && !::EqualRect(&old, &bar_track_)) ::InvalidateRect(window_, &old, FALSE);
  bar_shown_ = true;
  ::InvalidateRect(window_, &bar_track_, FALSE);
}

void Picture::HideExitBar() {
  if (!bar_shown_) return;
  bar_shown_ = false;
  if (window_) ::InvalidateRect(window_, &bar_track_, FALSE);
}

void Picture::Paint(HDC dc, const RECT& client) const {
  // Black only around the picture: painting the picture's place black first
  // would flash between the old picture and the new one.
  const int saved = ::SaveDC(dc);
  if (scaled_)
    ::ExcludeClipRect(dc, scaled_at_.left, scaled_at_.top, scaled_at_.right, scaled_at_.bottom);
  ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  if (saved) ::RestoreDC(dc, saved);
  if (scaled_) {
    if (UniqueMemoryDc from(::CreateCompatibleDC(dc)); from) {
      HGDIOBJ old = ::SelectObject(from.get(), scaled_.get());
      ::BitBlt(dc, scaled_at_.left, scaled_at_.top, scaled_at_.right - scaled_at_.left,
               scaled_at_.bottom - scaled_at_.top, from.get(), 0, 0, SRCCOPY);
      ::SelectObject(from.get(), old);
    }
  }
  if (!bar_shown_) return;
  if (UniqueGdi track{::CreateSolidBrush(kBarTrack)}; track) ::FillRect(dc, &bar_track_, static_cast<HBRUSH>(track.get()));
  if (UniqueGdi filled{::CreateSolidBrush(kBarFilled)}; filled && !::IsRectEmpty(&bar_filled_))
    ::FillRect(dc, &bar_filled_, static_cast<HBRUSH>(filled.get()));
}

}  // namespace qova::win32
