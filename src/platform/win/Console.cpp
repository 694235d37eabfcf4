/*
 * Reads a line typed at the console with echo off, and reports whether stdout is a terminal. It
 * opens the console itself through CONIN$ and CONOUT$, saves the input mode and turns off echo and
 * Ctrl-C processing. It then reads one character at a time until Enter, restores the mode on every
 * path after setup, and returns the text as UTF-8.
 */
#include "platform/Console.h"

#include <io.h>
#include <stdio.h>
#include <windows.h>

#include "platform/win/WideText.h"

namespace qz {
namespace {

void Write(HANDLE out, const std::wstring &text) {
  DWORD written = 0;
  WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

HiddenRead ReadHiddenLine(const std::string &prompt, std::string &line) {
  line.clear();
  // The console itself, whatever standard input and output were redirected to.
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  // With no console attached there is nothing to read from, even when standard input is
  // redirected.
  if (in == INVALID_HANDLE_VALUE) return HiddenRead::NoTerminal;
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD saved = 0;
  if (out == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &saved)) {
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    CloseHandle(in);
    return HiddenRead::NoTerminal;
  }
  // Line input without echo; Ctrl-C comes in as a character rather than
  // ending the process with echo off.
  SetConsoleMode(in, (saved | ENABLE_LINE_INPUT) &
                         ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT));
  Write(out, WidePath(prompt));
  std::u16string typed;
  bool ok = false;
  for (;;) {
    wchar_t c = 0;
    DWORD read = 0;
    // A failed read or end of input gives NoLine with whatever was typed so far.
    if (!ReadConsoleW(in, &c, 1, &read, nullptr) || read == 0) break;
    if (c == L'\n') {
      ok = true;
      break;
    }
    // With processed input off these keys arrive as characters, and either one cancels the read as
    // NoLine.
    if (c == 3 || c == 26) break;  // Ctrl-C, Ctrl-Z
    // Enter delivers CR LF; the CR is dropped and the LF ends the line.
    if (c != L'\r') typed.push_back(static_cast<char16_t>(c));
  }
  SetConsoleMode(in, saved);
  // The newline is written because the Enter the user typed was not echoed.
  Write(out, L"\r\n");
  CloseHandle(out);
  CloseHandle(in);
  line = Utf16ToUtf8(typed);
  // The wide copy of the typed text is overwritten once it has been converted.
  for (auto &c : typed) c = 0;
  return ok ? HiddenRead::Ok : HiddenRead::NoLine;
}

bool StdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

}  // namespace qz
