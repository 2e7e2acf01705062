/*
 * Ties the database to the caller's session: db() hands over a callback that runs
 * InitPlayerRecord, so each blank record takes the log-in name, clock and configuration as they
 * stand when it is made.
 */
#include "play/context.h"

#include "db/blank_name.h"
#include "door/helpers.h"

namespace morvek {

Database Context::db() {
  // The callback holds a pointer to this Context, so the Database must not be used after the
  // Context is gone.
  return Database{files(), config.DatabasePath.text(),
                  [this](PlayerRecord& rec) { InitPlayerRecord(*this, rec); }};
}

void InitPlayerRecord(Context& g, PlayerRecord& rec) {
  // Saved first, because the assignment below resets the whole record.
  const std::uint8_t find_percent = rec.FindPercent;
  rec = PlayerRecord{};
  rec.FindPercent = find_percent;
  rec.SlotFree = 0;
  rec.UserName = g.term.login.UserName;
  rec.CharacterName = kBlankName;
  rec.Alive = 1;
  rec.LastDatePlayed = DateText(g.term);
  rec.LastTimePlayed = TimeText(g.term);
  rec.CharacterClass = 'W';
  rec.CharacterLevel = 1;
  rec.MazeLevel = 1;
  rec.MazeX = 38;
  rec.MazeY = 10;
  rec.Experience = 1;
  rec.Cash = g.config.StartingCash;
  rec.MovesLeft = g.config.MovesPerDay;
  rec.AttackPhrase1 = g.config.AttackPhrase1.text();
  rec.AttackPhrase2 = g.config.AttackPhrase2.text();
  rec.AttackPhrase3 = g.config.AttackPhrase3.text();
}

}  // namespace morvek
