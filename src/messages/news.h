// The daily news: news.db holds today's items, newsold.db the previous day's.
#pragma once

#include "text/text.h"

namespace morvek {

struct Game;

// Appends an empty line and `text` to news.db, under the file's lock; a missing news.db is
// a FileError.
void AddNews(Game& g, const Text& text);
// The change of day (news.db becomes newsold.db when its date is not today's), then the
// old and today's news, paged, and a wait for Enter.
void ShowNews(Game& g);
// Shows the lines of one news file after its date line, pausing whenever the cursor
// reaches row 22; a missing file is a FileError.
void ShowNewsFile(Game& g, const Text& path);

}  // namespace morvek
