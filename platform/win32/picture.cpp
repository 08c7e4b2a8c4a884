#include "platform/win32/picture.h"

// Defines the WIC class and interface ids here rather than relying on an
// import library that may lack them.
#include <initguid.h>
#include <wincodec.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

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

// The file's pixels at their own size. Once decoded only the scaler reads
// them, so that the window thread never waits for it.
struct Decoded {
  UniqueGdi bitmap;
  PictureSize size;
};

// The part `visible` of the picture stretched to `dest`, at screen size,
// facing as `turned` says, as a new bitmap; null when GDI could not make it.
// Turned half around, the visible part shows what the upright picture has
// at the mirrored place in `dest`: that part is scaled as upright, then its
// pixels turned. Nothing relies on how a stretch with negative sizes
// mirrors.
UniqueGdi ScalePart(const Decoded& picture, const RECT& dest, const RECT& visible, bool turned) {
  RECT look = visible;
  if (turned)
    look = {dest.left + dest.right - visible.right, dest.top + dest.bottom - visible.bottom,
            dest.left + dest.right - visible.left, dest.top + dest.bottom - visible.top};
  // Only the source pixels that land on the screen are scaled, so a
  // picture far larger than the screen costs no more than one that fits.
  const LONGLONG dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  const LONGLONG sw = picture.size.width, sh = picture.size.height;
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
  if (!target || !from || !to) return {};
  HGDIOBJ old_from = ::SelectObject(from.get(), picture.bitmap.get());
  HGDIOBJ old_to = ::SelectObject(to.get(), target.get());
  ::SetStretchBltMode(to.get(), HALFTONE);
  ::SetBrushOrgEx(to.get(), 0, 0, nullptr);
  ::StretchBlt(to.get(), static_cast<int>(dl), static_cast<int>(dt), static_cast<int>(dr - dl),
               static_cast<int>(db - dt), from.get(), static_cast<int>(sl), static_cast<int>(st),
               static_cast<int>(sr - sl), static_cast<int>(sb - st), SRCCOPY);
  ::SelectObject(to.get(), old_to);
  ::SelectObject(from.get(), old_from);
  // GDI may still be drawing into the section until flushed, and the
  // bitmap goes to another thread.
  ::GdiFlush();
  if (turned) {
    // Top-down rows of 32-bit pixels have no padding, so half a turn is the
    // pixels in reverse order.
    auto* pixels = static_cast<std::uint32_t*>(bits);
    std::reverse(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  }
  return target;
}

// A copy of a 32-bit top-down bitmap turned half around. Its rows have no
// padding, so half a turn is its pixels in reverse order.
UniqueGdi TurnedCopy(const UniqueGdi& upright) {
  DIBSECTION section{};
  if (::GetObjectA(upright.get(), sizeof section, &section) != sizeof section || !section.dsBm.bmBits) return {};
  const int width = section.dsBm.bmWidth, height = section.dsBm.bmHeight;
  void* bits = nullptr;
  UniqueGdi turned = MakeBitmap(width, height, &bits);
  if (!turned) return {};
  const auto* from = static_cast<const std::uint32_t*>(section.dsBm.bmBits);
  std::reverse_copy(from, from + static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                    static_cast<std::uint32_t*>(bits));
  return turned;
}

// Both faces of the picture stretched to `where`, for a window whose client
// area is `client`; false, with the reason, when GDI could not make them.
bool MakeFaces(const Decoded& picture, const Rect& where, const RECT& client, Picture::Faces& faces,
               std::string* why) {
  faces.where = where;
  const RECT dest{where.left, where.top, where.right, where.bottom};
  RECT visible{};
  if (!::IntersectRect(&visible, &dest, &client)) return true;  // nothing of it on the window
  faces.upright = ScalePart(picture, dest, visible, false);
  // All of it on the window, the turned face is the upright one's pixels
  // in reverse order: a copy, not a second stretch.
  if (faces.upright && ::EqualRect(&visible, &dest)) faces.turned = TurnedCopy(faces.upright);
  else faces.turned = ScalePart(picture, dest, visible, true);
  if (!faces.upright || !faces.turned) {
    *why = "not enough memory for a picture of " + std::to_string(visible.right - visible.left) + " x " +
           std::to_string(visible.bottom - visible.top) + " (" + LastErrorText() + ")";
    return false;
  }
  faces.at = visible;
  return true;
}

}  // namespace

// The scaler's thread and what it shares with the window thread, under `lock`.
struct Picture::Scaler {
  struct Job {
    Rect where;
    RECT client;
    std::uint64_t number;
  };
  std::mutex lock;
  std::condition_variable wake;
  HWND window = nullptr;
  std::shared_ptr<const Decoded> decoded;
  std::optional<Job> job;   // asked for and not yet begun
  std::uint64_t asked = 0;  // the number of the last place asked for
  Rect asked_where;
  // For the last place asked for: its faces, or why they could not be made.
  std::optional<Faces> made;
  std::optional<std::string> failed;
  bool stop = false;
  std::thread thread;

  void Run() {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      wake.wait(hold, [&] { return stop || job.has_value(); });
      if (stop) return;
      const Job next = *std::exchange(job, std::nullopt);
      const std::shared_ptr<const Decoded> picture = decoded;
      hold.unlock();
      Faces faces;
      std::string why;
      const bool ok = MakeFaces(*picture, next.where, next.client, faces, &why);
      hold.lock();
      // A place asked for meanwhile makes this one stale.
      if (next.number != asked) continue;
      if (ok) made = std::move(faces);
      else failed = why;
      if (window) ::PostMessageA(window, kPreparedMessage, 0, 0);
    }
  }
};

Picture::Picture()
    : scaler_(std::make_shared<Scaler>()),
      track_brush_(::CreateSolidBrush(kBarTrack)),
      filled_brush_(::CreateSolidBrush(kBarFilled)) {}

Picture::~Picture() {
  {
    const std::lock_guard<std::mutex> hold(scaler_->lock);
    scaler_->stop = true;
    scaler_->window = nullptr;
  }
  scaler_->wake.notify_one();
  // It drops what it was asked for; one it is scaling ends with the
  // process at the latest, and nothing waits for it.
  if (scaler_->thread.joinable()) scaler_->thread.detach();
}

void Picture::SetWindow(HWND window) {
  window_ = window;
  const std::lock_guard<std::mutex> hold(scaler_->lock);
  scaler_->window = window;
}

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

  auto decoded = std::make_shared<Decoded>();
  decoded->bitmap = std::move(bitmap);
  decoded->size = {static_cast<int>(width), static_cast<int>(height)};
  {
    const std::lock_guard<std::mutex> hold(scaler_->lock);
    scaler_->decoded = decoded;
    scaler_->made.reset();
    scaler_->failed.reset();
  }
  // Started here, at start-up: starting a thread takes milliseconds.
  if (!scaler_->thread.joinable()) scaler_->thread = std::thread([scaler = scaler_] { scaler->Run(); });
  return decoded->size;
}



void Picture::PreparePicture(const Rect& where) {
  RECT client{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  if (window_) ::GetClientRect(window_, &client);
  {
    const std::lock_guard<std::mutex> hold(scaler_->lock);
    if (!scaler_->decoded) return;
    scaler_->job = Scaler::Job{where, client, ++scaler_->asked};
    scaler_->asked_where = where;
    scaler_->made.reset();
    scaler_->failed.reset();
  }
  scaler_->wake.notify_one();
}

PictureState Picture::Prepared(const Rect& where, std::string* reason) {
  if (shown_ && shown_->where == where) return PictureState::kReady;
  const std::lock_guard<std::mutex> hold(scaler_->lock);
  if (!(scaler_->asked_where == where) || scaler_->job) return PictureState::kPreparing;
  if (scaler_->made) return PictureState::kReady;
  if (scaler_->failed) {
    if (reason) *reason = *scaler_->failed;
    return PictureState::kFailed;
  }
  return PictureState::kPreparing;
}

void Picture::ShowPicture(const Rect& where, PictureTurn turn) {
  if (!shown_ || !(shown_->where == where)) {
    const std::lock_guard<std::mutex> hold(scaler_->lock);
    // Not prepared: what is shown stays, as promised.
    if (!scaler_->made || !(scaler_->made->where == where)) return;
    shown_ = std::move(*std::exchange(scaler_->made, std::nullopt));
  }
  turn_ = turn;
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

void Picture::Paint(HDC dc, const RECT& update) const {
  const HGDIOBJ face = !shown_ ? nullptr : turn_ == PictureTurn::kHalfAround ? shown_->turned.get() : shown_->upright.get();
  // Black only around the picture: painting the picture's place black first
  // would flash between the old picture and the new one.
  const int saved = ::SaveDC(dc);
  if (face) ::ExcludeClipRect(dc, shown_->at.left, shown_->at.top, shown_->at.right, shown_->at.bottom);
  ::FillRect(dc, &update, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  if (saved) ::RestoreDC(dc, saved);
  // Only the part that needs painting is copied: a bar's few pixels cost a
  // bar's few pixels.
  RECT part;
  if (face && ::IntersectRect(&part, &shown_->at, &update)) {
    if (UniqueMemoryDc from(::CreateCompatibleDC(dc)); from) {
      HGDIOBJ old = ::SelectObject(from.get(), face);
      ::BitBlt(dc, part.left, part.top, part.right - part.left, part.bottom - part.top, from.get(),
               part.left - shown_->at.left, part.top - shown_->at.top, SRCCOPY);
      ::SelectObject(from.get(), old);
    }
  }
  if (!bar_shown_) return;
  if (track_brush_ && ::IntersectRect(&part, &bar_track_, &update))
    ::FillRect(dc, &part, static_cast<HBRUSH>(track_brush_.get()));
  if (filled_brush_ && ::IntersectRect(&part, &bar_filled_, &update))
    ::FillRect(dc, &part, static_cast<HBRUSH>(filled_brush_.get()));
}

}  // namespace qova::win32
