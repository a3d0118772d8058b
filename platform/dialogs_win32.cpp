// Windows message boxes, owned by no window; always the wide calls, so the
// Chinese texts and paths show whatever the system's code page is.
#include <windows.h>

#include "platform/dialogs.h"
#include "platform/text_win32.h"

namespace platform {

namespace {

// The run opens the image in the default viewer just before it asks, and
// the viewer takes the foreground: a box with no owner could open behind it,
// with only a flashing taskbar button, and the console would seem to hang.
// So every box is topmost and asks for the foreground. Windows and Wine 10
// make a box topmost for MB_TOPMOST or MB_SYSTEMMODAL, Wine 8 only for
// MB_SYSTEMMODAL, which without an owner blocks nothing more than MB_OK does.
constexpr UINT in_front = MB_SYSTEMMODAL | MB_TOPMOST | MB_SETFOREGROUND;

}  // namespace

void SystemDialogs::show_notice(const std::string& caption,
                                const std::string& text) {
  MessageBoxW(nullptr, to_utf16(text).c_str(), to_utf16(caption).c_str(),
              MB_OK | in_front);
}

Answer SystemDialogs::ask_yes_no(const std::string& caption,
                                 const std::string& text) {
  return MessageBoxW(nullptr, to_utf16(text).c_str(),
                     to_utf16(caption).c_str(), MB_YESNO | in_front) == IDYES
             ? Answer::yes
             : Answer::no;
}

}  // namespace platform
