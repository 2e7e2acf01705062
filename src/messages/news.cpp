#include "messages/news.h"

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "platform/files.h"
#include "play/context.h"

namespace morvek {
namespace {

constexpr int kPauseRow = 22;

Text NewsPath(Context& g) { return g.config.DatabasePath.text() + "news.db"; }
Text OldNewsPath(Context& g) { return g.config.DatabasePath.text() + "newsold.db"; }

// Held across an append and across the change of day, which replaces news.db by a new file:
// an item added by another node meanwhile would otherwise go to the file being replaced and
// be lost, and two nodes entering on a new day would both move the news. The lock lives on
// an empty file beside the news files.
std::unique_ptr<RecordFile> LockNews(Context& g) {
  const Text path = g.config.DatabasePath.text() + "news.lck";
  auto lock = g.files().OpenRecords(path.view(), 1, Files::Mode::kCreate);
  lock->LockWhole();
  return lock;
}

std::vector<std::string> ReadNewsLines(Context& g, const Text& path) {
  auto lines = ReadTextLines(g.files(), path.view());
  if (!lines) throw FileError{ENOENT, "open", g.files().HostPath(path.view())};
  return *std::move(lines);
}

void WriteDashes(Context& g, int count) {
  for (int i = 0; i < count; ++i) WriteRaw(g.term, "─────");
}

void WriteHeader(Context& g) {
  WriteMarkupLine(g.term, "\v1\vc" + CenterText("News!", 79));
  WriteMarkup(g.term, "\v1\vy▼ \vx");
  WriteDashes(g, 15);
  WriteMarkupLine(g.term, " \vy▼");
}

void PauseForEnter(Context& g) {
  WriteMarkup(g.term, "\v1\vy▲ \vx");
  WriteDashes(g, 6);
  WriteMarkup(g.term, "────┤\v1\vyENTER\vx├────");
  WriteDashes(g, 6);
  WriteMarkup(g.term, " \vy▲");
  WaitForEnter(g.term, true);
}

}  // namespace

void AddNews(Context& g, const Text& text) {
  const Text path = NewsPath(g);
  if (!g.files().Exists(path.view())) {
    throw FileError{ENOENT, "open", g.files().HostPath(path.view())};
  }
  const auto lock = LockNews(g);
  g.files().Append(path.view(), JoinCrLf({std::string(), text.str()}));
}

void ShowNews(Context& g) {
  const Text today = DateText(g.term);
  const Text news_path = NewsPath(g);
  {
    const auto lock = LockNews(g);
    std::vector<std::string> lines = ReadNewsLines(g, news_path);
    const Text date = lines.empty() ? Text() : Text::Bytes(lines.front()).Sub(0, 8);
    if (!(date == today)) {
      for (std::string& line : lines) line = Text::Bytes(line).str();
      g.files().WriteAll(OldNewsPath(g).view(), JoinCrLf(lines));
      g.files().WriteAll(news_path.view(), JoinCrLf({today.str()}));
    }
  }
  WriteMarkup(g.term, "\v0\vw\vX");
  ClearScreen(g.term);
  WriteHeader(g);
  ShowNewsFile(g, OldNewsPath(g));
  ShowNewsFile(g, news_path);
  WriteRawLine(g.term, "");
  PauseForEnter(g);
}

void ShowNewsFile(Context& g, const Text& path) {
  const std::vector<std::string> lines = ReadNewsLines(g, path);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    WriteMarkupLine(g.term, Text::Bytes(lines[i]));
    if (g.screen().WhereY() == kPauseRow) {
      PauseForEnter(g);
      ClearScreen(g.term);
      WriteHeader(g);
    }
  }
}

}  // namespace morvek
