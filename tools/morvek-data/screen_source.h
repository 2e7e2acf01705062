// Screen sources: UTF-8 text with a small colour markup, compiled to the CP437 + ANSI bytes
// of the game's .ans files.
//
// Markup: "{...}" holds colour codes, written as in the game's own messages: 0 normal, 1 bright,
// 5 blink, a lower-case colour letter (x b g c r p y w) for the foreground, an upper-case one
// for the background; "{1y}" is bright yellow, "{0cB}" cyan on blue. "{{" is a brace. A line
// holding only "{page}" starts a new page. Lines end CR LF in the compiled file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "content_set.h"

namespace morvek::data {

enum class ScreenKind {
  kFull,   // full screen, 22-line pages (21 lines of the file per page)
  kDeath,  // tdead.ans, ydead.ans: 23-line pages
  kPanel,  // a picture for the level screen's side panel
};

// The side panel: 28 columns by 10 rows, columns 2-29 of rows 2-11; a picture is typed from
// column 1 of row 2, so each compiled line first steps over the panel's left border.
inline constexpr int kPanelWidth = 28;
inline constexpr int kPanelHeight = 10;
inline constexpr int kPanelLeft = 2;
inline constexpr int kPanelTop = 2;
// Visible columns of a full-screen line; the PC screen wraps when column 80 is written.
inline constexpr int kScreenWidth = 79;

// The kind of a screen file by its name ("gatek3.ans" is a panel picture).
ScreenKind KindOfScreen(std::string_view ans_name);
// Lines of the file on one page: the page length less one.
int LinesPerPage(ScreenKind kind);

// Compiles one source file; nullopt with faults (file and line) when it is not valid.
std::optional<std::string> CompileScreen(std::string_view source, ScreenKind kind,
                                         const std::string& path, Faults& faults);

// Compiles every ansi/NAME.txt under `dir` into content.screens["NAME.ans"].
void LoadScreenSources(const std::string& dir, ContentSet& content, Faults& faults);

// The source form of compiled screen bytes (the reverse of CompileScreen, for dumps). Cursor
// movements and page clears that the compiler adds are left out.
std::string DecompileScreen(std::string_view ans, ScreenKind kind);

}  // namespace morvek::data
