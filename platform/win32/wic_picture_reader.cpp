/*
 * Turns a picture file, or icon bytes already in memory, into 32-bit ARGB pixels through WIC.
 * ReadFile opens, checks and loads the whole file before it calls Decode; ReadIcon goes straight
 * there. Decode takes the factory, which the reader creates once and keeps, and passes the bytes
 * through a stream, a decoder, the first frame and a format converter. Failed Windows calls on the
 * way become RuntimeError codes, while small scope-bound owners release the handle and the COM
 * objects as the exception leaves.
 */
#include "platform/win32/wic_picture_reader.h"

#include <windows.h>
// After windows.h, which it needs.
#include <wincodec.h>

#include <new>
#include <vector>

#include "platform/runtime_error.h"
#include "platform/win32/wide_text.h"

namespace quelmora::win32 {
namespace {

[[noreturn]] void NotAPicture() { throw RuntimeError(RuntimeError::kInvalidPicture); }
[[noreturn]] void AccessError() { throw RuntimeError(RuntimeError::kPathFileAccess); }
// Keeps a memory shortage apart from bad content: E_OUTOFMEMORY gets its own error, and other
// failure codes count as an invalid picture.
[[noreturn]] void Failed(HRESULT result) {
  if (result == E_OUTOFMEMORY) throw RuntimeError(RuntimeError::kOutOfMemory);
  NotAPicture();
}

// Releases a COM interface when it goes out of scope.
template <typename Interface>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  // For calls that return an interface through a pointer argument. It does not release a pointer
  // already held, so pass it only while the object is empty.
  Interface** out() { return &pointer_; }
  Interface* operator->() const { return pointer_; }
  Interface* get() const { return pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

// Takes ownership of the handle and closes it on scope exit, including when a later check throws.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The longest path the system opens, in UTF-16 units (with "\\?\").
constexpr std::size_t kLongestPath = 32767;

HANDLE OpenForReading(const std::string& path) {
  // A NUL would cut the path short, to another file's name.
  if (path.find('\0') != std::string::npos) throw RuntimeError(RuntimeError::kFileNotFound);
  const std::wstring wide = Wide(path);
  // Refused at once: Windows cannot open it, and Wine takes seconds to say so.
  if (wide.size() > kLongestPath) AccessError();
  const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) return handle;
  // Read directly after the failed open, before another system call can replace the error code. A
  // name that leads nowhere is reported as not found; the rest, such as a sharing violation, as an
  // access error.
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      throw RuntimeError(RuntimeError::kFileNotFound);
    default:
      AccessError();
  }
}

std::vector<std::uint8_t> ReadWhole(HANDLE file, std::uint64_t size) {
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (size > static_cast<std::uint64_t>(kLargestPictureFileBytes)) NotAPicture();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD got = 0;
    // ReadFile counts in a DWORD, so the file is read in pieces of at most 16 MiB: 40 MiB takes
    // requests of 16, 16 and 8. A short read only moves done forward, and the loop asks again.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 24));
    if (!::ReadFile(file, bytes.data() + done, want, &got, nullptr)) AccessError();
    // The file ended before the size taken earlier. Writers are allowed to share it, so it can
    // shrink meanwhile; the resize below then drops the unread tail.
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

WicPictureReader::WicPictureReader() = default;

WicPictureReader::~WicPictureReader() {
  // The factory must go before COM is uninitialised, since releasing it calls into a library that
  // COM may unload.
  if (factory_ != nullptr) factory_->Release();
  if (uninitialise_ != nullptr) uninitialise_();
}

IWICImagingFactory* WicPictureReader::Factory() {
  // One attempt per reader: a failure is remembered too, and later calls get the same null without
  // loading anything again.
  if (tried_) return factory_;
  tried_ = true;
  // COM and WIC are loaded by the first picture read, not with the program:
  // the saver with its built-in picture never needs them.
  const HMODULE ole32 = LoadLibraryW(L"ole32.dll");
  if (ole32 == nullptr) return nullptr;
  using Initialise = HRESULT(WINAPI*)(void*, DWORD);
  using Create = HRESULT(WINAPI*)(REFCLSID, IUnknown*, DWORD, REFIID, void**);
  const auto initialise = reinterpret_cast<Initialise>(
      reinterpret_cast<void*>(GetProcAddress(ole32, "CoInitializeEx")));
  const auto create =
      reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(ole32, "CoCreateInstance")));
  const auto uninitialise = reinterpret_cast<void(WINAPI*)()>(
      reinterpret_cast<void*>(GetProcAddress(ole32, "CoUninitialize")));
  if (initialise == nullptr || create == nullptr || uninitialise == nullptr) return nullptr;
  // Only a successful call, S_FALSE included, must be balanced by CoUninitialize. If the thread
  // already uses another threading model this fails and uninitialise_ stays null, but the factory
  // is still tried, as COM is running there.
  if (SUCCEEDED(initialise(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
    uninitialise_ = uninitialise;
  }
  // The result needs no check: on failure factory_ stays null, which Decode reports as an invalid
  // picture.
  create(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWICImagingFactory),
         reinterpret_cast<void**>(&factory_));
  return factory_;
}

std::shared_ptr<const PictureData> WicPictureReader::Decode(std::span<const std::uint8_t> bytes,
                                                            bool icon_only) {
  IWICImagingFactory* const factory = Factory();
  if (factory == nullptr || bytes.empty()) NotAPicture();
  // The stream reads the caller's bytes in place without copying them, so they must outlive it.
  // These locals are all released before Decode returns.
  Com<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.out())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                          static_cast<DWORD>(bytes.size())))) {
    NotAPicture();
  }
  Com<IWICBitmapDecoder> decoder;
  HRESULT result = factory->CreateDecoderFromStream(stream.get(), nullptr,
                                                    WICDecodeMetadataCacheOnDemand, decoder.out());
  if (FAILED(result)) Failed(result);
  if (icon_only) {
    GUID container{};
    if (FAILED(decoder->GetContainerFormat(&container)) ||
        !IsEqualGUID(container, GUID_ContainerFormatIco)) {
      NotAPicture();
    }
  }
  Com<IWICBitmapFrameDecode> frame;
  if (FAILED(result = decoder->GetFrame(0, frame.out()))) Failed(result);  // the first image
  UINT width = 0;
  UINT height = 0;
  // Bounding both sides here, before anything is allocated, also keeps the size arithmetic below
  // in range.
  if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0 ||
      width > kLargestPictureSide || height > kLargestPictureSide) {
    NotAPicture();
  }
  // 32-bit BGRA, not premultiplied: as little-endian words, 0xAARRGGBB.
  Com<IWICFormatConverter> converted;
  if (FAILED(result = factory->CreateFormatConverter(converted.out())) ||
      FAILED(result = converted->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA,
                                            WICBitmapDitherTypeNone, nullptr, 0.0,
                                            WICBitmapPaletteTypeCustom))) {
    Failed(result);
  }
  try {
    auto data = std::make_shared<PictureData>();
    data->width = static_cast<int>(width);
    data->height = static_cast<int>(height);
    data->argb.resize(static_cast<std::size_t>(width) * height);
    // The stride is four bytes a pixel with no padding: a 48 by 32 picture has 1536 elements, rows
    // of 192 bytes and a buffer of 6144.
    result = converted->CopyPixels(nullptr, width * 4, static_cast<UINT>(data->argb.size() * 4),
                                   reinterpret_cast<BYTE*>(data->argb.data()));
    if (FAILED(result)) Failed(result);
    return data;
  } catch (const std::bad_alloc&) {
    throw RuntimeError(RuntimeError::kOutOfMemory);
  }
}

std::shared_ptr<const PictureData> WicPictureReader::ReadFile(const std::string& path) {
  const FileHandle file(OpenForReading(path));
  // Only a file on a disk: a console, a pipe or a device would block or
  // read what is not a file.
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    AccessError();
  }
  // The size comes in two 32-bit halves: high 1 and low 0 mean 4294967296 bytes. Joined in 64
  // bits, such a file cannot pass for an empty one.
  const std::uint64_t size =
      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  std::vector<std::uint8_t> bytes;
  try {
    bytes = ReadWhole(file.get(), size);
  } catch (const std::bad_alloc&) {
    throw RuntimeError(RuntimeError::kOutOfMemory);
  }
  return Decode(bytes, false);
}

std::shared_ptr<const PictureData> WicPictureReader::ReadIcon(std::span<const std::uint8_t> bytes) {
  return Decode(bytes, true);
}

}  // namespace quelmora::win32
