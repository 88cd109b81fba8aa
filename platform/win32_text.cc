/*
 * Converts text between UTF-8 or code page bytes and the UTF-16 that Windows takes, largely by
 * calling the Win32 conversion functions twice: once with no buffer to learn the length, then
 * again to fill a string of that length. Empty input returns early, because those functions treat
 * a length of zero as an error. Console output is decoded by hand instead, since one string may
 * mix UTF-8 with bytes of code page 437, and its incomplete tail can be measured beforehand.
 */
#include "platform/win32_text.h"

#include <windows.h>

#include "platform/code_page.h"

namespace mendex {
namespace {

// The length of the character of UTF-8 that starts `bytes` and its code point, or 0 where no
// whole character of UTF-8 starts there (a stray byte, an overlong form, a surrogate, a cut).
std::size_t Utf8Character(std::string_view bytes, char32_t* code_point) {
  // Read without a check, so `bytes` must hold at least one byte.
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  // The lead byte alone cannot rule these out: E0 80 80 decodes to 0, below the 0x800 that three
  // bytes must reach, ED A0 80 gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code_point = value;
  return length;
}

void AppendUtf16(std::wstring& wide, char32_t code_point) {
  if (code_point < 0x10000) {
    wide += static_cast<wchar_t>(code_point);
    return;
  }
  // U+1F600 leaves 0xF600 here: its upper bits, 0x3D, make 0xD83D, and its lower ten, 0x200, make
  // 0xDE00.
  code_point -= 0x10000;
  wide += static_cast<wchar_t>(0xD800 + (code_point >> 10));
  wide += static_cast<wchar_t>(0xDC00 + (code_point & 0x3FF));
}

}  // namespace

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
  // Without WC_NO_BEST_FIT_CHARS Windows would put a similar-looking character in place of a
  // missing one and leave `lost` unset.
  const int length = WideCharToMultiByte(kCodePage437, WC_NO_BEST_FIT_CHARS, wide.data(),
                                         static_cast<int>(wide.size()), nullptr, 0, nullptr, &lost);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(kCodePage437, WC_NO_BEST_FIT_CHARS, wide.data(),
                      static_cast<int>(wide.size()), bytes.data(), length, nullptr, &lost);
  if (lost) return std::nullopt;
  return bytes;
}

std::string ShownUtf8(std::wstring_view wide) {
  std::wstring shown(wide);
  for (wchar_t& c : shown) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) c = L'?';
  }
  if (shown.empty()) return std::string();
  // The last two arguments must be null for CP_UTF8, or the call fails.
  const int length = WideCharToMultiByte(CP_UTF8, 0, shown.data(), static_cast<int>(shown.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, shown.data(), static_cast<int>(shown.size()), bytes.data(),
                      length, nullptr, nullptr);
  return bytes;
}

std::string FirstCharacterCodePage437Lacks(std::wstring_view wide) {
  for (std::size_t at = 0; at < wide.size();) {
    // A character beyond the 16 bits of UTF-16 is a pair of surrogates.
    const bool pair = wide[at] >= 0xD800 && wide[at] <= 0xDBFF && at + 1 < wide.size();
    const std::wstring character(wide.substr(at, pair ? 2 : 1));
    if (!Narrowed(character)) return ShownUtf8(character);
    at += character.size();
  }
  return std::string();
}

std::string TypedBytes(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int length = WideCharToMultiByte(kCodePage437, WC_NO_BEST_FIT_CHARS, wide.data(),
                                         static_cast<int>(wide.size()), nullptr, 0, "?", nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(kCodePage437, WC_NO_BEST_FIT_CHARS, wide.data(),
                      static_cast<int>(wide.size()), bytes.data(), length, "?", nullptr);
  return bytes;
}

std::wstring ConsoleText(std::string_view bytes) {
  std::wstring wide;
  // Enough for any input, as no character takes more UTF-16 units than it had bytes.
  wide.reserve(bytes.size());
  while (!bytes.empty()) {
    char32_t code_point = 0;
    std::size_t length = Utf8Character(bytes, &code_point);
    if (length == 0) {
      // A byte of code page 437: its character, as the code page's table gives it in UTF-8.
      Utf8Character(Cp437Character(static_cast<unsigned char>(bytes[0])), &code_point);
      // Just one byte is consumed, so the bytes after it are tried afresh as UTF-8: E2 41 gives
      // the character for E2, then "A".
      length = 1;
    }
    AppendUtf16(wide, code_point);
    bytes.remove_prefix(length);
  }
  return wide;
}

std::size_t WholeCharactersLength(std::string_view bytes) {
  // Three bytes back is far enough, since a cut character has at most three of its four bytes.
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const std::size_t needs = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    // A tail of E2 82 needs three bytes and has two, so both are held back; with AC after them the
    // character is whole and everything counts.
    return needs > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

}  // namespace mendex
