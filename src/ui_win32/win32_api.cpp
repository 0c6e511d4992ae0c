/*
 * Converts text between UTF-8 and the wide strings of the Windows API, registers window classes
 * once per name and reads window text. It also stores a window's component name as a global atom
 * whose number sits in a window property. setComponentName adds an atom and clearComponentName
 * removes it again.
 */
#include "ui_win32/win32_api.h"

#include "base/text.h"

namespace kvr::win32 {

std::wstring wide(std::string_view text) {
  const std::u16string units = utf8ToUtf16(text);
  // The wide string is filled unit by unit from the UTF-16 result; wchar_t is 16 bits on Windows,
  // so each unit carries over unchanged.
  return std::wstring(units.begin(), units.end());
}

std::string narrow(std::wstring_view text) {
  return utf16ToUtf8(std::u16string(text.begin(), text.end()));
}

void registerWindowClass(const WindowClass& windowClass) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  // A class already registered in this module is kept as it is, so a later call under the same
  // name but with another proc changes nothing.
  if (GetClassInfoExW(GetModuleHandleW(nullptr), windowClass.name, &existing)) return;
  WNDCLASSEXW type{};
  type.cbSize = sizeof(type);
  type.style = windowClass.style;
  type.lpfnWndProc = windowClass.proc;
  type.hInstance = GetModuleHandleW(nullptr);
  type.hCursor = windowClass.cursor ? LoadCursorW(nullptr, windowClass.cursor) : nullptr;
  type.hIcon = windowClass.icon;
  type.lpszClassName = windowClass.name;
  RegisterClassExW(&type);
}

std::string windowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One extra slot holds the terminating null that GetWindowTextW writes; the resize then keeps
  // only the count it returned.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return narrow(text);
}

namespace {
constexpr wchar_t kComponentProperty[] = L"KvrComponent";
}  // namespace

void setComponentName(HWND window, std::string_view name) {
  const ATOM atom = GlobalAddAtomW(wide(name).c_str());
  // The 16-bit atom number is carried in the property's handle value.
  SetPropW(window, kComponentProperty, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(atom)));
}

void clearComponentName(HWND window) {
  const auto atom =
      static_cast<ATOM>(reinterpret_cast<UINT_PTR>(RemovePropW(window, kComponentProperty)));
  // RemovePropW gives 0 when no property was set, and then no atom is deleted.
  if (atom) GlobalDeleteAtom(atom);
}

std::string componentName(HWND window) {
  const auto atom =
      static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropW(window, kComponentProperty)));
  wchar_t name[256] = {};
  // A missing property or a failed lookup gives ""; names longer than the 256-character buffer
  // come back cut short.
  return atom && GlobalGetAtomNameW(atom, name, 256) ? narrow(name) : "";
}

}  // namespace kvr::win32
