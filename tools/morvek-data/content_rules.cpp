/*
 * Checks a loaded ContentSet against the rules of the game and appends one entry to the fault list
 * for each breach, without changing the content or stopping at the first problem. The record
 * counts come first; the later checks work by position in the lists and limit themselves to the
 * records present, so a short list is reported once and does not lead to a read past its end. The
 * helpers that build information keys and screen names supply the names that the coverage and
 * screen checks look for.
 */
#include "content_rules.h"

#include <map>
#include <set>

#include "combat/gate_record.h"
#include "screen_check.h"
#include "screen_source.h"
#include "shops/vend_record.h"

namespace morvek::data {
namespace {

// The one item letter whose price may not be zero; see CheckLetters.
constexpr std::uint8_t kPotionLetter = 'H';

// Sets a lower bound only: surplus records pass. A file listed in `missing` is passed over, since
// its absence is a different problem from a short count. Eight level names where ten are needed
// give "holds 8 level names; the game needs 10".
template <class T>
void NeedRecords(const ContentSet& content, const std::vector<T>& records, std::size_t need,
                 const std::string& file, const char* one, const char* many, Faults& faults) {
  if (records.size() >= need || content.missing.count(file) != 0) return;
  AddFault(
      faults, content.Origin(file),
      "holds " + Counted(records.size(), one, many) + "; the game needs " + std::to_string(need));
}

std::string Quoted(std::uint8_t letter) {
  return std::string("'") + static_cast<char>(letter) + "'";
}

// Strengths must be unique over the whole list, not just within a level, so one map serves all the
// items. emplace keeps the first entry, so a third use of a strength also points back to the first
// place.
void CheckStrengths(const std::vector<Located<StoreItemRecord>>& items, const char* kind,
                    Faults& faults) {
  std::map<int, std::string> first_seen;
  for (const auto& item : items) {
    const int strength = item.rec.ItemCode;
    if (strength == 0) {
      AddFault(faults, item.where,
               std::string(kind) + " strength 0 (0 means carrying none; strengths are 1-255)");
      // Zero stays out of the map; otherwise two such items would also be reported as duplicates
      // of each other.
      continue;
    }
    const auto [it, fresh] = first_seen.emplace(strength, item.where);
    if (!fresh) {
      AddFault(faults, item.where,
               std::string(kind) + " strength " + std::to_string(strength) +
                   " is used twice (also at " + it->second +
                   "); strengths name the item a "
                   "player carries and must be unique");
    }
  }
}

// Looks at the first `count` records only, the ones the stock is made of; surplus records are not
// judged. A short list ends the loop early.
void CheckLetters(const std::vector<Located<StoreItemRecord>>& items, std::size_t count,
                  Faults& faults) {
  for (std::size_t i = 0; i < items.size() && i < count; ++i) {
    const auto& item = items[i];
    if (!IsItemLetter(item.rec.ItemCode)) {
      AddFault(faults, item.where,
               "item letter " + Quoted(item.rec.ItemCode) +
                   " is not in the item table (A to N, S, T, 1, 2)");
    } else if (item.rec.ItemCode == kPotionLetter && item.rec.ItemPrice == 0) {
      AddFault(faults, item.where, "potions with price 0 (the quantity prompt divides by it)");
    }
  }
}

void CheckTrapItems(const ContentSet& content, Faults& faults) {
  const auto& items = content.bargains;
  for (int level = 1; level <= kLevels; ++level) {
    const std::size_t first = static_cast<std::size_t>(kItemsPerLevel) * (level - 1);
    // A level that is only partly there is not examined, because a trap item might be among the
    // absent records. NeedRecords covers the shortage.
    if (first + kItemsPerLevel > items.size()) break;
    int odd = 0;
    int even = 0;
    bool even_first = false;
    for (int k = 0; k < kItemsPerLevel; ++k) {
      const std::uint8_t code = items[first + k].rec.ItemCode;
      if (code == kTrapLetterOdd) ++odd;
      if (code == kTrapLetterEven) {
        ++even;
        // True once a '2' turns up while no '1' has been counted. In the order 2, 1 the count
        // `odd` is still 0 at the '2', so the flag is set; in the order 1, 2 it is already 1.
        even_first = even_first || odd == 0;
      }
    }
    const std::string where = items[first].where;
    const std::string lv = "level " + std::to_string(level);
    if (odd != 1) {
      AddFault(faults, where,
               lv + " has " + Counted(odd, "'1' trap item", "'1' trap items") +
                   "; every level needs exactly one");
    }
    if (even != 1) {
      AddFault(faults, where,
               lv + " has " + Counted(even, "'2' trap item", "'2' trap items") +
                   "; every level needs exactly one");
    }
    // The order is judged only when there is exactly one of each, so a wrong count does not bring
    // a second message about the same level.
    if (odd == 1 && even == 1 && even_first) {
      AddFault(faults, where, lv + ": the '2' trap item comes before the '1' item");
    }
  }
}

// Gathers the keys that exist, then asks for the key of each item sold and of each trap number.
// Keys are stored without trailing spaces so that a padded "A " still matches "A".
void CheckInfoCoverage(const ContentSet& content, Faults& faults) {
  std::set<std::string> keys;
  for (const auto& info : content.infos)
    keys.insert(std::string(TrimRightView(info.rec.InfoKey.view())));
  std::set<std::string> reported;
  auto need = [&](const std::string& key, const std::string& where, const std::string& why) {
    // The insert fails for a key already reported, so a letter sold on several levels gives one
    // fault, which names the first place that needs it.
    if (keys.count(key) != 0 || !reported.insert(key).second) return;
    AddFault(faults, content.Origin(kItemInfoFileName),
             "no information entry with the key \"" + key + "\" (" + why + ", " + where + ")");
  };
  auto sold = [&](const std::vector<Located<StoreItemRecord>>& items, int per_level,
                  const char* shop) {
    for (std::size_t i = 0; i < items.size() && i < static_cast<std::size_t>(per_level * kLevels);
         ++i) {
      const std::uint8_t code = items[i].rec.ItemCode;
      // CheckLetters has reported this letter already; a key built from it would only add a second
      // fault.
      if (!IsItemLetter(code)) continue;
      // The level comes from the position alone: with 5 items per level, index 7 gives 7 / 5 + 1 =
      // 2.
      const int level = static_cast<int>(i) / per_level + 1;
      need(InfoKeyFor(code, level), items[i].where, std::string("sold by the ") + shop);
    }
  };
  sold(content.bargains, kItemsPerLevel, "bargain bin");
  sold(content.vend, kVendItemsPerLevel, "vending machine");
  if (content.missing.count(kItemInfoFileName) != 0) return;
  for (int n = 1; n <= kTrapCount; ++n) {
    need(std::to_string(n), content.Origin(kTrapFileName), "trap number");
  }
}

// The three tests are independent, so one trap can give several faults. Equal bounds are allowed,
// and the limit of 100 applies to effect 'C' alone.
void CheckTraps(const ContentSet& content, Faults& faults) {
  for (const auto& trap : content.traps) {
    const auto& t = trap.rec;
    if (!IsTrapEffect(t.TrapEffect)) {
      AddFault(faults, trap.where,
               "trap effect " + Quoted(t.TrapEffect) + " is not one of H, C, M, L, X");
    }
    if (t.TrapHigh < t.TrapLow) {
      AddFault(faults, trap.where,
               "trap bounds " + std::to_string(t.TrapLow) + " to " + std::to_string(t.TrapHigh) +
                   ": the upper bound is below the lower one");
    }
    if (t.TrapEffect == 'C' && t.TrapHigh > 100) {
      AddFault(faults, trap.where,
               "a cash trap takes a percentage; its upper bound " + std::to_string(t.TrapHigh) +
                   " is above 100");
    }
  }
}

void CheckScreens(const ContentSet& content, int title_count, Faults& faults) {
  if (content.missing.count("ansi") != 0) return;
  for (const std::string& name : RequiredScreens(title_count)) {
    if (content.screens.count(name) == 0) {
      AddFault(faults, content.Origin("ansi"), "the screen " + name + " is missing");
    }
  }
  // Covers every screen present, including ones that are not required. The panel test replaces the
  // general one for panels; a screen never gets both.
  for (const auto& [name, screen] : content.screens) {
    const auto problem = KindOfScreen(name) == ScreenKind::kPanel ? PanelProblem(screen.rec)
                                                                  : ScreenProblem(screen.rec);
    if (problem) AddFault(faults, screen.where, *problem);
  }
}

}  // namespace

// Returns a view into the caller's text, which must outlive it. Text made only of spaces becomes
// empty.
std::string_view TrimRightView(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Each level owns two trap numbers: on level 3 the odd letter gives "5" and the even one "6", on
// level 10 they give "19" and "20". Other letters are their own key on every level.
std::string InfoKeyFor(std::uint8_t letter, int level) {
  if (letter == kTrapLetterOdd) return std::to_string(2 * level - 1);
  if (letter == kTrapLetterEven) return std::to_string(2 * level);
  return std::string(1, static_cast<char>(letter));
}

std::vector<std::string> RequiredScreens(int title_count) {
  // Clamped here so that callers may pass any count: 0 asks for title1.ans, 12 for nine titles.
  // With 2 titles the list has 2 + 7 + 20 = 29 names.
  if (title_count < 1) title_count = 1;
  if (title_count > 9) title_count = 9;
  std::vector<std::string> names;
  for (int n = 1; n <= title_count; ++n) names.push_back("title" + std::to_string(n) + ".ans");
  for (const char* name : {"story.ans", "instruct.ans", "tdead.ans", "ydead.ans", "winners.ans",
                           "genstore.ans", "vending.ans"}) {
    names.emplace_back(name);
  }
  for (int level = 1; level <= kLevels; ++level) {
    names.push_back(GatekeeperPictureName(level));
    names.push_back(KeyPictureName(level));
  }
  return names;
}

void CheckContentRules(const ContentSet& content, int title_count, Faults& faults) {
  NeedRecords(content, content.level_names, kLevels, "castle.dat", "level name", "level names",
              faults);
  for (int level = 1; level <= kLevels; ++level) {
    const std::string file = MonsterFileName(level);
    NeedRecords(content, content.monsters[level - 1], kMonstersPerLevel, file, "monster",
                "monsters", faults);
  }
  NeedRecords(content, content.gatekeepers, kGatekeeperCount, kGateFileName, "gatekeeper",
              "gatekeepers", faults);
  const std::size_t stock = static_cast<std::size_t>(kItemsPerLevel) * kLevels;
  NeedRecords(content, content.weapons, stock, kWeaponFileName, "weapon", "weapons", faults);
  NeedRecords(content, content.armour, stock, kArmourFileName, "piece of armour",
              "pieces of armour", faults);
  NeedRecords(content, content.bargains, stock, kBargainFileName, "bargain item", "bargain items",
              faults);
  NeedRecords(content, content.vend, static_cast<std::size_t>(kVendItemsPerLevel) * kLevels,
              kVendFileName, "machine item", "machine items", faults);
  // One entry is enough for the count; which entries are needed depends on the stock, and
  // CheckInfoCoverage works that out.
  NeedRecords(content, content.infos, 1, kItemInfoFileName, "information entry",
              "information entries", faults);
  NeedRecords(content, content.keepers, kLevels, kKeeperFileName, "keeper line", "keeper lines",
              faults);
  NeedRecords(content, content.traps, kTrapCount, kTrapFileName, "trap", "traps", faults);
  NeedRecords(content, content.run_lines, 1, "run.txt", "line", "lines", faults);
  NeedRecords(content, content.tent_lines, 1, "tentfind.txt", "line", "lines", faults);

  CheckStrengths(content.weapons, "weapon", faults);
  CheckStrengths(content.armour, "armour", faults);
  CheckLetters(content.bargains, stock, faults);
  CheckLetters(content.vend, static_cast<std::size_t>(kVendItemsPerLevel) * kLevels, faults);
  CheckTrapItems(content, faults);
  CheckInfoCoverage(content, faults);
  CheckTraps(content, faults);
  CheckScreens(content, title_count, faults);
}

}  // namespace morvek::data
