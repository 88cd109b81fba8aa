#include "platform/win32_text.h"

#include <windows.h>

namespace mendex {

std::wstring Widened(std::string_view bytes, unsigned code_page) {
  if (bytes.empty()) return {};
  const int length =
      MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                      length);
  return wide;
}

std::optional<std::string> Narrowed(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  BOOL lost = FALSE;
  const int length = WideCharToMultiByte(kCodePage437, WC_NO_BEST_FIT_CHARS, wide.data(),
                                         static_cast<int>(wide.size()), nullptr, 0, nullptr, &lost);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(kCodePage437, WC_NO_BEST_FIT_CHARS, wide.data(),
                      static_cast<int>(wide.size()), bytes.data(), length, nullptr, &lost);
  if (lost) return std::nullopt;
  return bytes;
}

}  // namespace mendex
