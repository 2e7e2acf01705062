// The daily news: news.db holds today's items, newsold.db the previous day's.
#pragma once

#include "text/text.h"

namespace morvek {

struct Context;

// Appends an empty line and `text` to news.db, under the file's lock; a missing news.db is
// a FileError.
void AddNews(Context& g, const Text& text);
// The change of day (news.db becomes newsold.db when its date is not today's), then the
// old and today's news, paged, and a wait for Enter.
void ShowNews(Context& g);
// Shows the lines of one news file after its date line, pausing whenever the cursor
// reaches row 22; a missing file is a FileError.
void ShowNewsFile(Context& g, const Text& path);

}  // namespace morvek
