// Where the database lies and how its files are opened: every operation of db/ takes this,
// and nothing of the session.
#pragma once

#include <functional>

#include "db/player_record.h"
#include "platform/files.h"
#include "text/text.h"

namespace morvek {

struct Database {
  Files& files;
  // The database directory as a DOS path ending in its separator: players.db, players.lck,
  // mazes.db and playmaze.db lie in it.
  Text dir;
  // Fills a record that holds no character: what a lookup that finds nobody gives back and
  // what a freed slot is written as. Left empty, such a record is the default PlayerRecord.
  std::function<void(PlayerRecord&)> blank_record = {};

  void Blank(PlayerRecord& rec) const {
    if (blank_record) {
      blank_record(rec);
    } else {
      rec = PlayerRecord{};
    }
  }
};

}  // namespace morvek
